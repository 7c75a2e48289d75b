// Document folders, download requests and the limited desktop open.
#include "editor/units/Documents.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/ServerRefusal.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/PlainName.h"
#include "platform/process/Process.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace documents {

namespace fs = std::filesystem;

fs::path Current() { return fs::path(DownloadFolder) / "current"; }
fs::path Upload() { return fs::path(DownloadFolder) / "upload"; }

std::string EncodeQueryValue(const std::string& value) {
    std::string out;
    // Works byte by byte, and unsigned because isalnum is undefined for negative values. "A B.JPG"
    // becomes "A%20B.JPG", and a letter of two UTF-8 bytes becomes two escapes. An "&" in a name
    // therefore cannot start another parameter.
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string UrlDocumentoUnita(const std::string& upperName, const std::string& istatp) {
    return "qlxJsDWN?function=download&filename=" + EncodeQueryValue(upperName) + "&cosa=1&zippato=0&istat=" +
           EncodeQueryValue(istatp);
}

std::string UrlArchivio(const std::string& upperName) {
    return "qlxJsDWN?function=download&filename=" + EncodeQueryValue(upperName) + "&cosa=2&zippato=1";
}

bool Scarica(const std::string& url, const fs::path& local) {
    remote::HttpDownloadFile(AppContext().ServerKebo + url, local.string(), "", "", remote::Fetch::Document);
    std::error_code ec;
    if (!fs::is_regular_file(local, ec)) return false;
    // On an error file_size sets ec and returns the largest value, so nothing is deleted and the
    // last line answers false.
    if (fs::file_size(local, ec) == 0 && !ec) {
        fs::remove(local, ec);
        return false;
    }
    return !ec;
}

bool ScaricaDocumentoUnita(const std::string& istatp, std::string& name) {
    name = core::asciiUpper(name);
    // Checked before the name is joined to the folder, since ".." or an absolute path would lead
    // out of Current(). The caller's name is already in upper case even when this fails.
    if (!core::IsPlainName(name)) return false;
    return Scarica(UrlDocumentoUnita(name, istatp), Current() / name);
}

std::optional<std::string> ProvinciaDocumenti(const std::string& codNazionale) {
    const std::string code = GestTabelle::LeggiIstatProvincia(codNazionale);
    // The length is tested as well because all_of is true for an empty string. "012" passes; "12"
    // and "01A" give nothing.
    const bool digits = code.size() == 3 && std::all_of(code.begin(), code.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    // "000" is what the tables answer for a municipality they do not hold.
    if (!digits || code == "000") return std::nullopt;
    return code;
}

std::string UrlInvio(const std::string& nome) {
    return "qlxJsFOT?function=upload&filename=" + EncodeQueryValue(nome);
}

std::vector<InCoda> Coda() {
    std::vector<InCoda> out;
    std::error_code ec;
    // With the error code a missing folder yields an empty range, hence an empty queue, instead of
    // an exception.
    for (const auto& e : fs::directory_iterator(Upload(), ec)) {
        const std::string nome = e.path().filename().string();
        const std::string ext = core::asciiUpper(e.path().extension().string());
        std::error_code fec;
        // symlink_status does not follow links, so a link to a picture is not queued.
        if (ext == ".JPG" && core::IsPlainName(nome) && fs::is_regular_file(fs::symlink_status(e.path(), fec)))
            out.push_back({e.path(), nome});
    }
    // Directory order is unspecified; sorting by name makes the sending order repeatable.
    std::sort(out.begin(), out.end(), [](const InCoda& a, const InCoda& b) { return a.nome < b.nome; });
    return out;
}

bool Invia(const InCoda& d, std::string& why) {
    // Without a line break find_first_of gives npos and the whole text is kept.
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); };
    std::string reply;
    // The session of the login goes with the request.
    if (remote::HttpUploadFile(AppContext().ServerKebo + UrlInvio(d.nome), d.file.string(), "", "", reply) == 0) {
        // The status, then what the server said about it.
        why = firstLine(remote::LastErrorText());
        if (!firstLine(reply).empty()) why += "\r" + ServerRefusal::ConSpiegazione(firstLine(reply));
        return false;
    }
    // A completed transfer is not enough: the reply must begin with "OK" in capitals. "OK 1"
    // passes, "ok" and "NOT OK" do not.
    if (reply.rfind("OK", 0) != 0) {
        why = "Risposta inattesa del server: " + firstLine(reply);
        return false;
    }
    std::error_code ec;
    // Reached only after the OK, so each failure above leaves the file in place for a later
    // attempt.
    fs::remove(d.file, ec);
    return true;
}

std::vector<InCoda> InviaCoda(const std::vector<InCoda>& documenti) {
    std::vector<InCoda> rimasti;
    std::string nomi, primo;
    for (const InCoda& d : documenti) {
        std::string why;
        // A failure does not stop the rest. If the second and third of three documents fail, both
        // names appear in the one box with the second's reason, and both are returned.
        if (Invia(d, why)) continue;
        rimasti.push_back(d);
        nomi += "\r" + d.nome;
        if (primo.empty()) primo = why;
    }
    if (!rimasti.empty()) prompt::MsgBox(std::string(kNonInviati) + nomi + "\r" + primo, prompt::Exclamation);
    return rimasti;
}

bool TipoConsentito(const fs::path& file) {
    static const char* const kAllowed[] = {".JPG", ".JPEG", ".PNG", ".TIF", ".TIFF", ".PDF", ".TXT"};
    std::error_code ec;
    // A link is refused whatever it points to, and a missing file fails here too.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
    // Only the last extension counts: "scan.Pdf" becomes ".PDF" and passes, "scan.pdf.exe" gives
    // ".EXE" and is refused.
    const std::string ext = core::asciiUpper(file.extension().string());
    return std::find_if(std::begin(kAllowed), std::end(kAllowed), [&](const char* a) { return ext == a; }) !=
           std::end(kAllowed);
}

bool Apri(const fs::path& file) {
    if (!TipoConsentito(file)) {
        prompt::MsgBox(kTipoNonConsentito, prompt::Exclamation);
        return false;
    }
    // The desktop picks the program by file type, so the check above has to come first.
    return process::OpenDocument(file.string());
}

}  // namespace documents
