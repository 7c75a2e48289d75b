#include "exchange/transfer/HandheldUpdate.h"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "exchange/transfer/CardTransfer.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "platform/zip/Zip.h"

namespace fs = std::filesystem;

namespace HandheldUpdate {

std::string ArchivePath() { return (fs::path(DataFolder) / "aggpalm.zip").string(); }

std::string FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "";
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        if (EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(in.gcount())) != 1) return "";
    if (in.bad()) return "";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

Result Install(const std::string& cardRoot, const std::function<void(const std::string&)>& progress,
               std::uint64_t maxBytes) {
    Result r;
    const std::string archive = ArchivePath();
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) return r;
    r.status = Status::NotInstalled;
    std::string expected = IniFiles::ReadDefaultIni("AGGIO", "AGGPALM_SHA256", "");
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string actual = FileSha256(archive);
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
