#pragma once
// Readers of line files (the transit file, the login's reply files) and the save dialog.
// Every reader skips empty lines; a line of blanks is not empty.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CommonDialog;

namespace ModFileSystem {

// Shows the save dialog titled "Salva"; otherwise as mdbUtil::ShowOpenFileDialog.
bool ShowSaveFileDialog(CommonDialog& dialog, std::string& fileName, std::string& folder, const std::string& filter,
                        const std::string& initialFolder);

// The number of non-empty lines; `largest` := the greatest leading number of a line (for a row of
// comma-separated values, of its first value) as a 32-bit integer, halves to even, or -10 when
// no line has a greater one. A missing file gives 0 and -10.
std::int32_t CountLinesAndMax(std::string path, std::int32_t& largest);

// The number of non-empty lines; `lastLine` := the last of them without blanks at either end,
// or "" when there is none.
std::int32_t ReadLastLine(std::string path, std::string& lastLine);

// The number of non-empty lines, stored untrimmed from element 0 of `lines`. The array grows by
// 64 elements whenever the next line does not fit, so its upper bound (lines.size() - 1) is the
// smallest multiple of 64 that is at least the count, and the elements after the last line are
// empty; without lines it has no elements.
std::int32_t ReadAllLines(const std::string& path, std::vector<std::string>& lines);

// The fields of a row: the text cut at every `separator`, so n separators give n + 1 fields; an
// empty text gives no field. Values are not trimmed or unquoted.
std::vector<std::string> SplitFields(std::string_view row, std::string_view separator = ",");
// The same into `fields`, reusing its storage.
void SplitFields(std::string_view row, std::string_view separator, std::vector<std::string>& fields);

}  // namespace ModFileSystem
