/*
 * Builds a long text from pieces while keeping three character counts apart: what is stored, what
 * is reserved, and how far the caller has used it. Add in the header handles ASCII pieces inside
 * the reserve; everything else comes to AddSlow, which grows the reserve in whole blocks and
 * refreshes the limit that Add tests. The reading methods go by the used count and fill in the
 * blanks that are implied but not stored. Because callers may set the counters themselves, the
 * used count can differ from the stored length, and both writing and reading allow for that.
 */
#include "foundation/text/clsFastString.h"

#include <QString>
#include <algorithm>
#include <limits>

#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"

using core::ErrorCode;
using core::RuntimeError;

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Characters in a piece, and whether it is plain ASCII.
std::int64_t countChars(std::string_view s, bool& ascii) {
    unsigned char any = 0;
    for (unsigned char c : s) any |= c;
    ascii = any < 0x80;
    if (ascii) return static_cast<std::int64_t>(s.size());
    std::int64_t n = 0;
    // Each character has exactly one byte that is not a continuation byte, so a two-byte letter
    // counts as 1.
    for (unsigned char c : s) n += !core::utf8::isContinuation(c);
    return n;
}
}  // namespace

// Turns a character index into a byte offset in content_; an index at or past the stored text
// gives its end.
std::size_t clsFastString::contentByte(std::int64_t index) const {
    if (index >= contentChars_) return content_.size();
    if (ascii_) return static_cast<std::size_t>(index);
    return core::utf8::byteOffset(content_, static_cast<std::size_t>(index));
}

void clsFastString::AddSlow(std::string_view piece) {
    bool pieceAscii = true;
    std::int64_t n = countChars(piece, pieceAscii);
    if (n == 0) return;
    if (used_ + n > kMax) throw RuntimeError(ErrorCode::Overflow);

    std::int64_t growth = 0;
    if (used_ + n > allocated_) {
        if (allocSize_ == 0) throw RuntimeError(ErrorCode::DivisionByZero);
        std::int64_t shortfall = used_ + n - allocated_;
        // One block more than the whole blocks in the shortfall: with blocks of 2048, a shortfall
        // of 3000 gives 2048 * (1 + 1) = 4096.
        growth = static_cast<std::int64_t>(allocSize_) * (shortfall / allocSize_ + 1);
        if (growth <= 0) throw RuntimeError(ErrorCode::InvalidProcedureCall);
        if (allocated_ + growth > kMax) throw RuntimeError(ErrorCode::Overflow);
    }
    // Writing starts inside the buffer and never extends it.
    if (used_ < 0 || used_ >= bufferChars_ + growth) throw RuntimeError(ErrorCode::InvalidProcedureCall);
    // Every check that throws stands above this point, so a refused piece leaves the counters and
    // the text as they were.
    bufferChars_ += growth;
    allocated_ += static_cast<std::int32_t>(growth);

    if (used_ == contentChars_ && used_ + n <= bufferChars_) {
        // The usual case: the piece goes over implied blanks right after the content.
        content_.append(piece);
        contentChars_ += n;
        ascii_ = ascii_ && pieceAscii;
        used_ += static_cast<std::int32_t>(n);
        refreshFastEnd();
        return;
    }

    // Counters were written by the caller: store the blanks and overwrite in place.
    content_.append(static_cast<std::size_t>(bufferChars_ - contentChars_), ' ');
    contentChars_ = bufferChars_;
    // Only what fits in the buffer is written, yet used_ advances by all of n.
    std::int64_t writeChars = std::min(n, bufferChars_ - used_);
    std::string_view write = piece.substr(0, core::utf8::byteOffset(piece, static_cast<std::size_t>(writeChars)));
    std::size_t from = contentByte(used_);
    std::size_t to = contentByte(used_ + writeChars);
    content_.replace(from, to - from, write);
    ascii_ = ascii_ && pieceAscii;
    used_ += static_cast<std::int32_t>(n);
    refreshFastEnd();
}

std::string clsFastString::buffer(std::int64_t chars) const {
    chars = std::min(chars, bufferChars_);
    if (chars <= contentChars_) return content_.substr(0, contentByte(chars));
    return content_ + std::string(static_cast<std::size_t>(chars - contentChars_), ' ');
}

std::string clsFastString::GetStr() const {
    if (used_ <= 0) return std::string();
    // When the counters agree, no cutting or padding is needed.
    if (used_ == contentChars_) return content_;
    return buffer(used_);
}

std::string clsFastString::GetStrFrom(const std::int32_t& anum) const {
    if (anum < 1 || anum > static_cast<std::int64_t>(used_) + 1) throw RuntimeError(ErrorCode::InvalidProcedureCall);
    std::string all = GetStr();
    // The position may lie past the text when lngUsed was set beyond the buffer; substr would
    // throw there, so the result is empty.
    if (ascii_) return anum - 1 >= static_cast<std::int64_t>(all.size()) ? std::string() : all.substr(anum - 1);
    return core::utf8::mid(all, static_cast<std::size_t>(anum));
}

// The block size is kept, so the next piece reserves anew by the same step.
void clsFastString::ResetString() {
    content_.clear();
    content_.shrink_to_fit();
    contentChars_ = 0;
    bufferChars_ = 0;
    ascii_ = true;
    used_ = 0;
    allocated_ = 0;
    refreshFastEnd();
}

std::int32_t clsFastString::GenNumStr(std::string_view text, std::string_view marker) const {
    if (text.empty()) return 0;
    const std::string all = buffer(bufferChars_);
    // A missing marker gives npos, which min turns into the full length.
    const std::size_t end = std::min(all.find(marker), all.size());
    // Valid UTF-8 matches begin on a character boundary, so a byte step finds every one.
    std::int32_t n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos && at < end; at = all.find(text, at + 1)) ++n;
    return n;
}

std::int32_t clsFastString::GetNumber() const {
    std::int64_t sum = 0;
    for (char32_t c : QString::fromStdString(GetStr()).toStdU32String()) {
        // Adds whole code points, so "AB" gives 65 + 66 = 131.
        sum += c;
        if (sum > kMax) throw RuntimeError(ErrorCode::Overflow);
    }
    return static_cast<std::int32_t>(sum);
}
