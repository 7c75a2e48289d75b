#pragma once
// The framing shared by the client libraries and the stand-in server (docs/protocol.md).
// A message is the magic line "QLX1\n" followed by frames "<key> <length>\n<payload>\n".
// Rows travel inside "rows" frames: each value is a type byte, its bytes with 0x1B, 0x1E and
// 0x1F escaped, and 0x1F; each row ends with 0x1E.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"

namespace remote::wire {

inline constexpr std::string_view kMagic = "QLX1\n";
inline constexpr std::string_view kContentType = "application/x-qlx";
inline constexpr std::string_view kSessionHeader = "X-Qlx-Session";

// The largest request body the server takes (413 past it). A photo upload's body is the photo,
// so the station keeps a larger photo on the card.
inline constexpr std::size_t kBodyLimit = 32u << 20;

// The result of an "applied" question whose request id the server does not hold: never applied,
// or applied so long ago that the server has forgotten it. Never a refusal, never "not applied".
inline constexpr int kUnknownRequestId = 2;

inline constexpr char kValueEnd = '\x1F';
inline constexpr char kRowEnd = '\x1E';
inline constexpr char kEscape = '\x1B';

struct Frame {
    std::string_view key;
    std::string_view payload;
};

// Builds a message frame by frame.
class Writer {
public:
    Writer() { out_.append(kMagic); }
    void frame(std::string_view key, std::string_view payload);
    void frame(std::string_view key, std::int64_t number);
    std::string& buffer() { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Splits a whole message into frames. Fails (with a reason) on a missing magic, a malformed
// frame head, or a frame that runs past the end of the message.
bool parseFrames(std::string_view message, std::vector<Frame>& frames, std::string& reason);

// Row encoding. Values are appended to `out`.
void appendNull(std::string& out);
void appendInteger(std::string& out, std::int64_t v);
void appendReal(std::string& out, double v);          // by the locale-free number rule
void appendText(std::string& out, std::string_view v);
void appendNumberText(std::string& out, char type, std::string_view digits);  // 'I' or 'R', already formatted
inline void endRow(std::string& out) { out.push_back(kRowEnd); }

// One decoded value of a row: its type byte and its unescaped bytes.
struct Value {
    char type = 'N';  // 'N' null, 'I' whole number, 'R' real, 'T' text
    std::string bytes;
};

// Reads rows from the payload of a "rows" frame. next() fills the values of one row and
// returns true; false at the end of the payload or on a malformed row (then error() is set).
class RowReader {
public:
    explicit RowReader(std::string_view payload) : data_(payload) {}
    bool next(std::vector<Value>& row);
    const std::string& error() const { return error_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The value as the programs see it; a number text next() would refuse gives 0. Never throws.
core::Variant toVariant(const Value& v);

// Writes the rows of a "rows" payload as text-file lines: values unquoted, separated by ",",
// a "," after the last value too when commaAfterLast, each line ended by CR LF. Adds the
// number of rows written to `rows`. False (with `error`) on a malformed row.
bool rowsToText(std::string_view payload, bool commaAfterLast, std::string& out, std::size_t& rows,
                std::string& error);

// Column names travel as one payload joined by 0x1F.
std::string joinNames(const std::vector<std::string>& names);
std::vector<std::string> splitNames(std::string_view payload);

// Decimal whole number, the whole text; nothing otherwise.
std::optional<std::int64_t> parseInt(std::string_view text);

}  // namespace remote::wire
