#pragma once
// The whole road of a handheld inspection in one process, without a display, for the end-to-end
// test and its benchmark: the stand-in with its demo data and the download demo's work list
// (`grid` parcels a side per sheet), a fresh Colvara program folder with the built tabelle.mdb,
// servers.dat, defaults.ini, RAPIFileCopy and loadfoto, and a device folder with an empty card.
// Everything lives below one temporary folder, HOME and the XDG folders included. Every box is answered by
// the scripted prompter, every modal window by the scripted modal runner; the steps go through
// the programs' forms and dialogs only, and results are read from the stand-in's tables and files.
//
//     road::Road r(3, {"CA085", "GL6820022"});   // a whole comune and one sheet of another
//     bool complete = false;
//     if (r.logIn() && r.downloadAndSend(complete) > 0 && complete) r.fieldWork();
//     r.returnFromCard();
//     r.waitForUploader();
#include <QTableWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/returns/frmRientraDati.h"
#include "exchange/shell/frmMain.h"
#include "exchange/shell/modMain.h"
#include "exchange/transfer/frmItalia.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/ListPicker.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/server/UserSession.h"
#include "handheld/app/CMainFrame.h"
#include "handheld/app/CMapWnd.h"
#include "handheld/app/CPelandraApp.h"
#include "handheld/app/CommandIds.h"
#include "handheld/inspection/CFagDlg.h"
#include "handheld/inspection/CLandUseDlg.h"
#include "handheld/inspection/CLoginDlg.h"
#include "handheld/inspection/CNormsDlg.h"
#include "handheld/inspection/CParcelInfoDlg.h"
#include "handheld/inspection/CPhotoDlg.h"
#include "platform/forms/Clock.h"
#include "platform/forms/ModalRunner.h"
#include "platform/process/Process.h"
#include "tests/handheld/devices/PseudoTerminal.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SqliteRows.h"
#include "tests/support/StartupFixture.h"
#include "tests/support/TempDir.h"

namespace road {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// The download demo's comuni and sheets: each sheet grid x grid parcels of 50 x 40 map units,
// the sheets of a comune side by side from its x, 20 units apart, from sheet 21.
inline double comuneX(const std::string& code) { return code == "L682" ? 1480000.0 : 1483000.0; }

// The centre of parcel number `part` (1 based) of a sheet.
inline std::pair<double, double> parcelCentre(int grid, const std::string& code, int sheet, int part) {
    const int k = part - 1, col = k % grid, row = k / grid;
    const double sx = comuneX(code) + (sheet - 21) * (grid * 50.0 + 20);
    return {sx + col * 50 + 25, 5070000.0 + row * 40 + 20};
}

inline std::string idPart(const std::string& code, int sheet, int part) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%04d%05d_", code.c_str(), sheet, part);
    return buf;
}

inline std::string readAll(const fs::path& p) { return pdftest::readFile(p); }

// The files below a folder, as relative paths; none when it is missing.
inline std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The ids of the running children of this process whose program is `program`.
inline std::vector<pid_t> childrenRunning(const fs::path& program) {
    std::vector<pid_t> out;
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(program, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid != ::getpid() || state == 'Z') continue;
        if (fs::read_symlink(e.path() / "exe", ec) == wanted) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

constexpr const char* kFirstQuestion =
    "Attenzione, assicurarsi di aver fatto rientrare gli eventuali dati gi\xC3\xA0 presenti sul palmare!\r"
    "Premere NO per terminare lo scarico.";
constexpr const char* kCard = "Memoria principale (compact flash)";
constexpr const char* kInspector = "T0003";  // born in September 1975: PIN 091975
constexpr const char* kPin = "091975";

// The parcels of the field work.
inline const std::string kTwoPhotos = idPart("A085", 22, 1);     // kind A: a land use, a nut-tree plot, two photos
inline const std::string kNoPhotos = idPart("A085", 22, 3);      // kind E: a land use, no photo, left open
inline const std::string kInaccessible = idPart("A085", 23, 2);  // marked inaccessible
inline const std::string kNorm = idPart("L682", 22, 2);          // kind C: a norm violation and one photo
inline const std::vector<std::string> kPhotoStamps = {"20261216093001", "20261216093502", "20261216094003"};

inline int indexOf(const forms::ComboBox& combo, const std::string& start) {
    for (int i = 0; i < combo.listCount(); ++i)
        if (combo.list(i).rfind(start, 0) == 0) return i;
    return -1;
}

class Road {
public:
    // `grid`: parcels a side per sheet; `selection`: the territory nodes added in the selector,
    // comuni ("C" + code) and sheets ("G" + code + four digits).
    Road(int grid, std::vector<std::string> selection) : grid_(grid), selection_(std::move(selection)) {
        root = dir.path();
        // The programs' own settings and caches stay inside the temporary folder.
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const fs::path p = root / "user" / v;
            fs::create_directories(p);
            fs::permissions(p, fs::perms::owner_all);
            saved_[v] = std::getenv(v) ? std::getenv(v) : "";
            ::setenv(v, p.c_str(), 1);
        }
        testing_support::resetFoundationState();
        server = std::make_unique<testing_support::StandinProcess>();
        const auto data = pdftest::runTool({"python3", DEMO_DOWNLOAD_SCRIPT, "--grid", std::to_string(grid)});
        if (data.exitCode != 0) ADD_FAILURE() << "the download demo data: " << data.output;
        serverSql(data.output);

        home = root / "colvara";
        device = root / "device";
        fs::create_directories(home);
        fs::create_directories(device / "Scheda di memoria");  // an empty card in the device
        fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb");
        fs::copy_file(RAPIFILECOPY_PATH, home / "RAPIFileCopy");
        fs::copy_file(LOADFOTO_PATH, home / "loadfoto");
        std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << server->base() << "\r\n[DEFAULT]\r\nUID=\r\n";
        std::ofstream(home / "defaults.ini") << "[AGGIO]\r\nVERSION=3.05\r\n[PALMARE]\r\nDISPOSITIVO=" << device.string()
                                             << "\r\n";
        ::setenv("COLVARA_HOME", home.c_str(), 1);
        ::unsetenv("COLVARA_DEVICE");
        process::SetDocumentOpener([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
    }
    ~Road() {
        if (MainForm().loaded()) MainForm().unload();
        process::SetDocumentOpener({});
        testing_support::resetFoundationState();
        DataFolder.clear();
        TempFolder.clear();
        server.reset();
        ::unsetenv("COLVARA_HOME");
        for (const auto& [v, value] : saved_) {
            if (value.empty())
                ::unsetenv(v.c_str());
            else
                ::setenv(v.c_str(), value.c_str(), 1);
        }
    }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Called with a stage's name before (true) and after (false) it: "build", "transfer",
    // "field work", "return".
    std::function<void(const std::string&, bool)> stage = [](const std::string&, bool) {};

    // The login as the demo user; false when the main window did not open.
    bool logIn() {
        modMain::InstallStation();
        if (!StartAppContext()) {
            ADD_FAILURE() << "login: the program's context did not start";
            return false;
        }
        boxes.expectMessage("re:^L'aggiornamento della tabella dei comuni .* buon fine");
        frmLogin login;
        login.show();
        login.txtUserName.setText("DEMO");
        login.txtPassword.setText("demo");
        login.cmdOK.click();
        if (UserRole != 2 || !MainForm().loaded())
            ADD_FAILURE() << "login: role " << UserRole << ", main window " << MainForm().loaded();
        return UserRole == 2 && MainForm().loaded();
    }

    // "Trasferisci dati": the demo work list and the selection, "Scarica dati" at quality 30, and
    // "Invia dati al palmare" on the first card. The download number; the package's completeness
    // in `complete`. `selection` in place of the road's own, when given.
    std::int64_t downloadAndSend(bool& complete, const std::vector<std::string>& selection = {}) {
        std::int64_t number = 0;
        complete = false;
        forms::ScriptedModalRunner modal;
        modal.expect<frmTrasfPalm>([&](frmTrasfPalm& w) {
            number = std::stoll(w.lblCodScarico.caption());
            w.cmdSel.click();
            w.txtDescr.setText("Giro di prova");
            w.txtQualita.setText("30");
            boxes.expectMessage("Scarico dati terminato!");
            stage("build", true);
            w.cmdScarica.click();
            stage("build", false);
            complete = w.completeDownload() == number && number > 0;
            w.cmbmemoria.setListIndex(indexOf(w.cmbmemoria, kCard));
            boxes.expectMessage(kFirstQuestion, prompt::Yes);
            boxes.expectMessage("re:^I dati preparati hanno una dimensione di [0-9]+ Mb\rConfermi la copia sul palmare\\?$",
                                prompt::Yes);
            boxes.expectMessage("Invio dati terminato!");
            stage("transfer", true);
            w.cmdTrasf.click();
            stage("transfer", false);
            w.userClose();
        });
        modal.expect<frmItalia>([&](frmItalia& f) {
            f.cmbElenchi.setListIndex(indexOf(f.cmbElenchi, "Demo palmare"));
            f.TreeViewElenco.node("ITALIA").setExpanded(true);
            f.TreeViewElenco.node("P012").setExpanded(true);
            for (const std::string& key : selection.empty() ? selection_ : selection) {
                if (key[0] == 'G') f.TreeViewElenco.node("C" + key.substr(1, 4)).setExpanded(true);
                f.TreeViewElenco.mouseDownOn(f.TreeViewElenco.node(key));
                f.Toolbar2.button(key[0] == 'G' ? "FO" : "CO").click();
            }
            f.cmdSelDone.click();
        });
        MainForm().MNU_TRASF_DATI.click();
        if (modal.pending() != 0) ADD_FAILURE() << "download: a window was not shown";
        return number;
    }

    // Pelandra on the card, twice: on A085 a land use, a nut-tree plot with an uncounted species
    // and two photos on one parcel, closed; a land use on another whose close is refused without
    // its photo; a third parcel marked inaccessible; on L682 a norm violation, a refused close,
    // one photo and the close.
    void fieldWork() {
        stage("field work", true);
        fieldSession("A085", [&](CMapWnd& map, forms::ScriptedModalRunner& modal) {
            tapParcel(map, "A085", 22, 1);
            landUse(map, modal, "filari | nuovi");
            modal.expect<CFagDlg>([](CFagDlg& d) {
                d.m_checkRegolare.setValue(true);
                d.m_editDistTra.setText("5");
                d.m_editDistSu.setText("4");
                d.m_editNocc.setText("9999999");
                d.m_editNoce.setText("12");
                d.m_buttonAdd.click();
                d.m_buttonCancel.click();
            });
            map.OnCommand(cmd::SurveyFag);
            photos(map, modal, 2);
            map.OnCommand(cmd::FinishParcelWork);

            // Surveyed, but without its photo it stays open.
            tapParcel(map, "A085", 22, 3);
            landUse(map, modal, "");
            boxes.expectMessage("re:^Sono richieste almeno [1-9] foto\\.$");
            map.OnCommand(cmd::FinishParcelWork);

            tapParcel(map, "A085", 23, 2);
            modal.expect<CParcelInfoDlg>([](CParcelInfoDlg& d) {
                d.m_buttonInaccessible.click();
                if (d.m_staticLine1.caption() != "Particella inaccessibile.")
                    ADD_FAILURE() << "field work: inaccessible: " << d.m_staticLine1.caption();
                d.m_buttonOK.click();
            });
            map.OnCommand(cmd::CurrentParcelInfo);
        });
        fieldSession("L682", [&](CMapWnd& map, forms::ScriptedModalRunner& modal) {
            tapParcel(map, "L682", 22, 2);
            modal.expect<CNormsDlg>([](CNormsDlg& d) {
                d.m_comboNorm.choose(0);
                d.m_editViolation.setText("15");
                d.m_buttonAdd.click();
                d.m_buttonOK.click();
            });
            map.OnCommand(cmd::SurveyCompliance);
            // A violated norm asks for a photo before the parcel closes.
            boxes.expectMessage("Sono richieste almeno 1 foto.");
            map.OnCommand(cmd::FinishParcelWork);
            photos(map, modal, 1);
            map.OnCommand(cmd::FinishParcelWork);
        });
        stage("field work", false);
    }

    // Pelandra on comune `code`: the first photo of a parcel deleted and taken again at `stamp`,
    // under the number the deletion freed.
    void retakePhoto(const std::string& code, int sheet, int part, const std::string& stamp) {
        fieldSession(code, [&](CMapWnd& map, forms::ScriptedModalRunner& modal) {
            tapParcel(map, code, sheet, part);
            modal.expect<CPhotoDlg>([stamp](CPhotoDlg& d) {
                d.m_list.setCurSel(0);
                d.m_buttonDelete.click();
                d.now = [stamp] { return stamp; };
                d.openFile = [](const fs::path&) { return true; };
                d.m_buttonNew.click();
                d.m_buttonExit.click();
            });
            map.OnCommand(cmd::FieldPhoto);
        });
    }

    // Pelandra on comune `code`: one photo of a parcel taken at `stamp`, then "Fine Lavoro Particella".
    void photographAndClose(const std::string& code, int sheet, int part, const std::string& stamp) {
        fieldSession(code, [&](CMapWnd& map, forms::ScriptedModalRunner& modal) {
            tapParcel(map, code, sheet, part);
            modal.expect<CPhotoDlg>([stamp](CPhotoDlg& d) {
                d.now = [stamp] { return stamp; };
                d.openFile = [](const fs::path&) { return true; };
                d.m_buttonNew.click();
                d.m_buttonExit.click();
            });
            map.OnCommand(cmd::FieldPhoto);
            map.OnCommand(cmd::FinishParcelWork);
        });
    }

    // "Annulla uno scarico" of download `number`, confirmed.
    void cancelDownload(std::int64_t number) {
        const std::string n = std::to_string(number);
        ListPickerRunner() = [n](ListPickerDialog& d) {
            for (int row = 0; row < d.table().rowCount(); ++row)
                if (d.table().item(row, 0) && d.table().item(row, 0)->text().toStdString() == n) {
                    d.selectViewRow(row);
                    return int(QDialog::Accepted);
                }
            ADD_FAILURE() << "cancel: download " << n << " is not listed";
            return int(QDialog::Rejected);
        };
        boxes.expectMessage("re:^Annullare lo scarico: " + n + " - .* \\?$", prompt::Yes);
        MainForm().MNU_TRASF_ANNULLA_SCARICO.click();
        ListPickerRunner() = [](ListPickerDialog& d) { return d.exec(); };
    }

    // "Rientro dati su PC", "Recupera dati dal palmare" on the first card, then "Chiudi".
    void returnFromCard() {
        forms::ScriptedModalRunner modal;
        modal.expect<frmRientraDati>([&](frmRientraDati& f) {
            f.cmbmemoria.setListIndex(indexOf(f.cmbmemoria, kCard));
            stage("return", true);
            f.cmdTrasf.click();
            stage("return", false);
            f.Command1.click();
        });
        MainForm().MNU_RIENTR_TRASF.click();
        if (modal.pending() != 0) ADD_FAILURE() << "return: the window was not shown";
    }

    fs::path card() const { return device / "Scheda di memoria"; }
    fs::path cardComune(const std::string& code) const { return card() / "tarvo" / code; }
    fs::path palmare() const { return home / "tmp" / "palmare"; }
    fs::path upload() const { return home / "tmp" / "fotoc" / "upload"; }

    // Runs statements on the stand-in's database, to set up its data.
    void serverSql(const std::string& sql) const {
        sqlite3* db = nullptr;
        char* error = nullptr;
        sqlite3_open(server->dbPath().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string text = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) ADD_FAILURE() << "server data: " << text;
    }
    Rows serverRows(const std::string& sql) const { return testing_support::sqliteRows(server->dbPath(), sql); }
    // What Pelandra stored on the card, both comuni: `sql` on each db_comu.db.
    Rows onCard(const std::string& sql) const {
        Rows out;
        for (const char* code : {"A085", "L682"}) {
            Rows r = testing_support::sqliteRows(cardComune(code) / "db_comu.db", sql);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }

    // DataFolder/RAPIFileCopy becomes a shell program that counts its runs, moves the card out of
    // the device on the third one, then runs the real copy program.
    void useCardRemovingCopy() const {
        const fs::path p = home / "RAPIFileCopy";
        fs::rename(p, home / "RAPIFileCopy.real");  // beside defaults.ini, which names the device
        const std::string runs = (root / "copy-runs").string();
        std::ofstream(p) << "#!/bin/sh\necho x >>'" << runs << "'\n[ $(wc -l <'" << runs << "') -eq 5 ] && mv '"
                         << card().string() << "' '" << (root / "card-out").string() << "'\nexec '"
                         << (home / "RAPIFileCopy.real").string() << "' \"$@\"\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    // The card back in the device and the real copy program back in its place.
    void putCardBack() const {
        if (fs::exists(root / "card-out")) fs::rename(root / "card-out", card());
        fs::rename(home / "RAPIFileCopy.real", home / "RAPIFileCopy");
    }

    // Waits (at most a minute) until no photo uploader started by this process runs; false when one still does.
    bool waitForUploader() const {
        for (int i = 0; i < 600; ++i) {
            if (childrenRunning(home / "loadfoto").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The SQLite files below the temporary folder.
    std::vector<fs::path> sqliteFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            char head[16] = {};
            in.read(head, sizeof head);
            if (std::string(head, sizeof head) == std::string("SQLite format 3\0", 16)) out.push_back(e.path());
        }
        return out;
    }
    // Those of them that fail PRAGMA integrity_check, with its answer.
    std::vector<std::string> damagedDatabases() const {
        std::vector<std::string> out;
        for (const fs::path& f : sqliteFiles()) {
            const Rows r = testing_support::sqliteRows(f, "PRAGMA integrity_check");
            if (r.size() != 1 || r[0][0] != "ok") out.push_back(f.string() + (r.empty() ? "" : ": " + r[0][0]));
        }
        return out;
    }

    testing_support::TempDir dir;
    fs::path root, home, device;
    std::unique_ptr<testing_support::StandinProcess> server;
    testing_support::ScriptedPrompter boxes;
    std::vector<std::string> opened;
    // The GPS position Pelandra had when it took the photos.
    double gpsX = 0, gpsY = 0;

private:
    // One Pelandra session on comune `code` as inspector kInspector; `work` runs on its map window.
    void fieldSession(const std::string& code, const std::function<void(CMapWnd&, forms::ScriptedModalRunner&)>& work) {
        ::setenv("PELANDRA_HOME", (card() / "Pelagrino").c_str(), 1);
        ::setenv("PELANDRA_COMPASS", "simulated", 1);
        ::setenv("PELANDRA_CAMERA", "simulated", 1);
        testing_support::PseudoTerminal terminal;
        forms::ManualClock clock;
        forms::ScriptedModalRunner modal;
        modal.expect<CLoginDlg>([&](CLoginDlg& d) {
            d.m_comboComuni.choose(indexOf(d.m_comboComuni, code));
            d.m_comboAgronomi.choose(indexOf(d.m_comboAgronomi, kInspector));
            for (const char c : std::string(kPin)) d.digits[std::size_t(c - '0')]->click();
            d.m_buttonOK.click();
            if (d.visible()) d.m_buttonCancel.click();
        });
        CPelandraApp app;
        if (!app.InitInstance(CPelandraApp::ProgramFolderFromEnvironment()) || app.m_strCodAgronomo != kInspector) {
            ADD_FAILURE() << "field work: the login on " << code;
            app.ExitInstance();
            return;
        }
        CMapWnd& map = app.m_pMainWnd->MapWnd();
        map.RedrawMap();
        // A fix: the photos carry its position.
        if (!terminal.feedAttempt(
                testing_support::nmeaSentence("GPGGA,120000,4530.000,N,00850.000,E,1,05,1.0,100,M,47,M,,")))
            ADD_FAILURE() << "field work: the GPS read no fix";
        clock.advance(7000);
        map.m_engine.GetGpsPosition(gpsX, gpsY);
        work(map, modal);
        if (modal.pending() != 0) ADD_FAILURE() << "field work on " << code << ": a dialog was not shown";
        app.ExitInstance();
        ::unsetenv("PELANDRA_HOME");
    }
    // Makes the parcel at its map position the current one, as a tap on it and "Particella corrente" do.
    void tapParcel(CMapWnd& map, const std::string& code, int sheet, int part) const {
        const auto [x, y] = parcelCentre(grid_, code, sheet, part);
        map.m_engine.SetCursorPosition(x, y);
        map.OnCommand(cmd::CurrentParcelByPoint);
        if (map.m_strIdPart != idPart(code, sheet, part))
            ADD_FAILURE() << "field work: under the cursor " << map.m_strIdPart << ", not " << idPart(code, sheet, part);
    }
    static void landUse(CMapWnd& map, forms::ScriptedModalRunner& modal, const std::string& note) {
        modal.expect<CLandUseDlg>([note](CLandUseDlg& d) {
            d.m_comboUse.choose(0);
            d.m_comboState.choose(1);
            d.m_editNote.setText(note);
            d.m_buttonAdd.click();
            d.m_buttonOK.click();
        });
        map.OnCommand(cmd::SurveyEligibility);
    }
    void photos(CMapWnd& map, forms::ScriptedModalRunner& modal, int count) {
        modal.expect<CPhotoDlg>([this, count](CPhotoDlg& d) {
            for (int i = 0; i < count; ++i) {
                const std::string stamp = kPhotoStamps.at(photosTaken_++);
                d.now = [stamp] { return stamp; };
                d.openFile = [](const fs::path&) { return true; };  // the photo shown after it is taken
                d.m_buttonNew.click();
            }
            d.m_buttonExit.click();
        });
        map.OnCommand(cmd::FieldPhoto);
    }

    int grid_;
    std::vector<std::string> selection_;
    std::size_t photosTaken_ = 0;
    std::map<std::string, std::string> saved_;
};

}  // namespace road
