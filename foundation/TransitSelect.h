#pragma once
// One remote select of the signed-in user into the transit file, read back as its non-empty
// lines (one row each, values separated by commas). The transit file is deleted first; on a
// failure the remote access layer has shown its box and logged the request.
//
//     std::vector<std::string> rows;
//     if (TransitSelect("SELECT A.FOGLIO FROM ...", 1, rows, [&] { refresh(); })) ...
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// False when the select failed (rows then empty); `repaint` runs after a successful select,
// before the lines are read.
bool TransitSelect(const std::string& sql, std::int32_t columns, std::vector<std::string>& rows,
                   const std::function<void()>& repaint = {});

// The non-empty lines of a file (the line reader's list grows in blocks: only its count are lines).
void ReadTransitLines(const std::string& path, std::vector<std::string>& lines);
