#include "platform/remote/DownloadCaps.h"

#include <charconv>

#include "platform/profile/Profile.h"

namespace remote {

namespace {

struct Cap {
    const char* key;
    std::uint64_t bytes;
    const char* name;
};

// A login reply holds a few lines, an extent one; a comune's parcel layer runs to tens of MiB;
// a 1024 x 1024 JPEG stays far below its cap even at quality 100; a unit's scanned documents
// come as archives of many pages.
Cap capOf(Fetch kind) {
    switch (kind) {
    case Fetch::Login: return {"MAXLOGINBYTES", 1ull << 20, "risposta di accesso"};
    case Fetch::Check: return {"MAXCHECKBYTES", 4ull << 20, "verifica del server"};
    case Fetch::Extent: return {"MAXEXTENTBYTES", 1ull << 20, "estensione della mappa"};
    case Fetch::Layer: return {"MAXLAYERBYTES", 512ull << 20, "strato vettoriale"};
    case Fetch::Tile: return {"MAXTILEBYTES", 16ull << 20, "foto di sfondo"};
    case Fetch::Document: return {"MAXDOCUMENTBYTES", 256ull << 20, "documento"};
    }
    return {"MAXDOCUMENTBYTES", 256ull << 20, "documento"};
}

std::string& capsFile() {
    static std::string file;
    return file;
}

}  // namespace

void SetDownloadCapsFile(const std::string& iniFile) { capsFile() = iniFile; }

const char* FetchCapKey(Fetch kind) { return capOf(kind).key; }
std::uint64_t DefaultFetchCap(Fetch kind) { return capOf(kind).bytes; }
const char* FetchName(Fetch kind) { return capOf(kind).name; }

std::uint64_t FetchCap(Fetch kind) {
    const Cap cap = capOf(kind);
    if (capsFile().empty()) return cap.bytes;
    const std::string text = profile::readString("DOWNLOAD", cap.key, "", 64, capsFile());
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && n >= 1 ? n : cap.bytes;
}

}  // namespace remote
