#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "exchange/demo/DemoPackage.h"
#include "handheld/app/CMainFrame.h"
#include "handheld/app/CMapWnd.h"
#include "handheld/app/CPelandraApp.h"
#include "handheld/app/CommandIds.h"
#include "handheld/app/LayersDlg.h"
#include "handheld/app/ShapeInfoDlg.h"
#include "handheld/devices/CCompass.h"
#include "handheld/devices/CCompassCalibrationDlg.h"
#include "handheld/devices/SimulatedCompass.h"
#include "handheld/inspection/CLoginDlg.h"
#include "handheld/inspection/CSearchDlg.h"
#include "handheld/inspection/CShapeAttributesDlg.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/map/Layer.h"
#include "handheld/map/RasterLayer.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoRecord.h"
#include "handheld/inspection/ParcelWork.h"
#include "platform/core/Sha256.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/ModalRunner.h"
#include "tests/handheld/devices/PseudoTerminal.h"
#include "tests/support/KilledAtStep.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using testing_support::nmeaSentence;
using testing_support::PseudoTerminal;
using testing_support::ScriptedPrompter;

namespace {

namespace fs = std::filesystem;

// A card with the demo package, a silent GPS on a pseudo-terminal and the simulated compass.
struct Card {
    testing_support::TempDir dir;
    PseudoTerminal gps;
    demo::Package package = demo::DefaultPackage();
    Card() {
        setenv("PELANDRA_COMPASS", "simulated", 1);
        demo::WritePackage(dir.path(), package);
    }
    fs::path programFolder() const { return dir.path() / "Pelagrino"; }
    fs::path comune(const std::string& code) const { return dir.path() / "tarvo" / code; }
};

void login(forms::ScriptedModalRunner& modal, int comune, int agronomo, const std::string& digits, bool ok = true) {
    modal.expect<CLoginDlg>([=](CLoginDlg& d) {
        if (!ok) {
            d.m_buttonCancel.click();
            return;
        }
        d.m_comboComuni.choose(comune);
        d.m_comboAgronomi.choose(agronomo);
        for (char c : digits) d.digits[std::size_t(c - '0')]->click();
        d.m_buttonOK.click();
        if (d.visible()) d.m_buttonCancel.click();
    });
}

// Opens the FIFO `fifo` for writing after testing_support::kPatience unless Released is asked
// first, so that an open waiting on it for a writer returns and the test fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(fs::path fifo) : fifo_(std::move(fifo)), thread_([this] { watch(); }) {}
    ~FifoWatchdog() { Released(); }
    // Whether the deadline passed and the FIFO was opened; stops the watch.
    bool Released() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return released_;
    }

private:
    void watch() {
        if (testing_support::waitUntil([this] { return done_.load(); })) return;
        released_ = true;
        const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    fs::path fifo_;
    std::atomic<bool> done_{false}, released_{false};
    std::thread thread_;
};

TEST(PelandraStartUp, DataRootIsTheFolderAboveTheProgramFolder) {
    EXPECT_EQ(CPelandraApp::DeriveDataRoot("/card/Scheda di memoria/Pelagrino"), "/card/Scheda di memoria");
    EXPECT_EQ(CPelandraApp::DeriveDataRoot("/card/Scheda di memoria/Pelagrino/"), "/card/Scheda di memoria");
    EXPECT_EQ(CPelandraApp::DeriveDataRoot("/a/b/../c/Other"), "/a/c");
}

TEST(PelandraStartUp, LoginOpensTheComuneAndExitClosesIt) {
    Card card;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CPelandraApp app;
    login(modal, 1, 0, "1234");  // B002, AG001
    ASSERT_TRUE(app.InitInstance(card.programFolder()));
    EXPECT_EQ(app.m_strCodNazionale, "B002");
    EXPECT_EQ(app.m_strCodAgronomo, "AG001");
    EXPECT_EQ(app.m_strProgramFolder, (card.programFolder() / "").string());
    ASSERT_NE(app.m_db, nullptr);
    EXPECT_EQ(HandheldSql::Count(app.m_db, "SELECT COUNT(*) FROM PART_DICH").value, 300);
    ASSERT_TRUE(app.m_pMainWnd);
    EXPECT_EQ(app.m_pMainWnd->windowTitle(), "Tarvo");
    EXPECT_EQ(app.m_pMainWnd->MapWnd().m_engine.LayerCount(), 4);
    EXPECT_TRUE(app.m_pMainWnd->MapWnd().TimerSet(CMapWnd::kGpsTimer));
    // The GPS is silent: the exit still ends at once.
    app.ExitInstance();
    EXPECT_EQ(app.m_db, nullptr);
    EXPECT_FALSE(app.m_pMainWnd);
}

TEST(PelandraStartUp, CancelWrongAndMissingPackagesEndWithoutCreatingFiles) {
    Card card;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    {
        CPelandraApp app;
        login(modal, 0, 0, "", false);
        EXPECT_FALSE(app.InitInstance(card.programFolder()));
        EXPECT_EQ(app.m_db, nullptr);
        EXPECT_FALSE(app.m_pMainWnd);
    }
    // The login closed by its close box, a matching password typed: the program ends without a word.
    {
        CPelandraApp app;
        modal.expect<CLoginDlg>([](CLoginDlg& d) {
            d.m_comboComuni.choose(0);
            d.m_comboAgronomi.choose(0);
            for (char c : std::string("1234")) d.digits[std::size_t(c - '0')]->click();
            d.window().close();
        });
        EXPECT_FALSE(app.InitInstance(card.programFolder()));
        EXPECT_EQ(app.m_db, nullptr);
        EXPECT_FALSE(app.m_pMainWnd);
        EXPECT_TRUE(prompts.messages.empty());
    }
    // A comune whose folder is missing.
    fs::remove_all(card.comune("A001"));
    {
        CPelandraApp app;
        login(modal, 0, 0, "1234");
        prompts.expectMessage("re:^Can't open database\n.*/tarvo/A001/db_comu\\.db:\n");
        EXPECT_FALSE(app.InitInstance(card.programFolder()));
        EXPECT_FALSE(fs::exists(card.comune("A001")));
    }
    // A comune code that climbs out of the package folder.
    sqlite3* db = HandheldSql::Open(card.dir.path() / "tarvo" / "Pelagrino_ppc.db", HandheldSql::OpenMode::ReadWrite);
    ASSERT_EQ(HandheldSql::Execute(db, "UPDATE COMUNI SET COD_NAZIONALE = '..' WHERE COD_NAZIONALE = 'B002'"), "");
    HandheldSql::Close(db);
    fs::copy_file(card.comune("C003") / "db_comu.db", card.dir.path() / "db_comu.db");
    {
        CPelandraApp app;
        login(modal, 0, 0, "1234");  // ".." sorts first
        prompts.expectMessage("re:^Can't open database\n.*db_comu\\.db:\nthe comune code '\\.\\.' names no folder of the package$");
        EXPECT_FALSE(app.InitInstance(card.programFolder()));
        EXPECT_EQ(app.m_db, nullptr);
    }
    EXPECT_EQ(prompts.pending(), 0u);
}

// A card whose main database is a FIFO (or whose comune database is): the box says which file
// and why, and the start returns instead of waiting for a writer for ever; the login stays
// usable. A watchdog lets a waiting open go after a generous deadline, so a fault fails the test
// instead of hanging it.
TEST(PelandraStartUp, ADatabaseThatIsNoRegularFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        bool comune;  // the comune database, else the main database
    };
    for (const Case& c : {Case{"main database", false}, Case{"comune database", true}}) {
        SCOPED_TRACE(c.name);
        Card card;
        ScriptedPrompter prompts;
        forms::ScriptedModalRunner modal;
        const fs::path fifo = c.comune ? card.comune("A001") / "db_comu.db" : card.dir.path() / "tarvo" / "Pelagrino_ppc.db";
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        FifoWatchdog watchdog(fifo);
        const std::string box = "Can't open database\n" + fifo.string() + ":\nit is not a regular file (a FIFO)";
        CPelandraApp app;
        if (c.comune) {
            login(modal, 0, 0, "1234");
            prompts.expectMessage(box);
        } else {
            prompts.expectMessage(box);
            modal.expect<CLoginDlg>([](CLoginDlg& d) {
                EXPECT_EQ(d.m_comboComuni.listCount(), 0);
                d.m_buttonCancel.click();
            });
        }
        EXPECT_FALSE(app.InitInstance(card.programFolder()));
        EXPECT_FALSE(watchdog.Released()) << "the open waited on the FIFO";
        EXPECT_EQ(app.m_db, nullptr);
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(modal.pending(), 0u);
    }
}

// A map file of the comune that is a FIFO (the project, the tile index, a vector layer or its
// properties, a tile): the open is refused at once with a box naming the file, the window opens
// without that file and the map draws the rest and closes. A tile's box comes after the drawing
// and once, however often the map is drawn again. A watchdog releases a waiting open after a
// generous deadline, so a fault fails the test instead of hanging it.
TEST(PelandraStartUp, AMapFileThatIsNoRegularFileIsRefusedAtOnce) {
    struct Case {
        const char* file;
        int layers;  // the layers the map keeps
    };
    for (const Case& c : {Case{"default.tarvo_project", 0}, Case{"tarvo.tarvo_union", 3}, Case{"fogli.tarvo", 3},
                          Case{"fogli.tarvo_props", 4}, Case{"tarvo_0.tarvo_jpeg", 4}}) {
        SCOPED_TRACE(c.file);
        Card card;
        ScriptedPrompter prompts;
        forms::ScriptedModalRunner modal;
        const fs::path fifo = card.comune("A001") / c.file;
        ASSERT_TRUE(fs::remove(fifo));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        FifoWatchdog watchdog(fifo);
        forms::ManualClock clock;  // no GPS tick draws the map unless the test asks
        CPelandraApp app;
        login(modal, 0, 0, "1234");
        prompts.expectMessage("Error opening file\n" + fifo.string() + ":\nit is not a regular file (a FIFO)");
        const bool started = app.InitInstance(card.programFolder());
        if (started && app.m_pMainWnd) {
            CMapWnd& map = app.m_pMainWnd->MapWnd();
            EXPECT_EQ(map.m_engine.LayerCount(), c.layers);
            // The shown window's first paint draws the map; a tile's box follows that paint.
            EXPECT_TRUE(testing_support::waitUntil([&] {
                QCoreApplication::processEvents();
                return prompts.pending() == 0;
            }));
            app.m_pMainWnd->resize(240, 320);
            map.RedrawMap();
            map.OnZoomIn();
            map.OnDefaultView();
            clock.advance(30000);  // GPS ticks
            for (int i = 0; i < map.m_engine.LayerCount(); ++i) {
                const CRasterLayer* raster = map.m_engine.Layer(i)->GetRasterLayer();
                if (raster) { EXPECT_GT(raster->TilesDrawn(), 0); }
            }
        }
        EXPECT_TRUE(started);
        EXPECT_FALSE(watchdog.Released()) << "an open waited on the FIFO";
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(modal.pending(), 0u);
        app.ExitInstance();
        EXPECT_FALSE(app.m_pMainWnd);
    }
}

// The photos the send listed (an earlier package's, by their bytes) are read at the first open of
// the package to tell them from the photos an older program took (each file's bytes as listed). A listed photo or info file
// that is a FIFO, a folder or a link to a device is refused at once by the rule for card files:
// the window opens, and nothing waits on a writer or reads a device without end.
TEST(PelandraStartUp, AListedPhotoFileThatIsNoRegularFileDoesNotStopTheStart) {
    enum class Kind { Fifo, Folder, Device };
    struct Case {
        const char* name;
        const char* ext;  // which of the photo's files
        Kind kind;
    };
    const Case cases[] = {{"photo a FIFO", ".jpg", Kind::Fifo},     {"info file a FIFO", ".dat", Kind::Fifo},
                          {"photo a folder", ".jpg", Kind::Folder}, {"info file a folder", ".dat", Kind::Folder},
                          {"photo a device", ".jpg", Kind::Device}, {"info file a device", ".dat", Kind::Device}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        ScriptedPrompter prompts;
        forms::ScriptedModalRunner modal;
        const fs::path photos = card.comune("A001") / "PHOTO";
        {
            sqlite3* db = HandheldSql::Open(card.comune("A001") / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
            const auto parcel = HandheldSql::FirstRow(db, "SELECT COD_NAZIONALE, FOGLIO, PART, SUB FROM PART_DICH").value;
            ASSERT_TRUE(parcel);
            const std::string stem = ParcelWork::PhotoPrefix((*parcel)[0], (*parcel)[1], (*parcel)[2], (*parcel)[3]) + "001";
            ASSERT_EQ(HandheldSql::Execute(db, PhotoRecord::kSendListCreate), "");
            ASSERT_EQ(HandheldSql::Execute(db, "INSERT INTO FOTO_ALL_INVIO VALUES (?, ?, ?)",
                                           {PhotoRecord::Key(stem), core::Sha256Hex("x"), core::Sha256Hex("x")}),
                      "");
            HandheldSql::Close(db);
            for (const char* ext : {".jpg", ".dat"}) {
                const fs::path file = photos / (stem + ext);
                if (std::string(ext) != c.ext) {
                    std::ofstream(file, std::ios::binary) << "x";
                    continue;
                }
                if (c.kind == Kind::Fifo) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                if (c.kind == Kind::Folder) fs::create_directory(file);
                if (c.kind == Kind::Device) fs::create_symlink("/dev/zero", file);
            }
        }
        const fs::path odd = [&] {
            for (const auto& e : fs::directory_iterator(photos))
                if (e.path().extension() == c.ext) return e.path();
            return fs::path();
        }();
        FifoWatchdog watchdog(odd);
        CPelandraApp app;
        login(modal, 0, 0, "1234");
        EXPECT_TRUE(app.InitInstance(card.programFolder()));
        EXPECT_TRUE(app.m_pMainWnd);
        EXPECT_FALSE(watchdog.Released()) << "the open waited on the FIFO";
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(modal.pending(), 0u);
        app.ExitInstance();
    }
}

// Kills a process inside a save of `sql` on `db` once the save has written the file: its journal
// is left beside it, hot.
void cutInsideSave(const fs::path& db, const std::string& sql) {
    const char reached = testing_support::killedAtStep([&](int step) {
        sqlite3* h = nullptr;
        const std::string save = "PRAGMA journal_mode=DELETE; PRAGMA cache_size=5; BEGIN; " + sql;
        const bool ok = sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
                        sqlite3_exec(h, save.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        testing_support::reachedStep(step, ok ? '1' : '0');
    });
    ASSERT_EQ(reached, '1');
}

// The start settles every database of the card before it opens one: a journal of another database
// (an earlier package's, the one the station set aside) beside the chosen comune's database is
// moved into its folder's "estranei" and named, never rolled into it; a save cut short on a
// comune not chosen is rolled back all the same, so that starting and closing the program
// settles the whole card; a journal that is a FIFO is set aside without waiting on it.
TEST(PelandraStartUp, TheStartSettlesWhatLiesBesideEveryDatabaseOfTheCard) {
    Card card;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    const fs::path a001 = card.comune("A001") / "db_comu.db", b002 = card.comune("B002") / "db_comu.db";
    const fs::path c003 = card.comune("C003") / "db_comu.db", earlier = card.dir.path() / "earlier.db";
    const auto count = [](const fs::path& db) {
        sqlite3* h = HandheldSql::Open(db, HandheldSql::OpenMode::ReadOnly);
        const long long n = HandheldSql::Count(h, "SELECT COUNT(*) FROM PART_DICH").value;
        HandheldSql::Close(h);
        return n;
    };
    const long long parcels = count(a001), parcelsB = count(b002);
    // An earlier package of A001, one save further on, cut inside its next save.
    fs::copy_file(a001, earlier);
    {
        sqlite3* h = HandheldSql::Open(earlier, HandheldSql::OpenMode::ReadWrite);
        ASSERT_EQ(HandheldSql::Execute(h, "DELETE FROM PART_DICH WHERE rowid % 2 = 0"), "");
        HandheldSql::Close(h);
    }
    cutInsideSave(earlier, "DELETE FROM PART_DICH");
    fs::copy_file(earlier.string() + "-journal", a001.string() + "-journal");
    cutInsideSave(b002, "DELETE FROM PART_DICH");
    ASSERT_EQ(::mkfifo((c003.string() + "-journal").c_str(), 0600), 0);
    FifoWatchdog watchdog(c003.string() + "-journal");

    prompts.expectMessage("re:^Accanto al database .*/A001/db_comu\\.db c'era un file di un altro database "
                          "\\(db_comu\\.db-journal\\): non \xC3\xA8 stato applicato ed \xC3\xA8 stato messo in "
                          ".*/A001/estranei/db_comu\\.db-journal\\.\n");
    prompts.expectMessage("re:^Accanto al database .*/C003/db_comu\\.db c'era un file di un altro database");
    CPelandraApp app;
    login(modal, 0, 0, "1234");
    ASSERT_TRUE(app.InitInstance(card.programFolder()));
    EXPECT_FALSE(watchdog.Released()) << "the start waited on the FIFO";
    EXPECT_EQ(HandheldSql::Count(app.m_db, "SELECT COUNT(*) FROM PART_DICH").value, parcels) << "the journal was applied";
    EXPECT_EQ(prompts.pending(), 0u);
    app.ExitInstance();
    EXPECT_EQ(testing_support::readFile(card.comune("A001") / "estranei" / "db_comu.db-journal"),
              testing_support::readFile(earlier.string() + "-journal"));
    EXPECT_FALSE(fs::exists(a001.string() + "-journal"));
    EXPECT_FALSE(fs::exists(b002.string() + "-journal")) << "the save cut short on B002 was not rolled back";
    EXPECT_EQ(count(b002), parcelsB);
    EXPECT_TRUE(fs::is_fifo(card.comune("C003") / "estranei" / "db_comu.db-journal"));
    EXPECT_FALSE(fs::exists(card.comune("B002") / "estranei")) << "nothing was set aside there";
}

struct Window {
    Card card;
    ScriptedPrompter prompts;
    forms::ManualClock clock;
    forms::ScriptedModalRunner modal;
    sqlite3* db;
    std::unique_ptr<CMainFrame> frame;
    Window() {
        db = HandheldSql::Open(card.comune("A001") / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
        open();
    }
    void open() {
        frame.reset();
        frame = std::make_unique<CMainFrame>(
            MapContext{db, card.comune("A001"), card.comune("A001") / "PHOTO", "AG002"});
        frame->resize(240, 320);
        map().RedrawMap();
    }
    ~Window() {
        frame.reset();
        HandheldSql::Close(db);
    }
    CMapWnd& map() { return frame->MapWnd(); }
    // The centre of parcel (column, row) of comune A001.
    void cursorOnParcel(int column, int row) {
        const auto& c = card.package.comuni[0];
        map().m_engine.SetCursorPosition(c.x0 + column * 50 + 25, c.y0 + row * 50 + 25);
    }
};

TEST(MainFrame, CommandBarMenus) {
    Window w;
    std::vector<std::string> titles;
    for (QAction* a : w.frame->CommandBar().actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"View", "&Commands", "Work"}));
    auto texts = [&](int popup) {
        std::vector<std::string> t;
        for (QAction* a : w.frame->Popup(popup)->actions()) t.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return t;
    };
    EXPECT_EQ(texts(0).size(), 11u);
    EXPECT_EQ(texts(1).front(), "Cursor &On GPS");
    EXPECT_EQ(texts(2).back(), "EXIT");
    // Ctrl+Q is the frame's, not shown in the menu.
    EXPECT_TRUE(w.frame->Action(cmd::AppExit)->shortcut().isEmpty());
    ASSERT_EQ(w.frame->actions().size(), 1);
    EXPECT_EQ(w.frame->actions().front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(w.frame->Action(cmd::EndDraw)->isEnabled());
    EXPECT_TRUE(w.frame->OnCmdMsg(cmd::ZoomIn));  // the map window takes it
    EXPECT_FALSE(w.frame->OnCmdMsg(12345));
}

TEST(MapWindow, GpsTimerFollowsTheModes) {
    Window w;
    CMapWnd& m = w.map();
    struct Step {
        unsigned command;
        bool trace, debug;
    };
    const Step steps[] = {{cmd::GpsDebug, false, true}, {cmd::GpsTrace, true, false}, {cmd::GpsTrace, false, false},
                          {cmd::GpsDebug, false, true}, {cmd::GpsDebug, false, false}};
    for (const auto& s : steps) {
        m.OnCommand(s.command);
        EXPECT_EQ(m.m_gpsTrace, s.trace);
        EXPECT_EQ(m.m_gpsDebug, s.debug);
        bool enabled, checked;
        m.OnUpdateCommand(cmd::GpsTrace, enabled, checked);
        EXPECT_EQ(checked, s.trace);
    }
    m.OnCommand(cmd::ChangeFuse);
    EXPECT_EQ(m.m_fuse, 1);
    m.OnCommand(cmd::ChangeFuse);
    EXPECT_EQ(m.m_fuse, 2);
    EXPECT_EQ(CMapWnd::TraceText(true, 3, 11.5, 45.25), "Satelliti: 3\nLong: 11.500000\nLat: 45.250000");
    EXPECT_EQ(CMapWnd::TraceText(false, 3, 11.5, 45.25), "GPS FAILED");

    // A fix moves the GPS position at the next tick: 1000 ms in trace mode, else 7000 ms.
    ASSERT_TRUE(w.card.gps.feedAttempt(nmeaSentence("GPGGA,120000,4500.000,N,00900.000,E,1,03,1.0,100,M,47,M,,")));
    double x = 0, y = 0;
    w.clock.advance(6999);
    m.m_engine.GetGpsPosition(x, y);
    EXPECT_EQ(x, 0);
    w.clock.advance(1);
    m.m_engine.GetGpsPosition(x, y);
    EXPECT_NEAR(x, 1500000, 1);
    EXPECT_NEAR(y, 4983000, 2000);
    // In debug mode the position never moves.
    m.OnCommand(cmd::GpsDebug);
    ASSERT_TRUE(w.card.gps.feedAttempt(nmeaSentence("GPGGA,120001,4510.000,N,00910.000,E,1,05,1.0,100,M,47,M,,")));
    w.clock.advance(7000);
    double dx = 0, dy = 0;
    m.m_engine.GetGpsPosition(dx, dy);
    EXPECT_EQ(dx, x);
    EXPECT_EQ(dy, y);
    m.OnCommand(cmd::GpsDebug);
    // A fix the west zone refuses (20 E) leaves the position, not radians in it, and says so.
    ASSERT_TRUE(w.card.gps.feedAttempt(nmeaSentence("GPGGA,120002,4500.000,N,02000.000,E,1,05,1.0,100,M,47,M,,")));
    w.clock.advance(7000);
    m.m_engine.GetGpsPosition(dx, dy);
    EXPECT_EQ(dx, x);
    EXPECT_EQ(dy, y);
    EXPECT_EQ(m.m_engine.StatusText(), CMapWnd::kOutsideZoneText);
    m.OnCommand(cmd::GpsTrace);
    w.clock.advance(1000);
    EXPECT_EQ(m.m_engine.StatusText(), CMapWnd::TraceText(true, 5, 20, 45) + "\n" + CMapWnd::kOutsideZoneText);
    m.OnCommand(cmd::GpsTrace);

    m.OnCommand(cmd::CompassOnOff);
    EXPECT_TRUE(m.TimerSet(CMapWnd::kCompassTimer));
    w.clock.advance(500);
    const double heading = m.m_engine.Heading();
    EXPECT_GE(heading, 0);
    m.OnCommand(cmd::CompassOnOff);
    EXPECT_FALSE(m.TimerSet(CMapWnd::kCompassTimer));
    w.clock.advance(1000);
    EXPECT_EQ(m.m_engine.Heading(), heading);  // the needle stays at the last heading
    EXPECT_FALSE(m.TimerSet(CMapWnd::kFrontTimer));  // the one-shot timer stopped itself
}

TEST(MapWindow, CurrentParcelByPointAndClosing) {
    Window w;
    CMapWnd& m = w.map();
    // Parcel (0, 0) is of kind "A": it needs a survey row and its photo.
    w.cursorOnParcel(0, 0);
    m.OnCommand(cmd::CurrentParcelByPoint);
    const std::string id = demo::ParcelId(w.card.package.comuni[0], 0, 0);
    EXPECT_EQ(m.m_strIdPart, id);
    EXPECT_EQ(m.m_strTipoLavo, "A");
    EXPECT_EQ(m.m_strPhotoPrefix, "A001000100001");
    EXPECT_EQ(w.frame->windowTitle(), "Tarvo 00001");
    ASSERT_EQ(HandheldSql::Execute(w.db, "DELETE FROM UTIL_RILE WHERE ID_PART = ?", {id}), "");  // no earlier result
    w.prompts.expectMessage("E' richiesto almeno un rilievo.");
    m.OnCommand(cmd::FinishParcelWork);
    ASSERT_EQ(HandheldSql::Execute(w.db, "INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, NOTE) VALUES (?, 'S01', '1', '')", {id}), "");
    w.prompts.expectMessage("Sono richieste almeno 1 foto.");
    m.OnCommand(cmd::FinishParcelWork);
    for (const char* ext : {".jpg", ".dat"}) std::ofstream(w.card.comune("A001") / "PHOTO" / ("A001000100001001" + std::string(ext))) << "x";
    // A photo on the card that this package did not take does not close the parcel.
    w.prompts.expectMessage("Sono richieste almeno 1 foto.");
    m.OnCommand(cmd::FinishParcelWork);
    ASSERT_EQ(PackagePhotos::Record(w.db, "A001000100001001"), "");
    m.OnCommand(cmd::FinishParcelWork);
    EXPECT_EQ(HandheldSql::Count(w.db, "SELECT COUNT(*) FROM PART_DICH WHERE FLAG_LAVO = 'S' AND COD_AGRONOMO = 'AG002'").value, 1);
    w.prompts.expectMessage("Particelle Totali   :300\rParticelle Lavorate :1\rParticelle da Lavorare :299");
    m.OnCommand(cmd::Statistics);

    // Outside every parcel: no current parcel any more.
    m.m_engine.SetCursorPosition(1, 1);
    w.prompts.expectMessage("Nessuna particella trovata", prompt::OK, "Warning");
    m.OnCommand(cmd::CurrentParcelByPoint);
    EXPECT_EQ(m.m_strIdPart, "");
    EXPECT_EQ(w.frame->windowTitle(), "Tarvo");
    w.prompts.expectMessage("E' prima necessario impostare una particella corrente", prompt::OK, "Warning");
    m.OnCommand(cmd::SurveyCompliance);
    // Chosen from a list: the view goes to it.
    m.dialogs.selectParcel = [&](std::string& chosen) {
        chosen = demo::ParcelId(w.card.package.comuni[0], 5, 3);
        return true;
    };
    m.OnCommand(cmd::CurrentParcelFromList);
    EXPECT_EQ(m.m_strIdPart, demo::ParcelId(w.card.package.comuni[0], 5, 3));
    EXPECT_FALSE(m.m_engine.HilitedRecord().empty());
    EXPECT_EQ(w.prompts.pending(), 0u);
}

TEST(MapWindow, DrawnShapesSurviveARestartAndDeletedOnesStayGone) {
    Window w;
    CMapWnd& m = w.map();
    m.runDialog = [](QDialog& d) {
        auto& layers = static_cast<CLayersDlg&>(d);
        layers.SelectLine(3);  // Punti
        return layers.PressOk() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    m.OnCommand(cmd::Draw);
    ASSERT_TRUE(m.m_drawing);
    bool enabled, checked;
    w.frame->UpdatePopup(w.frame->Popup(1));
    EXPECT_FALSE(w.frame->Action(cmd::Draw)->isEnabled());
    EXPECT_TRUE(w.frame->Action(cmd::EndDraw)->isEnabled());
    m.OnUpdateCommand(cmd::Search, enabled, checked);
    EXPECT_FALSE(enabled);
    const auto& c = w.card.package.comuni[0];
    for (int i = 0; i < 3; ++i) m.m_engine.SetCursorPosition(c.x0 + 10 * i, c.y0 + 7);
    const std::string note = "l'olivo \xC3\x9E \"vecchio\"";
    w.modal.expect<CShapeAttributesDlg>([&](CShapeAttributesDlg& d) {
        d.edits[0]->setText(note);
        d.m_buttonYes.click();
    });
    w.frame->OnCmdMsg(cmd::EndDraw);
    EXPECT_FALSE(m.m_drawing);

    w.open();  // a restart
    CMapWnd& again = w.map();
    again.m_engine.Search(3, {{0, note, true}});
    ASSERT_FALSE(again.m_engine.HilitedRecord().empty());
    w.prompts.expectMessage("Are you sure you want to delete the selected object?", prompt::Yes, "Warning");
    again.OnCommand(cmd::DeleteHilited);
    w.open();
    w.map().m_engine.Search(3, {{0, note, true}});
    EXPECT_TRUE(w.map().m_engine.HilitedRecord().empty());
    w.prompts.expectMessage("No result found!", prompt::OK, "Warning");
    w.map().OnCommand(cmd::SearchNext);
    EXPECT_EQ(w.prompts.pending(), 0u);
}

// A card that takes no more bytes: the save shows its error and the shape stays drawn with the
// values given, so that "End Draw" saves it once there is room again.
TEST(MapWindow, AShapeWhoseSaveFailsStaysDrawnAndIsSavedAgain) {
    Window w;
    CMapWnd& m = w.map();
    m.runDialog = [](QDialog& d) {
        auto& layers = static_cast<CLayersDlg&>(d);
        layers.SelectLine(3);  // Punti
        return layers.PressOk() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    m.OnCommand(cmd::Draw);
    ASSERT_TRUE(m.m_drawing);
    const auto& c = w.card.package.comuni[0];
    for (int i = 0; i < 3; ++i) m.m_engine.SetCursorPosition(c.x0 + 10 * i, c.y0 + 9);
    const std::string note = "pozzo nuovo";
    w.modal.expect<CShapeAttributesDlg>([&](CShapeAttributesDlg& d) {
        d.edits[0]->setText(note);
        d.m_buttonYes.click();
    });
    w.prompts.expectMessage("IO error");
    {
        // No file of this process may grow while the save runs; a refused write fails as on a
        // full card.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit none = old;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        w.frame->OnCmdMsg(cmd::EndDraw);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
    }
    EXPECT_EQ(w.prompts.pending(), 0u);
    EXPECT_TRUE(m.m_drawing);
    EXPECT_NE(m.m_engine.DrawnGeometry(), nullptr);
    w.frame->UpdatePopup(w.frame->Popup(1));
    EXPECT_TRUE(w.frame->Action(cmd::EndDraw)->isEnabled());

    w.modal.expect<CShapeAttributesDlg>([&](CShapeAttributesDlg& d) {
        EXPECT_EQ(d.edits[0]->text(), note);
        d.m_buttonYes.click();
    });
    w.frame->OnCmdMsg(cmd::EndDraw);
    EXPECT_FALSE(m.m_drawing);
    EXPECT_EQ(m.m_engine.DrawnGeometry(), nullptr);

    w.open();  // a restart: the shape is in the file once
    w.map().m_engine.Search(3, {{0, note, true}});
    EXPECT_FALSE(w.map().m_engine.HilitedRecord().empty());
    w.prompts.expectMessage("No result found!", prompt::OK, "Warning");
    w.map().OnCommand(cmd::SearchNext);
    EXPECT_EQ(w.prompts.pending(), 0u);
}

TEST(MapWindow, InformationSearchSurveysAndRefusedDrawings) {
    Window w;
    CMapWnd& m = w.map();
    std::vector<std::string> opened;
    m.dialogs.parcelInfo = [&](const std::string& id) { opened.push_back("info " + id); };
    m.dialogs.norms = [&](const std::string& id) { opened.push_back("norms " + id); };
    m.runDialog = [&](QDialog& d) {
        if (auto* info = dynamic_cast<CShapeInfoDlg*>(&d)) opened.push_back("shape " + info->Text());
        if (auto* layers = dynamic_cast<CLayersDlg*>(&d)) {
            layers->SelectLine(m.m_drawLayer);  // the test sets the layer to draw on here
            return layers->PressOk() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        return int(QDialog::Accepted);
    };
    const auto& c = w.card.package.comuni[0];
    const std::string id = demo::ParcelId(c, 1, 0);  // kind "C"
    // Nothing highlighted: deleting asks nothing.
    m.OnCommand(cmd::DeleteHilited);
    // "Show Information" on the parcel layer opens the parcel information.
    w.cursorOnParcel(1, 0);
    m.m_engine.Layer(1)->SetVisible(false);  // only the parcels answer
    m.OnCommand(cmd::ShowInformation);
    m.m_engine.Layer(1)->SetVisible(true);
    m.m_engine.Layer(2)->SetVisible(false);
    w.cursorOnParcel(1, 0);
    m.OnCommand(cmd::ShowInformation);  // a sheet: the shape information
    m.m_engine.Layer(2)->SetVisible(true);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "info " + id);
    EXPECT_EQ(opened[1].substr(0, 6), "shape ");

    // The search dialog on the parcel layer.
    w.modal.expect<CSearchDlg>([&](CSearchDlg& d) {
        d.m_listLayers.choose(2);
        d.m_editText.setText(id);
        d.m_buttonOK.click();
    });
    m.OnCommand(cmd::Search);
    EXPECT_EQ(m.m_engine.GetHilitedAttributes("|").substr(0, id.size()), id);

    // A survey the kind does not ask for opens after the warning.
    m.SetCurrentParcel(demo::ParcelId(c, 0, 0), false);  // kind "A"
    w.prompts.expectMessage("Lavorazione non richiesta per la particella corrente", prompt::OK, "Warning");
    m.OnCommand(cmd::SurveyCompliance);
    EXPECT_EQ(opened.back(), "norms " + demo::ParcelId(c, 0, 0));

    // The orthophoto layer starts no drawing; a polygon of one vertex is refused.
    m.m_drawLayer = 0;
    m.OnCommand(cmd::Draw);
    EXPECT_FALSE(m.m_drawing);
    m.m_drawLayer = 1;
    m.OnCommand(cmd::Draw);
    ASSERT_TRUE(m.m_drawing);
    m.m_engine.SetCursorPosition(c.x0, c.y0);
    w.prompts.expectMessage("The drawn geometry is incorrect. Do you want to abort?", prompt::No, "Warning");
    m.OnCommand(cmd::EndDraw);
    EXPECT_TRUE(m.m_drawing);
    m.OnCommand(cmd::Draw);  // disabled while drawing
    w.prompts.expectMessage("The drawn geometry is incorrect. Do you want to abort?", prompt::Yes, "Warning");
    m.OnCommand(cmd::EndDraw);
    EXPECT_FALSE(m.m_drawing);
    EXPECT_EQ(m.m_engine.DrawnGeometry(), nullptr);
    EXPECT_EQ(w.prompts.pending(), 0u);
}

// A tile on screen that becomes a FIFO while the map is open: the pan that draws it again names
// it once, after the stylus is lifted; a later pan draws it as missing, without a box.
TEST(MainFrame, ATileThatBecomesNoRegularFileIsNamedAfterThePanThatMeetsIt) {
    Window w;
    const fs::path fifo = w.card.comune("A001") / "tarvo_1_0.tarvo_jpeg";  // the one tile at this scale
    ASSERT_TRUE(fs::remove(fifo));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoWatchdog watchdog(fifo);
    CMapWnd& m = w.map();
    const auto pan = [&] {  // a drag to the left pans
        m.OnLButtonDown(100, 100);
        m.OnMouseMove(90, 100);
        m.OnLButtonUp(90, 100);
    };
    w.prompts.expectMessage("Error opening file\n" + fifo.string() + ":\nit is not a regular file (a FIFO)");
    pan();
    EXPECT_EQ(w.prompts.pending(), 0u);
    pan();
    m.RedrawMap();
    EXPECT_FALSE(watchdog.Released()) << "a draw waited on the FIFO";
}

// What Qt runs for the person (a menu command, a dialog's button) goes through the dispatch: a
// handler that fails shows the box "Errore" with its detail and Pelandra goes on.
TEST(MainFrame, AFailedCommandShowsTheBoxAndTheProgramGoesOn) {
    Window w;
    w.frame->show();
    devices::simulated_compass::reset();
    devices::simulated_compass::setEnterCalibrationResult(false);
    CCompass compass;
    CCompassCalibrationDlg calibration(&compass);
    calibration.OnInitDialog();
    struct Case {
        const char* detail;
        const char* box;  // the box whose showing fails
        std::function<void()> act;
    };
    const Case cases[] = {
        {"menu guasto", "re:[\\s\\S]*", [&] { w.frame->Action(cmd::Statistics)->trigger(); }},
        {"bussola guasta", "Failed!!", [&] { calibration.btnStart->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const std::string detail = c.detail;
        w.prompts.expectMessage(c.box).whileShown([detail] { throw std::runtime_error(detail); });
        w.prompts.expectMessage(forms::handlerFailureText(detail), prompt::OK, "Errore");
        c.act();
        EXPECT_EQ(w.prompts.pending(), 0u);
    }
    EXPECT_TRUE(w.frame->isVisible());
    EXPECT_TRUE(calibration.btnStart->isEnabled());
    w.prompts.expectMessage("re:[\\s\\S]*");
    w.frame->Action(cmd::Statistics)->trigger();  // the command works again
    EXPECT_EQ(w.prompts.pending(), 0u);
    devices::simulated_compass::reset();
}

}  // namespace
