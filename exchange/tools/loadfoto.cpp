// loadfoto: the photo uploader the station starts after a return, placed beside colvara in the
// program folder.
//     loadfoto "<server location>Þ<user>Þ"      (the password as one line on standard input)
// Signs on as the station's login does: the credentials at the central server, and for a user the
// server sends to a sign-on server (named in servers.dat [SSO] of this program's folder) that
// server's ticket; then, for each photo and photo info file of tmp/fotoc/upload/ under this
// program's folder in name order, asks the server to keep it from bytes it holds already (its
// name and SHA-256: sent before, from another station or under another name) and sends it to the
// photo upload request only when it holds none (docs/protocol.md), and deletes it once the
// server has answered that it holds it (one it cannot delete is listed, so that no later run sends
// it again as its user's). A file that fails stays for the next run, and so does a
// file of a return held at the station for another user (tmp/palmare/toload/<USER>/). Only what
// a return put there is sent: a photo the station's ledger names with its bytes, or the info file
// of one it names (uploadcmd::LedgerFile); any other file is left where it is and named in the
// result. No ledger names none (the station makes it before a return puts anything here). A
// ledger that cannot be read, or one made anew beside a copy set aside as damaged
// ("rientrati.mdb.danneggiato..."), no longer names what waited before it: then every file goes. One run at a time per program folder. Leaves its result in tmp/fotoc/loadfoto.esito
// (UploadCommandLine.h). Exit 0 when every file was sent, 1 when some stayed, 2 for a bad command
// line; one line per failure on stderr.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exchange/signon/SignOnSession.h"
#include "exchange/tools/UploadCommandLine.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Sha256.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

fs::path programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

std::string lastError() {
    std::string text = remote::LastErrorText();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Whether the server now holds `name` with the bytes of content `sha256` without their being sent: it held
// them already under that name, or under another (then it keeps them under this name too).
bool heldAlready(const std::string& server, const std::string& sha256, const std::string& name, const fs::path& empty) {
    if (sha256.empty()) return false;
    std::string reply;
    const std::string url = server + "qlxJsFOT?function=hold&filename=" + name + "&sha256=" + sha256;
    // Any answer but "OK" (none held, a refusal, a failure) leaves the upload to decide.
    return remote::HttpUploadFile(url, empty.string(), "", "", reply) && reply.rfind("OK", 0) == 0;
}

// The files a run sent (the server answered that it holds them) but could not delete, as
// "<name> <sha256>" lines in tmp/fotoc/loadfoto.inviati: the folder is no user's, so the next run,
// of whatever user, deletes them unsent rather than sending them again as its own. One that cannot
// be read names none: its files are sent again, as the server's answer for bytes it holds tells.
// One that is no regular file (a FIFO, a folder, a device) is never waited on or read: it is set
// aside as "loadfoto.inviati.danneggiato", and nothing is written into it.
class SentButKept {
public:
    explicit SentButKept(fs::path file) : file_(std::move(file)) {
        std::error_code ec;
        if (!core::NotARegularFile(file_).empty()) {
            const fs::path aside = file_.string() + ".danneggiato";
            fs::remove_all(aside, ec);
            fs::rename(file_, aside, ec);
            writable_ = !ec;
            return;
        }
        entries_ = core::RegularFileLines(file_);
    }
    bool holds(const std::string& name, const std::string& sha256) const {
        return !sha256.empty() && std::find(entries_.begin(), entries_.end(), name + " " + sha256) != entries_.end();
    }
    // Deletes `name` of `folder`, sent with the content `sha256`; when it stays, it is listed.
    void remove(const fs::path& folder, const std::string& name, const std::string& sha256) {
        std::error_code ec;
        if (fs::remove(folder / name, ec) || !fs::exists(folder / name, ec) || sha256.empty() || holds(name, sha256) ||
            !writable_)
            return;
        entries_.push_back(name + " " + sha256);
        std::ofstream(file_, std::ios::app) << entries_.back() << "\n";
    }
    // Keeps the lines of the files still in `folder`; none left, no list.
    void prune(const fs::path& folder) {
        std::vector<std::string> kept;
        std::error_code ec;
        for (const std::string& e : entries_)
            if (fs::exists(folder / e.substr(0, e.find(' ')), ec)) kept.push_back(e);
        if (!writable_ || (kept.size() == entries_.size() && !kept.empty())) return;
        if (kept.empty()) {
            fs::remove(file_, ec);
            return;
        }
        std::ofstream out(file_, std::ios::trunc);
        for (const std::string& e : kept) out << e << "\n";
    }

private:
    fs::path file_;
    std::vector<std::string> entries_;
    bool writable_ = true;  // false: something that is no regular file still stands under its name
};

// The photos the station's returns put in the upload folder, by the ledger: each upload name
// (without extension) and the SHA-256 of its photo's bytes ("" in an entry of before the prints).
class ReturnsRecord {
public:
    explicit ReturnsRecord(const fs::path& ledger) {
        std::error_code ec;
        for (fs::directory_iterator it(ledger.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(ledger.filename().string() + ".danneggiato", 0) == 0) return;
        std::error_code missing;
        readable_ = fs::symlink_status(ledger, missing).type() == fs::file_type::not_found;
        if (readable_) return;
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (fs::is_regular_file(ledger, ec) &&
            sqlite3_open_v2(ledger.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_busy_timeout(db, 30000) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT FILENAME, IMPRONTA FROM FOTO_IMPORTATE WHERE FILENAME IS NOT NULL", -1, &st,
                               nullptr) == SQLITE_OK) {
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                const auto* print = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                if (name) photos_[name] = print ? std::string(print).substr(0, 64) : std::string();
            }
            readable_ = rc == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (!readable_) photos_.clear();
    }
    // Whether the file `name` with the content `sha256` is one a return put there.
    bool names(const std::string& name, const std::string& sha256) const {
        if (!readable_) return true;
        const auto it = photos_.find(name.substr(0, name.size() - 4));
        if (it == photos_.end()) return false;
        const bool photo = core::asciiLower(name.substr(name.size() - 4)) == ".jpg";
        return !photo || it->second.empty() || sha256.empty() || it->second == sha256;
    }

private:
    bool readable_ = false;
    std::map<std::string, std::string> photos_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "loadfoto: uso: loadfoto \"SERVER%sUTENTE%s\"\n", uploadcmd::kSeparator,
                     uploadcmd::kSeparator);
        return 2;
    }
    std::string server, user;
    if (!uploadcmd::ReadArgument(argv[1], server, user)) {
        std::fprintf(stderr, "loadfoto: server o utente mancante\n");
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();

    const fs::path home = programFolder();
    const fs::path folder = uploadcmd::UploadFolder(home);
    // One run at a time: a second one waits, then sends what the first left.
    const int lock = ::open((folder.parent_path() / ".loadfoto.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);

    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && uploadcmd::Sendable(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    uploadcmd::Result result;
    SentButKept kept(folder.parent_path() / "loadfoto.inviati");
    const ReturnsRecord returns(uploadcmd::LedgerFile(home));
    SignOnSession session(server, (home / "servers.dat").string());
    // The body of a hold request, which carries none.
    const fs::path empty = folder.parent_path() / (".loadfoto-" + std::to_string(::getpid()) + ".empty");
    std::ofstream(empty, std::ios::binary | std::ios::trunc).close();
    std::string why;
    bool refused = false;
    const bool open = names.empty() || session.Open(user, password, why, refused);
    // A session the server ends meanwhile is opened again, until that fails once.
    bool renewable = true;
    remote::SetSessionRenewal([&] { return renewable && (renewable = session.Open(user, password, why, refused)); });
    for (const std::string& name : names) {
        if (!open) {
            ++result.failed;
            continue;
        }
        // A file of a return held here for another user waits for that user's upload.
        if (uploadcmd::HeldForAnother(uploadcmd::PendingFolder(home), user, name)) {
            if (result.reason.empty()) result.reason = name + ": foto di dati messi da parte per un altro utente";
            ++result.failed;
            continue;
        }
        // A photo the server holds under another name, which the station could not rename yet.
        if (uploadcmd::Withheld(home, name)) {
            if (result.reason.empty()) result.reason = name + ": foto gi\xC3\xA0 sul server con un altro nome, da rinominare";
            ++result.failed;
            continue;
        }
        const std::string sha256 = core::FileSha256Hex(folder / name);
        if (kept.holds(name, sha256)) {
            kept.remove(folder, name, sha256);
            ++result.held;
            continue;
        }
        // A file the ledger names as no return's is no photo of this user's: it stays, named.
        if (!returns.names(name, sha256)) {
            result.foreign.push_back(name);
            std::fprintf(stderr, "loadfoto: %s non inviato: il registro dei rientri non lo nomina\n", name.c_str());
            continue;
        }
        if (heldAlready(server, sha256, name, empty)) {
            kept.remove(folder, name, sha256);
            ++result.held;
            continue;
        }
        const std::string url = server + "qlxJsFOT?function=upload&filename=" + name;
        std::string reply;
        const int ok = remote::HttpUploadFile(url, (folder / name).string(), "", "", reply);
        if (!ok || reply.rfind("OK", 0) != 0) {
            const std::string cause = ok ? "risposta inattesa" : lastError();
            if (result.reason.empty()) result.reason = name + ": " + cause;
            ++result.failed;
            std::fprintf(stderr, "loadfoto: %s non inviato: %s\n", name.c_str(), cause.c_str());
            continue;
        }
        kept.remove(folder, name, sha256);
        ++result.sent;
    }
    kept.prune(folder);
    remote::SetSessionRenewal(nullptr);
    fs::remove(empty, ec);
    if (!open) {
        result.reason = why;
        std::fprintf(stderr, "loadfoto: nessun file inviato: %s\n", why.c_str());
    }
    uploadcmd::WriteResult(uploadcmd::ResultFile(home), result);
    if (lock >= 0) ::close(lock);
    return result.failed == 0 ? 0 : 1;
}
