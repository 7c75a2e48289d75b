/*
 * Takes the update through ordered gates: the archive must be there, its digest must match, it
 * must unpack whole, and only then is it copied to the card. A failure at any gate ends the run,
 * so no unverified byte is unpacked and no partial folder is copied.
 */
#include "exchange/transfer/HandheldUpdate.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "exchange/transfer/CardTransfer.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "platform/core/Sha256.h"
#include "platform/zip/Zip.h"

namespace fs = std::filesystem;

namespace HandheldUpdate {

std::string ArchivePath() { return (fs::path(DataFolder) / "aggpalm.zip").string(); }

std::string FileSha256(const std::string& path) { return core::FileSha256Hex(path); }

Result Install(const std::string& cardRoot, const std::function<void(const std::string&)>& progress,
               std::uint64_t maxBytes) {
    Result r;
    const std::string archive = ArchivePath();
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as no archive instead
    // of throwing.
    if (!fs::is_regular_file(archive, ec)) return r;
    r.status = Status::NotInstalled;
    std::string expected = IniFiles::ReadDefaultIni("AGGIO", "AGGPALM_SHA256", "");
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string actual = FileSha256(archive);
    // The length test matters when the ini entry is missing and the archive cannot be read: both
    // strings are then empty and would compare equal. A SHA-256 in hex has 64 characters.
    if (expected.size() != 64 || actual != expected) {
        r.message = kNotVerified;
        return r;
    }
    const std::string folder = (fs::path(TempFolder) / "aggpalm").string();
    mdbUtil::PrepareWorkFolder(folder, 0);
    std::string why;
    if (!archive::UnpackFlat(archive, folder, why, nullptr, maxBytes)) {
        mdbUtil::PrepareWorkFolder(folder, 0);  // nothing half unpacked stays for a later copy
        r.message = "Aggiornamento software del palmare non installato: " + why + ".";
        return r;
    }
    if (progress) progress(kStep);
    // "*": every file, also one without a dot (the system's "*.*").
    if (!CardTransfer::Copy(folder + "/*", cardRoot + "Pelagrino\\", r.reason)) {
        r.status = Status::CopyFailed;
        return r;
    }
    r.status = Status::Installed;
    return r;
}

}  // namespace HandheldUpdate
