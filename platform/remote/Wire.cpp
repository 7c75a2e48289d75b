/*
 * Encodes and decodes the protocol's messages, rows and column names. Writer puts a byte count
 * before each payload, and parseFrames walks the message by those counts, giving views into it.
 * Inside a payload the append functions build rows whose separators are escaped; RowReader decodes
 * them into values for toVariant, while rowsToText turns them straight into text lines. Both row
 * readers know the same types and escapes, so a change to the encoding must be made in both.
 */
#include "platform/remote/Wire.h"

#include <charconv>
#include <cmath>

#include "platform/core/NumberText.h"

namespace remote::wire {

// The length counts the payload's bytes without the closing newline, so a payload may itself hold
// newlines. The key is written as it is and must hold no space or newline. Key "user" with payload
// "ab" gives "user 2\nab\n".
void Writer::frame(std::string_view key, std::string_view payload) {
    out_.append(key);
    out_.push_back(' ');
    // A 64-bit number takes at most 20 characters, sign included, so to_chars cannot fail here.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, payload.size());
    out_.append(digits, r.ptr);
    out_.push_back('\n');
    out_.append(payload);
    out_.push_back('\n');
}

void Writer::frame(std::string_view key, std::int64_t number) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, number);
    frame(key, std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}

// from_chars takes a leading "-" but no "+" and no spaces. "12a" stops before the end of the text
// and gives nothing, as does a number beyond 64 bits.
std::optional<std::int64_t> parseInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

bool parseFrames(std::string_view message, std::vector<Frame>& frames, std::string& reason) {
    frames.clear();
    // substr shortens itself to what is there, so a message shorter than the magic compares
    // unequal instead of throwing.
    if (message.substr(0, kMagic.size()) != kMagic) {
        reason = "la risposta non inizia con il segno del protocollo";
        return false;
    }
    std::size_t pos = kMagic.size();
    while (pos < message.size()) {
        std::size_t nl = message.find('\n', pos);
        // A head longer than 64 bytes is refused even when a newline follows later.
        if (nl == std::string_view::npos || nl - pos > 64) {
            reason = "l'intestazione di un blocco \xC3\xA8 incompleta";
            return false;
        }
        std::string_view head = message.substr(pos, nl - pos);
        // The first space ends the key; a second one would land in the length and fail the number
        // check.
        std::size_t sp = head.find(' ');
        if (sp == std::string_view::npos || sp == 0) {
            reason = "l'intestazione di un blocco non \xC3\xA8 valida";
            return false;
        }
        // The type is unsigned, so from_chars refuses a "-" as well as a length too large for it.
        std::size_t length = 0;
        std::string_view num = head.substr(sp + 1);
        auto r = std::from_chars(num.data(), num.data() + num.size(), length);
        if (num.empty() || r.ec != std::errc() || r.ptr != num.data() + num.size()) {
            reason = "la lunghezza di un blocco non \xC3\xA8 valida";
            return false;
        }
        std::size_t start = nl + 1;
        // Subtracting from the size, rather than adding to start, keeps a huge length from
        // wrapping round, and the second test runs once length is known to fit. One byte must
        // remain for the closing newline. In "QLX1\nuser 2\nab\n" the size is 15 and start is 12,
        // so after length 2 exactly that one byte is left.
        if (length > message.size() - start || message.size() - start - length < 1) {
            reason = "un blocco va oltre la fine della risposta";
            return false;
        }
        if (message[start + length] != '\n') {
            reason = "un blocco non finisce dove dice la sua lunghezza";
            return false;
        }
        // Both parts are views into message, which must outlive the frames. On a later failure the
        // frames found so far stay in the list.
        frames.push_back({head.substr(0, sp), message.substr(start, length)});
        pos = start + length + 1;
    }
    return true;
}

// Copies runs of plain bytes whole and replaces each special byte by 0x1B and a letter. "ab",
// 0x1F, "c" becomes "ab", 0x1B, "u", "c". The letters are ordinary bytes, so a raw 0x1F or 0x1E in
// the output can only be a real separator.
static void appendEscaped(std::string& out, std::string_view v) {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == kEscape || c == kValueEnd || c == kRowEnd) {
            out.append(v.substr(runStart, i - runStart));
            out.push_back(kEscape);
            out.push_back(c == kEscape ? 'e' : (c == kValueEnd ? 'u' : 'r'));
            runStart = i + 1;
        }
    }
    out.append(v.substr(runStart));
}

// The type byte keeps null apart from empty text, which is "T" followed directly by 0x1F.
void appendNull(std::string& out) {
    out.push_back('N');
    out.push_back(kValueEnd);
}

void appendInteger(std::string& out, std::int64_t v) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.push_back('I');
    out.append(digits, r.ptr);
    out.push_back(kValueEnd);
}

void appendReal(std::string& out, double v) {
    out.push_back('R');
    // Fast path: the shortest fixed form, when it has at most 15 significant digits, holds the
    // same digits as the 15-digit rounding of the number rule; only the zero before the point goes.
    double a = std::fabs(v);
    // Zero and NaN fail this test and go to formatNumber, as do very small and very large values.
    // Within the range the fixed form fits easily in the buffer.
    if (a >= 1e-5 && a < 1e15) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        if (r.ec == std::errc()) {
            std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
            int significant = 0;
            bool leading = true;
            for (char c : t) {
                if (c < '0' || c > '9') continue;
                // Zeros before the first other digit do not count, later ones do: 0.00125 has 3
                // digits, 1200 has 4. The double nearest 0.1 + 0.2 prints as 0.30000000000000004,
                // has 17 and takes the slow path.
                if (leading && c == '0') continue;
                leading = false;
                ++significant;
            }
            if (significant <= 15) {
                // The sign is set aside so that the zero can be found at the front: -0.25 becomes
                // "-.25".
                bool negative = t.front() == '-';
                if (negative) t.remove_prefix(1);
                if (t.size() > 1 && t[0] == '0' && t[1] == '.') t.remove_prefix(1);
                if (negative) out.push_back('-');
                out.append(t);
                out.push_back(kValueEnd);
                return;
            }
        }
    }
    out.append(core::formatNumber(v));
    out.push_back(kValueEnd);
}

// The digits are neither checked nor escaped; text that is no number would be refused later by
// RowReader::next().
void appendNumberText(std::string& out, char type, std::string_view digits) {
    out.push_back(type);
    out.append(digits);
    out.push_back(kValueEnd);
}

void appendText(std::string& out, std::string_view v) {
    out.push_back('T');
    appendEscaped(out, v);
    out.push_back(kValueEnd);
}

// False means either the end or a malformed row, so the caller must look at error() after the
// loop. A failed row may leave its first values in `row`. A row end with no value before it gives
// an empty row and true.
bool RowReader::next(std::vector<Value>& row) {
    row.clear();
    if (pos_ >= data_.size()) return false;
    while (true) {
        if (pos_ >= data_.size()) {
            error_ = "una riga non \xC3\xA8 terminata";
            return false;
        }
        char type = data_[pos_];
        if (type == kRowEnd) {
            ++pos_;
            return true;
        }
        if (type != 'N' && type != 'I' && type != 'R' && type != 'T') {
            error_ = "un valore ha un tipo sconosciuto";
            return false;
        }
        ++pos_;
        Value v;
        v.type = type;
        // Each pass takes the end mark, one escape pair or a run of plain bytes. The run cannot be
        // empty, since the three special bytes are handled first, so the loop always moves on.
        while (true) {
            if (pos_ >= data_.size()) {
                error_ = "un valore non \xC3\xA8 terminato";
                return false;
            }
            char c = data_[pos_];
            if (c == kValueEnd) {
                ++pos_;
                break;
            }
            if (c == kRowEnd) {
                error_ = "un valore non \xC3\xA8 terminato";
                return false;
            }
            if (c == kEscape) {
                if (pos_ + 1 >= data_.size()) {
                    error_ = "una sequenza di escape \xC3\xA8 incompleta";
                    return false;
                }
                char e = data_[pos_ + 1];
                if (e == 'e') v.bytes.push_back(kEscape);
                else if (e == 'u') v.bytes.push_back(kValueEnd);
                else if (e == 'r') v.bytes.push_back(kRowEnd);
                else {
                    error_ = "una sequenza di escape \xC3\xA8 sconosciuta";
                    return false;
                }
                pos_ += 2;
                continue;
            }
            // Copy a run of plain bytes at once.
            std::size_t end = pos_;
            while (end < data_.size() && data_[end] != kValueEnd && data_[end] != kRowEnd &&
                   data_[end] != kEscape)
                ++end;
            v.bytes.append(data_.substr(pos_, end - pos_));
            pos_ = end;
        }
        if (v.type == 'N' && !v.bytes.empty()) {
            error_ = "un valore non corrisponde al suo tipo";
            return false;
        }
        // Checking numbers here means the 0.0 fallbacks in toVariant are not reached for values
        // that came from next().
        if (v.type == 'I' || v.type == 'R') {
            bool outOfRange = false;
            if (!core::parseNumberStrict(v.bytes, &outOfRange)) {
                error_ = outOfRange ? "un numero oltre i limiti di un double (" + v.bytes.substr(0, 40) + ")"
                                    : "un valore non corrisponde al suo tipo";
                return false;
            }
        }
        row.push_back(std::move(v));
    }
}

core::Variant toVariant(const Value& v) {
    switch (v.type) {
    case 'N':
        return core::Variant::null();
    case 'I':
        // A whole number beyond 64 bits, such as 9223372036854775808, fails parseInt and becomes a
        // double, which may round it.
        if (auto i = parseInt(v.bytes)) return core::Variant(static_cast<long long>(*i));
        return core::Variant(core::parseNumberStrict(v.bytes).value_or(0.0));
    case 'R':
        return core::Variant(core::parseNumberStrict(v.bytes).value_or(0.0));
    default:
        return core::Variant(v.bytes);
    }
}

// Works on the bytes directly, without building values. "I1", 0x1F, "Tab", 0x1F, 0x1E becomes
// "1,ab" and CR LF, or "1,ab," with commaAfterLast. A null adds no characters, so it looks like
// empty text. Number texts are copied without the check next() makes. On failure `out` and `rows`
// keep what was added before the bad value.
bool rowsToText(std::string_view payload, bool commaAfterLast, std::string& out, std::size_t& rows,
                std::string& error) {
    std::size_t pos = 0;
    const std::size_t n = payload.size();
    bool rowOpen = false;
    bool firstValue = true;
    while (pos < n) {
        char type = payload[pos];
        if (type == kRowEnd) {
            // A row without values gets no comma, just the line end.
            if (commaAfterLast && !firstValue) out.push_back(',');
            out.append("\r\n");
            ++rows;
            ++pos;
            rowOpen = false;
            firstValue = true;
            continue;
        }
        if (type != 'N' && type != 'I' && type != 'R' && type != 'T') {
            error = "un valore ha un tipo sconosciuto";
            return false;
        }
        rowOpen = true;
        // The comma goes before every value but the first, so none is left over at the row's end.
        if (!firstValue) out.push_back(',');
        firstValue = false;
        ++pos;
        while (true) {
            if (pos >= n) {
                error = "un valore non \xC3\xA8 terminato";
                return false;
            }
            char c = payload[pos];
            if (c == kValueEnd) {
                ++pos;
                break;
            }
            if (c == kRowEnd) {
                error = "un valore non \xC3\xA8 terminato";
                return false;
            }
            if (c == kEscape) {
                if (pos + 1 >= n) {
                    error = "una sequenza di escape \xC3\xA8 incompleta";
                    return false;
                }
                char e = payload[pos + 1];
                if (e == 'e') out.push_back(kEscape);
                else if (e == 'u') out.push_back(kValueEnd);
                else if (e == 'r') out.push_back(kRowEnd);
                else {
                    error = "una sequenza di escape \xC3\xA8 sconosciuta";
                    return false;
                }
                pos += 2;
                continue;
            }
            std::size_t end = pos;
            while (end < n && payload[end] != kValueEnd && payload[end] != kRowEnd && payload[end] != kEscape)
                ++end;
            out.append(payload.data() + pos, end - pos);
            pos = end;
        }
    }
    // Still set when the payload stops after a complete value but before its 0x1E.
    if (rowOpen) {
        error = "una riga non \xC3\xA8 terminata";
        return false;
    }
    return true;
}

// Names are not escaped, so one holding 0x1F would come back from splitNames as two.
std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.push_back(kValueEnd);
        out.append(names[i]);
    }
    return out;
}

// An empty payload means no names, so a list of one empty name does not survive the trip.
// Elsewhere empty names are kept: "a" followed by 0x1F gives "a" and "".
std::vector<std::string> splitNames(std::string_view payload) {
    std::vector<std::string> names;
    if (payload.empty()) return names;
    std::size_t pos = 0;
    while (true) {
        std::size_t e = payload.find(kValueEnd, pos);
        names.emplace_back(payload.substr(pos, e == std::string_view::npos ? e : e - pos));
        if (e == std::string_view::npos) break;
        pos = e + 1;
    }
    return names;
}

}  // namespace remote::wire
