#include "exchange/returns/HeldReturns.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "exchange/returns/SetAside.h"
#include "exchange/tools/UploadCommandLine.h"
#include "foundation/text/SqlLiteral.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/PlainName.h"
#include "platform/core/SameBytes.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;

namespace HeldReturns {

namespace {

std::string textOf(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// `to` names the file `from` names (linked there, or copied where a link cannot be made); true
// when it does, or when `from` is `to` already. A file at `to` with the bytes of `from` is the copy
// an earlier hold made before a later step failed. A copy goes under a hidden name first, so that
// a cut leaves no part of a file at `to`.
bool linkTo(const fs::path& from, const fs::path& to, std::string& why) {
    std::error_code ec;
    if (fs::exists(to, ec)) {
        if (fs::equivalent(from, to, ec) || core::SameBytes(from, to)) return true;
        why = "un altro file attende gi\xC3\xA0 come " + to.string();
        return false;
    }
    fs::create_hard_link(from, to, ec);
    if (ec) {
        const fs::path part = to.parent_path() / ("." + to.filename().string() + ".part");
        std::error_code ignored;
        fs::remove(part, ignored);
        fs::copy_file(from, part, ec);
        if (!ec) fs::rename(part, to, ec);
        if (ec) fs::remove(part, ignored);
    }
    if (ec) why = "foto non spostata in " + to.string() + " (" + ec.message() + ")";
    return !ec;
}

// `folder` stands as a folder the station may read and write: anything else in its place (a file,
// a folder it may not read) is set aside first, named in `notices`. False, with the reason, when
// it still does not.
bool usable(const fs::path& folder, const std::string& user, std::vector<std::string>* notices, std::string& why) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(folder, ec).type();
    if (type == fs::file_type::directory && ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0) return true;
    if (type != fs::file_type::not_found) {
        // A folder that can be read but takes no file is said as such, not as unreadable.
        const bool readable = type == fs::file_type::directory && ::access(folder.c_str(), R_OK | X_OK) == 0;
        const fs::path kept = SetAside::Rename(folder, ec);
        const std::string text = SetAside::Notice("Cartella dei dati di rientro in attesa di " + user, folder, kept, ec,
                                                  true, readable ? "non scrivibile" : "non leggibile");
        if (notices) notices->push_back(text);
        if (kept.empty()) {
            why = text;
            return false;
        }
    }
    fs::create_directories(folder, ec);
    if (ec) why = "cartella " + folder.string() + " non creata (" + ec.message() + ")";
    return !ec;
}

}  // namespace

fs::path Folder(const fs::path& toload, const std::string& user) { return uploadcmd::HeldFolder(toload, user); }

bool SameUser(const std::string& a, const std::string& b) { return core::asciiUpper(a) == core::asciiUpper(b); }

bool IsHeldFolder(const fs::path& toload, const fs::path& folder) {
    fs::path f = folder.lexically_normal(), t = toload.lexically_normal();
    if (!f.has_filename()) f = f.parent_path();
    if (!t.has_filename()) t = t.parent_path();
    return !f.empty() && f.parent_path() == t;
}

bool Hold(const fs::path& toload, const fs::path& pending, const fs::path& upload, const std::string& owner,
          std::string& why, std::vector<std::string>* notices) {
    const fs::path folder = Folder(toload, owner);
    const fs::path target = folder / pending.filename();
    std::error_code ec;
    if (!usable(folder, owner, notices, why)) return false;
    if (fs::exists(target, ec)) {
        why = "un database con lo stesso nome attende gi\xC3\xA0 in " + folder.string();
        return false;
    }
    std::vector<fs::path> linked;  // the old names, removed once the database names the new ones
    try {
        localdb::Database db = localdb::Database::open(pending, localdb::OpenMode::ReadWrite, localdb::OpenCheck::Quick);
        if (db.tableDefs().exists("FOTO_ORIG")) {
            struct Place {
                long long row;
                std::string photo, info;
            };
            std::vector<Place> places;
            for (localdb::RowStream rs = db.openStream("SELECT rowid, FILENAME, CARTELLA, FOTO, INFO FROM FOTO_ORIG");
                 !rs.eof(); rs.moveNext()) {
                const std::string fileName = textOf(rs.field(1)), photo = textOf(rs.field(3)), info = textOf(rs.field(4));
                const fs::path from = textOf(rs.field(2));
                // Names the import wrote; anything else is left as it is.
                if (!core::IsPlainName(fileName) || !core::IsPlainName(info) || (!photo.empty() && !core::IsPlainName(photo)))
                    continue;
                Place place{static_cast<long long>(rs.field(0).toDouble()), photo.empty() ? "" : fileName + ".jpg",
                            fileName + ".DAT"};
                // Each file where it stands: moved to the upload folder already, or still in the photo folder.
                const std::pair<std::string, std::string> files[] = {{".jpg", photo}, {".DAT", info}};
                for (const auto& [ext, name] : files) {
                    if (name.empty()) continue;
                    fs::path source = upload / (fileName + ext);
                    if (!fs::exists(source, ec)) source = from / name;
                    if (!fs::exists(source, ec)) continue;  // sent before, or gone: as the upload finds it
                    if (!linkTo(source, folder / (fileName + ext), why)) return false;
                    if (source.lexically_normal() != (folder / (fileName + ext)).lexically_normal())
                        linked.push_back(source);
                }
                places.push_back(place);
            }
            db.beginTrans();
            try {
                for (const Place& p : places)
                    db.execute("UPDATE FOTO_ORIG SET CARTELLA = " + SqlLiteral::Quote(folder.string()) +
                               ", FOTO = " + SqlLiteral::Quote(p.photo) + ", INFO = " + SqlLiteral::Quote(p.info) +
                               " WHERE rowid = " + std::to_string(p.row));
                db.commitTrans();
            } catch (...) {
                db.rollback();
                throw;
            }
        }
        db.close();
    } catch (const std::exception& e) {
        why = std::string("database di caricamento non aggiornato: ") + e.what();
        return false;
    }
    // A name left in the upload folder would be sent as a photo of whoever uploads here: the
    // database then stays, naming the held copies, and the next hold, which looks there first,
    // removes what is left. One left in a photo folder is sent by no one (the database names the
    // held copy): the next return empties that folder, or names the file when it cannot.
    std::string left;
    for (const fs::path& old : linked)
        if (fs::remove(old, ec); ec && old.parent_path() == upload)
            left += (left.empty() ? "" : ", ") + old.string() + " (" + ec.message() + ")";
    if (!left.empty()) {
        why = "foto non tolte dalla cartella di invio: " + left;
        return false;
    }
    fs::rename(pending, target, ec);
    if (ec) {
        why = "database di caricamento non spostato in " + folder.string() + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

bool Withdraw(const fs::path& pending, const fs::path& upload, std::string& why) {
    try {
        localdb::Database db = localdb::Database::open(pending, localdb::OpenMode::ReadOnly, localdb::OpenCheck::Quick);
        return Withdraw(db, upload, why);
    } catch (const std::exception& e) {
        why = std::string("foto rimaste nella cartella di invio: database di caricamento non leggibile: ") + e.what();
        return false;
    }
}

bool Withdraw(localdb::Database& db, const fs::path& upload, std::string& why, const std::string& only) {
    std::string left;
    try {
        if (!db.tableDefs().exists("FOTO_ORIG")) return true;
        for (localdb::RowStream rs = db.openStream("SELECT FILENAME, CARTELLA, FOTO, INFO FROM FOTO_ORIG"); !rs.eof();
             rs.moveNext()) {
            const std::string fileName = textOf(rs.field(0)), photo = textOf(rs.field(2)), info = textOf(rs.field(3));
            const fs::path from = textOf(rs.field(1));
            if (!only.empty() && fileName != only) continue;
            if (!core::IsPlainName(fileName) || !core::IsPlainName(info) || (!photo.empty() && !core::IsPlainName(photo)))
                continue;
            // The info file first: the upload folder never holds one without its photo.
            const std::pair<std::string, std::string> files[] = {{".DAT", info}, {".jpg", photo}};
            for (const auto& [ext, name] : files) {
                const fs::path waiting = upload / (fileName + ext);
                std::error_code ec;
                if (name.empty() || !fs::exists(waiting, ec)) continue;
                // The same file there already (the card copied back by a later return): the copy
                // waiting to be sent goes.
                if (!fs::exists(from / name, ec)) fs::rename(waiting, from / name, ec);
                else if (core::SameBytes(waiting, from / name)) fs::remove(waiting, ec);
                else ec = std::make_error_code(std::errc::file_exists);
                if (ec) left += (left.empty() ? "" : ", ") + waiting.string() + " (" + ec.message() + ")";
            }
        }
    } catch (const std::exception& e) {
        left = std::string("database di caricamento non leggibile: ") + e.what();
    }
    if (!left.empty()) why = "foto rimaste nella cartella di invio: " + left;
    return left.empty();
}

std::int32_t TakeBack(const fs::path& toload, const std::string& user, std::vector<std::string>* notices) {
    const fs::path folder = Folder(toload, user);
    std::error_code ec;
    if (std::string why; fs::symlink_status(folder, ec).type() != fs::file_type::not_found && !usable(folder, user, notices, why))
        return 0;
    std::int32_t n = 0;
    std::vector<fs::path> held;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".mdb" && it->is_regular_file(ec)) held.push_back(it->path());
    for (const fs::path& p : held) {
        std::error_code rec;
        if (fs::exists(toload / p.filename(), rec)) continue;
        fs::rename(p, toload / p.filename(), rec);
        if (!rec) ++n;
    }
    return n;
}

std::vector<std::pair<std::string, std::int32_t>> WaitingForOthers(const fs::path& toload, const std::string& user) {
    const fs::path own = Folder(toload, user);
    std::vector<std::pair<std::string, std::int32_t>> out;
    std::error_code ec;
    for (fs::directory_iterator it(toload, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // A folder set aside (SetAside) bears a name no user's folder has.
        if (it->path() == own || !it->is_directory(fec) || it->path().filename().string().find('.') != std::string::npos)
            continue;
        std::int32_t n = 0;
        for (fs::directory_iterator f(it->path(), fec), fend; !fec && f != fend; f.increment(fec))
            if (f->path().extension() == ".mdb" && f->is_regular_file(fec)) ++n;
        if (n > 0) out.emplace_back(uploadcmd::HeldUser(it->path().filename().string()), n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace HeldReturns
