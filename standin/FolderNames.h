#pragma once
// The regular files of one folder by their names without case, listed once and listed again only
// when the folder has changed since (its modification time), so a look-up does not read the
// folder each time. The files the stand-in serves (its files folder) change seldom: fixtures and
// the demo put them there, a unit document's upload adds one. A listing made within a second of
// the folder's last change is used once and then made again, so a change in the same tick of the
// clock is never missed. Thread-safe.
//
//     standin::FolderNames served(filesFolder);
//     const std::filesystem::path p = served.find("Lp_12.tif");  // empty when there is none
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace standin {

class FolderNames {
public:
    explicit FolderNames(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The regular file of the folder named `name` without case, or an empty path.
    std::filesystem::path find(const std::string& name);

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::string> names_;  // upper case -> the file's own name
    timespec listedAt_{};                       // the folder's modification time when listed
    bool current_ = false;                      // the listing may be used again while that time holds
};

}  // namespace standin
