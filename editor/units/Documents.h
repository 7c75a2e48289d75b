#pragma once
// The documents of units and transformations on disk: the folders under DownloadFolder, the
// server's download request for one unit document or a transformation archive, and the desktop
// open, limited to document types. Names from the server are used only when they are plain names.
//
//     std::string name = "u101_1.jpg";
//     if (documents::ScaricaDocumentoUnita(istatp, name)) documents::Apri(documents::Current() / name);
#include <filesystem>
#include <string>

namespace documents {

// DownloadFolder/current, DownloadFolder/upload and TempFolder.
std::filesystem::path Current();
std::filesystem::path Upload();

// The query value percent-encoded (RFC 3986 unreserved characters stay; a blank is %20).
std::string EncodeQueryValue(const std::string& value);
// The request after the server address for a unit document (cosa=1) and an archive (cosa=2).
std::string UrlDocumentoUnita(const std::string& upperName, const std::string& istatp);
std::string UrlArchivio(const std::string& upperName);

// Fetches the URL into `local` and judges by the file: true when a non-empty file arrived; an
// empty one is deleted.
bool Scarica(const std::string& url, const std::filesystem::path& local);
// Upper-cases `name` in place and fetches the unit document into Current(); false, with no
// request, when the name is no plain name.
bool ScaricaDocumentoUnita(const std::string& istatp, std::string& name);

// Only regular files with a document extension (jpg, jpeg, png, tif, tiff, pdf, txt, without
// case) go to the desktop's open; anything else shows kTipoNonConsentito and runs nothing.
inline constexpr const char* kTipoNonConsentito = "Tipo di file non consentito.";
bool TipoConsentito(const std::filesystem::path& file);
bool Apri(const std::filesystem::path& file);


}  // namespace documents
