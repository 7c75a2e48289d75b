// Pelandra on a fresh demo package under a real X server, driven only by clicks and keys as a
// person would: log in, pick a parcel from the list, look at its information, record and delete a
// land use, record a norm violation, take and delete a photo, close the parcel and exit. The comune
// database and the photo folder are read back after each step.
//
// PELANDRA_X_SHOTS=<folder> keeps a screenshot of every step there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "handheld/package/HandheldSql.h"
#include "tests/handheld/app/XTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xtest::kPatience;
using xtest::XSession;

const std::string kIdPart = "A001000100009_";  // sheet 1, parcel 9: both kinds of survey, an earlier land use
const std::string kPhoto = "A001000100009001";

// Rows of the Work menu, by keyboard from a menu opened by a click (separators are skipped).
enum WorkItem { ParcelFromList = 1, ParcelInfo = 2, Eligibility = 3, Compliance = 5, Photo = 6, Finish = 7, Exit = 9 };
constexpr int kWorkMenuX = 150, kMenuBarY = 9;  // "Work" in the menu bar of the 240-pixel window
constexpr int kListRowHeight = 14;
const std::string kNoGps = "^Attenzione$";  // the photo dialog's question when the map has no GPS position

class PelandraXTest : public xtest::XTest {
protected:
    PelandraXTest() : XTest("pelandra") {}

    std::string window(const std::string& caption) {
        const auto w = x_->waitWindow(caption, kPatience);
        if (!w) ADD_FAILURE() << "no window " << caption;
        return w.value_or("0");
    }

    // Opens a combo box at (x, y) of the window and clicks row `row` of the `rows` its list shows.
    void choose(const std::string& win, int x, int y, int row, int rows) {
        x_->click(win, x, y);
        const auto popup = x_->waitPopup("pelandra", kPatience);
        ASSERT_TRUE(popup) << "the list of the combo box did not open";
        const auto b = x_->box(*popup);
        ASSERT_TRUE(b);
        x_->clickAt(b->x + 30, b->y + b->height * (2 * row + 1) / (2 * rows));
        ASSERT_TRUE(x_->waitNoPopup("pelandra", kPatience)) << "the list of the combo box did not close";
    }

    void work(WorkItem item) {
        x_->click(main_, kWorkMenuX, kMenuBarY);
        ASSERT_TRUE(x_->waitPopup("pelandra", kPatience)) << "the Work menu did not open";
        std::string keys;
        for (int i = 0; i <= item; ++i) keys += "Down ";
        x_->key(keys + "Return");
        ASSERT_TRUE(x_->waitNoPopup("pelandra", kPatience)) << "the Work menu did not close";
    }

    // Opens a dialog from the Work menu and waits for its window.
    void open(WorkItem item, const std::string& caption, std::string& win) {
        ASSERT_NO_FATAL_FAILURE(work(item));
        win = window(caption);
        ASSERT_FALSE(HasFailure());
    }

    // Clicks the button at (x, y) that ends the dialog and waits for its window to go.
    void close(const std::string& win, int x, int y, const std::string& caption) {
        x_->click(win, x, y);
        ASSERT_TRUE(x_->waitGone(caption, kPatience)) << caption << " still open";
    }

    void typeInto(const std::string& win, int x, int y, const std::string& text) {
        x_->click(win, x, y);
        x_->type(text);
    }

    // Polls the comune database until the query answers `expected` rows (joined by '|', one a line).
    void expectRows(const std::string& sql, const std::string& expected) {
        std::string got;
        xtest::waitUntil(
            [&] {
                got.clear();
                sqlite3* db = HandheldSql::Open(dir_.path() / "card/tarvo/A001/db_comu.db", HandheldSql::OpenMode::ReadOnly);
                if (!db) return false;
                for (const auto& row : HandheldSql::Rows(db, sql, {kIdPart}).value) {
                    for (std::size_t i = 0; i < row.size(); ++i) got += (i ? "|" : "") + row[i];
                    got += "\n";
                }
                HandheldSql::Close(db);
                return got == expected;
            },
            kPatience);
        EXPECT_EQ(got, expected) << sql;
    }

    bool photoOnCard(bool present) const {
        const fs::path folder = dir_.path() / "card/tarvo/A001/PHOTO";
        return fs::exists(folder / (kPhoto + ".jpg")) == present && fs::exists(folder / (kPhoto + ".dat")) == present;
    }
    bool photoFiles(bool present) {
        return xtest::waitUntil([&] { return photoOnCard(present); }, kPatience);
    }

    // Clicks New in the photo dialog until the photo is on the card. The map learns the GPS
    // position from the receiver on its timer, every 7 seconds; until then New asks whether to go
    // on without a position, and the answer is No (Escape), as from a person who waits for the fix.
    bool newPhoto(const std::string& photo) {
        const auto end = std::chrono::steady_clock::now() + 2 * kPatience;
        while (std::chrono::steady_clock::now() < end) {
            x_->click(photo, 89, 204);  // New
            std::vector<std::string> question;
            if (!xtest::waitUntil([&] { return photoOnCard(true) || !(question = x_->visibleWindows(kNoGps)).empty(); },
                                  kPatience))
                return false;
            if (question.empty()) return true;
            x_->run("xdotool windowactivate --sync " + question.front());
            x_->key("Escape");
            if (!x_->waitGone(kNoGps, kPatience)) return false;
            for (int i = 0; i < 10; ++i) xtest::pollPause();
        }
        return false;
    }

    std::string main_;
};

TEST_F(PelandraXTest, APersonSurveysAParcelWithMouseAndKeys) {
    const fs::path card = dir_.path() / "card", stubs = dir_.path() / "bin";
    step("write the demo package");
    ASSERT_EQ(std::system(("'" PELANDRA_DEMO_PACKAGE "' '" + card.string() + "' >/dev/null").c_str()), 0);
    // The photo viewer: a stand-in that notes what it was asked to open.
    fs::create_directories(stubs);
    {
        std::ofstream viewer(stubs / "xdg-open");
        viewer << "#!/bin/sh\necho \"$1\" >> \"" << (dir_.path() / "opened").string() << "\"\n";
    }
    fs::permissions(stubs / "xdg-open", fs::perms::owner_all);
    x_->start("gps", {PELANDRA_DEMO_PACKAGE, "--gps", (card / "gps-com4").string()});
    ASSERT_TRUE(xtest::waitUntil([&] { return fs::is_symlink(card / "gps-com4"); }, kPatience)) << "no GPS feeder";
    const char* path = std::getenv("PATH");
    const pid_t pelandra = x_->start("pelandra", {PELANDRA_PROGRAM},
                                     {{"PELANDRA_HOME", (card / "Pelagrino").string()},
                                      {"PELANDRA_COMPASS", "simulated"},
                                      {"PELANDRA_CAMERA", "simulated"},
                                      {"PELANDRA_COM4", (card / "gps-com4").string()},
                                      {"PATH", stubs.string() + ":" + (path ? path : "/usr/bin:/bin")},
                                      {"HOME", dir_.path().string()},
                                      {"XDG_RUNTIME_DIR", dir_.path().string()}});

    step("log in");
    const std::string login = window("^Rel\\.:1\\.0$");
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(choose(login, 120, 33, 0, 3));  // A001-Castelverde
    ASSERT_NO_FATAL_FAILURE(choose(login, 120, 77, 0, 2));  // AG001-Rossi Mario
    for (int d : {1, 2, 3, 4}) x_->click(login, 4 + d * 23 + 11, 150);
    x_->click(login, 75, 180);
    main_ = window("^Tarvo$");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(x_->waitGone("^Rel\\.:1\\.0$", kPatience));

    step("pick parcel 9 of sheet 1 from the list");
    std::string select, info, landUse, norms, photo;
    ASSERT_NO_FATAL_FAILURE(open(ParcelFromList, "^Selezione particella$", select));
    ASSERT_NO_FATAL_FAILURE(choose(select, 144, 15, 0, 2));
    x_->click(select, 60, 74 + 8 * kListRowHeight + kListRowHeight / 2);  // 00001, 00002, ..., 00009
    x_->click(select, 70, 272);                                           // OK
    ASSERT_TRUE(x_->waitWindow("^Tarvo 00009$", kPatience)) << "parcel 9 is not the current parcel";

    step("parcel information, surveyed uses");
    ASSERT_NO_FATAL_FAILURE(open(ParcelInfo, "^Fog:1 Part:00009 $", info));
    x_->click(info, 92, 56);                                   // Rile
    ASSERT_NO_FATAL_FAILURE(close(info, 190, 262, "^Fog:1"));  // OK

    step("record a land use");
    ASSERT_NO_FATAL_FAILURE(open(Eligibility, "^Rilievo$", landUse));
    ASSERT_NO_FATAL_FAILURE(choose(landUse, 140, 15, 1, 3));  // P01 Prato permanente
    ASSERT_NO_FATAL_FAILURE(choose(landUse, 140, 41, 0, 6));  // ATT In atto
    typeInto(landUse, 140, 67, "siepe");
    x_->click(landUse, 89, 98);  // Aggiungi
    expectRows("SELECT CODI_UTIL,STAT_COLT,NOTE FROM UTIL_RILE WHERE ID_PART=? ORDER BY CODI_UTIL",
               "P01|ATT|siepe\nS01|1|rilievo precedente\n");

    step("delete the land use with Canc");
    x_->click(landUse, 60, 118 + 2 + kListRowHeight / 2);  // its row comes first
    x_->click(landUse, 191, 98);                            // Canc
    expectRows("SELECT CODI_UTIL,STAT_COLT,NOTE FROM UTIL_RILE WHERE ID_PART=? ORDER BY CODI_UTIL",
               "S01|1|rilievo precedente\n");

    // The same land use again: the inspector's row beside the earlier one, which the list marks.
    step("record the land use again");
    x_->click(landUse, 89, 98);  // Aggiungi: the use, its state and the note are still chosen
    expectRows("SELECT CODI_UTIL,STAT_COLT,NOTE FROM UTIL_RILE WHERE ID_PART=? ORDER BY CODI_UTIL",
               "P01|ATT|siepe\nS01|1|rilievo precedente\n");
    ASSERT_NO_FATAL_FAILURE(close(landUse, 120, 282, "^Rilievo$"));  // OK

    step("record a norm violation");
    ASSERT_NO_FATAL_FAILURE(open(Compliance, "^Norme non rispettate$", norms));
    ASSERT_NO_FATAL_FAILURE(choose(norms, 120, 15, 0, 2));  // N01
    typeInto(norms, 120, 61, "50");
    x_->click(norms, 65, 90);  // Aggiungi
    expectRows("SELECT CODI_NORMA,VIOLAZIONE FROM NORME_RILE WHERE ID_PART=?", "N01|50\n");
    ASSERT_NO_FATAL_FAILURE(close(norms, 120, 282, "^Norme non rispettate$"));  // OK

    step("take a photo");
    ASSERT_NO_FATAL_FAILURE(open(Photo, "^Photo$", photo));
    ASSERT_TRUE(newPhoto(photo)) << "no photo and info file";
    ASSERT_TRUE(xtest::waitUntil([&] { return testing_support::readFile(dir_.path() / "opened").find(kPhoto + ".jpg") !=
                                              std::string::npos; },
                                 kPatience))
        << "the new photo was not opened";

    step("delete the photo");
    x_->click(photo, 60, 4 + 2 + kListRowHeight / 2);
    x_->click(photo, 147, 204);  // Delete
    ASSERT_TRUE(photoFiles(false)) << "the photo was not deleted";

    step("take the photo the parcel needs to be closed");
    ASSERT_TRUE(newPhoto(photo));
    ASSERT_NO_FATAL_FAILURE(close(photo, 205, 204, "^Photo$"));  // Exit

    step("close the parcel");
    ASSERT_NO_FATAL_FAILURE(work(Finish));
    expectRows("SELECT FLAG_LAVO,COD_AGRONOMO FROM PART_DICH WHERE ID_PART=?", "S|AG001\n");

    step("exit");
    ASSERT_NO_FATAL_FAILURE(work(Exit));
    EXPECT_EQ(waitExit(pelandra, kPatience), 0) << "pelandra still runs or failed";
    step("done");
}

}  // namespace
