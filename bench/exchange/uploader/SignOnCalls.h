#pragma once
// The calls loadfoto makes for a run that signs on and finds its one photo held by the store
// already: the sign-on (SignOnSession::Open, closed again at the end), the photo's digest, its
// "hold" request with an empty body, and the file's removal. Made here by the sign-on benchmark in
// its own process and by the limit program (SignOnLimit.cpp) in a process of its own.
//
//     ok = signon_bench::SignOnAndHold(server, servers_dat, "DEMO", "demo", photo, empty_file);
#include <filesystem>
#include <string>

#include "exchange/signon/SignOnSession.h"
#include "platform/core/Sha256.h"
#include "platform/remote/HttpClient.h"

namespace signon_bench {

inline bool SignOnAndHold(const std::string& server, const std::string& serversFile, const std::string& user,
                          const std::string& password, const std::filesystem::path& photo,
                          const std::filesystem::path& empty) {
    SignOnSession session(server, serversFile);
    std::string why, reply;
    bool refused = false;
    if (!session.Open(user, password, why, refused)) return false;
    const std::string url = server + "qlxJsFOT?function=hold&filename=" + photo.filename().string() +
                            "&sha256=" + core::FileSha256Hex(photo);
    if (!remote::HttpUploadFile(url, empty.string(), "", "", reply) || reply.rfind("OK", 0) != 0) return false;
    std::error_code ec;
    return std::filesystem::remove(photo, ec);
}

}  // namespace signon_bench
