#pragma once
// The photo uploader's run at the end of a return and of "Chiudi scarichi precedenti": started
// with the password on its standard input, waited for while it sends, and what it left waiting,
// for the closing box. The wait is given up once no photo has left the upload folder for `stall`
// (longer than the HTTP client's time-out of one request): the uploader then runs on.
//
//     const PhotoUploader::Outcome o = PhotoUploader::Run(DataFolder, ServerKebo, CurrentUser,
//                                                         CurrentPassword, showWaiting);
//     box += PhotoUploader::Notice(o);
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace PhotoUploader {

inline constexpr std::chrono::seconds kStall{180};

struct Outcome {
    bool started = false;      // the program could be started
    bool ended = false;        // it ended within the wait
    int status = -1;           // its exit status, once it ended
    std::string reason;        // why files stayed, as it left it in its result
    std::int32_t waiting = 0;  // photos still in the upload folder when the wait ended, but foreign ones
    std::vector<std::string> foreign;  // files of it no return put there, left where they are
    std::filesystem::path folder;      // the upload folder
};

// The photos waiting in `folder`: each stem of a file the uploader sends counts once.
std::int32_t Waiting(const std::filesystem::path& folder);

// Runs programFolder/loadfoto for the user and waits as above; `progress` gets the photos still
// waiting about twice a second.
Outcome Run(const std::filesystem::path& programFolder, const std::string& serverLocation, const std::string& user,
            const std::string& password, const std::function<void(std::int32_t waiting)>& progress,
            std::chrono::milliseconds stall = kStall);

// Whether the closing box must tell it: photos wait, or the uploader did not start or failed. Files
// no return put in the upload folder are none of these: they only warn.
bool Failed(const Outcome& o);
// The closing box's lines on it: the foreign files it left, then why it failed; "" for neither.
std::string Notice(const Outcome& o);

}  // namespace PhotoUploader
