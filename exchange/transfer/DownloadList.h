#pragma once
// The current user's downloads, as the selector's "Mostra tutti i mie scarichi" and "Annulla uno
// scarico" show them: selected into TempFolder/scarichi.txt, then offered in the list picker; and
// the cancellation of one of them, which frees its parcels and deletes its record in one batch.
//
//     std::vector<std::string> lines;
//     std::int32_t index = 0;
//     if (DownloadList::Show(0, index, lines) == 0) use(lines[index]);   // mode 0: choose a row
//     DownloadList::Cancel(number);
#include <cstdint>
#include <string>
#include <vector>

namespace DownloadList {

// Selects the user's downloads (user compared without case) into the list file, deleted first,
// and shows them; `lines` gets the file's non-empty lines. The list picker's result, or 1 when the
// select failed (the foundation has shown its box).
std::int32_t Show(std::int32_t mode, std::int32_t& index, std::vector<std::string>& lines);

// A line of the list file: the number first, the date (YYYYMMDDHH24MISS) last, the description
// between them, commas and all.
struct Row {
    std::string number, description, date;
};
Row ReadRow(const std::string& line);
// The date as the list shows it ("05/03/2024 10:15:00"); "" for a download without one.
std::string DateText(const std::string& stamp);

// The two statements that cancel the download of that number when it belongs to the user.
std::string CancelSql(std::int64_t number, const std::string& user);
// Sends them for CurrentUser; the remote execute's result (0 when sent).
std::int32_t Cancel(std::int64_t number);

}  // namespace DownloadList
