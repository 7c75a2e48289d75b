// The journal of a clerk's unsaved work: its files' names, durable writes and removals, the ids
// of settled batches and the save times of recorded ones (WorkJournal.h).
#include "editor/units/WorkJournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <QDateTime>
#include <QString>

#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/FileReplacement.h"
#include "platform/core/PlainName.h"
#include "platform/core/RegularFile.h"
#include "platform/core/RuntimeError.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace workjournal {

namespace {

// How far behind the last batch's time the clock may stand and a new batch still follow it.
constexpr qint64 kScartoMassimo = 2 * 3600;
// How many batch times the folder keeps, so that no new batch repeats one of them.
constexpr std::size_t kTimbriTenuti = 256;

// One line per settled batch: its id, a tab, then server keys joined by commas. SegnaConcluso
// writes it, Concluso and ChiaviProprie read it.
fs::path Ledger(const fs::path& folder) { return folder / "concluse"; }
// One batch time of 14 digits per line, the latest last.
fs::path LastStamp(const fs::path& folder) { return folder / "ultimo_invio"; }
// One line per key given away: the transformation's id, a tab, the server key.
fs::path GivenAway(const fs::path& folder) { return folder / "cedute"; }

// The predicate lives in a function-local static, so it is built at first use and shared by the
// whole process. It is empty until RifiutaRimozioni sets it.
std::function<bool(const fs::path&)>& Refused() {
    static std::function<bool(const fs::path&)> refuse;
    return refuse;
}

std::string Why(const fs::path& path, const std::string& what) { return path.string() + " (" + what + ")"; }

// The lines of `file`; none when it is missing or no regular file (a FIFO there is never waited on).
std::vector<std::string> Lines(const fs::path& file) { return core::RegularFileLines(file); }

// A server key written in a list: the whole text a positive number, else 0 (a damaged line).
std::int32_t Key(const std::string& text) {
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end test refuses text after the number, and from_chars reports overflow: 123 gives 123,
    // while 12x, -5, 0 and 99999999999 give 0.
    return ec == std::errc() && end == text.data() + text.size() && v > 0 ? v : 0;
}

// The last `keep` of `lines` written whole as `file` (its folder made if need be): "" or why not.
std::string WriteLast(const fs::path& file, const std::vector<std::string>& lines, std::size_t keep) {
    // With 70 lines and keep at 64, from is 6 and the six oldest lines fall away.
    const std::size_t from = lines.size() > keep ? lines.size() - keep : 0;
    std::string bytes;
    for (std::size_t i = from; i < lines.size(); ++i) bytes += lines[i] + "\r\n";
    std::error_code ec;
    // The error code is not read: if the folder cannot be made, replaceFile fails next and its
    // reason is returned.
    fs::create_directories(file.parent_path(), ec);
    if (!core::replaceFile(file, bytes)) return Why(file, std::strerror(errno));
    return "";
}

// Null and empty text read alike, so the callers need one test for a missing value.
std::string text(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// The file's bytes or the folder's entries on the disk, or an exception saying why not.
void Sync(const fs::path& path) {
    if (!core::syncPath(path)) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
}

// A database file and what may lie beside it, so that no journal of an earlier write is played
// back into a new file of its name.
void RemoveDatabase(const fs::path& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const fs::path f = file.string() + suffix;
        std::error_code ec;
        // symlink_status looks at the name itself and not at what it points to, so a link whose
        // target is gone counts as present and is removed too.
        if (fs::exists(fs::symlink_status(f, ec))) fs::remove(f);  // throws when it cannot go
    }
}

// Numbers as the record keeps them: "1,2,3".
std::string JoinNumbers(const std::vector<std::int32_t>& numbers) {
    std::string joined;
    for (const std::int32_t n : numbers) joined += (joined.empty() ? "" : ",") + std::to_string(n);
    return joined;
}
// Reads back what JoinNumbers wrote. A part that is no number is skipped and the rest kept: 1,,3
// gives 1 and 3, and empty text gives an empty list.
std::vector<std::int32_t> SplitNumbers(const std::string& joined) {
    std::vector<std::int32_t> numbers;
    for (std::size_t at = 0; at < joined.size();) {
        // After the last comma find returns npos, and min brings it down to the end of the text.
        const std::size_t end = std::min(joined.find(',', at), joined.size());
        std::int32_t n = 0;
        if (std::from_chars(joined.data() + at, joined.data() + end, n).ec == std::errc()) numbers.push_back(n);
        at = end + 1;
    }
    return numbers;
}

// The record written whole beside its place, synced, renamed into place, and the folder synced.
void WriteRecord(const fs::path& user, const Lotto& i) {
    const fs::path folder = CartellaInvio(user);
    // What a cut write left under this name goes first, with its side files, so that the new
    // record starts from nothing.
    RemoveDatabase((folder / "invio.new"));
    {
        localdb::Database db = localdb::Database::create((folder / "invio.new"));
        db.execute("CREATE TABLE INVIO (ID TEXT(64), TESTO MEMO, BLOCCO MEMO, PROVINCIA_DOC TEXT(3), CONTATE LONG, "
                   "DATA TEXT(14), UTENTE TEXT(64), LIVELLO LONG, ISTATP LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, "
                   "PARTICELLA TEXT(5), SUB TEXT(3), ID_TRASF LONG, CHIUSE MEMO, NUMERI MEMO)");
        db.execute("CREATE TABLE NUOVI (VECCHIO TEXT(20), NUOVO TEXT(20))");
        // One transaction: one write to the disk, not one per row.
        db.beginTrans();
        localdb::Recordset rs = db.openRecordset("INVIO");
        rs.addNew();
        rs.setField("ID", core::Variant(i.id));
        rs.setField("TESTO", core::Variant(i.batch));
        rs.setField("BLOCCO", core::Variant(i.blocco));
        // PROVINCIA_DOC holds the batch's own istatp, the prefix of its document names, while
        // ISTATP below holds the parcel's number. ReadRecord keeps the two apart in the same way.
        rs.setField("PROVINCIA_DOC", core::Variant(i.istatp));
        rs.setField("CONTATE", core::Variant(i.contate));
        rs.setField("DATA", core::Variant(i.stamp));
        rs.setField("UTENTE", core::Variant(i.utente));
        rs.setField("LIVELLO", core::Variant(static_cast<std::int32_t>(i.parcel.Livello)));
        rs.setField("ISTATP", core::Variant(i.parcel.ISTATP));
        rs.setField("COD_NAZIONALE", core::Variant(i.parcel.COD_NAZIONALE));
        rs.setField("FOGLIO", core::Variant(i.parcel.FOGLIO));
        rs.setField("PARTICELLA", core::Variant(i.parcel.PARTICELLA));
        rs.setField("SUB", core::Variant(i.parcel.SUB));
        rs.setField("ID_TRASF", core::Variant(i.idTrasf));
        rs.setField("CHIUSE", core::Variant(JoinNumbers(i.chiuse)));
        rs.setField("NUMERI", core::Variant(JoinNumbers(i.numeri)));
        rs.update();
        rs.close();
        localdb::Recordset nu = db.openRecordset("NUOVI");
        for (const auto& [vecchio, nuovo] : i.nuovi) {
            nu.addNew();
            nu.setField("VECCHIO", core::Variant(vecchio));
            nu.setField("NUOVO", core::Variant(nuovo));
            nu.update();
        }
        nu.close();
        db.commitTrans();
        db.close();
    }
    // The bytes must be on the disk before the name changes, else a cut could leave invio.mdb
    // naming an unfinished file. The rename swaps the name in one step, so a reader finds the
    // former record or the new one, and the folder's sync makes that swap last.
    Sync((folder / "invio.new"));
    fs::rename((folder / "invio.new"), (folder / "invio.mdb"));
    Sync(folder);
}

// A record an earlier run left: nothing when it is not there whole (no id, user or time).
std::optional<Lotto> ReadRecord(const fs::path& user) {
    const fs::path folder = CartellaInvio(user);
    localdb::Database db = localdb::Database::open((folder / "invio.mdb"), localdb::OpenMode::ReadOnly);
    Lotto i;
    {
        localdb::Recordset rs = db.openRecordset("SELECT * FROM INVIO", localdb::RecordsetType::ForwardOnly);
        if (rs.eof()) return std::nullopt;
        i.id = text(rs.field("ID"));
        i.batch = text(rs.field("TESTO"));
        i.blocco = text(rs.field("BLOCCO"));
        i.istatp = text(rs.field("PROVINCIA_DOC"));
        i.contate = UtilityVarie::NzLong(rs.field("CONTATE"));
        i.stamp = text(rs.field("DATA"));
        i.utente = text(rs.field("UTENTE"));
        // A column the table lacks raises core::RuntimeError. The transformation and the two lists
        // have a try of their own each, so a record with ID_TRASF but without the lists still
        // keeps its transformation.
        try {
            i.idTrasf = UtilityVarie::NzLong(rs.field("ID_TRASF"));
        } catch (const core::RuntimeError&) {
            i.idTrasf = 0;  // a record of an earlier version
        }
        try {
            i.chiuse = SplitNumbers(text(rs.field("CHIUSE")));
            i.numeri = SplitNumbers(text(rs.field("NUMERI")));
        } catch (const core::RuntimeError&) {
            // a record of an earlier version: its closed rows, or the numbers it writes, are not known
        }
        i.parcel = ParticellaDi(rs);
    }
    {
        localdb::Recordset rs = db.openRecordset("SELECT VECCHIO, NUOVO FROM NUOVI", localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) i.nuovi.emplace_back(text(rs.field(0)), text(rs.field(1)));
    }
    db.close();
    // Only the length of the time is tested, 14 being that of yyyyMMddHHmmss. A record failing
    // here is given back as absent, though its file stays.
    if (i.id.empty() || i.utente.empty() || i.stamp.size() != 14) return std::nullopt;
    return i;
}

// The documents, then the record, then the folder: a cut on the way leaves a whole record.
// "" when all is gone, else the file that stays and why.
std::string RemoveFolder(const fs::path& user) {
    const fs::path folder = CartellaInvio(user);
    std::error_code ec;
    if (folder.empty() || !fs::exists(fs::symlink_status(folder, ec))) return "";
    // The first entry that cannot go ends the loop with invio.mdb still in place, so
    // StatoCartellaInvio keeps answering Registrata and the removal can be run again.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path() != (folder / "invio.mdb"))
            if (const std::string why = Rimuovi(e.path()); !why.empty()) return why;
    if (const std::string why = Rimuovi((folder / "invio.mdb")); !why.empty()) return why;
    return Rimuovi(folder);
}

// Whether the folder holds anything but a record that was being written.
bool HoldsMoreThanAFreshRecord(const fs::path& user) {
    const fs::path folder = CartellaInvio(user);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Searching backwards from position 0 tests just the start of the name, so invio.new and
        // side files such as invio.new-journal do not count.
        if (name.rfind("invio.new", 0) != 0) return true;
    }
    return false;
}

// The user of the batch in flight an earlier version left in the shared folder; empty when none
// can be read.
std::string OwnerOfSharedBatch(const fs::path& shared) {
    // Failure of any kind here gives an empty name, and PrendiCartellaComune then falls back on
    // its own user.
    std::error_code ec;
    const fs::path record = shared / "invio" / "invio.mdb";
    if (!fs::is_regular_file(record, ec)) return "";
    try {
        localdb::Database db = localdb::Database::open(record, localdb::OpenMode::ReadOnly);
        localdb::Recordset rs = db.openRecordset("SELECT UTENTE FROM INVIO", localdb::RecordsetType::ForwardOnly);
        const std::string user = rs.eof() ? std::string() : text(rs.field(0));
        rs.close();
        db.close();
        return user;
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace

// Turns a user name into a folder name. Letters are raised first, so rossi and ROSSI share a
// folder. A byte outside A-Z, 0-9, _ and - becomes % and two hex digits, so a.b gives A%2EB and no
// slash or dot reaches the path. As % itself is written %25, two different raised names never
// meet, and the lone % is left for an empty name.
fs::path CartellaUtente(const std::string& dataFolder, const std::string& user) {
    if (dataFolder.empty()) return {};
    static const char* const kHex = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : core::asciiUpper(user)) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            name.push_back(static_cast<char>(c));
        } else {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    return fs::path(dataFolder) / "pacchetto" / "utenti" / (name.empty() ? std::string("%") : name);
}

std::string NuovoId() { return remote::NewRequestId(); }

// The empty path must stay empty: joined with invio it would turn into a relative path and point
// into the working directory.
fs::path CartellaInvio(const fs::path& user) { return user.empty() ? user : user / "invio"; }

// The record's table INVIO and the kept copy's table CONSERVATO name these six columns alike, so
// one reader serves both. rs must stand on a row.
EstremiCatastali ParticellaDi(const localdb::Recordset& rs) {
    EstremiCatastali p;
    p.Livello = static_cast<std::uint8_t>(UtilityVarie::NzLong(rs.field("LIVELLO")));
    p.ISTATP = UtilityVarie::NzLong(rs.field("ISTATP"));
    p.COD_NAZIONALE = text(rs.field("COD_NAZIONALE"));
    p.FOGLIO = UtilityVarie::NzLong(rs.field("FOGLIO"));
    p.PARTICELLA = text(rs.field("PARTICELLA"));
    p.SUB = text(rs.field("SUB"));
    return p;
}

// Rewrites the record alone and leaves the documents beside it as they are; Registra is the one
// that builds the folder anew.
void ScriviRegistrazione(const fs::path& user, const Lotto& lotto) { WriteRecord(user, lotto); }

void Registra(const fs::path& user, const Lotto& lotto, const fs::path& from) {
    const fs::path folder = CartellaInvio(user);
    std::error_code ec;
    // The former folder goes whole, record and documents, so the caller must be done with the
    // earlier batch before this call.
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    // The sync of the user folder makes the new folder's own entry last; WriteRecord later syncs
    // what is inside it.
    Sync(folder.parent_path());
    // The documents come before the record. A cut or a failed copy then leaves a folder without
    // invio.mdb, which StatoCartellaInvio does not take for a recorded batch. Each takes its new
    // name behind the batch's prefix: istatp 058 and nuovo a.pdf give 058a.pdf.
    for (const auto& [vecchio, nuovo] : lotto.nuovi)
        fs::copy_file(from / vecchio, folder / (lotto.istatp + nuovo), fs::copy_options::overwrite_existing);
    WriteRecord(user, lotto);
}

// Empty means that the record is there but lacks its row, id, user or full time. A record that
// cannot be opened raises an exception, which is not caught here.
std::optional<Lotto> LeggiRegistrazione(const fs::path& user) { return ReadRecord(user); }

std::string RimuoviRegistrazione(const fs::path& user) { return RemoveFolder(user); }

CartellaInvioStato StatoCartellaInvio(const fs::path& user) {
    std::error_code ec;
    const fs::path folder = CartellaInvio(user);
    if (folder.empty() || !fs::exists(folder, ec)) return CartellaInvioStato::Assente;
    // The record decides alone: once invio.mdb has its name it was written whole, because
    // WriteRecord renames it last.
    if (fs::exists(fs::symlink_status(folder / "invio.mdb", ec))) return CartellaInvioStato::Registrata;
    // An empty folder, or one with just the remains of invio.new, is a write cut short with
    // nothing to save. Another file in it means documents without a record.
    return HoldsMoreThanAFreshRecord(user) ? CartellaInvioStato::SenzaRegistrazione : CartellaInvioStato::Incompiuta;
}

// A batch with an emptied text counts as settled without a look at the ledger; otherwise its id
// must stand there.
bool Saldato(const fs::path& user, const Lotto& lotto) { return lotto.batch.empty() || Concluso(user, lotto.id); }

std::string Rimuovi(const fs::path& path) {
    std::error_code ec;
    // A database file goes with what lies beside it.
    for (const char* suffix : {"-journal", "-wal", "-shm", ""}) {
        // The empty suffix comes last, so the main file goes after its side files. A removal cut
        // on the way leaves the main file, and the next call starts over. The path may also be a
        // folder.
        const fs::path p = path.string() + suffix;
        if (!fs::exists(fs::symlink_status(p, ec))) continue;
        // The predicate is asked before this path is touched, and a refusal reads like the error
        // of a read-only disk.
        if (Refused() && Refused()(p)) return Why(p, "Read-only file system");
        fs::remove_all(p, ec);
        if (ec) return Why(p, ec.message());
        // The name is looked up again after the removal, so success rests on what the folder shows
        // and not on the error code alone.
        if (fs::exists(fs::symlink_status(p, ec))) return Why(p, "non rimosso");
    }
    // A failed sync is reported only while the parent folder exists; a parent that is gone has no
    // entries left to write.
    if (!core::syncPath(path.parent_path()) && fs::exists(path.parent_path(), ec))
        return Why(path.parent_path(), std::strerror(errno));
    return "";
}

fs::path PacchettoConservato(const fs::path& folder) { return folder.empty() ? folder : folder / "uiu.mdb"; }

fs::path DocumentiConservati(const fs::path& folder) { return folder.empty() ? folder : folder / "current"; }

bool ConservatoPresente(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(PacchettoConservato(folder), ec);
}

// Empty means no kept file or no row in its table. An exception from opening or reading it passes
// to the caller, apart from missing batch columns.
std::optional<Conservato> LeggiConservato(const fs::path& folder) {
    if (!ConservatoPresente(folder)) return std::nullopt;
    std::optional<Conservato> out;
    LeggiDalConservato(folder, [&](localdb::Database& kept) {
        localdb::Recordset rs = kept.openRecordset("SELECT * FROM CONSERVATO", localdb::RecordsetType::ForwardOnly);
        if (!rs.eof()) {
            Conservato c;
            c.parcel = ParticellaDi(rs);
            c.idLav = UtilityVarie::NzLong(rs.field("ID_LAV"));
            c.area = text(rs.field("AREA"));
            c.stamp = text(rs.field("DATA"));
            // These columns have their own try, so a copy without them still gives its parcel,
            // work id, area and time, which were read before it, and is marked precedente.
            try {
                c.id = text(rs.field("ID"));
                c.invio.id = text(rs.field("INVIO"));
                c.invio.stamp = text(rs.field("DATA_INVIO"));
                c.invio.idTrasf = UtilityVarie::NzLong(rs.field("ID_TRASF_INVIO"));
                c.invio.contate = UtilityVarie::NzLong(rs.field("CONTATE"));
                c.invio.istatp = text(rs.field("PROVINCIA_DOC"));
            } catch (const core::RuntimeError&) {
                c.precedente = true;  // kept by an earlier version: no batch is named in it
            }
            out = c;
        }
        rs.close();
    });
    return out;
}

// The handle lives only as long as this call, so `read` must copy out what it needs and keep no
// recordset of it.
void LeggiDalConservato(const fs::path& folder, const std::function<void(localdb::Database&)>& read) {
    localdb::Database kept = localdb::Database::open(PacchettoConservato(folder), localdb::OpenMode::ReadOnly);
    read(kept);
    kept.close();
}

// With no copy option given, copy_file raises an error when the target exists, so `to` must be a
// new name.
void CopiaConservato(const fs::path& folder, const fs::path& to) { fs::copy_file(PacchettoConservato(folder), to); }

std::string RipristinaDocumenti(const fs::path& folder, const fs::path& to) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(DocumentiConservati(folder), ec)) return "";
    fs::create_directories(to, ec);
    std::string why;
    for (const fs::directory_entry& e : fs::directory_iterator(DocumentiConservati(folder), ec)) {
        // Each copy has its own error code, so one document that fails adds its line to the text
        // and the others are still copied.
        std::error_code cec;
        fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing, cec);
        if (cec) why += (why.empty() ? "" : "\r") + Why(to / e.path().filename(), cec.message());
    }
    // By now ec holds the outcome of opening the folder for listing, so a folder that could not be
    // read is told as well.
    if (ec) why += (why.empty() ? "" : "\r") + Why(DocumentiConservati(folder), ec.message());
    return why;
}

fs::path AccantonaConservato(const fs::path& folder, std::string& why) {
    // The package stands first because Accantona treats the first item as the one that must move;
    // the documents follow if they are there.
    return Accantona(folder, {{PacchettoConservato(folder), "uiu.mdb"}, {DocumentiConservati(folder), "current"}}, why);
}

fs::path CartellaNonAttribuiti(const fs::path& folder) { return folder.empty() ? folder : folder / "non_attribuiti"; }

std::string NonAttribuito(const fs::path& folder, const std::string& name) {
    const fs::path from = DocumentiConservati(folder) / name, to = CartellaNonAttribuiti(folder) / name;
    std::error_code ec;
    // The name is joined to two folders, so one that is not plain is refused before a file is
    // touched, with the same text as a missing document.
    if (folder.empty() || !core::IsPlainName(name) || !fs::is_regular_file(from, ec)) return Why(from, "non trovato");
    fs::create_directories(CartellaNonAttribuiti(folder), ec);
    // The document is copied and not moved, because the kept package may still name the one in
    // current.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? Why(to, ec.message()) : "";
}

std::string Conserva(const fs::path& folder, localdb::Database& db, const Conservazione& c, const fs::path& from,
                     const std::vector<std::string>& names) {
    // The new package is built under its own name beside the kept one, which stays untouched until
    // the rename at the end.
    const fs::path kept = folder / "uiu.mdb", fresh = folder / "uiu.new", documents = folder / "current";
    try {
        std::error_code ec;
        fs::create_directories(documents, ec);
        // The documents first: a copy is never older than the package naming it.
        for (const std::string& name : names)
            fs::copy_file(from / name, documents / name, fs::copy_options::overwrite_existing);
        // Documents the new list does not name are dropped. The removal takes an error code and
        // does not throw, so an extra file that stays does not stop the save.
        for (const fs::directory_entry& e : fs::directory_iterator(documents))
            if (std::find(names.begin(), names.end(), e.path().filename().string()) == names.end())
                fs::remove(e.path(), ec);
        RemoveDatabase(fresh);
        // VACUUM INTO writes a whole, consistent copy of the open database. SQLite refuses a
        // target that already has content, hence the removal just before, and it cannot run inside
        // a transaction, so db must have none open.
        db.execute("VACUUM INTO " + SqlLiteral::Quote(fresh.string()));
        {
            // Its own handle writes through to the disk before the copy takes the kept one's place.
            // ID names this kept state; INVIO stays empty until a batch is made from it.
            localdb::Database copy = localdb::Database::open(fresh);
            copy.execute(std::string("CREATE TABLE CONSERVATO (LIVELLO LONG, ISTATP LONG, COD_NAZIONALE TEXT(4), "
                                     "FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), ID_LAV LONG, AREA TEXT(255), "
                                     "DATA TEXT(14), ") +
                         kColonneSegno + ")");
            const EstremiCatastali& p = c.parcel;
            // The values go by position: nine for parcel, work, area and time, then six for the
            // columns of kColonneSegno, which are the new id, two empty texts, two zeros and an
            // empty text. A column added there needs its value here.
            copy.execute("INSERT INTO CONSERVATO VALUES (" + std::to_string(p.Livello) + "," +
                         std::to_string(p.ISTATP) + "," + SqlLiteral::Quote(p.COD_NAZIONALE) + "," +
                         std::to_string(p.FOGLIO) + "," + SqlLiteral::Quote(p.PARTICELLA) + "," +
                         SqlLiteral::Quote(p.SUB) + "," + std::to_string(c.idLav) + "," + SqlLiteral::Quote(c.area) +
                         "," + SqlLiteral::Quote(c.stamp) + "," + SqlLiteral::Quote(NuovoId()) + ",'','',0,0,'')");
            copy.close();
        }
        // Up to the rename a failure leaves the earlier kept package in its place. The copy must
        // be on the disk before it takes that name.
        Sync(fresh);
        fs::rename(fresh, kept);
        Sync(folder);
        return "";
    } catch (const std::exception& e) {
        // The unfinished copy is taken away. If that fails too, the second error is dropped, so
        // that the text returned names the first cause.
        try {
            RemoveDatabase(fresh);
        } catch (const std::exception&) {
        }
        return Why(kept, e.what());
    }
}

std::string RimuoviConservato(const fs::path& folder) {
    if (folder.empty()) return "";
    // The package goes before its documents. ConservatoPresente looks at uiu.mdb alone, so a cut
    // between the two steps leaves no package that seems kept but has lost its documents.
    if (std::string why = Rimuovi(folder / "uiu.mdb"); !why.empty()) return why;
    return Rimuovi(folder / "current");
}

void PrendiCartellaComune(const std::string& dataFolder, const std::string& user) {
    const fs::path shared = dataFolder.empty() ? fs::path() : fs::path(dataFolder) / "pacchetto";
    std::error_code ec;
    if (shared.empty() || user.empty() || !fs::is_directory(shared, ec)) return;
    // The batch's own user takes the whole shared folder, even when `user` is someone else,
    // because kept package and documents go with that batch. With no readable batch the current
    // user takes it.
    std::string owner = OwnerOfSharedBatch(shared);
    if (owner.empty()) owner = user;
    const fs::path to = CartellaUtente(dataFolder, owner);
    bool moved = false;
    for (const char* item : {"invio", "uiu.mdb", "current", "attesa"}) {
        const fs::path from = shared / item;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::create_directories(to, ec);
        std::error_code mec;
        // An item the user's folder already has is not replaced and the shared one stays where it
        // is. The waiting folder alone is merged, file by file.
        if (!fs::exists(fs::symlink_status(to / item, mec))) {
            fs::rename(from, to / item, mec);
        } else if (std::string(item) == "attesa" && fs::is_directory(from, mec)) {
            // A name already waiting in the user's folder wins, and the shared file of that name
            // stays behind, which then keeps the folder from being removed.
            for (const fs::directory_entry& e : fs::directory_iterator(from, mec))
                if (!fs::exists(to / item / e.path().filename(), ec)) fs::rename(e.path(), to / item / e.path().filename(), ec);
            fs::remove(from, ec);  // only once empty
        }
        moved = moved || !mec;
    }
    if (moved) {
        // A rename changes the entries of two folders, so both are synced.
        core::syncPath(to);
        core::syncPath(shared);
    }
}

fs::path CartellaAttesa(const fs::path& folder) { return folder.empty() ? folder : folder / "attesa"; }

bool SpostaInAttesa(const fs::path& folder, const fs::path& file, const std::string& name) {
    if (folder.empty() || !core::IsPlainName(name)) return false;
    std::error_code ec;
    fs::create_directories(CartellaAttesa(folder), ec);
    // A rename cannot cross file systems. When it fails the file is still at its old place, and
    // the false returned lets MettiInAttesa hand it on as a copy to make.
    fs::rename(file, CartellaAttesa(folder) / name, ec);
    return !ec;
}

bool CopiaInAttesa(const fs::path& folder, const fs::path& file, const std::string& name) {
    if (folder.empty() || !core::IsPlainName(name)) return false;
    std::error_code ec;
    fs::create_directories(CartellaAttesa(folder), ec);
    // Unlike SpostaInAttesa this leaves the source where it is, and it replaces a waiting file of
    // the same name.
    fs::copy_file(file, CartellaAttesa(folder) / name, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// A missing folder and an empty one answer alike.
bool AttesaPresente(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(CartellaAttesa(folder), ec) && !fs::is_empty(CartellaAttesa(folder), ec);
}

bool InAttesa(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(CartellaAttesa(folder) / name, ec);
}

bool InAttesaOInvio(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // MettiInAttesa moves documents from the batch's folder to the waiting one, so a name may be
    // found in either place.
    return InAttesa(folder, name) || (!folder.empty() && fs::exists(CartellaInvio(folder) / name, ec));
}

bool CopiaAttesa(const fs::path& folder, const fs::path& to) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(CartellaAttesa(folder), ec)) return false;
    fs::create_directories(to, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(CartellaAttesa(folder), ec)) {
        std::error_code fec;
        const std::string nome = e.path().filename().string();
        // Links and subfolders are passed over, since symlink_status does not follow a link. A
        // file already in `to` is kept as it is.
        if (core::IsPlainName(nome) && fs::is_regular_file(fs::symlink_status(e.path(), fec)) &&
            !fs::exists(to / nome, fec))
            fs::copy_file(e.path(), to / nome, fec);
    }
    // True says that the waiting folder was there, not that each file was copied.
    return true;
}

// Moves by rename what it can and returns the rest as pairs of source and waiting name. Those
// copies are not made here: they are the caller's to carry out, for instance through
// CopiaInAttesa. Nothing is synced here either, which is what SincronizzaAttesa is for.
std::vector<std::pair<fs::path, std::string>> MettiInAttesa(const fs::path& folder, const Lotto& lotto) {
    std::vector<std::pair<fs::path, std::string>> copie;
    const fs::path record = CartellaInvio(folder);
    for (const auto& [vecchio, nuovo] : lotto.nuovi) {
        const std::string nome = lotto.istatp + nuovo;
        std::error_code rec;
        // The kept package's copy, while the package is the batch's (later edits are kept only
        // beside a record whose text is emptied).
        const fs::path kept = DocumentiConservati(folder) / vecchio;
        const bool keptCopy = !lotto.batch.empty() && core::IsPlainName(vecchio) && fs::is_regular_file(kept, rec);
        // A document gone from the batch's folder was either moved already or can come from the
        // kept copy. With neither at hand it is left out of the result.
        if (!fs::exists(record / nome, rec)) {
            if (InAttesa(folder, nome)) continue;  // moved by an earlier run
            if (keptCopy) copie.emplace_back(kept, nome);
            continue;
        }
        // A copy a cut left short (its bytes are not synced one by one) gives way to the kept one.
        std::error_code kec, cec;
        // Size is the sign of a short copy: 1200 bytes in the batch's folder against 2000 kept
        // sends the kept one. If the kept file's size cannot be read, kec is set and the batch's
        // own file is used.
        if (keptCopy && fs::file_size(kept, kec) != fs::file_size(record / nome, cec) && !kec) {
            copie.emplace_back(kept, nome);
            continue;
        }
        if (!SpostaInAttesa(folder, record / nome, nome)) copie.emplace_back(record / nome, nome);
    }
    return copie;
}

void TogliDallAttesa(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // Removing a name that is not there is no error, so the call may be repeated.
    if (!folder.empty() && core::IsPlainName(name)) fs::remove(CartellaAttesa(folder) / name, ec);
}

void SincronizzaAttesa(const fs::path& folder) {
    // The moves and copies above do not sync the folder, so one call after a group of them makes
    // the new entries last.
    if (!folder.empty()) core::syncPath(CartellaAttesa(folder));
}

// Passing an empty function lifts the refusal, because Rimuovi tests the predicate before calling
// it.
void RifiutaRimozioni(std::function<bool(const fs::path&)> refuse) { Refused() = std::move(refuse); }

bool Concluso(const fs::path& folder, const std::string& id) {
    if (folder.empty() || id.empty()) return false;
    // Only the part before the tab is compared, and whole: a line starting with abc and a tab
    // matches abc but not ab. A line without a tab is compared entire.
    for (const std::string& line : Lines(Ledger(folder)))
        if (line.substr(0, line.find('\t')) == id) return true;
    return false;
}

std::string SegnaConcluso(const fs::path& folder, const std::string& id, const std::vector<std::int32_t>& chiavi) {
    // An id already in the ledger is not written again, so a repeated call keeps the first line
    // and its keys. The empty text returned means no failure here.
    if (folder.empty() || id.empty() || Concluso(folder, id)) return "";
    std::vector<std::string> lines = Lines(Ledger(folder));
    std::string line = id + "\t";
    for (std::size_t i = 0; i < chiavi.size(); ++i) line += (i ? "," : "") + std::to_string(chiavi[i]);
    lines.push_back(line);
    // At the 65th batch the oldest line falls out, and from then on Concluso answers false for it
    // and ChiaviProprie no longer gives its keys.
    return WriteLast(Ledger(folder), lines, 64);
}

std::vector<std::int32_t> ChiaviProprie(const fs::path& folder) {
    std::vector<std::int32_t> out;
    if (folder.empty()) return out;
    for (const std::string& line : Lines(Ledger(folder))) {
        const std::size_t tab = line.find('\t');
        // A line without a tab still marks a settled batch for Concluso but names no keys.
        if (tab == std::string::npos) continue;
        std::stringstream keys(line.substr(tab + 1));
        for (std::string k; std::getline(keys, k, ',');)
            if (const std::int32_t v = Key(k); v > 0) out.push_back(v);
    }
    return out;
}

std::string SegnaCedute(const fs::path& folder, std::int32_t idTrasf, const std::vector<std::int32_t>& chiavi) {
    if (folder.empty() || idTrasf <= 0 || chiavi.empty()) return "";
    std::vector<std::string> lines = Lines(GivenAway(folder));
    for (const std::int32_t k : chiavi) {
        const std::string line = std::to_string(idTrasf) + "\t" + std::to_string(k);
        // A pair recorded before is taken out and added again at the end, so the latest stands
        // last, the order TransformationRun::UltimaCeduta relies on. With keys 7 and 9 recorded
        // and 7 given away again, Cedute returns 9, 7.
        lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
        lines.push_back(line);
    }
    // The 64 lines are shared by all transformations, so many keys of one can push out the older
    // keys of another.
    return WriteLast(GivenAway(folder), lines, 64);
}

std::vector<std::int32_t> Cedute(const fs::path& folder, std::int32_t idTrasf) {
    std::vector<std::int32_t> out;
    if (folder.empty()) return out;
    // The tab belongs to the prefix; without it transformation 1 would also match the lines of 12.
    const std::string prefix = std::to_string(idTrasf) + "\t";
    for (const std::string& line : Lines(GivenAway(folder))) {
        if (line.rfind(prefix, 0) != 0) continue;
        if (const std::int32_t v = Key(line.substr(prefix.size())); v > 0) out.push_back(v);
    }
    return out;
}

fs::path CartellaAccantonati(const fs::path& folder) { return folder.empty() ? folder : folder / "accantonati"; }

bool AccantonatiPresenti(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(CartellaAccantonati(folder), ec) &&
           !fs::is_empty(CartellaAccantonati(folder), ec);
}

std::vector<std::pair<fs::path, std::string>> DocumentiAccantonati(const fs::path& folder) {
    std::vector<std::pair<fs::path, std::string>> documenti;
    std::error_code ec;
    if (folder.empty()) return documenti;
    // The search goes one level into each set-aside folder, so files in a subfolder such as
    // current are not listed. An entry that is no folder gives an error in dec and no files.
    for (const fs::directory_entry& cartella : fs::directory_iterator(CartellaAccantonati(folder), ec)) {
        std::error_code dec;
        for (const fs::directory_entry& e : fs::directory_iterator(cartella.path(), dec)) {
            const std::string nome = e.path().filename().string();
            std::error_code fec;
            // The record and its side files begin with invio. and are no documents. Names of three
            // characters or fewer, folders and links are left out too.
            if (nome.size() > 3 && core::IsPlainName(nome) && nome.rfind("invio.", 0) != 0 &&
                fs::is_regular_file(fs::symlink_status(e.path(), fec)))
                documenti.emplace_back(e.path(), nome);
        }
    }
    return documenti;
}

// The time has whole seconds, so a second folder within 20240305090702 is named 20240305090702-2.
// The name is only chosen here: until the caller makes the folder, another call may return the
// same one.
fs::path NuovaCartellaAccantonata(const fs::path& folder) {
    const std::string stamp = QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString();
    std::error_code ec;
    for (int n = 1;; ++n) {
        const fs::path f = folder / "accantonati" / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
        if (!fs::exists(fs::symlink_status(f, ec))) return f;
    }
}

// Moves the items into a new folder and returns it, or an empty path when nothing was set aside. A
// path may come back together with a reason in why, when a later item could be neither moved nor
// copied, so the caller must look at both. why must be empty on entry.
fs::path Accantona(const fs::path& folder, const std::vector<std::pair<fs::path, std::string>>& items, std::string& why) {
    const fs::path aside = NuovaCartellaAccantonata(folder);
    std::error_code ec;
    fs::create_directories(aside, ec);
    for (std::size_t i = 0; !ec && i < items.size(); ++i) {
        // A later item that is not there has nothing to move; its probe is no failure of the move.
        std::error_code probe;
        if (i > 0 && !fs::exists(fs::symlink_status(items[i].first, probe))) continue;
        fs::rename(items[i].first, aside / items[i].second, ec);
        // The first item decides. If it cannot move, nothing else has been touched yet, so the new
        // folder is removed and the call ends as if it had not begun.
        if (ec && i == 0) {
            why = ec.message();
            fs::remove(aside, ec);  // only when left empty
            return {};
        }
        if (ec) {
            // One that cannot move (a folder that takes no change) is copied: the folder holds
            // all the set-aside work whatever becomes of what stays.
            std::error_code cec;
            fs::copy(items[i].first, aside / items[i].second, fs::copy_options::recursive, cec);
            // The reason told is that of the failed rename, which is what made the copy necessary.
            if (cec) why = Why(items[i].first, ec.message());
            for (fs::recursive_directory_iterator it(aside / items[i].second, cec), end; !cec && it != end;
                 it.increment(cec))
                core::syncPath(it->path());
            // The loop stops on a set ec, so it is cleared to let the remaining items have their
            // turn.
            ec.clear();
        }
    }
    // An error from the loop was either returned or cleared, so what is left in ec comes from
    // making the folder.
    if (ec && why.empty()) {
        why = ec.message();
        return {};
    }
    core::syncPath(aside);
    core::syncPath(aside.parent_path());
    // The folders the items left are synced as well, or a cut could bring the old names back.
    for (const auto& item : items) core::syncPath(item.first.parent_path());
    return aside;
}

fs::path AccantonaCartella(const fs::path& folder, const fs::path& from, std::string& why) {
    const fs::path aside = NuovaCartellaAccantonata(folder);
    std::error_code ec;
    // Only the parent is made, because `from` itself becomes the set-aside folder under its new
    // name.
    fs::create_directories(aside.parent_path(), ec);
    if (!ec) fs::rename(from, aside, ec);
    if (ec) {
        why = ec.message();
        return {};
    }
    core::syncPath(aside.parent_path());
    core::syncPath(from.parent_path());
    return aside;
}

// Proposes the time of a new batch: the clock's, or one second after the last batch's when the
// clock has not passed it. It writes nothing, so a second call may give the same time until
// RegistraTimbro records it.
std::string TimbroInvio(const fs::path& folder, const std::string& now) {
    const std::vector<std::string> used = folder.empty() ? std::vector<std::string>() : Lines(LastStamp(folder));
    const QDateTime n = QDateTime::fromString(QString::fromStdString(now), "yyyyMMddHHmmss");
    // Text that is no valid time is handed back unchanged.
    if (!n.isValid()) return now;
    QDateTime t = n;
    // Times of 14 digits compare as text in time order. With the last batch at 20240305090702 and
    // the clock at 20240305090650, twelve seconds behind, the new time is 20240305090703; a clock
    // three hours behind keeps its own.
    if (!used.empty() && used.back().size() == 14 && now <= used.back()) {
        const QDateTime last = QDateTime::fromString(QString::fromStdString(used.back()), "yyyyMMddHHmmss");
        // A clock put right by more than two hours keeps its own time, far from the last batch's.
        if (last.isValid() && n.secsTo(last) <= kScartoMassimo) t = last.addSecs(1);
    }
    // Never the time of a batch recorded earlier, however the clock went back and forth.
    auto stamp = [](const QDateTime& d) { return d.toString("yyyyMMddHHmmss").toStdString(); };
    while (std::find(used.begin(), used.end(), stamp(t)) != used.end()) t = t.addSecs(1);
    return stamp(t);
}

std::string RegistraTimbro(const fs::path& folder, const std::string& stamp) {
    if (folder.empty()) return "";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The times of the latest batches, the last one last.
    std::vector<std::string> lines = Lines(LastStamp(folder));
    lines.push_back(stamp);
    std::string bytes;
    for (std::size_t i = lines.size() > kTimbriTenuti ? lines.size() - kTimbriTenuti : 0; i < lines.size(); ++i)
        bytes += lines[i] + "\r\n";
    if (!core::replaceFile(LastStamp(folder), bytes)) return Why(LastStamp(folder), std::strerror(errno));
    return "";
}

std::string SegnaInvio(const fs::path& kept, const SegnoInvio& s) {
    try {
        localdb::Database db = localdb::Database::open(kept);
        // A copy of an earlier version gets the columns it lacks.
        std::stringstream columns(kColonneSegno);
        // The list is split at its commas, so a column's definition in it must not contain one.
        // What stands before the first blank is the name, and the whole part is what ALTER TABLE
        // takes.
        for (std::string c; std::getline(columns, c, ',');) {
            while (!c.empty() && c.front() == ' ') c.erase(0, 1);
            // The SELECT is the test for the column: a missing one throws, and the catch adds it.
            // On a copy that has the columns nothing changes.
            try {
                db.openRecordset("SELECT " + c.substr(0, c.find(' ')) + " FROM CONSERVATO",
                                 localdb::RecordsetType::ForwardOnly)
                    .close();
            } catch (const std::exception&) {
                db.execute("ALTER TABLE CONSERVATO ADD COLUMN " + c);
            }
        }
        // No WHERE is needed, as Conserva writes a single row. The row's own ID stays as it was,
        // so the kept state can still be told apart from the batch made from it.
        db.execute("UPDATE CONSERVATO SET INVIO=" + SqlLiteral::Quote(s.id) + ", DATA_INVIO=" +
                   SqlLiteral::Quote(s.stamp) + ", ID_TRASF_INVIO=" + std::to_string(s.idTrasf) +
                   ", CONTATE=" + std::to_string(s.contate) + ", PROVINCIA_DOC=" + SqlLiteral::Quote(s.istatp));
        db.close();
        return "";
    } catch (const std::exception& e) {
        return Why(kept, e.what());
    }
}

// The first thing found decides, in this order: a recorded batch, a kept package, set-aside work.
// A folder with both a record and a kept package is thus judged by its record.
Stato StatoDi(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty()) return Stato::NessunLavoro;
    const fs::path record = folder / "invio" / "invio.mdb";
    if (fs::exists(record, ec)) {
        try {
            localdb::Database db = localdb::Database::open(record, localdb::OpenMode::ReadOnly);
            localdb::Recordset rs = db.openRecordset("SELECT ID, TESTO FROM INVIO", localdb::RecordsetType::ForwardOnly);
            Lotto lotto;
            if (!rs.eof()) {
                lotto.id = text(rs.field(0));
                lotto.batch = text(rs.field(1));
            }
            // A record without a row is not settled. The test must come before rs is closed, since
            // it asks for the end of the rows.
            const bool settled = !rs.eof() && Saldato(folder, lotto);
            rs.close();
            db.close();
            return settled ? Stato::Saldato : Stato::InvioSenzaEsito;
        } catch (const std::exception&) {
            return Stato::InvioSenzaEsito;  // only the server can say
        }
    }
    const fs::path kept = folder / "uiu.mdb";
    if (fs::exists(kept, ec)) {
        try {
            localdb::Database db = localdb::Database::open(kept, localdb::OpenMode::ReadOnly);
            localdb::Recordset rs = db.openRecordset("SELECT INVIO FROM CONSERVATO", localdb::RecordsetType::ForwardOnly);
            // Null and empty INVIO both mean that no batch was made from the kept package;
            // SegnaInvio fills it in.
            const bool marked = !rs.eof() && !rs.field(0).isNull() && !rs.field(0).toString().empty();
            rs.close();
            db.close();
            return marked ? Stato::InvioRegistrato : Stato::ModificheConservate;
        } catch (const std::exception&) {
            // A kept package that cannot be read, or lacks the column, still counts as kept work,
            // so it is not reported as nothing to do.
            return Stato::ModificheConservate;
        }
    }
    const fs::path aside = folder / "accantonati";
    if (fs::is_directory(aside, ec) && !fs::is_empty(aside, ec)) return Stato::Accantonato;
    return Stato::NessunLavoro;
}

}  // namespace workjournal
