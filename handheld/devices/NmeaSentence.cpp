/*
 * Picks sentences out of a GPS receiver's byte stream and turns a position sentence into signed
 * degrees. readAttempt gathers one line through the caller's reader, and parseGga judges a line on
 * its own, checking frame and checksum before it looks at the fields. The two share no state.
 * While parsing, the fields are views into the caller's sentence, so they last no longer than it
 * does.
 */
#include "handheld/devices/NmeaSentence.h"

#include <vector>

#include "platform/core/NumberText.h"

namespace devices::nmea {

namespace {

// Compared with the index of the star, so the dollar sign counts among the 99.
constexpr std::size_t kMaxBeforeChecksum = 99;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Empty fields are kept so that positions stay fixed: "a,,b" gives three fields, and an empty body
// gives one empty field.
std::vector<std::string_view> splitFields(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(body.substr(start));
            return fields;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
}

// `degreeDigits` characters of degrees, then up to 7 characters of minutes.
double degreesOf(std::string_view field, std::size_t degreeDigits) {
    // For "4530.5000" with two degree digits the result is 45 + 30.5 / 60, about 45.5083.
    std::string_view degrees = field.substr(0, std::min(degreeDigits, field.size()));
    std::string_view minutes = field.size() > degreeDigits ? field.substr(degreeDigits, 7) : std::string_view();
    return core::leadingFiniteDecimal(degrees) + core::leadingFiniteDecimal(minutes) * (1.0 / 60);
}

// ddmm.mmmm with `degreeDigits` digits of degrees: digits, minutes below 60, at most `maxDegrees`.
bool isCoordinate(std::string_view field, std::size_t degreeDigits, double maxDegrees) {
    // The index where the decimal point must stand; a field that ends there, such as "4530",
    // passes without one.
    std::size_t whole = degreeDigits + 2;
    if (field.size() < whole) return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        bool digit = field[i] >= '0' && field[i] <= '9';
        if (i == whole ? field[i] != '.' : !digit) return false;
    }
    // Without this test 75 minutes would pass as a degree and a quarter.
    if (core::leadingFiniteDecimal(field.substr(degreeDigits)) >= 60) return false;
    return degreesOf(field, degreeDigits) <= maxDegrees;
}

// One to three digits, so the later conversion gets a plain number from 0 to 999.
bool isCount(std::string_view field) {
    if (field.empty() || field.size() > 3) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::uint8_t checksum(std::string_view body) {
    std::uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

std::optional<GgaFix> parseGga(std::string_view sentence) {
    if (sentence.substr(0, 7) != "$GPGGA,") return std::nullopt;
    std::size_t star = sentence.find('*');
    if (star == std::string_view::npos || star > kMaxBeforeChecksum) return std::nullopt;
    std::string_view tail = sentence.substr(star + 1);
    if (tail.size() < 2) return std::nullopt;
    int high = hexValue(tail[0]), low = hexValue(tail[1]);
    std::string_view end = tail.substr(2);
    // Whatever line end follows the checksum (CR LF, LF, CR CR LF) is no part of the sentence.
    if (high < 0 || low < 0 || end.find_first_not_of("\r\n") != std::string_view::npos) return std::nullopt;
    std::string_view body = sentence.substr(0, star);
    // Skips the dollar sign, which the checksum leaves out. The digits "4F" stand for 4 * 16 + 15
    // = 79.
    if (checksum(body.substr(1)) != high * 16 + low) return std::nullopt;

    std::vector<std::string_view> f = splitFields(body);
    // Field 0 is the sentence name, so eight fields are needed for f[7] to exist.
    if (f.size() < 8) return std::nullopt;
    std::string_view quality = f[6];
    if (quality.size() != 1 || quality[0] < '1' || quality[0] > '9') return std::nullopt;
    if (!isCoordinate(f[2], 2, 90) || !isCoordinate(f[4], 3, 180) || !isCount(f[7])) return std::nullopt;
    if ((f[3] != "N" && f[3] != "S") || (f[5] != "E" && f[5] != "W")) return std::nullopt;

    GgaFix fix;
    fix.latitude = degreesOf(f[2], 2);
    fix.longitude = degreesOf(f[4], 3);
    // The fields carry magnitudes only and the letters supply the sign, so 4530.0000 with S
    // becomes -45.5.
    if (f[3] == "S") fix.latitude = -fix.latitude;
    if (f[5] == "W") fix.longitude = -fix.longitude;
    fix.satellites = core::leadingInteger(f[7]);
    return fix;
}

std::string debugText(std::string_view sentence) {
    std::string out(sentence);
    for (char& c : out)
        if (c == ',') c = '\n';
    return out;
}

std::string bytesAsText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

constexpr int kMaxSentences = 10;
constexpr int kMaxDollarReads = 1000;
// Longer lines are no sentence of the receiver's (NMEA allows 82 characters): they are dropped.
constexpr std::size_t kMaxSentenceBytes = 128;

enum class SentenceRead { Found, NotFound, TooLong, Stalled };

// A failed read while looking for the dollar sign only uses up one of the tries, but inside a
// sentence it means Stalled. After TooLong the rest of the line is left for the next search to
// pass over.
SentenceRead readSentence(const ByteReader& readByte, const std::function<bool()>& keepSearching,
                          std::string& sentence) {
    sentence.clear();
    char byte = 0;
    bool found = readByte(byte) && byte == '$';
    // Counting starts at 1 because the first byte was read above, without asking keepSearching.
    for (int reads = 1; !found && reads < kMaxDollarReads; ++reads) {
        if (!keepSearching()) return SentenceRead::NotFound;
        found = readByte(byte) && byte == '$';
    }
    if (!found) return SentenceRead::NotFound;
    sentence += '$';
    for (;;) {
        if (!readByte(byte)) return SentenceRead::Stalled;
        if (byte == '\n') break;
        // Allows 127 bytes before the line feed, dollar sign included.
        if (sentence.size() + 1 >= kMaxSentenceBytes) return SentenceRead::TooLong;
        sentence += byte;
    }
    sentence += '\n';
    return SentenceRead::Found;
}

}  // namespace

std::optional<std::string> readAttempt(const ByteReader& readByte, const std::function<bool()>& keepSearching) {
    std::string last, sentence;
    for (int i = 0; i < kMaxSentences; ++i) {
        SentenceRead r = readSentence(readByte, keepSearching, sentence);
        // A stall gives up the whole attempt, even when an earlier sentence is complete.
        if (r == SentenceRead::Stalled) return std::nullopt;
        if (r == SentenceRead::NotFound) break;
        // A dropped line still uses up one of the ten turns.
        if (r == SentenceRead::TooLong) continue;
        // Copied because the next readSentence clears its buffer, and a search that finds nothing
        // must not lose this line.
        last = sentence;
        if (last.rfind("$GPGGA", 0) == 0) break;
    }
    return last;
}

}  // namespace devices::nmea
