/*
 * Reads text files line by line through mdbUtil's file-system object and cuts rows into fields.
 * The three readers treat a missing file as one without lines, skip empty lines and return the
 * number of the others, so the count alone does not tell a missing file from an empty one. Nothing
 * is kept between calls: each reader resets its output before it looks for the file.
 */
#include "foundation/ModFileSystem.h"

#include "foundation/mdbUtilFiles.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"

namespace ModFileSystem {

bool ShowSaveFileDialog(CommonDialog& dialog, std::string& fileName, std::string& folder, const std::string& filter,
                        const std::string& initialFolder) {
    return mdbUtil::RunFileDialog(dialog, true, fileName, folder, filter, initialFolder);
}

std::int32_t CountLinesAndMax(std::string path, std::int32_t& largest) {
    largest = -10;
    fso::FileSystemObject& fs = mdbUtil::FileSystem();
    if (!fs.FileExists(path)) return 0;
    auto stream = fs.OpenTextFile(path, fso::IOMode::ForReading);
    std::int32_t count = 0;
    std::string line;
    while (stream->ReadLine(line)) {
        if (line.empty()) continue;
        ++count;
        double value = core::leadingNumber(line);
        if (value > largest) largest = core::toInt32(value);
    }
    stream->Close();
    return count;
}

std::int32_t ReadLastLine(std::string path, std::string& lastLine) {
    lastLine.clear();
    fso::FileSystemObject& fs = mdbUtil::FileSystem();
    if (!fs.FileExists(path)) return 0;
    auto stream = fs.OpenTextFile(path, fso::IOMode::ForReading);
    std::int32_t count = 0;
    std::string line;
    while (stream->ReadLine(line)) {
        if (line.empty()) continue;
        ++count;
        lastLine = core::utf8::trim(line);
    }
    stream->Close();
    return count;
}

std::int32_t ReadAllLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    fso::FileSystemObject& fs = mdbUtil::FileSystem();
    if (!fs.FileExists(path)) return 0;
    auto stream = fs.OpenTextFile(path, fso::IOMode::ForReading);
    std::size_t count = 0;
    std::string line;
    while (stream->ReadLine(line)) {
        if (line.empty()) continue;
        // The list grows in blocks with a spare slot at the end: 65 slots at the first line, 129
        // at the 65th. The tail is empty text, so only the returned count tells how many are
        // lines.
        std::size_t upper = lines.empty() ? 0 : lines.size() - 1;
        if (count >= upper) lines.resize(upper + 64 + 1);
        lines[count++] = std::move(line);
    }
    stream->Close();
    return static_cast<std::int32_t>(count);
}

void SplitFields(std::string_view row, std::string_view separator, std::vector<std::string>& fields) {
    fields.clear();
    // An empty row has no fields, but an empty piece inside a row is kept: "a,,b" gives three
    // fields and "a," two.
    if (row.empty()) return;
    if (separator.empty()) {
        fields.emplace_back(row);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = row.find(separator, start);
        if (at == std::string_view::npos) {
            fields.emplace_back(row.substr(start));
            return;
        }
        fields.emplace_back(row.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string> SplitFields(std::string_view row, std::string_view separator) {
    std::vector<std::string> fields;
    SplitFields(row, separator, fields);
    return fields;
}

}  // namespace ModFileSystem
