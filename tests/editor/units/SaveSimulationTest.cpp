// A seeded simulation of a clerk's day in the unit workspace against a stand-in of its own per
// seed: each seed draws a sequence of steps (loads, changes, cancels, renumberings, new units and
// pictures, a split and a parcel change across two parcels, saves, closes and starts; a second
// clerk's saves of the same units and numbers; cut and refused replies, the server slow past the
// time-out or killed before or after it commits (and started again), kills at a step, the clock stepped, folders of the kept work made
// unwritable or filled with a file, a kept record damaged), then lifts every fault, starts again,
// answers Yes to every offer, saves, and checks a model of what each clerk did against the server's
// rows, the boxes shown and the disk.
//
// SAVE_SIMULATION_SEED=<n> replays one seed; SAVE_SIMULATION_SEEDS=<first>-<last> runs a range;
// SAVE_SIMULATION_REPORT_ONLY=1 prints what a seed broke without failing the test;
// SAVE_SIMULATION_VERBOSE=1 prints every seed's steps and boxes.
// scripts/simulate-saves runs many seeds side by side.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include "editor/units/PackageSave.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/remote/HttpClient.h"
#include "tests/editor/units/SaveSimulationModel.h"
#include "tests/editor/units/WorkspaceFixture.h"
#include "tests/support/AnsweringPrompter.h"
#include "tests/support/KilledAtStep.h"
#include "tests/support/SqliteRows.h"
#include "tests/support/Undeletable.h"

namespace {

namespace fs = std::filesystem;
using savesim::Model;

std::vector<int> seedsToRun() {
    if (const char* one = std::getenv("SAVE_SIMULATION_SEED")) return {std::atoi(one)};
    int first = 1, last = 20;
    if (const char* range = std::getenv("SAVE_SIMULATION_SEEDS")) std::sscanf(range, "%d-%d", &first, &last);
    std::vector<int> out;
    for (int s = first; s <= last; ++s) out.push_back(s);
    return out;
}

bool reportOnly() {
    const char* v = std::getenv("SAVE_SIMULATION_REPORT_ONLY");
    return v && *v && std::string(v) != "0";
}

// The parcels the clerk works on, and the one he turns to at the end.
const std::vector<std::string> kParcels = {"00101", "00120"};
const std::string kOtherParcel = "00122";

class SaveSimulationBase : public WorkspaceFixture {
public:
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        parent_ = getpid();
        // The demo's flat held by a unit of another parcel too would stop every save.
        serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
        WorkspaceFixture::SetUp();
        // What the login form keeps for signing in again when the server has lost the session.
        CurrentPassword = "demo";
        UserRole = 1;
        fs::create_directories(current());
        prompter_ = std::make_unique<testing_support::AnsweringPrompter>(
            [this](const prompt::Message& m) { return answer(m); });
        W().EditorUiu = [this](localdb::Database& db, std::int32_t pk, std::int32_t, bool readOnly) {
            return editor(db, pk, readOnly);
        };
    }
    void TearDown() override {
        liftFaults();
        prompter_.reset();
        WorkspaceFixture::TearDown();
    }

    static fs::path current() { return fs::path(DownloadFolder) / "current"; }
    static std::string srv(const std::string& sql) { return SqliteRows(server->dbPath(), sql); }

    // ---- The clerk's answers: Yes to taking kept work back, to what a step consents to lose.
    prompt::Answer answer(const prompt::Message& m) {
        // The version strip's box of a user without work lists, at every start.
        if (m.text == "Utente non abilitato su alcun elenco!") return prompt::OK;
        model_.box(m.text);
        if (killAtBox_) testing_support::reachedStep(killAtBox_);
        // A server a fault killed is back by the time the clerk has read the box.
        serverUp();
        if (m.buttons != prompt::Buttons::YesNo && m.buttons != prompt::Buttons::YesNoCancel) return prompt::OK;
        const bool reload = m.text.find(frmFltUIU::kCaricareDiNuovo) != std::string::npos;
        const bool loses = reload || m.text.find(frmFltUIU::kModificheNonSalvate) != std::string::npos;
        if (!loses) return prompt::Yes;
        // The offer to load again after another clerk's save is an offer: Yes at the end.
        if (!consentToLose_ && !(reload && (finishing_ || reloadYes_))) return prompt::No;
        model_.dropPending("the clerk answered Yes to losing them");
        return prompt::Yes;
    }

    // ---- The unit editor: what the step in hand asks of it.
    frmFltUIU::EsitoEditor editor(localdb::Database& db, std::int32_t pk, bool readOnly) {
        if (readOnly || !edit_) return {};
        const Model::EditKind kind = *edit_;
        const std::string tag = model_.nextTag();
        if (pk == 0) {
            pk = static_cast<std::int32_t>(std::stoi(SqliteRows(pkg(), "SELECT IFNULL(MAX(PKID_UIU), 0) + 1 FROM UIU")));
            const int number = std::stoi(SqliteRows(pkg(), "SELECT IFNULL(MAX(UNIMM), 0) + 1 FROM UIU"));
            db.execute("INSERT INTO UIU (PKID_UIU, UNIMM, CATEGORIA, CLASSE, SUP_CAT, NOTE, OPERAZIONE) VALUES (" +
                       std::to_string(pk) + ", " + std::to_string(number) + ", 'C06', '1', 20, '" + tag + "', 2)");
            db.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, "
                       "INTERNO, OPERAZIONE) VALUES (3, " + std::to_string(pk) + ", 2, '1', 'PIAZZA', 'MONTE GRAPPA', "
                       "'S', 9, " + std::to_string(model_.nextFlat()) + ", 1)");
            model_.edited(tag, "U" + std::to_string(pk), number, true);
        } else {
            std::string set = "NOTE='" + tag + "', OPERAZIONE=CASE WHEN OPERAZIONE=2 THEN 2 ELSE 1 END";
            int number = std::stoi(SqliteRows(pkg(), "SELECT UNIMM FROM UIU WHERE PKID_UIU=" + std::to_string(pk)));
            if (kind == Model::EditKind::Renumber) {
                number = std::stoi(SqliteRows(pkg(), "SELECT MAX(UNIMM) + 1 FROM UIU"));
                set += ", UNIMM=" + std::to_string(number);
            }
            db.execute("UPDATE UIU SET " + set + " WHERE PKID_UIU=" + std::to_string(pk));
            if (kind == Model::EditKind::Address)
                db.execute("UPDATE CIVIUIU SET INTERNO=" + std::to_string(model_.nextFlat()) + " WHERE PKID_UIU=" +
                           std::to_string(pk));
            if (kind == Model::EditKind::Picture) {
                const std::string prog = SqliteRows(pkg(), "SELECT IFNULL(MAX(PROG_IMM), 0) + 1 FROM IMMUIU");
                const std::string name = std::to_string(pk) + "_" + prog + ".JPG";
                db.execute("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO, PKID_UIU) VALUES (" +
                           std::to_string(number) + ", " + prog + ", '" + name + "', '" + tag + "P', 1, " +
                           std::to_string(pk) + ")");
                std::ofstream(current() / name) << "jpeg " << tag;
            }
            model_.edited(tag, "U" + std::to_string(pk), number, false, kind == Model::EditKind::Picture,
                          kind == Model::EditKind::Renumber);
        }
        if (killInEditor_) testing_support::reachedStep(killInEditor_);
        return {1, pk};
    }

    // In a forked child: nothing paints, for the raster engine's helper threads are not there.
    static void inTheChild() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->setUpdatesEnabled(false);
    }

    // ---- Steps.
    std::vector<std::string> liveUnits() {
        std::vector<std::string> out;
        for (int i = 1; i <= W().ListaUIU.count(); ++i)
            if (W().ListaUIU.item(i).subItem("OP") != "Can") out.push_back(W().ListaUIU.item(i).key());
        return out;
    }
    void load(const std::string& parcel) {
        model_.step("load " + parcel);
        model_.loading();
        corr(parcel);
        model_.loaded(ParticellaCorrente.PARTICELLA, W().Modificabile == 1, W().ModificheNonSalvate(), exists);
    }
    void change(std::mt19937& rng) {
        const std::vector<std::string> units = liveUnits();
        if (units.empty() || W().Modificabile != 1) return;
        const std::string unit = units[rng() % units.size()];
        const int k = static_cast<int>(rng() % 3);
        // A unit the server holds changes its number through a renumbering: by hand the save sends
        // the new number as a new row beside the old one (two units, one address, their thousandths
        // twice), which the checks before the next save stop. New units of the package renumber here.
        const bool isNew = W().ListaUIU.item(unit).subItem("OP") == "Ins";
        change(unit, k == 0 || (k == 1 && !isNew) ? Model::EditKind::Change
                     : k == 1                     ? Model::EditKind::Renumber
                                                  : Model::EditKind::Picture);
    }
    void change(const std::string& unit, Model::EditKind kind) {
        edit_ = kind;
        model_.step(std::string(kind == Model::EditKind::Change     ? "change "
                                : kind == Model::EditKind::Renumber ? "renumber "
                                : kind == Model::EditKind::Address  ? "a flat of its own for "
                                                                    : "picture on ") +
                    unit);
        select(unit);
        W().cmdModifica.click();
        edit_.reset();
    }
    void addUnit() {
        if (W().Modificabile != 1) return;
        model_.step("add a unit");
        edit_ = Model::EditKind::Change;
        W().cmdAggiungi.click();
        edit_.reset();
    }
    void cancel(std::mt19937& rng) {
        const std::vector<std::string> units = liveUnits();
        if (units.size() < 2 || W().Modificabile != 1) return;
        cancel(units[rng() % units.size()]);
    }
    void cancel(const std::string& unit) {
        model_.step("cancel " + unit);
        select(unit);
        W().cmdRimuovi.click();
        model_.cancelled(unit, !W().ListaUIU.find(unit) || W().ListaUIU.find(unit)->subItem("OP") == "Can");
    }
    void save(bool reloadYes = false) {
        if (ParticellaCorrente.PARTICELLA.empty()) return;
        model_.step(reloadYes ? "save, Yes to loading again" : "save");
        model_.saving();
        reloadYes_ = reloadYes;
        W().cmdSave_Click();
        reloadYes_ = false;
        const auto rows = srvTags();
        model_.saved(rows, W().ModificheNonSalvate());
        model_.observeOthers(rows);
    }
    // The program ends as a kill ends it and starts again.
    void killAndStart() {
        serverUp();
        // A start whose package could not be opened leaves none open.
        if (W().DbUiu.isOpen()) W().DbUiu.close();
        W().DbUiuAperto = 0;
        W().unload();
        std::error_code ec;
        fs::remove(pkg(), ec);
        for (const fs::directory_entry& e : fs::directory_iterator(current(), ec)) fs::remove(e.path(), ec);
        ParticellaCorrente = {};
        W().load();
        W().ApriDbUiu();
        model_.started(exists);
    }
    // The pending transformation run from the window's menu.
    // As the clerk does: a click on the transformation's box, "Esegui" in its menu.
    void runTransformation() {
        model_.step("run transformation " + std::to_string(W().IdTrasfCorrente));
        const auto menu = W().MenuLavorazione;
        W().MenuLavorazione = [](const QPoint&) { W().EseguiLavorazione(); };
        W().lblOperazione_Click();
        W().MenuLavorazione = menu;
    }
    // A row count on the server that must hold once the work is done.
    void expectServer(const std::string& what, const std::string& sql, const std::string& expected) {
        const std::string got = srv(sql);
        if (got != expected) model_.violation(what + ": " + got + " in place of " + expected);
    }
    static std::size_t requestsOf(const std::string& part) { return requestsWith(part).size(); }
    void killBetweenSteps() {
        model_.step("killed between steps");
        killAndStart();
    }
    void closeAndStart(std::mt19937& rng) { closeAndStart(rng() % 2 == 0); }
    void closeAndStart(bool yesToLosing) {
        consentToLose_ = yesToLosing;
        model_.step(consentToLose_ ? "close, Yes to losing" : "close, No to losing");
        const bool leaves = W().LasciaPacchetto();
        consentToLose_ = false;
        if (leaves) killAndStart();
    }
    // The save killed at its first box (before or after the server answered).
    void killAtTheSavesBox() {
        model_.step("save killed at its first box");
        model_.saving();
        const char reached = testing_support::killedAtStep([&](int step) {
            inTheChild();
            killAtBox_ = step;
            W().cmdSave_Click();
        });
        killAtBox_ = 0;
        (void)reached;
        killAndStart();
    }
    // The save killed once the server has committed it, before its answer came: every send's
    // answer cut, the program killed at the box that says so.
    void killAfterTheCommit() {
        const std::vector<std::string> tags = model_.pendingTags();
        if (tags.empty()) return;
        model_.step("save killed after the server committed it");
        model_.saving();
        for (int i = 0; i < 3; ++i) server->fault("cut", "", "execute");
        testing_support::killedAtStep([&](int step) {
            inTheChild();
            killAtBox_ = step;
            W().cmdSave_Click();
        });
        killAtBox_ = 0;
        serverUp();
        server->resetLog();
        killPending_ = false;
        killAndStart();
    }
    // A change saved by a run killed once the server committed it, then settled by the next
    // load while `folder` takes no new file.
    void settledAtALoadWhileUnwritable(const fs::path& folder) {
        load("00101");
        change("U104", Model::EditKind::Change);
        killAfterTheCommit();
        makeUnwritable(folder);
        load("00101");
    }
    // The editor killed before it reported back.
    void killInTheEditor(std::mt19937& rng) {
        const std::vector<std::string> units = liveUnits();
        if (units.empty() || W().Modificabile != 1) return;
        const std::string unit = units[rng() % units.size()];
        model_.step("killed in the editor of " + unit);
        testing_support::killedAtStep([&](int step) {
            inTheChild();
            killInEditor_ = step;
            edit_ = Model::EditKind::Change;
            select(unit);
            W().cmdModifica.click();
        });
        model_.abandonLastTag();
        killAndStart();
    }
    // The second clerk loads the parcel and saves a change of a unit, or a new unit of the next
    // number, as his save writes them.
    void otherClerk(std::mt19937& rng) {
        const std::string parcel = kParcels[rng() % kParcels.size()];
        if (rng() % 2 == 0) {
            const std::string numbers = srv("SELECT group_concat(UNIMM) FROM KEBOUIU WHERE " + openUnits(parcel));
            std::vector<int> list;
            std::stringstream in(numbers);
            for (std::string n; std::getline(in, n, ',');) list.push_back(std::stoi(n));
            if (!list.empty()) otherClerkChanges(parcel, list[rng() % list.size()]);
        } else {
            otherClerkAdds(parcel);
        }
    }
    static std::string openUnits(const std::string& parcel) {
        return "COD_NAZIONALE='L682' AND FOGLIO=12 AND PARTICELLA='" + parcel + "' AND SUB=' ' AND DATA_FINE_VAL='" +
               kOpen + "'";
    }
    void otherClerkChanges(const std::string& parcel, int number) {
        const std::string tag = model_.nextOtherTag();
        model_.step("ROSSI changes " + parcel + " unit " + std::to_string(number));
        const std::string old = srv("SELECT PKID_UIU FROM KEBOUIU WHERE " + openUnits(parcel) + " AND UNIMM=" +
                                    std::to_string(number));
        serverSql("INSERT INTO KEBOUIU (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_LAV, CATEGORIA, CLASSE, "
                  "CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, RENDITA, NOTE, UTENTE) SELECT "
                  "COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, strftime('%Y%m%d%H%M%S','now','localtime'), "
                  "CATEGORIA, CLASSE, CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, RENDITA, '" + tag +
                  "', 'ROSSI' FROM KEBOUIU WHERE PKID_UIU=" + old);
        serverSql("INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) SELECT C.PKID_CIVI, "
                  "N.PKID_UIU, C.SCALA, C.PIANO, C.INTERNO FROM KEBOCIVI_UIU C, KEBOUIU N WHERE C.PKID_UIU=" + old +
                  " AND N.NOTE='" + tag + "'");
        model_.otherSaved(tag, parcel);
    }
    void otherClerkAdds(const std::string& parcel) {
        const std::string tag = model_.nextOtherTag();
        const std::string number = srv("SELECT IFNULL(MAX(UNIMM), 0) + 1 FROM KEBOUIU WHERE " + openUnits(parcel));
        model_.step("ROSSI adds " + parcel + " unit " + number);
        serverSql("INSERT INTO KEBOUIU (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_LAV, CATEGORIA, CLASSE, "
                  "SUP_CAT, NOTE, UTENTE) VALUES ('L682', 12, '" + parcel + "', ' ', " + number +
                  ", strftime('%Y%m%d%H%M%S','now','localtime'), 'A02', '2', 40, '" + tag + "', 'ROSSI')");
        serverSql("INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) SELECT 1, PKID_UIU, 'R', "
                  "7, " + std::to_string(model_.nextFlat()) + " FROM KEBOUIU WHERE NOTE='" + tag + "'");
        model_.otherSaved(tag, parcel);
    }

    // ---- Faults.
    void fault(std::mt19937& rng) {
        serverUp();
        switch (rng() % 11) {
            case 8:
            case 9:
                serverKilled(rng() % 2 == 0);
                break;
            case 10:
                slowPastTheTimeOut();
                break;
            case 0:
                model_.step("fault: the next save's reply cut");
                server->fault("cut", "", "execute");
                break;
            case 1:
                model_.step("fault: the next save's reply garbage");
                server->fault("garbage", "", "execute");
                break;
            case 2:
                model_.step("fault: the next question refused (500)");
                server->fault("status", "500", "select");
                break;
            case 7:
                model_.step("fault: the server slow while it commits the next save");
                server->fault("slow", "2000", "execute");
                break;
            case 3:
                stepClock((rng() % 2 ? 1 : -1) * 3600LL);
                break;
            case 4: {
                const std::vector<fs::path> folders = {frmFltUIU::CartellaUtente(), frmFltUIU::CartellaInvio(),
                                                       frmFltUIU::CartelleAccantonate()};
                makeUnwritable(folders[rng() % folders.size()]);
                break;
            }
            case 5: {
                const std::vector<fs::path> places = {frmFltUIU::CartellaInvio(), frmFltUIU::CartelleAccantonate(),
                                                      frmFltUIU::DocumentiInAttesa()};
                putInTheWay(places[rng() % places.size()]);
                break;
            }
            default: {
                std::vector<fs::path> records;
                std::error_code ec;
                if (fs::exists(frmFltUIU::PacchettoConservato(), ec)) records.push_back(frmFltUIU::PacchettoConservato());
                if (fs::is_directory(frmFltUIU::CartellaInvio(), ec))
                    for (const fs::directory_entry& e : fs::directory_iterator(frmFltUIU::CartellaInvio(), ec))
                        if (e.is_regular_file()) records.push_back(e.path());
                if (records.empty()) break;
                const fs::path r = records[rng() % records.size()];
                damage(r, rng() % 2 == 0);
                break;
            }
        }
    }
    void serverFault(const std::string& kind, const std::string& value, int times, const std::string& function) {
        serverUp();
        model_.step("fault: " + kind + " " + value + " x" + std::to_string(times) + " on " + function);
        for (int i = 0; i < times; ++i) server->fault(kind, value, function);
    }
    // The server process ends at the next save, with its batch committed or not, and starts
    // again on its port and database by the time the clerk reads the box that follows.
    void serverKilled(bool afterTheCommit) {
        model_.step(afterTheCommit ? "fault: the server killed after it commits the next save, before its answer"
                                   : "fault: the server killed before it commits the next save");
        server->fault("kill", afterTheCommit ? "after" : "before", "execute");
        killPending_ = true;
    }
    // A save whose answer the server holds back past the client's time-out, once it committed it.
    // The time-out is short for this save only; a save that sends nothing leaves the fault to a
    // later save, which then only waits.
    void slowPastTheTimeOut() {
        model_.step("fault: the server answers the next save after the client's time-out");
        server->fault("slow-after", std::to_string(kSlowMs), "execute");
        remote::SetRequestTimeouts(10000, kShortTimeOutMs);
        try {
            save();
        } catch (...) {
            remote::SetRequestTimeouts(10000, kTimeOutMs);
            throw;
        }
        remote::SetRequestTimeouts(10000, kTimeOutMs);
    }
    static constexpr long kShortTimeOutMs = 4000, kSlowMs = 5000, kTimeOutMs = 120000;
    // The stand-in a "kill" fault ended, started again on its port and database. Never in a
    // forked child of the workspace: the server is the parent's.
    // A server that no longer answers is ending: the box can come before its process is gone.
    void serverUp() {
        if (!killPending_ || !server || getpid() != parent_) return;
        if (!server->exited()) {
            try {
                server->requestLog();
                return;
            } catch (const std::runtime_error&) {
            }
        }
        model_.step("the server started again");
        server->restart();
        killPending_ = false;
    }

    // ---- Transformations run from the menu: the split of 00101's unit 3 into 8 and 9, and the
    // change of parcel of 00121's unit 1 to 00122 as its unit 3, saved parcel by parcel.
    std::string openCount(const std::string& parcel, int number) {
        return srv("SELECT COUNT(*) FROM KEBOUIU WHERE " + openUnits(parcel) + " AND UNIMM=" + std::to_string(number));
    }
    // Whether the server row of a unit key of the package is still open (a later unit of the
    // same number is another unit).
    bool rowOpen(const std::string& key) {
        return srv("SELECT COUNT(*) FROM KEBOUIU WHERE PKID_UIU=" + key.substr(1) + " AND DATA_FINE_VAL='" + kOpen +
                   "'") != "0";
    }
    bool isLive(const std::string& key) {
        const std::vector<std::string> units = liveUnits();
        return std::find(units.begin(), units.end(), key) != units.end();
    }
    // The live new units of the list with one of `numbers`.
    std::vector<std::string> newUnitsNumbered(const std::set<std::string>& numbers) {
        std::vector<std::string> out;
        for (const std::string& k : liveUnits())
            if (W().ListaUIU.item(k).subItem("OP") == "Ins" && numbers.count(W().ListaUIU.item(k).subItem("UU")))
                out.push_back(k);
        return out;
    }
    // The parcel loaded (unless it is in hand) with `id` its pending transformation, editable.
    bool readyToRun(const std::string& parcel, std::int32_t id) {
        if (ParticellaCorrente.PARTICELLA != parcel) load(parcel);
        return ParticellaCorrente.PARTICELLA == parcel && W().Modificabile == 1 && W().IdTrasfCorrente == id;
    }
    void copiedNote(const std::string& key, int times) {
        const std::string note = local("SELECT IFNULL(NOTE, '') FROM UIU WHERE PKID_UIU=" + key.substr(1));
        if (note.rfind("S", 0) == 0) model_.copiedTag(note, times);
    }
    void split() {
        if (openCount("00101", 3) == "0" || !readyToRun("00101", 601)) return;
        const std::string mother = "U" + local("SELECT PKID_UIU FROM UIU WHERE UNIMM=3 ORDER BY rowid LIMIT 1");
        if (!isLive(mother)) return;
        const double share = std::atof(local("SELECT IFNULL(MILLESIMI_TERRENO, 0) FROM UIU WHERE PKID_UIU=" +
                                             mother.substr(1)).c_str());
        runTransformation();
        if (isLive(mother)) return;  // stopped with a box
        model_.cancelled(mother, true);
        const std::vector<std::string> daughters = newUnitsNumbered({"8", "9"});
        if (daughters.size() != 2) model_.violation("the split left unit 3 closed with " +
                                                    std::to_string(daughters.size()) + " of its daughters 8 and 9");
        const double shares = std::atof(local("SELECT TOTAL(MILLESIMI_TERRENO) FROM UIU WHERE UNIMM IN (8, 9) AND "
                                              "IFNULL(OPERAZIONE, 0) & 4 = 0").c_str());
        if (std::abs(shares - share) > 1) model_.violation("the split's daughters hold " + std::to_string(shares) +
                                                           " thousandths of the mother's " + std::to_string(share));
        copiedNote(mother, 2);
        // The daughters have the mother's address: the clerk gives each a flat of its own.
        for (const std::string& d : daughters) change(d, Model::EditKind::Address);
        model_.transformed("T601", "the split of 00101 unit 3 into 8 and 9", daughters, [this, shares, mother] {
            std::string lacks;
            if (rowOpen(mother)) lacks += "unit 3 (" + mother + ") is still open; ";
            for (int n : {8, 9})
                if (const std::string c = openCount("00101", n); c != "1")
                    lacks += "unit " + std::to_string(n) + " is open " + c + " times; ";
            const double held = std::atof(srv("SELECT TOTAL(MILLESIMI_TERRENO) FROM KEBOUIU WHERE " + openUnits("00101") +
                                              " AND UNIMM IN (8, 9)").c_str());
            if (lacks.empty() && std::abs(held - shares) > 0.001)
                lacks = "the daughters hold " + std::to_string(held) + " thousandths of " + std::to_string(shares);
            return lacks;
        });
    }
    void parcelChange() {
        if (givenAway_.empty() || rowOpen("U" + givenAway_)) {
            if (openCount("00121", 1) == "0" || !readyToRun("00121", 604)) return;
            const std::string unit = "U" + local("SELECT PKID_UIU FROM UIU WHERE UNIMM=1 ORDER BY rowid LIMIT 1");
            if (!isLive(unit)) return;
            runTransformation();
            if (isLive(unit)) return;
            model_.cancelled(unit, true);
            givenAway_ = unit.substr(1);
            model_.transformed("T604G", "the parcel change of 00121 unit 1, the giving side", {}, [this, unit] {
                return rowOpen(unit) ? "00121 unit 1 (" + unit + ") is still open" : std::string();
            });
        } else if (openCount("00122", 3) == "0") {
            if (!readyToRun("00122", 604) || !newUnitsNumbered({"3"}).empty()) return;
            // The row the giving side closed: a later unit 1 of 00121 is another unit.
            const double share = std::atof(srv("SELECT IFNULL(MILLESIMI_TERRENO, 0) FROM KEBOUIU WHERE PKID_UIU=" +
                                               givenAway_).c_str());
            runTransformation();
            const std::vector<std::string> moved = newUnitsNumbered({"3"});
            if (moved.empty()) return;
            copiedNote(moved.front(), 1);
            model_.transformed("T604R", "the parcel change of 00121 unit 1, the receiving side 00122 unit 3", moved,
                               [this, share] {
                                   if (const std::string c = openCount("00122", 3); c != "1")
                                       return "00122 unit 3 is open " + c + " times";
                                   const double held = std::atof(
                                       srv("SELECT MILLESIMI_TERRENO FROM KEBOUIU WHERE " + openUnits("00122") +
                                           " AND UNIMM=3").c_str());
                                   return std::abs(held - share) > 0.001
                                              ? "00122 unit 3 holds " + std::to_string(held) + " thousandths of " +
                                                    std::to_string(share)
                                              : std::string();
                               });
        }
    }

    // A record cut in half, or garbage written over it.
    void damage(const fs::path& r, bool cut) {
        std::error_code ec;
        model_.step(std::string(cut ? "fault: cut in half " : "fault: garbage over ") +
                    fs::relative(r, frmFltUIU::CartellaUtente(), ec).string());
        const auto size = fs::file_size(r, ec);
        if (cut) fs::resize_file(r, size / 2, ec);
        else std::ofstream(r, std::ios::binary | std::ios::trunc) << "garbage\x01\x02 not a record";
        model_.damaged();
    }
    // Every file of the record of the batch in flight damaged.
    void damageTheBatchRecord() {
        std::error_code ec;
        if (fs::is_directory(frmFltUIU::CartellaInvio(), ec))
            for (const fs::directory_entry& e : fs::directory_iterator(frmFltUIU::CartellaInvio(), ec))
                if (e.is_regular_file()) damage(e.path(), false);
    }
    // A file where a folder of the kept work goes.
    void putInTheWay(const fs::path& f) {
        std::error_code ec;
        if (fs::exists(f, ec)) return;
        fs::create_directories(f.parent_path(), ec);
        std::ofstream(f) << "in the way";
        model_.step("fault: a file where " + f.filename().string() + "/ goes");
        inTheWay_.push_back(f);
    }
    void stepClock(long long shift) {
        model_.step(std::string("fault: the clock stepped ") + (shift > 0 ? "forward" : "back") + " an hour");
        UtilityVarie::ClockShiftSeconds += shift;
    }
    void makeUnwritable(const fs::path& f) {
        std::error_code ec;
        fs::create_directories(f, ec);
        if (!ec && testing_support::makeUnwritableFolder(f, true)) {
            model_.step("fault: " + f.filename().string() + "/ takes no new file");
            unwritable_.push_back(f);
        }
    }
    void liftFaults() {
        for (const fs::path& f : unwritable_) testing_support::makeUnwritableFolder(f, false);
        unwritable_.clear();
        std::error_code ec;
        for (const fs::path& f : inTheWay_)
            if (fs::is_regular_file(f, ec)) fs::remove(f, ec);
        inTheWay_.clear();
        UtilityVarie::ClockShiftSeconds = 0;
        serverUp();
        if (server) server->resetLog();
        killPending_ = false;
    }

    // ---- The end: faults lifted, a new start, Yes to every offer, the work saved.
    void finish() {
        model_.step("end: faults lifted, start again, Yes to every offer, save");
        liftFaults();
        killAndStart();
        finishing_ = true;
        consentToLose_ = false;
        const std::string parcel = model_.packageParcel().empty() ? kParcels.front() : model_.packageParcel();
        load(parcel);
        for (int i = 0; i < 3 && (W().InvioInCorso() || W().ModificheNonSalvate()); ++i) save();
        model_.finished(W().ModificheNonSalvate(), W().InvioInCorso().has_value());
        // A clerk can always turn to another parcel and save it.
        load(kOtherParcel);
        const std::vector<std::string> units = liveUnits();
        if (W().Modificabile != 1 || units.empty()) {
            model_.violation("the other parcel " + kOtherParcel + " could not be loaded editable");
            return;
        }
        edit_ = Model::EditKind::Change;
        select(units.front());
        W().cmdModifica.click();
        edit_.reset();
        const std::string tag = model_.lastTag();
        save();
        if (srvCount(tag) != 1) model_.violation("the other parcel's change " + tag + " did not reach the server once");
    }

    int srvCount(const std::string& tag) { return std::stoi(srv("SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='" + tag + "'")); }
    std::map<std::string, savesim::ServerRow> srvTags() {
        std::map<std::string, savesim::ServerRow> out;
        for (const auto& r : testing_support::sqliteRows(
                 server->dbPath(),
                 "SELECT NOTE, COUNT(*), SUM(DATA_FINE_VAL='" + kOpen + "'), MAX(IFNULL(UTENTE_FINE, '')), "
                 "MAX(PARTICELLA) FROM KEBOUIU WHERE NOTE LIKE 'S%' GROUP BY NOTE"))
            out[r[0]] = {std::stoi(r[1]), std::stoi(r[2]), r[3], r[4]};
        return out;
    }
    static bool exists(const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec);
    }
    void checkEnd() {
        // Each picture's first unit row (the version its edit made) and its rows per unit row.
        std::map<std::string, std::string> pictures;
        std::map<std::string, int> picturesPerUnit;
        for (const auto& r : testing_support::sqliteRows(server->dbPath(),
                                                         "SELECT I.DESCRIZIONE, I.PKID_UIU, I.NOMEFILE, "
                                                         "IFNULL(U.NOTE, '') FROM KEBOUIU_IMM I LEFT JOIN KEBOUIU U ON "
                                                         "U.PKID_UIU=I.PKID_UIU WHERE I.DESCRIZIONE LIKE 'S%P' ORDER BY "
                                                         "I.PKID_UIU")) {
            ++picturesPerUnit[r[0] + "@" + r[1]];
            pictures.emplace(r[0], r[3]);
            if (picturesPerUnit[r[0] + "@" + r[1]] > 1) model_.violation("picture " + r[0] + " twice on unit row " + r[1]);
            if (!fs::exists(server->filesDir() / r[2]))
                model_.violation("picture " + r[0] + " has a row but no file " + r[2] + " on the server");
        }
        for (const auto& r : testing_support::sqliteRows(
                 server->dbPath(), "SELECT PARTICELLA || '/' || UNIMM FROM KEBOUIU WHERE DATA_FINE_VAL='" + kOpen +
                                       "' GROUP BY PARTICELLA, SUB, UNIMM HAVING COUNT(*) > 1"))
            model_.violation("number " + r[0] + " held by two open units");
        model_.check(srvTags(), pictures, exists);
    }

    void run(int seed) {
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        model_.begin(seed, "SAVE_SIMULATION_SEED=" + std::to_string(seed) +
                               " editor_units_simulation_test --gtest_filter='Seeds/*'");
        model_.setUserFolder(frmFltUIU::CartellaUtente().string());
        load(kParcels[rng() % kParcels.size()]);
        const int steps = 10 + static_cast<int>(rng() % 16);
        for (int i = 0; i < steps; ++i) guarded([&] { drawStep(rng); });
        guarded([&] { finish(); });
        checkEnd();
    }
    void drawStep(std::mt19937& rng) {
        const unsigned r = rng() % 100;
        if (r < 10) load(kParcels[rng() % kParcels.size()]);
        else if (r < 28) change(rng);
        else if (r < 34) addUnit();
        else if (r < 40) cancel(rng);
        else if (r < 55) save(rng() % 2 == 0);
        else if (r < 60) closeAndStart(rng);
        else if (r < 66) killBetweenSteps();
        else if (r < 70) killAtTheSavesBox();
        else if (r < 74) killAfterTheCommit();
        else if (r < 76) killInTheEditor(rng);
        else if (r < 83) otherClerk(rng);
        else if (r < 86) split();
        else if (r < 89) parcelChange();
        else fault(rng);
    }
    // A workspace that closed itself after a box (its package could not be read at a start or a
    // load) is opened again from the main window's menu, as the clerk would, before the next step.
    void reopenIfClosed() {
        if (W().loaded()) return;
        model_.step("the workspace closed: opened again from the menu");
        MainForm().MNU_INSERISCI_UIU.click();
    }
    // A step that ends the program with an error is a crash: said, and the program started again.
    void guarded(const std::function<void()>& work) {
        try {
            serverUp();
            reopenIfClosed();
            work();
            model_.observeOthers(srvTags());
            return;
        } catch (const std::exception& e) {
            model_.violation(std::string("the program stopped with an error: ") + e.what());
        }
        edit_.reset();
        consentToLose_ = false;
        try {
            killAndStart();
        } catch (const std::exception& e) {
            model_.violation(std::string("the program could not start again: ") + e.what());
        }
        model_.observeOthers(srvTags());
    }

    Model model_;
    std::unique_ptr<testing_support::AnsweringPrompter> prompter_;
    std::optional<Model::EditKind> edit_;
    int killAtBox_ = 0;
    int killInEditor_ = 0;
    bool consentToLose_ = false;
    bool reloadYes_ = false;
    bool finishing_ = false;
    pid_t parent_ = 0;
    bool killPending_ = false;
    std::string givenAway_;  // the server row of 00121's unit 1 as the giving side closed it  // a "kill" fault queued, or the server it ended not yet started again
    std::vector<fs::path> unwritable_;
    std::vector<fs::path> inTheWay_;

    // What the model found: printed, and a failure unless only reported.
    void judge() {
        const char* verbose = std::getenv("SAVE_SIMULATION_VERBOSE");
        const std::string report = model_.report(verbose && *verbose == '1');
        if (report.empty()) return;
        std::cout << report << std::flush;
        if (!reportOnly() && report.rfind("SIMULATION FAILED", 0) == 0) ADD_FAILURE() << report;
    }
};

class SaveSimulation : public SaveSimulationBase, public testing::WithParamInterface<int> {};

TEST_P(SaveSimulation, NoEditLostDoubledOrUndone) {
    run(GetParam());
    judge();
}

// The crossings the seeds met, each as its shortest steps.
struct Scenario {
    const char* name;
    std::function<void(SaveSimulationBase&)> play;
    std::function<void(SaveSimulationBase&)> check = {};  // what must hold besides the model's checks
};
const Scenario kScenarios[] = {
    // An edit in the same second as the save before it, then a kill: taken back, never set
    // aside as saved.
    {"AnEditJustAfterASaveOutlivesAKill",
     [](SaveSimulationBase& s) {
         s.load("00120");
         s.change("U120", Model::EditKind::Change);
         s.save();
         s.addUnit();
         s.killBetweenSteps();
     }},
    // The clock put back an hour after a save: the next edit, kept over a kill, is offered.
    {"AnEditAfterTheClockWentBackOutlivesAKill",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Change);
         s.save();
         s.stepClock(-3600);
         s.change("U105", Model::EditKind::Change);
         s.killBetweenSteps();
     }},
    // The user's folder takes no new file: an edit that cannot be kept is said, not lost at a kill.
    {"AnEditThatCannotBeKeptIsSaidBeforeAKillLosesIt",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.makeUnwritable(frmFltUIU::CartellaUtente());
         s.change("U104", Model::EditKind::Picture);
         s.killBetweenSteps();
     }},
    // Yes to losing the changes while the kept copy cannot be removed: a box, not an error
    // that ends the program.
    {"ClosingWhenTheKeptCopyCannotGoSaysSo",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Change);
         s.makeUnwritable(frmFltUIU::CartellaUtente());
         s.closeAndStart(true);
     }},
    // Another clerk added the number this package adds since the load: his unit stays, or a
    // box names him.
    {"ANewUnitOfANumberAnotherClerkAddedIsNotPutOverHis",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.addUnit();
         s.otherClerkAdds("00101");
         s.save();
     }},
    // A batch the server took, whose record's folder cannot be removed: settled once.
    {"ABatchWhoseRecordCannotGoIsSettledOnce",
     [](SaveSimulationBase& s) { s.settledAtALoadWhileUnwritable(frmFltUIU::CartellaInvio()); }},
    // A kill, the first question of the next start refused, a change of what that load holds (the
    // kept work taken back, or the parcel asked for), a kill again: the first run's changes are
    // neither written over nor offered under another parcel's name.
    {"KeptWorkWaitsWhenItsQuestionFails",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Picture);
         s.killBetweenSteps();
         s.serverFault("status", "500", 1, "select");
         s.load("00120");
         const std::vector<std::string> units = s.liveUnits();
         if (!units.empty()) s.change(units.back(), Model::EditKind::Change);
         s.killBetweenSteps();
     }},
    // A batch that never reached the server, sent again after another clerk saved the same
    // unit: his save stays, or a box names him.
    {"ABatchResentAfterAnotherClerksSaveDoesNotUndoIt",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Change);
         s.serverFault("garbage", "", 3, "execute");
         s.killAtTheSavesBox();
         s.otherClerkChanges("00101", 4);
     }},
    // A unit this clerk added and saved, changed by another clerk since: the next save (of another
    // unit) names him, and no box blames the addresses the two versions share.
    {"AnotherClerksChangeOfAUnitThisClerkSavedIsNamed",
     [](SaveSimulationBase& s) {
         s.load("00120");
         s.addUnit();
         s.save();
         s.otherClerkChanges("00120", 3);
         s.change("U120", Model::EditKind::Change);
         s.save();
     },
     [](SaveSimulationBase& s) {
         if (s.model_.sawBox("Verificare l'univocit"))
             s.model_.violation("a box blamed the addresses for another clerk's change");
     }},
    // A kept package set aside while accantonati/ cannot take it: where the box says the changes
    // stay, they are.
    {"AKeptPackageThatCannotBeSetAsideStaysWhereTheBoxSays",
     [](SaveSimulationBase& s) {
         s.load("00120");
         s.change("U120", Model::EditKind::Change);
         s.save();
         s.addUnit();
         s.makeUnwritable(frmFltUIU::CartelleAccantonate());
         s.killBetweenSteps();
         s.load("00120");
     }},
    // A kept copy made unreadable while its batch waits for the server, with no set-aside folder:
    // the copy stays where the box says when the batch is settled.
    {"AnUnreadableKeptCopyOutlivesItsBatchsSettle",
     [](SaveSimulationBase& s) {
         s.load("00120");
         s.change("U120", Model::EditKind::Change);
         s.killAfterTheCommit();
         s.damage(frmFltUIU::PacchettoConservato(), true);
         s.makeUnwritable(frmFltUIU::CartelleAccantonate());
         s.killBetweenSteps();
         s.load("00120");
     }},
    // A kept copy cut in half, set aside at the load that offers it, then a cancel in the fresh
    // package kept over a kill and saved: the save answers for the cancel, the box for the copy.
    {"AKeptCopySetAsideIsNotOwedByALaterSave",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.addUnit();
         s.change("U104", Model::EditKind::Picture);
         s.killBetweenSteps();
         s.damage(frmFltUIU::PacchettoConservato(), true);
         s.load("00101");
         s.cancel("U101");
     }},
    // The record of the batch in flight unreadable and no set-aside folder: the box does not ask
    // for a retry that cannot succeed.
    {"AnUnreadableRecordDoesNotAskForAHopelessRetry",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Change);
         s.serverFault("cut", "", 3, "execute");
         s.save();
         s.damageTheBatchRecord();
         s.putInTheWay(frmFltUIU::CartelleAccantonate());
         s.save();
         s.save();
     },
     [](SaveSimulationBase& s) {
         int retries = 0;
         for (const auto& b : s.model_.boxes())
             if (b.text.find(frmFltUIU::kSalvataggioFallito) != std::string::npos) ++retries;
         if (retries > 1) s.model_.violation("\"" + std::string(frmFltUIU::kSalvataggioFallito) + "\" " +
                                             std::to_string(retries) + " times: a retry that cannot succeed");
     }},
    // A batch the server took, settled at a load while the user's folder takes no new file (its
    // settled mark cannot be written, its record cannot go): its tail runs once, at the start
    // that can record it.
    {"ABatchSettledWhenItsMarkCannotBeWrittenRunsItsTailOnce",
     [](SaveSimulationBase& s) { s.settledAtALoadWhileUnwritable(frmFltUIU::CartellaUtente()); },
     [](SaveSimulationBase& s) {
         const std::size_t calls = SaveSimulationBase::requestsOf("aggiorna_terreni('L682',12,'00101'");
         if (calls != 1) s.model_.violation("aggiorna_terreni sent " + std::to_string(calls) + " times for one batch");
     }},
    // A batch the server applied whose record is unreadable: set aside, and its aggiorna_terreni
    // still runs once.
    {"ABatchSetAsideStillGetsItsTail",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Change);
         s.killAfterTheCommit();
         s.damageTheBatchRecord();
         s.load("00101");
         const std::size_t calls = SaveSimulationBase::requestsOf("aggiorna_terreni");
         if (calls != 1)
             s.model_.violation("aggiorna_terreni sent " + std::to_string(calls) + " times for the batch set aside");
     }},
    // Kept work that no longer reads when it is taken back, then the load's read refused: the
    // failure is said, the copy stays where the box says, and the clerk loads again.
    {"AKeptCopyThatNoLongerReadsThenARefusedReadLetsTheClerkLoadAgain",
     [](SaveSimulationBase& s) {
         s.load("00120");
         s.addUnit();
         s.killBetweenSteps();
         s.damage(frmFltUIU::PacchettoConservato(), false);
         s.serverFault("status", "500", 1, "select");
         s.load("00101");
         s.load("00101");
     },
     [](SaveSimulationBase& s) {
         if (s.liveUnits().empty()) s.model_.violation("the load after the refused read shows no unit");
         const std::string said = frmFltUIU::kConservatoIlleggibile;
         for (const auto& b : s.model_.boxes()) {
             const std::size_t at = b.text.find(said);
             if (at == std::string::npos) continue;
             std::string aside = b.text.substr(at + said.size());
             if (!aside.empty() && aside.back() == '.') aside.pop_back();
             std::error_code ec;
             if (!fs::is_regular_file(fs::path(aside) / "uiu.mdb", ec))
                 s.model_.violation("the unreadable copy is not where the box says: " + aside);
             return;
         }
         s.model_.violation("no box said the unreadable copy was set aside");
     }},
    // A unit with a new picture saved, then renumbered and saved: the picture once on each row.
    {"ARenumberedUnitKeepsEachPictureOnce",
     [](SaveSimulationBase& s) {
         s.load("00120");
         s.change("U120", Model::EditKind::Picture);
         s.save();
         s.change("U124", Model::EditKind::Renumber);
         s.save();
     }},
    // A change of parcel (unit 1 of 00121 to 00122 as its unit 3) saved parcel by parcel, the
    // giving side first: both sides reach the server.
    {"AParcelChangeSavedParcelByParcelReachesBoth",
     [](SaveSimulationBase& s) {
         s.load("00121");
         s.runTransformation();
         s.save();
         s.load("00122");
         s.runTransformation();
         s.save();
     },
     [](SaveSimulationBase& s) {
         const std::string open = "DATA_FINE_VAL='" + std::string(frmFltUIU::kOfficialVersion) + "'";
         s.expectServer("open units 1 of 00121", "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00121' AND UNIMM=1 AND " + open, "0");
         s.expectServer("open units 3 of 00122", "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00122' AND UNIMM=3 AND " + open, "1");
     }},
    // The server killed while it commits a save (before, or after with no answer sent) and
    // started again: the next save settles the batch once, and a split with it.
    {"AServerKilledAfterItCommittedSettlesTheSaveOnce",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.change("U104", Model::EditKind::Picture);
         s.serverKilled(true);
         s.save();
         s.save();
     }},
    {"AServerKilledBeforeItCommittedTakesTheSaveAgain",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.split();
         s.serverKilled(false);
         s.save();
         s.save();
     },
     [](SaveSimulationBase& s) {
         s.expectServer("open daughters 8 and 9", "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND UNIMM IN "
                        "(8, 9) AND DATA_FINE_VAL='" + std::string(frmFltUIU::kOfficialVersion) + "'", "2");
     }},
    // A parcel change saved parcel by parcel: the giving side's answer comes after the client's
    // time-out, the server is killed once it committed the receiving side. Each settles once.
    {"AParcelChangeWhoseAnswersAreLateOrLostIsSettledOnce",
     [](SaveSimulationBase& s) {
         s.parcelChange();
         s.slowPastTheTimeOut();
         s.save();
         s.parcelChange();
         s.serverKilled(true);
         s.save();
         s.save();
     },
     [](SaveSimulationBase& s) {
         const std::string open = "DATA_FINE_VAL='" + std::string(frmFltUIU::kOfficialVersion) + "'";
         s.expectServer("open units 3 of 00122", "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00122' AND UNIMM=3 AND " + open, "1");
     }},
    // A parcel change saved parcel by parcel, and between the two sides a new unit of the giving
    // parcel that takes the freed number: the receiving side moves the row given away, not it.
    {"AParcelChangeWhoseNumberIsTakenAgainMovesTheUnitGivenAway",
     [](SaveSimulationBase& s) {
         s.parcelChange();
         s.save();
         s.addUnit();
         s.save();
         s.parcelChange();
         s.save();
     },
     [](SaveSimulationBase& s) {
         const std::string open = "DATA_FINE_VAL='" + std::string(frmFltUIU::kOfficialVersion) + "'";
         s.expectServer("the note and thousandths of 00122 unit 3",
                        "SELECT NOTE || '|' || MILLESIMI_TERRENO FROM KEBOUIU WHERE PARTICELLA='00122' AND UNIMM=3 AND " +
                            open,
                        "Bilocale|300");
         s.expectServer("open units 1 of 00121 (the new one)",
                        "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00121' AND UNIMM=1 AND " + open, "1");
     }},
    // A split of unit 3 into 8 and 9 where the package already holds a new unit 8: either both
    // daughters reach the server or no box says the transformation is complete.
    {"ASplitOntoATakenNumberIsNotCalledComplete",
     [](SaveSimulationBase& s) {
         s.load("00101");
         s.addUnit();
         s.addUnit();
         s.runTransformation();
         s.save();
     },
     [](SaveSimulationBase& s) {
         if (!s.model_.sawBox(packagesave::kCompletata)) return;
         const std::string open = "DATA_FINE_VAL='" + std::string(frmFltUIU::kOfficialVersion) + "'";
         s.expectServer("open daughters 8 and 9 of unit 3 after a box said the split was complete",
                        "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND UNIMM IN (8, 9) AND CATEGORIA='A02' "
                        "AND " + open, "2");
     }},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class SaveScenario : public SaveSimulationBase, public testing::WithParamInterface<Scenario> {};

TEST_P(SaveScenario, NoEditLostDoubledOrUndone) {
    model_.begin(0, std::string("editor_units_simulation_test --gtest_filter='Crossings/*/") + GetParam().name + "'");
    model_.setUserFolder(frmFltUIU::CartellaUtente().string());
    guarded([&] { GetParam().play(*this); });
    guarded([&] { finish(); });
    checkEnd();
    if (GetParam().check) GetParam().check(*this);
    judge();
}

INSTANTIATE_TEST_SUITE_P(Crossings, SaveScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Seeds, SaveSimulation, testing::ValuesIn(seedsToRun()),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
