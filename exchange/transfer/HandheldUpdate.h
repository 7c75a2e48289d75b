#pragma once
// The handheld software update of the transfer and the return: when DataFolder/aggpalm.zip exists
// and its SHA-256 equals [AGGIO] AGGPALM_SHA256 of defaults.ini, it is unpacked flat into
// TempFolder/aggpalm (prepared anew, with leggimi.txt) and copied to card root + "Pelagrino\".
// Nothing of the archive runs on the station; an archive that is not verified, or holds a refused
// entry, installs nothing and the caller goes on.
//
//     HandheldUpdate::Result r = HandheldUpdate::Install(cardRoot, [&](auto& t) { show(t); });
//     if (r.status == HandheldUpdate::Status::CopyFailed) stop(r.reason);
//     else if (!r.message.empty()) warn(r.message);
#include <cstdint>
#include <functional>
#include <string>

#include "platform/zip/Zip.h"

namespace HandheldUpdate {

enum class Status { NoArchive, NotInstalled, Installed, CopyFailed };

struct Result {
    Status status = Status::NoArchive;
    std::string message;  // the warning for NotInstalled
    std::string reason;   // the copy program's reason for CopyFailed
};

inline constexpr const char* kStep = "Aggiornamento SW palmare";
inline constexpr const char* kNotVerified = "Aggiornamento software del palmare non verificato: non installato.";

std::string ArchivePath();
// The lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& path);

// `progress` gets the step text before the copy. The unpack stops at `maxBytes` written (the cap
// of every unpack), leaving nothing of the archive behind.
Result Install(const std::string& cardRoot, const std::function<void(const std::string&)>& progress,
               std::uint64_t maxBytes = archive::kMaxUnpackedBytes);

}  // namespace HandheldUpdate
