// The program colvara under a real X server (Xvfb and openbox) on a fresh program folder, against
// the stand-in with its demo data, driven with clicks and keys only:
// - the splash comes up centred, the login takes DEMO/demo typed as soon as it appears (the splash
//   never holds the keyboard), the first login's table refresh reports its success, and the main
//   window opens with its caption; closing it ends the program;
// - "Trasferisci dati": the demo work list, a whole comune and one sheet of another picked in the
//   territory tree (browsed with the keyboard), "Scarica dati" to "Scarico dati terminato!"; the
//   window closed and opened again, the card chosen, "Invia dati al palmare" to the card in the
//   device folder, whose package is read back; then the return window opens and "Chiudi" closes it.
//
// COLVARA_X_SHOTS=<folder> keeps a screenshot of every step there.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/handheld/app/XTest.h"
#include "tests/platform/remote/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xtest::kPatience;
using xtest::XSession;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kSplashWidth = 7245 / 15, kSplashHeight = 4245 / 15;  // the splash's twips at 96 dpi

std::int64_t countRows(const fs::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 20000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// Places in the windows, in pixels of their client areas: the forms' twips / 15, and the menu titles
// where the toolkit's font puts them.
constexpr int kMenuBarY = 8, kTransferMenuX = 110, kReturnMenuX = 240;  // "Trasferisci al palmare", "Rientro dati su PC"
struct Spot {
    int x, y;
};
constexpr Spot kSelectButton{129, 78}, kDescription{307, 211}, kDownload{82, 299}, kSend{441, 441},
                     kCard{162, 441};  // transfer window
constexpr Spot kWorkList{191, 36}, kAddComune{240, 154}, kAddSheet{272, 154}, kConfirm{95, 373};    // territory
constexpr int kTreeX = 110, kTreeFirstRowY = 182, kTreeRowHeight = 18;
constexpr Spot kReturnClose{420, 196};  // "Chiudi" of the return window

class ColvaraXTest : public xtest::XTest {
protected:
    ColvaraXTest() : XTest("colvara", std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24") {}

    void SetUp() override {
        XTest::SetUp();
        if (HasFatalFailure()) return;
        // A fresh program folder: the built tabelle.mdb, servers.dat naming the stand-in and its
        // sign-on server (no user name filled in), defaults.ini with the version and the device
        // folder, and the card copy program beside them.
        home_ = dir_.path() / "home";
        fs::create_directories(card());
        fs::copy_file(TABELLE_MDB_PATH, home_ / "tabelle.mdb");
        fs::copy_file(CARD_COPY_PROGRAM, home_ / "RAPIFileCopy");
        std::ofstream(home_ / "servers.dat") << "[SERVER]\r\nLOCATION=" << server_.base() << "\r\n[DEFAULT]\r\nUID=\r\n"
                                             << "[SSO]\r\nSSODEMO=" << server_.base() << "\r\n";
        std::ofstream(home_ / "defaults.ini") << "[AGGIO]\r\nVERSION=3.05\r\n[PALMARE]\r\nDISPOSITIVO="
                                              << (home_ / "device").string() << "\r\n";
    }

    fs::path card() const { return home_ / "device" / "Scheda di memoria"; }

    // The program's visible top-level windows of the splash's size (it has no caption to search by).
    std::optional<xtest::WindowBox> splash() const {
        std::stringstream ids(x_->run("xdotool search --onlyvisible --class colvara"));
        for (std::string id; ids >> id;)
            if (auto b = x_->box(id); b && std::abs(b->width - kSplashWidth) <= 2 && std::abs(b->height - kSplashHeight) <= 2)
                return b;
        return std::nullopt;
    }

    pid_t startColvara() { return x_->start("colvara", {COLVARA_PROGRAM}, {{"COLVARA_HOME", home_.string()}}); }

    // The program's message box that holds the focus: its window carries no name of its own (the
    // program's title is shown for it) and it is not the splash.
    std::optional<std::string> activeBox() const {
        std::string active = x_->run("xdotool getactivewindow");
        active = active.substr(0, active.find('\n'));
        if (active.empty() || x_->run("xdotool getwindowname " + active) != "Colvara\n") return std::nullopt;
        const auto b = x_->box(active);
        if (!b || b->width == kSplashWidth) return std::nullopt;
        return active;
    }

    // Waits for a message box of the program, answers it with Return and waits for it to go.
    void answerBox(const std::string& what, std::chrono::milliseconds timeout = kPatience) {
        std::optional<std::string> box;
        ASSERT_TRUE(xtest::waitUntil([&] { return (box = activeBox()).has_value(); }, timeout)) << "no box: " << what;
        x_->key("Return");
        ASSERT_TRUE(xtest::waitUntil([&] { return activeBox() != box; }, kPatience)) << "the box stays: " << what;
    }

    // DEMO/demo typed into the login, then the refresh's box of the first login confirmed.
    void logIn() {
        x_->type("DEMO");
        x_->key("Tab");
        x_->type("demo");
        x_->key("Return");
        answerBox("the refresh of a fresh tabelle.mdb reports itself", 60s);
    }

    // The transit file of the selector's last read holds the lines of the level just loaded into
    // the tree; waits for them.
    bool levelRead(const std::string& lines) const {
        const fs::path transit = home_ / "tmp" / "fglc" / "tmptransito.dat";
        const bool read = xtest::waitUntil(
            [&] {
                std::string text = testing_support::readFile(transit);
                std::erase(text, '\r');
                while (!text.empty() && text.back() == '\n') text.pop_back();
                return text == lines;
            },
            kPatience);
        // The tree takes the lines and is given back to the keyboard right after the file is read.
        for (int i = 0; i < 6; ++i) xtest::pollPause();
        return read;
    }

    // Opens the menu at x of the main window's menu bar, picks its item with the keys and waits
    // for the window the item opens.
    std::optional<std::string> fromMenu(const std::string& main, int menuX, const std::string& keys,
                                        const std::string& window) {
        x_->click(main, menuX, kMenuBarY);
        if (!x_->waitPopup("colvara", kPatience)) return std::nullopt;
        x_->key(keys);
        return x_->waitWindow(window, kPatience);
    }

    testing_support::StandinProcess server_;
    fs::path home_;
};

TEST_F(ColvaraXTest, StartsLogsInAndOpensTheMainWindow) {
    ASSERT_TRUE(x_);
    step("start colvara");
    const pid_t colvara = startColvara();

    step("the login window");
    const auto login = x_->waitWindow("^Login \\[KEBO CLIENT\\]$", kPatience);
    ASSERT_TRUE(login) << "no login window";
    step("the splash, centred on the screen");
    std::optional<xtest::WindowBox> s;
    ASSERT_TRUE(xtest::waitUntil([&] { return (s = splash()).has_value(); }, kPatience)) << "no splash beside the login";
    EXPECT_NEAR(s->x, (kScreenWidth - kSplashWidth) / 2, 2);
    EXPECT_NEAR(s->y, (kScreenHeight - kSplashHeight) / 2, 2);

    // Typed at once, without a click: the keys reach the login only when the splash holds no focus.
    step("log in; the refresh of the municipality tables");
    logIn();
    if (HasFatalFailure()) return;

    step("the main window");
    const auto main = x_->waitWindow("^Gestione - PALMARE V3\\.05 - Comune Demo$", kPatience);
    ASSERT_TRUE(main) << "no main window";
    EXPECT_TRUE(xtest::waitUntil([&] { return !splash(); }, kPatience)) << "the splash is still shown";
    // The demo server's three municipalities and two provinces, read by the program's refresh.
    EXPECT_EQ(countRows(home_ / "tabelle.mdb", "COMUNI"), 3);
    EXPECT_EQ(countRows(home_ / "tabelle.mdb", "PROVINCIE"), 2);

    step("close the main window");
    x_->run("xdotool windowactivate --sync " + *main);
    x_->key("alt+F4");
    EXPECT_EQ(waitExit(colvara, kPatience), 0);
    step("");
}

TEST_F(ColvaraXTest, BuildsADownloadSendsItToTheCardAndOpensTheReturnWindow) {
    ASSERT_TRUE(x_);
    step("the demo work list of a download on the server");
    ASSERT_EQ(std::system(("python3 '" STANDIN_DEMO_DOWNLOAD "' | sqlite3 -cmd '.timeout 5000' '" +
                           server_.dbPath().string() + "'")
                              .c_str()),
              0);
    step("start colvara and log in");
    const pid_t colvara = startColvara();
    ASSERT_TRUE(x_->waitWindow("^Login \\[KEBO CLIENT\\]$", kPatience)) << "no login window";
    logIn();
    if (HasFatalFailure()) return;
    const auto main = x_->waitWindow("^Gestione - PALMARE V3\\.05 - Comune Demo", kPatience);
    ASSERT_TRUE(main) << "no main window";

    step("Trasferisci dati, from its menu");
    const auto transfer = fromMenu(*main, kTransferMenuX, "Down Down Return", "^Trasferisci al PALMARE");
    ASSERT_TRUE(transfer) << "no transfer window";

    step("Seleziona provincia/comune/foglio: the territory");
    x_->click(*transfer, kSelectButton.x, kSelectButton.y);
    const auto territory = x_->waitWindow("^Territorio", kPatience);
    ASSERT_TRUE(territory) << "no territory window";
    step("the demo work list");
    x_->click(*territory, kWorkList.x, kWorkList.y);
    ASSERT_TRUE(x_->waitPopup("colvara", kPatience)) << "the work lists did not open";
    x_->type("Demo");
    x_->key("Return");
    ASSERT_TRUE(x_->waitNoPopup("colvara", kPatience));

    // Italia, its province, its comuni: each level is read from the server when it is opened, and
    // the keys keep reaching the tree afterwards.
    auto row = [](int n) { return kTreeFirstRowY + n * kTreeRowHeight; };
    step("open Italia, the province and the comune VARESE with the keyboard");
    x_->click(*territory, kTreeX - 40, row(0));
    x_->key("Right");
    ASSERT_TRUE(levelRead("12")) << "the provinces were not read";
    x_->key("Down Right");
    ASSERT_TRUE(levelRead("A085\nL682")) << "the comuni were not read";
    x_->key("Down Down Right");  // AGRA, then VARESE
    ASSERT_TRUE(levelRead("21\n22\n23")) << "the sheets of VARESE were not read";
    step("add the comune AGRA (CO)");
    x_->click(*territory, kTreeX, row(2));
    x_->click(*territory, kAddComune.x, kAddComune.y);
    step("add sheet 22 of VARESE (FO)");
    x_->click(*territory, kTreeX, row(5));
    x_->click(*territory, kAddSheet.x, kAddSheet.y);
    step("Conferma selezione");
    x_->click(*territory, kConfirm.x, kConfirm.y);
    ASSERT_TRUE(x_->waitGone("^Territorio", kPatience)) << "the territory window stays";

    step("a description, then Scarica dati");
    x_->click(*transfer, kDescription.x, kDescription.y);
    x_->type("Prova X");
    x_->click(*transfer, kDownload.x, kDownload.y);
    step("Scarico dati terminato!");
    answerBox("the end of the build", 120s);
    if (HasFatalFailure()) return;
    const fs::path package = home_ / "tmp" / "palmare";
    EXPECT_TRUE(fs::exists(package / "scarico_completo.txt")) << "the package is not complete";

    // The package is sent from a later opening of the window, as long as its build's files are there.
    step("close the transfer window and open it again");
    x_->run("xdotool windowactivate --sync " + *transfer);
    x_->key("alt+F4");
    ASSERT_TRUE(x_->waitGone("^Trasferisci al PALMARE", kPatience)) << "the transfer window stays";
    const auto reopened = fromMenu(*main, kTransferMenuX, "Down Down Return", "^Trasferisci al PALMARE");
    ASSERT_TRUE(reopened) << "no transfer window the second time";

    step("choose the card: no card is chosen beforehand");
    x_->click(*reopened, kCard.x, kCard.y);
    ASSERT_TRUE(x_->waitPopup("colvara", kPatience)) << "the card list did not open";
    x_->type("Memoria");
    x_->key("Return");
    ASSERT_TRUE(x_->waitNoPopup("colvara", kPatience));

    step("Invia dati al palmare: the warning, the size, the end");
    x_->click(*reopened, kSend.x, kSend.y);
    for (const char* box : {"the data already on the handheld", "the size of the package", "Invia dati terminato!"}) {
        answerBox(box, 60s);
        if (HasFatalFailure()) return;
    }
    // The package on the card: the main database and each comune with its database and map layers.
    const fs::path tarvo = card() / "tarvo";
    EXPECT_EQ(countRows(tarvo / "Pelagrino_ppc.db", "COMUNI"), 2);
    EXPECT_EQ(countRows(tarvo / "A085" / "db_comu.db", "PART_DICH"), 300) << "every sheet of AGRA";
    EXPECT_EQ(countRows(tarvo / "L682" / "db_comu.db", "PART_DICH"), 100) << "sheet 22 of VARESE only";
    for (const char* comune : {"A085", "L682"})
        for (const char* file : {"default.tarvo_project", "particelle.tarvo", "Fogli.tarvo", "tarvo_0.tarvo_jpeg"})
            EXPECT_TRUE(fs::is_regular_file(tarvo / comune / file)) << comune << "/" << file;

    step("close the transfer window");
    x_->run("xdotool windowactivate --sync " + *reopened);
    x_->key("alt+F4");
    ASSERT_TRUE(x_->waitGone("^Trasferisci al PALMARE", kPatience)) << "the transfer window stays";

    step("the return window, from its menu, and Chiudi");
    const auto returns = fromMenu(*main, kReturnMenuX, "Down Return", "^Rientro dati PALMARE");
    ASSERT_TRUE(returns) << "no return window";
    x_->click(*returns, kReturnClose.x, kReturnClose.y);
    ASSERT_TRUE(x_->waitGone("^Rientro dati PALMARE", kPatience)) << "Chiudi left the return window open";

    step("close the main window");
    x_->run("xdotool windowactivate --sync " + *main);
    x_->key("alt+F4");
    EXPECT_EQ(waitExit(colvara, kPatience), 0);
    step("");
}

}  // namespace
