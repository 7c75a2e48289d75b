#pragma once
// The documents of units and transformations on disk: the folders under DownloadFolder, the
// server's download request for one unit document or a transformation archive, the queue of saved
// documents in upload/ sent through the server's file upload request, and the desktop open,
// limited to document types. Names from the server are used only when they are plain names.
//
//     std::string name = "u101_1.jpg";
//     if (documents::ScaricaDocumentoUnita(istatp, name)) documents::Apri(documents::Current() / name);
//     documents::InviaCoda(documents::Coda());    // after a save's batch went through
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// A document for the server: the file and the name it is sent under (the province's ISTAT code
// and the document's name, "012580_7_1.JPG").
struct InCoda {
    std::filesystem::path file;
    std::string nome;
};
// The province's three-digit ISTAT code that the documents of the municipality's units are sent
// under, as the local tables (tabelle.mdb) give it; nothing when they know no province of it,
// as the server would take no such document.
std::optional<std::string> ProvinciaDocumenti(const std::string& codNazionale);
inline constexpr const char* kProvinciaIgnota =
    "Le tabelle locali non indicano la provincia del comune, i documenti nuovi non potrebbero essere inviati: ";

// The request after the server address that uploads one file.
std::string UrlInvio(const std::string& nome);
// What upload/ holds for the server: regular files with a plain name ending in ".JPG" (any case;
// the folder's warning file stays), in name order, each sent under its own name.
std::vector<InCoda> Coda();
// Sends the file through the upload request; true only when the server answered OK, and then the
// file is removed. Otherwise the file stays and `why` gets the failure: the status and the first
// line of the server's answer.
bool Invia(const InCoda& d, std::string& why);
// Sends each document; those not sent are said in one warning box (kNonInviati, their names and
// the first failure) and returned.
inline constexpr const char* kNonInviati =
    "Documenti non inviati al server, restano in attesa del prossimo salvataggio:";
std::vector<InCoda> InviaCoda(const std::vector<InCoda>& documenti);

// Only regular files with a document extension (jpg, jpeg, png, tif, tiff, pdf, txt, without
// case) go to the desktop's open; anything else shows kTipoNonConsentito and runs nothing.
inline constexpr const char* kTipoNonConsentito = "Tipo di file non consentito.";
bool TipoConsentito(const std::filesystem::path& file);
bool Apri(const std::filesystem::path& file);


}  // namespace documents
