#pragma once
// An appendable text buffer that reserves room in whole blocks, so that composing a long text
// piece by piece copies each piece once. Counters count characters.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class clsFastString {
public:
    clsFastString() = default;

    std::int32_t lngAllocated() const { return allocated_; }
    void lngAllocated(std::int32_t v) {
        allocated_ = v;
        refreshFastEnd();
    }
    std::int32_t lngUsed() const { return used_; }
    void lngUsed(std::int32_t v) {
        used_ = v;
        refreshFastEnd();
    }
    std::int32_t lngAllocSize() const { return allocSize_; }
    void lngAllocSize(std::int32_t v) { allocSize_ = v; }

    void Add(std::string_view strAddString) {
        // The usual case inline: an ASCII piece right after ASCII content, within the reserve.
        auto n = static_cast<std::int64_t>(strAddString.size());
        if (used_ + n <= fastEnd_ && isAscii(strAddString)) {
            content_.append(strAddString);
            contentChars_ += n;
            used_ += static_cast<std::int32_t>(n);
            return;
        }
        AddSlow(strAddString);
    }
    // The first lngUsed characters.
    std::string GetStr() const;
    // Characters from the 1-based position anum to lngUsed; anum = lngUsed + 1 gives "".
    std::string GetStrFrom(const std::int32_t& anum) const;
    void ResetString();

    // Occurrences of `text` in the whole reserved buffer (the blanks after the content too),
    // overlapping ones included, that begin before the first occurrence of `marker`; all of them
    // when the marker does not occur. An empty marker occurs at the start (0); an empty text counts 0.
    std::int32_t GenNumStr(std::string_view text, std::string_view marker) const;
    // Sum of the character codes of the first lngUsed characters; Overflow beyond 32 bits.
    std::int32_t GetNumber() const;

private:
    void AddSlow(std::string_view piece);
    void refreshFastEnd() {
        fastEnd_ = ascii_ && used_ == contentChars_ ? std::min<std::int64_t>(allocated_, bufferChars_) : -1;
    }
    static bool isAscii(std::string_view s) {
        std::uint64_t acc = 0;
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            acc |= w;
        }
        for (; i < s.size(); ++i) acc |= static_cast<unsigned char>(s[i]);
        return (acc & 0x8080808080808080ull) == 0;
    }
    std::size_t contentByte(std::int64_t index) const;
    std::string buffer(std::int64_t chars) const;

    // The reserved buffer is content_ followed by (bufferChars_ - contentChars_) blanks, which
    // are implied rather than stored.
    std::string content_;
    std::int64_t contentChars_ = 0;
    std::int64_t bufferChars_ = 0;
    bool ascii_ = true;  // content_ holds one byte per character
    std::int32_t allocated_ = 0;
    std::int32_t used_ = 0;
    std::int32_t allocSize_ = 2048;
    std::int64_t fastEnd_ = 0;  // ASCII pieces may be appended directly while used_ stays within it
};
