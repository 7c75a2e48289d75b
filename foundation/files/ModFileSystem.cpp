/*
 * Reads text files line by line through the FileSystemObject that mdbUtil gives, and cuts rows
 * into fields. CountLinesAndMax and ReadLastLine hand a small function to one shared loop, while
 * ReadAllLines runs its own so that it can read straight into the caller's strings. Nothing is
 * kept between calls; results go out through the reference parameters and the returned count.
 */
#include "foundation/files/ModFileSystem.h"

#include "foundation/files/mdbUtilFiles.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"

namespace ModFileSystem {

bool ShowSaveFileDialog(CommonDialog& dialog, std::string& fileName, std::string& folder, const std::string& filter,
                        const std::string& initialFolder) {
    return mdbUtil::RunFileDialog(dialog, true, fileName, folder, filter, initialFolder);
}

namespace {
// Calls `use` for every non-empty line of the file and returns their count; 0 for a missing file.
template <class Use>
std::int32_t forEachNonEmptyLine(const std::string& path, Use use) {
    fso::FileSystemObject& fs = mdbUtil::FileSystem();
    if (!fs.FileExists(path)) return 0;
    auto stream = fs.OpenTextFile(path, fso::IOMode::ForReading);
    std::int32_t count = 0;
    std::string line;
    while (stream->ReadLine(line)) {
        if (line.empty()) continue;
        ++count;
        use(line);
    }
    stream->Close();
    return count;
}
}  // namespace

std::int32_t CountLinesAndMax(std::string path, std::int32_t& largest) {
    largest = -10;
    return forEachNonEmptyLine(path, [&](const std::string& line) {
        double value = core::leadingNumber(line);
        // Compares with the value already rounded: after 3.5 has made `largest` 4, a line with 3.8
        // changes nothing.
        if (value > largest) largest = core::toInt32(value);
    });
}

std::int32_t ReadLastLine(std::string path, std::string& lastLine) {
    // `path` is a copy, so this does no harm when the caller passes one string for both.
    lastLine.clear();
    return forEachNonEmptyLine(path, [&](const std::string& line) { lastLine = core::utf8::trim(line); });
}

std::int32_t ReadAllLines(const std::string& path, std::vector<std::string>& lines) {
    fso::FileSystemObject& fs = mdbUtil::FileSystem();
    if (!fs.FileExists(path)) {
        lines.clear();
        return 0;
    }
    auto stream = fs.OpenTextFile(path, fso::IOMode::ForReading);
    // The elements already in the array are read into again, so that their storage is reused;
    // the array's size follows the 64-element steps alone.
    std::size_t count = 0;
    // The size the array is to have at the end; `lines` itself may be longer while old elements
    // are being reused.
    std::size_t size = 0;
    std::string spare;
    try {
        for (;;) {
            bool inArray = count < lines.size();
            // `spare` serves only while the array has no elements. After the first stored line,
            // `count` stays below the array's size.
            std::string& slot = inArray ? lines[count] : spare;
            if (!stream->ReadLine(slot)) break;
            // `count` does not move, so the next line is read into the same element.
            if (slot.empty()) continue;
            std::size_t upper = size == 0 ? 0 : size - 1;
            if (count >= upper) {
                // The first line gives size 65, upper bound 64; the 65th line, with count 64,
                // gives size 129. The resize can move the strings, so `slot` must not be used
                // after it.
                size = upper + 64 + 1;
                if (lines.size() < size) lines.resize(size);
            }
            if (!inArray) lines[count] = std::move(spare);
            ++count;
        }
        stream->Close();
    } catch (...) {
        // A failed read leaves an empty array rather than a mix of new lines and old contents.
        lines.clear();
        throw;
    }
    lines.resize(size);
    // Clears what earlier contents left behind the last line.
    for (std::size_t i = count; i < size; ++i) lines[i].clear();
    return static_cast<std::int32_t>(count);
}

void SplitFields(std::string_view row, std::string_view separator, std::vector<std::string>& fields) {
    // Cleared first, so `row` must not be a view into one of these strings.
    fields.clear();
    if (row.empty()) return;
    // An empty separator would be found at `start` each time, and the loop below would never
    // advance.
    if (separator.empty()) {
        fields.emplace_back(row);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = separator.size() == 1 ? row.find(separator[0], start) : row.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest after the last separator is a field even when empty: "a,,b" gives "a", "",
            // "b", and "a," gives "a", "".
            fields.emplace_back(row.substr(start));
            return;
        }
        fields.emplace_back(row.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string> SplitFields(std::string_view row, std::string_view separator) {
    std::vector<std::string> fields;
    if (separator.size() == 1) {
        std::size_t n = 1;
        // Counts the separators plus one, so that the fields are added without the vector growing.
        for (char c : row) n += c == separator[0];
        fields.reserve(n);
    }
    SplitFields(row, separator, fields);
    return fields;
}

}  // namespace ModFileSystem
