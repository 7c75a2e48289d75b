// Seeded runs of the handheld returns (ReturnSimulation.h draws each plan): the card written as
// the handheld leaves it, returned by the users at the stations with the faults on the way, then
// every fault lifted and every upload run. A model of what the inspectors did then checks the
// server and the store: every finding and photo once under its inspection, none that nobody
// made, each photo's file in the store once, no return blocked, no box that the server or the
// card contradicts. A failing seed prints its plan. RETURN_SIM_SEED=n replays one seed,
// RETURN_SIM_SEEDS=first:count runs a range (scripts/simulate-returns runs many in parallel),
// RETURN_SIM_DROP=2,5 leaves steps out of the plan.
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>

#include "exchange/returns/HeldReturns.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/transfer/CardPhotoList.h"
#include "exchange/transfer/CardTransfer.h"
#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "tests/exchange/returns/ReturnSimulation.h"
#include "tests/exchange/returns/ReturnUploadFixture.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/KilledAtStep.h"
#include "tests/support/RowsInTheLog.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/Undeletable.h"

namespace returns_test {
namespace {

using returnsim::Fault;
using returnsim::Plan;
using returnsim::Step;
using Key = std::multiset<std::string>;

constexpr const char* kClean = "Recupero dati terminato, senza avveritmenti";

// A photo file on the card, as the model knows it.
struct CardPhoto {
    int download;
    std::string code, idPart, stem, stamp, bytes;
    bool info;  // its info file was written
};

// Every file name of a folder and below it, relative.
std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path().lexically_relative(root).string());
    return out;
}

std::string join(const Key& k) {
    std::string out;
    for (const std::string& s : k) out += "\n    " + s;
    return out.empty() ? "\n    (none)" : out;
}

class ReturnSimulation : public StationReturnTest {
protected:
    void SetUp() override {
        StationReturnTest::SetUp();
        useDevice();
        serverSql("DELETE FROM KEBOPLAV WHERE ID_LAV IN (9001, 9002); DELETE FROM PALM_SCARICHI WHERE NUME_SCAR IN (41, 42)");
        for (const std::string& u : returnsim::kUsers) fs::remove_all(server->uploadsDir() / u);
        boxes.acceptAll();
    }
    void TearDown() override {
        liftFaults();
        waitForUploaders();
        ::unsetenv("COLVARA_DEVICE");
        DataFolder = home.string();
        TempFolder = (home / "tmp" / "fglc").string();
        StationReturnTest::TearDown();
    }

    // Plays `plan` and checks the end; the plan is printed when anything failed.
    void play(const Plan& plan) {
        plan_ = plan;
        for (int s = 0; s < plan.stations; ++s) station(s);
        campaign_ = 0;
        send(plan.campaigns[0], false);
        takePhotos(plan.campaigns[0]);
        for (std::size_t i = 0; i < plan.steps.size() && !HasFatalFailure(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            run(plan.steps[i]);
        }
        {
            SCOPED_TRACE("the end");
            settle();
            checkModel();
        }
        if (HasFailure() && plan.seed) ADD_FAILURE() << "failing plan, replay with RETURN_SIM_SEED=" << plan.seed << ":\n" << plan.Describe();
        else if (HasFailure()) ADD_FAILURE() << "failing plan:\n" << plan.Describe();
    }

    // --- the stations ---------------------------------------------------------------------------

    fs::path stationFolder(int s) const { return s == 0 ? home : home / ("postazione " + std::to_string(s + 1)); }
    // Makes station `s` the current one (its program folder), creating it the first time.
    void station(int s) {
        const fs::path folder = stationFolder(s);
        for (const char* f : {"palmare/toload", "fglc", "fotoc/upload"}) fs::create_directories(folder / "tmp" / f);
        DataFolder = folder.string();
        TempFolder = (folder / "tmp" / "fglc").string();
        if (ready_.insert(s).second) {
            fs::remove(folder / "loadfoto");
            fs::copy_file(LOADFOTO_PATH, folder / "loadfoto");
            fs::copy_file(RAPIFILECOPY_PATH, CardTransfer::CopyProgram(), fs::copy_options::overwrite_existing);
        }
    }
    void as(const std::string& user) {
        logIn(user, returnsim::PasswordOf(user), (home / "login.dat").string());
        CurrentUser = user;
        CurrentPassword = returnsim::PasswordOf(user);
    }
    fs::path uploadFolder(int s) const { return stationFolder(s) / "tmp" / "fotoc" / "upload"; }
    fs::path toloadOf(int s) const { return stationFolder(s) / "tmp" / "palmare" / "toload"; }
    void waitForUploaders() {
        for (int s = 0; s < plan_.stations; ++s)
            EXPECT_TRUE(testing_support::waitUntil([&] { return !testing_support::runsProgram(stationFolder(s) / "loadfoto"); },
                                                   std::chrono::seconds(120)))
                << "the uploader of station " << s << " still runs";
    }

    // --- the card -------------------------------------------------------------------------------

    const returnsim::Campaign& current() const { return plan_.campaigns[campaign_]; }
    static std::string idOf(const returnsim::Parcel& p) {
        return testing_support::idPart(p.code, 7, "000" + std::to_string(p.part), "");
    }
    fs::path photoFolder(const std::string& code) const { return card / code / (code == "L682" ? "photo" : "PHOTO"); }
    fs::path comuneDb(const std::string& code) const { return card / code / "db_comu.db"; }
    std::set<std::string> codesOf(const returnsim::Campaign& c) const {
        std::set<std::string> out;
        for (const auto& p : c.parcels) out.insert(p.code);
        return out;
    }
    void exec(const std::string& code, const std::string& sql, const std::vector<HandheldSql::Value>& values = {}) {
        sqlite3* db = HandheldSql::Open(comuneDb(code), HandheldSql::OpenMode::ReadWrite);
        ASSERT_NE(db, nullptr) << comuneDb(code);
        EXPECT_EQ(HandheldSql::Execute(db, sql, values), "") << sql;
        HandheldSql::Close(db);
    }

    // The package of campaign `c` as the station's download builds it (the earlier results kept
    // apart) in `folder`, with the main database on the card and the server's work list and
    // download for it.
    void buildPackage(const returnsim::Campaign& c, const fs::path& folder) {
        const std::string d = std::to_string(c.download);
        serverSql("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = " + d + "; INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO, "
                  "DESCRIZIONE, DATA_SCARICO) VALUES (" + d + ", '" + c.owner + "', 'Campagna', '" + year(c) + "0301080000')");
        std::vector<testing_support::PackageRow> comuni;
        for (const std::string& code : codesOf(c)) comuni.push_back({code, code == "L682" ? "VARESE" : "AGRA", "VA"});
        testing_support::makeMainDb(card / "Pelagrino_ppc.db", comuni, {});
        for (const std::string& code : codesOf(c)) {
            std::vector<testing_support::PackageRow> parcels, uses, norms, plots;
            for (const auto& p : c.parcels) {
                if (p.code != code) continue;
                serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, NUME_SCAR_PALM) VALUES ('" + code +
                          "', 7, '000" + std::to_string(p.part) + "', NULL, " + (code == "L682" ? "9001" : "9002") + ", " + d + ")");
                auto r = testing_support::partDichRow(code, 7, "000" + std::to_string(p.part), "", std::string(1, p.kind), 1,
                                                      512345.123, 4512345.5, "N");
                r[11] = d;
                parcels.push_back(r);
                const std::string id = idOf(p);
                if (p.earlierUse) uses.push_back({id, "P01", "STO", testing_support::kNull, testing_support::kNull, "precedente"});
                if (p.earlierNorm) norms.push_back({id, "Q01", "1"});
                if (p.earlierPlot) plots.push_back({id, "9", "S", "5", "4", "100", "0", "0", "0", "0", "0", "0", "S", "N"});
            }
            const fs::path db = folder / code / "db_comu.db";
            fs::create_directories(db.parent_path());
            fs::remove(db);
            testing_support::makeComuneDb(db, {{"PART_DICH", parcels}, {"UTIL_RILE", uses}, {"NORME_RILE", norms}, {"FAG_RILE", plots}});
            sqlite3* h = HandheldSql::Open(db, HandheldSql::OpenMode::ReadWrite);
            ASSERT_EQ(EarlierResults::Keep(h), "");
            HandheldSql::Close(h);
        }
    }
    // The handheld opens the package: its photo record started (taking what an older program
    // took for this download), unless the plan's handheld keeps none.
    void openOnHandheld(const returnsim::Campaign& c) {
        if (!c.record) return;
        for (const std::string& code : codesOf(c)) {
            sqlite3* db = HandheldSql::Open(comuneDb(code), HandheldSql::OpenMode::ReadWrite);
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(PackagePhotos::OpenRecord(db, photoFolder(code)), "");
            HandheldSql::Close(db);
        }
    }
    // The inspector's closings and findings of campaign `c`.
    void inspect(const returnsim::Campaign& c) {
        for (const auto& p : c.parcels) {
            const std::string id = idOf(p);
            if (p.flag != 'N')
                exec(p.code, "UPDATE PART_DICH SET FLAG_LAVO = ?, COD_AGRONOMO = 'AG001' WHERE ID_PART = ?",
                     {std::string(1, p.flag), id});
            for (int i = 0; i < p.uses; ++i)
                exec(p.code, "INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, NOTE) VALUES (?, ?, '01', 'nuovo')",
                     {id, "U" + std::to_string(i)});
            for (int i = 0; i < p.norms; ++i)
                exec(p.code, "INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE) VALUES (?, ?, '1')", {id, "N" + std::to_string(i)});
            for (int i = 0; i < p.plots; ++i)
                exec(p.code, "INSERT INTO FAG_RILE VALUES (?, ?, 'S', '5', '4', '12', '0', '0', '0', '0', '0', '0', 'S', 'N')",
                     {id, std::to_string(i + 1)});
        }
    }
    static std::string year(const returnsim::Campaign& c) { return c.download == 41 ? "2006" : "2007"; }

    // The photos of campaign `c` taken (the last without its info file when the plan says so),
    // then the save cut short.
    void takePhotos(const returnsim::Campaign& c) {
        int last = -1;
        for (std::size_t i = 0; i < c.parcels.size(); ++i)
            if (c.parcels[i].photos > 0) last = static_cast<int>(i);
        for (std::size_t i = 0; i < c.parcels.size(); ++i)
            for (int j = 0; j < c.parcels[i].photos; ++j)
                takePhoto(c, c.parcels[i], !(c.photoWithoutInfo && static_cast<int>(i) == last && j == c.parcels[i].photos - 1));
        if (c.rowsInTheLog)
            testing_support::leaveRowsInTheLog(comuneDb(c.parcels[0].code), {"PART_DICH", "UTIL_RILE", "NORME_RILE", "FAG_RILE"});
        if (c.cardJournal)
            testing_support::stopInsideSave(comuneDb(c.parcels[0].code),
                                            "INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE) VALUES ('" + idOf(c.parcels[0]) +
                                                "', 'NJ1', '1')");
    }
    // A photo of parcel `p` under the next number free on the card, recorded when it counts.
    void takePhoto(const returnsim::Campaign& c, const returnsim::Parcel& p, bool info) {
        const std::string id = idOf(p), prefix = id.substr(0, id.size() - 1);
        int n = 1;
        auto taken = [&](int k) {
            char num[8];
            std::snprintf(num, sizeof num, "%03d", k);
            return prefix + num;
        };
        while (fs::exists(photoFolder(p.code) / (taken(n) + ".jpg"))) ++n;
        const std::string stem = taken(n);
        const int k = ++shots_;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%s0303%02d%02d00", year(c).c_str(), 8 + k / 60, k % 60);
        const std::string bytes = "jpeg seed " + std::to_string(plan_.seed) + " shot " + std::to_string(k) + " " + stem;
        writeFile(photoFolder(p.code) / (stem + ".jpg"), bytes);
        if (info) writeFile(photoFolder(p.code) / (stem + ".dat"), FieldPhotos::InfoFileText(stamp, 512000.5, 4512000.25, 45, "AG001"));
        // The handheld records a photo before it is taken: one cut before its info file is named.
        if (c.record) {
            sqlite3* db = HandheldSql::Open(comuneDb(p.code), HandheldSql::OpenMode::ReadWrite);
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(PackagePhotos::Record(db, stem), "");
            HandheldSql::Close(db);
        }
        onCard_.push_back({c.download, p.code, id, stem, stamp, bytes, info});
    }
    // The send of campaign `c`: the station lists the photos the card holds (reading the card's
    // databases as they stand), the package's databases written over the card's, the handheld
    // opens it, then, unless `fresh`, the inspector's work.
    void send(const returnsim::Campaign& c, bool fresh) {
        const fs::path package = home / "pacchetto";
        buildPackage(c, package);
        const std::set<std::string> codes = codesOf(c);
        std::map<std::string, std::string> staged;
        std::string step, why;
        ASSERT_TRUE(CardPhotoList::Stage(CardTransfer::CardRoot(0), package.string(), {codes.begin(), codes.end()},
                                         [](const std::string&) {}, staged, step, why))
            << step << ": " << why;
        for (const std::string& code : codes) {
            for (const char* beside : {"-journal", "-wal", "-shm"}) fs::remove(comuneDb(code).string() + beside);  // the send writes anew
            const auto it = staged.find(code);
            fs::create_directories(comuneDb(code).parent_path());
            fs::copy_file(it != staged.end() ? fs::path(it->second) / "db_comu.db" : package / code / "db_comu.db", comuneDb(code),
                          fs::copy_options::overwrite_existing);
        }
        openOnHandheld(c);
        if (!fresh) inspect(c);
    }

    // --- faults ---------------------------------------------------------------------------------

    void setFault(const Step& s) {
        const returnsim::Campaign& c = current();
        switch (s.fault) {
            case Fault::Cut: server->fault("cut", "", "execute"); break;
            case Fault::UploadRefuses:
                if (testing_support::makeUnwritableFolder(uploadFolder(s.station), true)) refusing_.push_back(uploadFolder(s.station));
                break;
            case Fault::HeldRefuses: {
                const fs::path held = HeldReturns::Folder(toloadOf(s.station), c.owner);
                if (!fs::exists(held)) {
                    writeFile(held, "in the way");
                    inTheWay_.push_back(held);
                } else if (testing_support::makeUnwritableFolder(held, true)) {
                    refusing_.push_back(held);
                }
                break;
            }
            case Fault::LedgerDamaged: writeFile(ReturnLedger::Path(), "not a database at all"); break;
            case Fault::ListDamaged:
                // Not on a database whose cut save is still on the card: opening it would roll that back.
                for (const std::string& code : codesOf(c))
                    if (!fs::exists(comuneDb(code).string() + "-journal") &&
                        !testing_support::sqliteRows(comuneDb(code), "SELECT 1 FROM sqlite_master WHERE name = 'FOTO_ALL_INVIO'").empty())
                        exec(code, "UPDATE FOTO_ALL_INVIO SET IMPRONTA_INFO = 'x'");
                break;
            default: break;
        }
    }
    // The faults a person can lift: folders writable again, nothing in the way, no answer cut.
    void liftFaults() {
        for (const fs::path& f : refusing_) testing_support::makeUnwritableFolder(f, false);
        refusing_.clear();
        // The file put in the way, or what the station set aside in its place once the box named it.
        for (const fs::path& f : inTheWay_) {
            std::error_code ec;
            if (fs::is_regular_file(fs::symlink_status(f, ec))) fs::remove(f, ec);
            for (const fs::path& kept : {fs::path(f.string() + ".danneggiato"), fs::path(f.string() + ".danneggiato2")})
                if (readFile(kept) == "in the way") fs::remove(kept, ec);
        }
        inTheWay_.clear();
        server->resetLog();
    }

    // --- steps ----------------------------------------------------------------------------------

    void run(const Step& s) {
        switch (s.kind) {
            case Step::Settle: settle(); return;
            case Step::SendAgain: {
                send(current(), true);
                const auto& c = current();
                takePhoto(c, c.parcels[plan_.seed % c.parcels.size()], true);
                return;
            }
            case Step::NextCampaign:
                ++campaign_;
                send(current(), false);
                takePhotos(current());
                return;
            default: break;
        }
        station(s.station);
        as(s.user);
        setFault(s);
        const std::size_t before = boxes.messages.size();
        auto act = [&] {
            if (s.kind == Step::Return) {
                RientraDatiForm().cmbmemoria.setListIndex(0);
                RientraDatiForm().cmdTrasf.click();
            } else {
                RientraDatiForm().Command2.click();
            }
        };
        if (s.fault == Fault::Kill) {
            const char* phase = returnsim::kPhases[s.phase];
            testing_support::killedAtStep([&](int step) {
                frmRientraDati::PhaseReached = [&](const char* p) {
                    if (std::strcmp(p, phase) == 0) testing_support::reachedStep(step);
                };
                act();
            });
        } else {
            act();
        }
        waitForUploaders();
        liftFaults();
        checkBoxes(s, before);
    }

    // Every fault lifted, at every station every user's "Chiudi scarichi precedenti", then the
    // card returned by its owner, whose box must not be a blocked return.
    void settle() {
        liftFaults();
        for (int s = 0; s < plan_.stations; ++s)
            for (const std::string& u : returnsim::kUsers) {
                station(s);
                as(u);
                RientraDatiForm().Command2.click();
                waitForUploaders();
            }
        const Step last{Step::Return, 0, current().owner};
        station(0);
        as(last.user);
        const std::size_t before = boxes.messages.size();
        RientraDatiForm().cmbmemoria.setListIndex(0);
        RientraDatiForm().cmdTrasf.click();
        waitForUploaders();
        ASSERT_GT(boxes.messages.size(), before);
        const std::string box = boxes.messages.back().text;
        EXPECT_FALSE(box.rfind("Recupero dati interrotto", 0) == 0 || box.rfind("Recupero dati terminato con errori", 0) == 0)
            << "the owner's return with every fault lifted is blocked:\n" << box;
        checkBoxes(last, before);
    }

    // --- checks ---------------------------------------------------------------------------------

    // What a box of step `s` says that the card or the server contradicts.
    void checkBoxes(const Step& s, std::size_t from) {
        const int download = current().download;
        for (std::size_t i = from; i < boxes.messages.size(); ++i) {
            const std::string& text = boxes.messages[i].text;
            std::smatch m;
            if (s.kind == Step::Return && text.rfind(kClean, 0) == 0) {
                for (const CardPhoto& p : onCard_)
                    if (p.download == download && !p.info)
                        ADD_FAILURE() << "the box says no warning, but " << p.stem << ".jpg on the card has no info file:\n" << text;
                if (s.user == current().owner && s.fault == Fault::None) {
                    const Key missing = photosMissing(download);
                    EXPECT_TRUE(missing.empty()) << "the box says no warning, but the server lacks:" << join(missing) << "\n" << text;
                }
            }
            static const std::regex earlier("Foto di pacchetti precedenti lasciate sul palmare, non caricate con questo: ([0-9]+)");
            // Photos the server holds while nothing tells whose they are: of this package or another.
            static const std::regex onServer("Foto gi\xC3\xA0 presenti sul server, .*: ([0-9]+)\\.");
            const bool saysEarlier = std::regex_search(text, m, earlier);
            const int told = saysEarlier ? std::stoi(m[1]) : 0;
            const int heldCount = std::regex_search(text, m, onServer) ? std::stoi(m[1]) : 0;
            if (saysEarlier || heldCount > 0) {
                // Those in the folders of this package's comuni: the return reads no other. Each
                // earlier package's photo is told as one, or as one the server holds; each the
                // box says the server holds, it holds.
                int others = 0, held = 0;
                const std::set<std::string> read = codesOf(current());
                std::set<std::string> rows;
                for (const std::string& r : serverRows("PALMR_FOTO_RILE", "ID_PART, DATA_LAV")) rows.insert(r);
                for (const CardPhoto& p : onCard_) {
                    if (!p.info || !read.count(p.code)) continue;
                    others += p.download != download;
                    held += rows.count(p.idPart + "|" + p.stamp) != 0;
                }
                if (heldCount == 0)
                    EXPECT_EQ(told, others) << "photos of earlier packages on the card, by the box:\n" << text;
                EXPECT_LE(told, others) << "photos of earlier packages on the card, by the box:\n" << text;
                EXPECT_GE(told + heldCount, others) << "photos of earlier packages on the card, by the box:\n" << text;
                EXPECT_LE(heldCount, held) << "photos the box says the server holds, of " << held << " it holds:\n" << text;
            }
            static const std::regex again("Scheda gi\xC3\xA0 rientrata: ([0-9]+) foto");
            if (std::regex_search(text, m, again) && nothingWaiting()) {
                const int held = static_cast<int>(photoRows(download).size());
                EXPECT_GE(held, std::stoi(m[1])) << "photos the box calls taken, but the server holds " << held
                                                 << " and no station has any waiting:\n" << text;
            }
        }
    }

    // No station holds a pending database or a photo on its way, so the server alone holds what
    // was taken.
    bool nothingWaiting() const {
        for (int s = 0; s < plan_.stations; ++s) {
            for (const std::string& f : filesBelow(toloadOf(s)))
                if (fs::path(f).extension() == ".mdb") return false;
            for (const std::string& f : filesBelow(uploadFolder(s)))
                if (f != "leggimi.txt") return false;
        }
        return true;
    }

    // The inspection (download) of a finding row by its parcel and date, "?" when none.
    std::map<std::string, std::string> inspections() const {
        std::map<std::string, std::string> out;
        for (const std::string& r : serverRows("PALMR_ISPEZIONI", "ID_PART || '|' || DATA_LAV, NUME_SCAR")) {
            const auto bar = r.rfind('|');
            out[r.substr(0, bar)] = r.substr(bar + 1);
        }
        return out;
    }
    // Rows of a finding table as "download|ID_PART|<columns>", the download by its inspection.
    Key serverKeys(const std::string& table, const std::string& columns) const {
        const auto of = inspections();
        Key out;
        for (const std::string& r : serverRows(table, "ID_PART || '|' || DATA_LAV, ID_PART || '|' || " + columns)) {
            const auto bar = r.find('|', r.find('|') + 1);
            const auto it = of.find(r.substr(0, bar));
            out.insert((it == of.end() ? std::string("?") : it->second) + "|" + r.substr(bar + 1));
        }
        return out;
    }
    // The photo rows of the server as "ID_PART|DATA_LAV|bytes of its file in the store" (its own
    // date, which the model gave the photo); of one download's photos (by their year) when given.
    Key photoRows(int onlyDownload = 0) const {
        Key out;
        for (const std::string& r : serverRows("PALMR_FOTO_RILE", "ID_PART, DATA_LAV, FILENAME")) {
            std::vector<std::string> v;
            std::stringstream in(r);
            for (std::string part; std::getline(in, part, '|');) v.push_back(part);
            v.resize(3);
            if (onlyDownload && v[1].rfind(onlyDownload == 41 ? "2006" : "2007", 0) != 0) continue;
            std::string bytes = "<no file in the store>";
            for (const std::string& u : returnsim::kUsers)
                if (fs::exists(server->uploadsDir() / u / (v[2] + ".jpg"))) bytes = readFile(server->uploadsDir() / u / (v[2] + ".jpg"));
            out.insert(v[0] + "|" + v[1] + "|" + bytes);
        }
        return out;
    }
    static std::string keyOf(const CardPhoto& p) { return p.idPart + "|" + p.stamp + "|" + p.bytes; }
    Key modelPhotos(int onlyDownload = 0) const {
        Key out;
        for (const CardPhoto& p : onCard_)
            if (p.info && (!onlyDownload || p.download == onlyDownload)) out.insert(keyOf(p));
        return out;
    }
    Key photosMissing(int download) const {
        const Key held = photoRows(download);
        Key missing;
        for (const std::string& p : modelPhotos(download))
            if (!held.count(p)) missing.insert(p);
        return missing;
    }

    // The findings the inspectors made, by the closing rules: the inspector's rows always, the
    // download's earlier rows where a closing ('S') assessed them (land uses and plots of kinds
    // A and E, norms of kinds C and E).
    void modelFindings(Key& uses, Key& norms, Key& plots) const {
        for (const returnsim::Campaign& c : plan_.campaigns) {
            const std::string d = std::to_string(c.download) + "|";
            for (const auto& p : c.parcels) {
                const std::string k = d + idOf(p) + "|";
                for (int i = 0; i < p.uses; ++i) uses.insert(k + "U" + std::to_string(i));
                for (int i = 0; i < p.norms; ++i) norms.insert(k + "N" + std::to_string(i));
                for (int i = 0; i < p.plots; ++i) plots.insert(k + std::to_string(i + 1));
                const bool closed = p.flag == 'S', field = p.kind == 'A' || p.kind == 'E', rules = p.kind == 'C' || p.kind == 'E';
                if (closed && field && p.earlierUse) uses.insert(k + "P01");
                if (closed && field && p.earlierPlot) plots.insert(k + "9");
                if (closed && rules && p.earlierNorm) norms.insert(k + "Q01");
            }
        }
    }

    void checkModel() {
        Key uses, norms, plots;
        modelFindings(uses, norms, plots);
        EXPECT_EQ(serverKeys("PALMR_UTIL_RILE", "CODI_UTIL"), uses) << "land uses, the model's:" << join(uses);
        EXPECT_EQ(serverKeys("PALMR_NORME_RILE", "CODI_NORMA"), norms) << "norms, the model's:" << join(norms);
        EXPECT_EQ(serverKeys("PALMR_FAG_RILE", "PROG_POLI"), plots) << "plots, the model's:" << join(plots);

        // Photos: each the model's once; one whose info file was never written at most once.
        Key held = photoRows();
        Key optional;
        for (const CardPhoto& p : onCard_)
            if (!p.info) optional.insert(keyOf(p));
        for (const std::string& o : optional)
            if (auto it = held.find(o); it != held.end()) held.erase(it);
        const Key want = modelPhotos();
        EXPECT_EQ(held, want) << "photos on the server (parcel|date|bytes in the store), the model's:" << join(want);

        // The store: each photo's bytes once, in its owner's folder, none of nobody's.
        std::map<std::string, std::string> ownerOf;
        for (const CardPhoto& p : onCard_)
            for (const auto& c : plan_.campaigns)
                if (c.download == p.download) ownerOf[p.bytes] = c.owner;
        std::map<std::string, std::vector<std::string>> stored;
        for (const std::string& u : returnsim::kUsers)
            for (const std::string& f : filesBelow(server->uploadsDir() / u)) {
                if (fs::path(f).extension() != ".jpg") continue;
                const std::string bytes = readFile(server->uploadsDir() / u / f);
                stored[bytes].push_back(u + "/" + f);
                if (!ownerOf.count(bytes)) ADD_FAILURE() << "a photo nobody took in the store: " << u << "/" << f;
                else if (ownerOf[bytes] != u) ADD_FAILURE() << u << "/" << f << " stored as " << u << "'s, its download is " << ownerOf[bytes] << "'s";
            }
        for (const auto& [bytes, names] : stored)
            if (names.size() > 1) {
                std::string as;
                for (const std::string& n : names) as += " " + n;
                ADD_FAILURE() << "a photo " << names.size() << " times in the store: " << bytes << ", as" << as;
            }

        // One inspection of each parcel and download; nothing left waiting at any station.
        const std::vector<std::string> rows = serverRows("PALMR_ISPEZIONI", "ID_PART, NUME_SCAR");
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size()) << "an inspection twice";
        for (int s = 0; s < plan_.stations; ++s) {
            for (const std::string& f : filesBelow(toloadOf(s)))
                ADD_FAILURE() << "left waiting at station " << s << ": toload/" << f;
            for (const std::string& f : filesBelow(uploadFolder(s)))
                if (f != "leggimi.txt") ADD_FAILURE() << "left in the upload folder of station " << s << ": " << f;
        }
    }

    Plan plan_;
    std::size_t campaign_ = 0;
    int shots_ = 0;
    std::vector<CardPhoto> onCard_;
    std::vector<fs::path> refusing_, inTheWay_;
    std::set<int> ready_;  // stations with the real uploader and copy program
};

// The seeds of this run: RETURN_SIM_SEED=n alone, RETURN_SIM_SEEDS=first:count, else a fixed set.
std::vector<std::uint64_t> seeds() {
    std::vector<std::uint64_t> out;
    if (const char* one = std::getenv("RETURN_SIM_SEED"); one && *one) return {std::strtoull(one, nullptr, 10)};
    std::uint64_t first = 1, count = 12;
    if (const char* range = std::getenv("RETURN_SIM_SEEDS"); range && *range) {
        char* end = nullptr;
        first = std::strtoull(range, &end, 10);
        if (end && *end == ':') count = std::strtoull(end + 1, nullptr, 10);
    }
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

class ReturnSimulationSeed : public ReturnSimulation, public testing::WithParamInterface<std::uint64_t> {};

// RETURN_SIM_DROP=2,5 plays the seed without its steps 2 and 5, to shorten a failing plan by hand.
Plan withoutDroppedSteps(Plan plan) {
    const char* drop = std::getenv("RETURN_SIM_DROP");
    if (!drop || !*drop) return plan;
    std::set<std::size_t> gone;
    std::stringstream in(drop);
    for (std::string n; std::getline(in, n, ',');) gone.insert(std::strtoul(n.c_str(), nullptr, 10));
    std::vector<Step> kept;
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        if (!gone.count(i + 1)) kept.push_back(plan.steps[i]);
    plan.steps = kept;
    return plan;
}

TEST_P(ReturnSimulationSeed, EveryPhotoAndFindingOnTheServerOnce) { play(withoutDroppedSteps(returnsim::Draw(GetParam()))); }

INSTANTIATE_TEST_SUITE_P(Seeds, ReturnSimulationSeed, testing::ValuesIn(seeds()),
                         [](const testing::TestParamInfo<std::uint64_t>& i) { return "seed_" + std::to_string(i.param); });

// Short scenarios of crossings that lost, doubled or misreported photos and findings, each a
// plan of its own on one small campaign of DEMO's: a closed kind "A" parcel with a land use, an
// earlier one and two photos, a closed kind "C" parcel with a norm and an earlier one, and an
// open kind "E" parcel with a photo.
struct Scenario {
    const char* name;
    std::function<void(Plan&)> shape;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

Plan scenarioPlan(const Scenario& s) {
    Plan plan;
    plan.seed = 0;
    plan.stations = 2;
    returnsim::Campaign c;
    c.parcels = {{"L682", 40, 'A', 'S', 1, 0, 0, true, false, false, 2},
                 {"A085", 41, 'C', 'S', 0, 1, 0, false, true, false, 1},
                 {"L682", 42, 'E', 'N', 0, 0, 0, false, false, false, 1}};
    plan.campaigns.push_back(c);
    s.shape(plan);
    return plan;
}

Step returnAt(int station, const std::string& user, Fault fault = Fault::None, int phase = 0) {
    return {Step::Return, station, user, fault, phase};
}

const std::vector<Scenario> kScenarios = {
    // DEMO's return killed once it dated the inspections; ROSSI's return of the card is held for
    // DEMO; DEMO's upload meets an upload folder that takes no file.
    {"HeldForItsOwnerThenRefusedByTheUploadFolder",
     [](Plan& p) {
         p.steps = {returnAt(1, "DEMO", Fault::Kill, 0), returnAt(0, "ROSSI"),
                    {Step::Upload, 0, "DEMO", Fault::UploadRefuses}};
     }},
    // The hold itself refused: a file where the owner's held folder goes.
    {"AHoldThatFails",
     [](Plan& p) { p.steps = {returnAt(1, "DEMO", Fault::Kill, 0), returnAt(0, "ROSSI", Fault::HeldRefuses)}; }},
    {"ADamagedLedger", [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::LedgerDamaged)}; }},
    {"APhotoWithoutItsInfoFile", [](Plan& p) { p.campaigns[0].photoWithoutInfo = true; }},
    {"TheSamePackageSentAgainAfterItsReturn", [](Plan& p) { p.steps = {{Step::Settle}, {Step::SendAgain}}; }},
    // Photos only, so that the send, which writes the package's databases anew, overwrites no finding.
    {"TheSamePackageSentAgainBeforeAnyReturn",
     [](Plan& p) {
         for (auto& parcel : p.campaigns[0].parcels) parcel = {parcel.code, parcel.part, parcel.kind, 'N', 0, 0, 0, false, false, false, parcel.photos};
         p.steps = {{Step::SendAgain}};
     }},
    // A return killed at each step of its own, then a return by the same user at another station.
    {"KilledAtImport", [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 0), returnAt(1, "DEMO")}; }},
    {"KilledAtUpload", [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 3), returnAt(1, "DEMO")}; }},
    {"KilledAtTheReceipt", [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 4), returnAt(1, "DEMO")}; }},
    // The card returned whole at one station, then at another killed at its receipt and
    // returned there again.
    {"ReturnedThenKilledAtTheReceiptAtAnotherStation",
     [](Plan& p) { p.steps = {returnAt(0, "DEMO"), returnAt(1, "DEMO", Fault::Kill, 4), returnAt(1, "DEMO")}; }},
    // The uploader sends what a return left waiting but the upload folder keeps the files; the
    // folder writable again, another user's upload must not send them as his.
    {"SentButKeptByTheUploadFolder",
     [](Plan& p) {
         p.steps = {returnAt(0, "DEMO", Fault::Kill, 4), returnAt(0, "DEMO", Fault::UploadRefuses), {Step::Upload, 0, "ROSSI"}};
     }},
    // DEMO's return killed at its receipt, its rows on the server, its photos waiting; ROSSI's
    // upload at that station meets no refusal and must leave them to DEMO.
    {"KilledAtTheReceiptThenAnotherUsersUpload",
     [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 4), {Step::Upload, 0, "ROSSI"}}; }},
    // Killed once its photos waited under its names, the card then sent whole from another
    // station under others; back at the first, the upload folder refuses the renaming to the
    // server's names: the uploader must not send them under the first ones as well.
    {"ReturnedElsewhereThenTheUploadFolderRefusesTheServersNames",
     [](Plan& p) {
         p.steps = {returnAt(0, "DEMO", Fault::Kill, 3), returnAt(1, "DEMO"), returnAt(0, "DEMO", Fault::UploadRefuses)};
     }},
    // Killed once a photo waited in the upload folder without its info file; then the upload
    // folder refuses files, so the photo can neither be joined by its info file nor leave: it
    // must stay named by its row, never go to the store under a name no row holds.
    {"KilledWhileMovingThenTheUploadFolderRefusesAReturn",
     [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 2), returnAt(0, "DEMO", Fault::UploadRefuses)}; }},
    {"KilledWhileMovingThenTheUploadFolderRefusesAnUpload",
     [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 2), {Step::Upload, 0, "DEMO", Fault::UploadRefuses}}; }},
    // DEMO's return killed with its photos waiting; ROSSI's return there holds it for DEMO while
    // the upload folder refuses: the held copies must go once DEMO's upload sends them.
    {"KilledAtUploadThenHeldWhileTheUploadFolderRefuses",
     [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Kill, 3), returnAt(0, "ROSSI", Fault::UploadRefuses)}; }},
    {"TheServersAnswerCut", [](Plan& p) { p.steps = {returnAt(0, "DEMO", Fault::Cut)}; }},
    {"TheNextCampaignOnTheSameCard",
     [](Plan& p) {
         returnsim::Campaign next = p.campaigns[0];
         next.download = 42;
         p.campaigns.push_back(next);
         p.steps = {{Step::Settle}, {Step::NextCampaign}, returnAt(1, "DEMO", Fault::ListDamaged)};
     }},
    // The next campaign, another user's, on the same parcels of a card that keeps no photo record,
    // its send list damaged, returned at a station that never saw the first: the first campaign's
    // photos are on the server already, and stay that campaign's and its user's.
    {"TheNextCampaignWithoutRecordOrListAtAnotherStation",
     [](Plan& p) {
         p.campaigns[0].record = false;
         returnsim::Campaign next = p.campaigns[0];
         next.download = 42;
         next.owner = "ROSSI";
         p.campaigns.push_back(next);
         p.steps = {{Step::Settle}, {Step::NextCampaign}, returnAt(1, "ROSSI", Fault::ListDamaged)};
     }},
    // The same, the next campaign returned once already (the server holds inspections of its
    // parcels in it), then returned again by DEMO at a third station that saw neither.
    {"TheNextCampaignReturnedWithoutRecordOrListAtAThirdStation",
     [](Plan& p) {
         p.stations = 3;
         p.campaigns[0].record = false;
         returnsim::Campaign next = p.campaigns[0];
         next.download = 42;
         next.owner = "ROSSI";
         p.campaigns.push_back(next);
         p.steps = {{Step::Settle}, {Step::NextCampaign}, returnAt(1, "ROSSI", Fault::ListDamaged),
                    returnAt(2, "DEMO", Fault::ListDamaged)};
     }},
    {"ASaveCutShortOnTheCard", [](Plan& p) { p.campaigns[0].cardJournal = true; }},
    {"RowsOnlyInTheDatabasesOwnLog", [](Plan& p) { p.campaigns[0].rowsInTheLog = true; }},
};

class ReturnScenario : public ReturnSimulation, public testing::WithParamInterface<Scenario> {};

TEST_P(ReturnScenario, EveryPhotoAndFindingOnTheServerOnce) { play(scenarioPlan(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Crossings, ReturnScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace returns_test
