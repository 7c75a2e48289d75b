#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/devices/Camera.h"
#include "handheld/inspection/CPhotoDlg.h"
#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/inspection/ParcelWork.h"
#include "handheld/map/MapEngine.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/package/PhotoInfo.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/Sha256.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::ScriptedPrompter;

namespace {

namespace fs = std::filesystem;

// The station's inverse of the photo line scramble, as it reads the lines back.
std::string unscrambleLine(int key, int offset, const std::string& line) {
    const auto mask = static_cast<std::int16_t>(offset - key);
    std::string out;
    for (std::size_t p = 1; p <= line.size(); ++p) {
        int v = static_cast<unsigned char>(line[p - 1]) ^ mask;
        v = (p % 2 == 1) ? v - key : v + key;
        out += static_cast<char>(v);
    }
    return out;
}

// The station's line reader: lines split at LF, a CR before it dropped.
std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void touch(const fs::path& file, const std::string& text = "x") { std::ofstream(file, std::ios::binary) << text; }

const std::string kPrefix = "A12300070045";

// The simulated camera, with what happens on the card once it wrote the picture.
struct HookedCamera : camera::SimulatedCamera {
    explicit HookedCamera(bool dma = true) : SimulatedCamera(dma) {}
    std::function<void()> afterPicture;
    int Call(const std::string& name, const fs::path& path = {}) override {
        const int r = SimulatedCamera::Call(name, path);
        if (name == "SCC_CompressUserBitmap" && afterPicture) afterPicture();
        return r;
    }
};

struct PhotoFixture {
    testing_support::TempDir dir;
    fs::path folder;
    CMapEngine engine;
    HookedCamera cam;
    double heading = 123.45;
    std::vector<fs::path> opened;
    bool viewer = true;  // whether the desktop can show a photo
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;

    sqlite3* db = nullptr;  // the package's comune database: parcel 45 of kind "C" with a violation

    explicit PhotoFixture(const std::string& folderName = "photo") : folder(dir.path() / folderName) {
        fs::create_directories(folder);
        touch(folder / "leggimi.txt");
        engine.SetGpsPosition(1512345.5, -4.25);
        newPackage();
    }
    ~PhotoFixture() { HandheldSql::Close(db); }
    // The next package written over the card: a new comune database, the photo folder as it was.
    void newPackage() {
        HandheldSql::Close(db);
        const std::string id = testing_support::idPart("A123", 7, "0045", "");
        testing_support::makeComuneDb(dir.path() / "db_comu.db",
                                      {{"PART_DICH", {testing_support::partDichRow("A123", 7, "0045", "", "C", 0)}},
                                       {"NORME_RILE", {{id, "N01", "1"}}}});
        db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    }
    // A file of a photo this package took (a ".jpg" is recorded as the package's).
    void own(const std::string& name, const std::string& text = "x") {
        touch(folder / name, text);
        const fs::path p(name);
        if (core::asciiLower(p.extension().string()) == ".jpg") {
            EXPECT_EQ(PackagePhotos::Record(db, p.stem().string()), "");
        }
    }
    // "Fine Lavoro Particella" on parcel 45.
    bool close() {
        const auto parcel = ParcelWork::Lookup(db, testing_support::idPart("A123", 7, "0045", ""));
        return parcel && ParcelWork::FinishParcel(db, *parcel, dir.path() / "PHOTO", "AG1");
    }
    // Runs the dialog; `script` acts on it, then it is closed with "Exit".
    void run(const std::function<void(CPhotoDlg&)>& script, const std::string& prefix = kPrefix,
             bool withCamera = true) {
        modal.expect<CPhotoDlg>([&](CPhotoDlg& d) {
            script(d);
            d.m_buttonExit.click();
        });
        // The comune folder names it "PHOTO"; the card may hold "photo".
        CPhotoDlg dlg("AG1", dir.path() / "PHOTO", prefix, [this] { return heading; }, engine, db);
        dlg.loadCamera = [&, withCamera]() -> camera::CameraLibrary* { return withCamera ? &cam : nullptr; };
        dlg.openFile = [this](const fs::path& f) {
            opened.push_back(f);
            return viewer;
        };
        dlg.now = [] { return std::string("20060303140509"); };
        EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
    }
    std::vector<std::string> list(CPhotoDlg& d) {
        std::vector<std::string> out;
        for (int i = 0; i < d.m_list.getCount(); ++i) out.push_back(d.m_list.getText(i));
        return out;
    }
};

TEST(FieldPhotos, ScrambleFitsTheStationsInverse) {
    using namespace FieldPhotos;
    // Every byte the handheld may write (UTF-8 included) comes back, at odd and even positions.
    for (int a = 0x20; a <= 0xF4; ++a) {
        const std::string line = {'0', static_cast<char>(a), static_cast<char>(a)};
        const std::string s = ScrambleLine(line);
        ASSERT_EQ(s.size(), line.size());
        EXPECT_EQ(unscrambleLine(PhotoInfo::kScrambleKey, PhotoInfo::kScrambleOffset, s), line) << a;
        for (char c : s) EXPECT_TRUE(c != '\0' && c != '\n' && c != '\r' && c != '\x1a') << a;
    }
    // The characters of the five lines stay printable.
    for (char c : std::string("0123456789.-_ABCXYZabcxyz")) {
        for (char s : ScrambleLine(std::string(2, c))) EXPECT_TRUE(s > 0x20 && s < 0x7f) << c;
    }
    EXPECT_EQ(ScrambleLine(""), "");
    EXPECT_NE(ScrambleLine("20060303140509"), "20060303140509");
}

TEST(FieldPhotos, NewPhotoAndInfoFileRoundTrip) {
    PhotoFixture f;
    f.run([&](CPhotoDlg& d) {
        EXPECT_EQ(d.m_list.getCount(), 0);
        d.m_buttonNew.click();
        EXPECT_EQ(f.list(d), (std::vector<std::string>{kPrefix + "001"}));
    });
    const fs::path jpg = f.folder / (kPrefix + "001.jpg");
    const std::string image = testing_support::readFile(jpg);
    ASSERT_GT(image.size(), 100u);
    EXPECT_EQ(image.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(image.substr(image.size() - 2), "\xFF\xD9");
    EXPECT_EQ(f.opened, (std::vector<fs::path>{jpg}));
    const std::string raw = testing_support::readFile(f.folder / (kPrefix + "001.dat"));
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 4);
    EXPECT_EQ(raw.find('\n', 0), raw.find("\r\n", 0) + 1);
    std::vector<std::string> back;
    for (const auto& l : readLines(f.folder / (kPrefix + "001.dat")))
        back.push_back(unscrambleLine(PhotoInfo::kScrambleKey, PhotoInfo::kScrambleOffset, l));
    EXPECT_EQ(back, (std::vector<std::string>{"20060303140509", "1512345.500000", "-4.250000", "1234", "AG1"}));
    EXPECT_TRUE(f.cam.calls.front() == "SCC_InitDMA");
}

TEST(FieldPhotos, NumberingAndListing) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> listed;
        std::string taken;  // the new photo's number, empty when none is taken
    };
    const std::string p = kPrefix;
    const Case cases[] = {
        {"gaps are filled", {p + "001.jpg", p + "002.JPG", p + "004.jpg", p + "004.dat"},
         {p + "001", p + "002", p + "004"}, "003"},
        {"an info file alone holds no number", {p + "001.DAT", p + "002.jpg"}, {p + "002"}, "001"},
        {"a folder under an info file's name holds its number", {p + "001.DAT/x", p + "002.jpg"}, {p + "002"}, "003"},
        {"a sub-parcel's photos are not this parcel's", {p + "A001.jpg", p + "0001.jpg", "B" + p + "001.jpg"}, {}, "001"},
        {"other names", {p + "01.jpg", p + "abc.jpg", p + "001.jpeg"}, {}, "001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFixture f;
        for (const auto& n : c.files) {
            fs::create_directories((f.folder / n).parent_path());
            f.own(n, "old");
        }
        f.run([&](CPhotoDlg& d) {
            EXPECT_EQ(f.list(d), c.listed);
            d.m_buttonNew.click();
        });
        const fs::path jpg = f.folder / (p + c.taken + ".jpg");
        EXPECT_NE(testing_support::readFile(jpg), "old");
        EXPECT_EQ(readLines(f.folder / (p + c.taken + ".dat")).size(), 5u);
        // Nothing else was overwritten or left with a second info file.
        for (const auto& n : c.files)
            if (fs::path(n).stem().string() != p + c.taken) {
                EXPECT_EQ(testing_support::readFile(f.folder / n), "old") << n;
            }
        EXPECT_FALSE(fs::exists(f.folder / (p + c.taken + ".DAT")));
    }
    // Every number taken: no picture, nothing replaced.
    PhotoFixture full;
    for (int n = 1; n <= 999; ++n) full.own(p + FieldPhotos::NumberText(n) + ".jpg", "old");
    full.prompts.expectMessage("Nessun numero foto libero per questa particella!", prompt::OK, "Attenzione");
    full.run([&](CPhotoDlg& d) {
        d.m_buttonNew.click();
        EXPECT_EQ(d.m_list.getCount(), 999);
    });
    EXPECT_TRUE(full.cam.calls.empty());
    EXPECT_FALSE(fs::exists(full.folder / (p + "001.dat")));
}

// A program from before the photo record took the package's photos without recording them; the
// card got this one from a return's update before the package was done. The first open takes them
// in, and leaves out the photos the card held at the send (the same name and bytes) and those of
// no parcel of the package; a listed name taken again since with other bytes is this package's.
TEST(FieldPhotos, OpeningWithoutARecordTakesTheOlderProgramsPhotos) {
    const std::string p = kPrefix, low = core::asciiLower(kPrefix);
    const std::string x = core::Sha256Hex("x");  // the bytes of every file below
    const auto listing = [&](const std::string& info, const std::string& photo) {
        return std::vector<std::string>{
            "CREATE TABLE FOTO_ALL_INVIO (NOME VARCHAR(255) NOT NULL PRIMARY KEY, IMPRONTA_INFO VARCHAR(64) NOT NULL, "
            "IMPRONTA_FOTO VARCHAR(64))",
            "INSERT INTO FOTO_ALL_INVIO VALUES ('" + low + "002', '" + info + "', '" + photo + "')"};
    };
    const std::vector<std::string> list = listing(x, x);
    const std::string table = "CREATE TABLE FOTO_SCATTATE (NOME VARCHAR(255) NOT NULL PRIMARY KEY)";
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::string> before;  // statements on the comune database before the open
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"no record, the send listed 002", list, {p + "001", p + "003"}},
        {"002 taken again since the send", listing(x, core::Sha256Hex("y")), {p + "001", p + "002", p + "003"}},
        {"002's info file written again since the send", listing(core::Sha256Hex("y"), x),
         {p + "001", p + "002", p + "003"}},
        {"the empty table an earlier station made", with({table}, list), {p + "001", p + "003"}},
        {"no record and no list (an older station)", {}, {p + "001", p + "002", p + "003"}},
        {"an unreadable list", {"CREATE TABLE FOTO_ALL_INVIO (X)"}, {p + "001", p + "002", p + "003"}},
        {"a record kept since the open", with({table, "INSERT INTO FOTO_SCATTATE VALUES ('*')"}, list), {}},
        {"a record of a program from before the mark", {table, "INSERT INTO FOTO_SCATTATE VALUES ('" + low + "003')"},
         {p + "003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFixture f;
        for (const std::string& n : {p + "001.jpg", p + "002.jpg", p + "002.DAT", p + "003.JPG", p + "003.dat",
                                     std::string("B123000700045001.jpg")})
            touch(f.folder / n);
        for (const std::string& sql : c.before) ASSERT_EQ(HandheldSql::Execute(f.db, sql), "") << sql;
        ASSERT_EQ(PackagePhotos::OpenRecord(f.db, f.dir.path() / "PHOTO"), "");
        EXPECT_EQ(PackagePhotos::List(f.db, f.folder, p), c.listed);
        EXPECT_EQ(HandheldSql::Count(f.db, "SELECT COUNT(*) FROM FOTO_SCATTATE WHERE NOME = '*'").value, 1);
        EXPECT_EQ(HandheldSql::Count(f.db, "SELECT COUNT(*) FROM FOTO_SCATTATE WHERE NOME LIKE 'b%'").value, 0);
    }
    // Taken in once: a photo deleted afterwards does not come back at the next open.
    PhotoFixture f;
    touch(f.folder / (p + "001.jpg"));
    ASSERT_EQ(PackagePhotos::OpenRecord(f.db, f.folder), "");
    ASSERT_EQ(PackagePhotos::Forget(f.db, p + "001"), "");
    ASSERT_EQ(PackagePhotos::OpenRecord(f.db, f.folder), "");
    EXPECT_TRUE(PackagePhotos::List(f.db, f.folder, p).empty());
}

// The open's record is one save: when it cannot be committed (another connection reads the
// database), the open says so and leaves no save open to swallow the photos taken next.
TEST(FieldPhotos, AnOpenThatCannotSaveItsRecordSaysSoAndTriesAgain) {
    const std::string p = kPrefix;
    PhotoFixture f;
    touch(f.folder / (p + "001.jpg"));
    sqlite3* reader = nullptr;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_open((f.dir.path() / "db_comu.db").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT * FROM PART_DICH", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_NE(PackagePhotos::OpenRecord(f.db, f.folder), "");
    EXPECT_TRUE(sqlite3_get_autocommit(f.db)) << "a save was left open";
    sqlite3_finalize(st);
    sqlite3_close(reader);
    EXPECT_EQ(HandheldSql::Count(f.db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'FOTO_SCATTATE'").value, 0);
    ASSERT_EQ(PackagePhotos::OpenRecord(f.db, f.folder), "");
    EXPECT_EQ(PackagePhotos::List(f.db, f.folder, p), std::vector<std::string>{p + "001"});
}

TEST(FieldPhotos, CameraSequence) {
    struct Case {
        const char* name;
        bool dma;
        std::set<std::string> failing, missing;
        std::vector<std::string> messages;
        bool written;
    };
    const Case cases[] = {
        {"DMA variant", true, {}, {}, {}, true},
        {"without DMA", false, {}, {}, {}, true},
        {"a failed start goes on", false, {"SCC_InitACEX"}, {}, {"Errore SCC_InitACEX"}, true},
        {"no picture buffer", true, {"SCC_InitUserBitmap"}, {},
         {"Errore SCC_InitUserBitmap"}, false},
        {"camera fails", false, {"SCC_RealTimeCamera"}, {}, {"Errore SCC_RealTimeCamera"}, false},
        {"JPEG not written", true, {"SCC_CompressUserBitmap"}, {}, {"Errore SCC_CompressUserBitmap"}, false},
        {"a missing export", false, {}, {"SCC_InitLCD"}, {"Errore SCC_InitLCD"}, true},
        {"a failed release goes on", true, {"SCC_ReleaseDMA"}, {}, {"Errore SCC_ReleaseDMA"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFixture f;
        f.cam = HookedCamera(c.dma);
        f.cam.failing = c.failing;
        f.cam.missing = c.missing;
        for (const auto& m : c.messages) f.prompts.expectMessage(m);
        f.run([&](CPhotoDlg& d) {
            d.m_buttonNew.click();
            EXPECT_EQ(d.m_list.getCount(), c.written ? 1 : 0);
        });
        EXPECT_EQ(fs::exists(f.folder / (kPrefix + "001.jpg")), c.written);
        EXPECT_EQ(fs::exists(f.folder / (kPrefix + "001.dat")), c.written);
        EXPECT_EQ(f.opened.size(), c.written ? 1u : 0u);
        for (const auto& call : f.cam.calls) {
            EXPECT_FALSE(c.missing.count(call)) << call;
            if (!c.dma) {
                EXPECT_EQ(call.find("DMA"), std::string::npos) << call;
            }
        }
        const bool compressed = std::count(f.cam.calls.begin(), f.cam.calls.end(), "SCC_CompressUserBitmap") > 0;
        EXPECT_EQ(compressed, c.written || c.failing.count("SCC_CompressUserBitmap") > 0);
        // Without its picture buffer the camera is never run.
        const bool ran = std::count(f.cam.calls.begin(), f.cam.calls.end(), c.dma ? "SCC_RealTimeCamera_DMA" : "SCC_RealTimeCamera") > 0;
        EXPECT_EQ(ran, !c.failing.count("SCC_InitUserBitmap"));
        EXPECT_EQ(f.cam.calls.back(), c.dma ? "SCC_ReleaseDMA" : "SCC_ReleaseLCD");
        EXPECT_EQ(f.prompts.pending(), 0u);
    }
}

TEST(FieldPhotos, RefusalsAndMessages) {
    {
        PhotoFixture f;
        f.prompts.expectMessage("Impossibile caricare SCC_DLL.dll!", prompt::OK, "Errore");
        f.run([&](CPhotoDlg& d) { d.m_buttonNew.click(); }, kPrefix, false);
        EXPECT_EQ(fs::directory_iterator(f.folder)->path().filename(), "leggimi.txt");
        EXPECT_FALSE(fs::exists(f.folder / (kPrefix + "001.dat")));
    }
    {
        // No GPS position: No takes nothing; Yes writes 0.000000, and without a compass -10.
        PhotoFixture f;
        f.engine.SetGpsPosition(0, 0);
        f.heading = -1.0;
        f.prompts.expectMessage("Dato GPS non disponibile. Vuoi proseguire?", prompt::No, "Attenzione");
        f.prompts.expectMessage("Dato GPS non disponibile. Vuoi proseguire?", prompt::Yes, "Attenzione");
        f.run([&](CPhotoDlg& d) {
            d.m_buttonNew.click();
            EXPECT_TRUE(f.cam.calls.empty());
            d.m_buttonNew.click();
        });
        std::vector<std::string> back;
        for (const auto& l : readLines(f.folder / (kPrefix + "001.dat")))
            back.push_back(unscrambleLine(PhotoInfo::kScrambleKey, PhotoInfo::kScrambleOffset, l));
        EXPECT_EQ(back, (std::vector<std::string>{"20060303140509", "0.000000", "0.000000", "-10", "AG1"}));
    }
    for (const std::string& prefix : {std::string("A123/../x"), std::string("A12*"), std::string()}) {
        PhotoFixture f;
        touch(f.folder / "A12*001.jpg");
        f.prompts.expectMessage("Impossibile scrivere nella cartella foto!", prompt::OK, "Errore");
        f.run([&](CPhotoDlg& d) {
            EXPECT_EQ(d.m_list.getCount(), 0);
            d.m_buttonNew.click();
        }, prefix);
        EXPECT_TRUE(f.cam.calls.empty());
    }
    {
        // The info file cannot be written (a name in the way since the number was chosen): the
        // photo is not kept, not listed and not shown, and the parcel's closing still asks for a
        // photo.
        PhotoFixture f;
        f.cam.afterPicture = [&] { fs::create_directories(f.folder / (kPrefix + "001.dat") / "busy"); };
        f.prompts.expectMessage("Errore durante la scrittura del file info foto!\nLa foto non \xC3\xA8 stata salvata: "
                                "scattarne un'altra.",
                                prompt::OK, "Errore");
        f.run([&](CPhotoDlg& d) {
            d.m_buttonNew.click();
            EXPECT_EQ(f.list(d), std::vector<std::string>{});
        });
        EXPECT_FALSE(fs::exists(f.folder / (kPrefix + "001.jpg")));
        EXPECT_TRUE(fs::is_directory(f.folder / (kPrefix + "001.dat") / "busy"));
        EXPECT_TRUE(f.opened.empty());
        EXPECT_EQ(HandheldSql::Count(f.db, "SELECT COUNT(*) FROM FOTO_SCATTATE WHERE NOME <> '*'").value, 0);
        f.prompts.expectMessage("Sono richieste almeno 1 foto.");
        EXPECT_FALSE(f.close());
        // Another, as the box says, with the name still in the way: it takes the next number and counts.
        f.cam.afterPicture = nullptr;
        f.run([&](CPhotoDlg& d) {
            d.m_buttonNew.click();
            EXPECT_EQ(f.list(d), std::vector<std::string>{kPrefix + "002"});
        });
        EXPECT_TRUE(f.close());
        EXPECT_EQ(f.prompts.pending(), 0u);
    }
    {
        // No photo folder on the card: nothing is created.
        PhotoFixture f;
        fs::remove_all(f.folder);
        f.prompts.expectMessage("Impossibile scrivere nella cartella foto!", prompt::OK, "Errore");
        f.run([&](CPhotoDlg& d) { d.m_buttonNew.click(); });
        EXPECT_FALSE(fs::exists(f.folder));
        EXPECT_FALSE(fs::exists(f.dir.path() / "PHOTO"));
    }
}

TEST(FieldPhotos, DeleteAndOpen) {
    PhotoFixture f("PHOTO");
    const std::string other = kPrefix + "A";
    for (const std::string& n : {kPrefix + "001.jpg", kPrefix + "002.jpg", kPrefix + "002.DAT", other + "002.jpg",
                                other + "002.dat"})
        f.own(n);
    f.prompts.expectMessage("Selezionare una foto!", prompt::OK, "Attenzione");
    f.prompts.expectMessage("Selezionare una foto!", prompt::OK, "Attenzione");
    f.run([&](CPhotoDlg& d) {
        d.m_buttonDelete.click();
        d.OnDblClkList();
        d.m_list.choose(1);
        d.OnDblClkList();
        EXPECT_EQ(f.opened, (std::vector<fs::path>{f.folder / (kPrefix + "002.jpg")}));
        // Without a viewer the person is told so.
        f.viewer = false;
        f.prompts.expectMessage("re:^Impossibile aprire la foto " + kPrefix + "002: .*", prompt::OK, "Errore");
        d.OnDblClkList();
        EXPECT_EQ(f.prompts.pending(), 0u);
        f.viewer = true;
        d.m_buttonDelete.click();
        EXPECT_EQ(f.list(d), (std::vector<std::string>{kPrefix + "001"}));
        // The number is free again.
        d.m_buttonNew.click();
        EXPECT_EQ(f.list(d), (std::vector<std::string>{kPrefix + "001", kPrefix + "002"}));
        // A photo without an info file is deleted without a word.
        d.m_list.choose(0);
        d.m_buttonDelete.click();
    });
    EXPECT_FALSE(fs::exists(f.folder / (kPrefix + "001.jpg")));
    EXPECT_FALSE(fs::exists(f.folder / (kPrefix + "002.DAT")));
    EXPECT_TRUE(fs::exists(f.folder / (kPrefix + "002.dat")));
    EXPECT_TRUE(fs::exists(f.folder / (other + "002.jpg")));
    EXPECT_TRUE(fs::exists(f.folder / (other + "002.dat")));
}

// A card reused for the next package keeps the last package's photos in the folder: the same
// parcel, with the same finding a campaign later, needs a photo of its own. The new photo takes
// the next free number and leaves the old one as it is; a photo of this package counts whatever
// the case of its name, across openings of the dialog, and no more once deleted.
TEST(FieldPhotos, AReusedCardKeepsTheLastPackagesPhotosApart) {
    PhotoFixture f;
    f.run([&](CPhotoDlg& d) { d.m_buttonNew.click(); });
    EXPECT_TRUE(f.close()) << "the last package's photo closes its parcel";
    const std::string lastPhoto = testing_support::readFile(f.folder / (kPrefix + "001.jpg"));

    f.newPackage();
    f.prompts.expectMessage("Sono richieste almeno 1 foto.");
    EXPECT_FALSE(f.close()) << "only the last package's photo";
    f.run([&](CPhotoDlg& d) {
        EXPECT_EQ(f.list(d), std::vector<std::string>{});
        d.m_buttonNew.click();
        EXPECT_EQ(f.list(d), (std::vector<std::string>{kPrefix + "002"}));
    });
    EXPECT_EQ(testing_support::readFile(f.folder / (kPrefix + "001.jpg")), lastPhoto);
    fs::rename(f.folder / (kPrefix + "002.jpg"), f.folder / (kPrefix + "002.JPG"));
    f.run([&](CPhotoDlg& d) { EXPECT_EQ(f.list(d), (std::vector<std::string>{kPrefix + "002"})); });
    EXPECT_TRUE(f.close());

    f.run([&](CPhotoDlg& d) {
        d.m_list.choose(0);
        d.m_buttonDelete.click();
    });
    f.prompts.expectMessage("Sono richieste almeno 1 foto.");
    EXPECT_FALSE(f.close()) << "a deleted photo counts no more";
    // The number is free again, and the photo taken under it is this package's.
    f.run([&](CPhotoDlg& d) { d.m_buttonNew.click(); });
    EXPECT_TRUE(fs::exists(f.folder / (kPrefix + "002.jpg")));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.prompts.pending(), 0u);
}

// A package that cannot record its photo takes none: no file is left that would not count.
TEST(FieldPhotos, APhotoThatCannotBeRecordedIsNotTaken) {
    PhotoFixture f;
    ASSERT_EQ(HandheldSql::Execute(f.db, "CREATE TABLE FOTO_SCATTATE (ALTRO INTEGER)"), "");
    f.prompts.expectMessage("re:^Impossibile registrare la foto nel database: .*", prompt::OK, "Errore");
    f.run([&](CPhotoDlg& d) {
        d.m_buttonNew.click();
        EXPECT_EQ(d.m_list.getCount(), 0);
    });
    EXPECT_TRUE(f.cam.calls.empty());
    EXPECT_FALSE(fs::exists(f.folder / (kPrefix + "001.jpg")));
    EXPECT_EQ(f.prompts.pending(), 0u);
}

}  // namespace

// A photo counts for the closing only with both of its files, each a regular file: one whose info
// file was never written (a power cut between the two writes), or a FIFO, a folder or a link to a
// device under a name, counts for nothing, and is never waited on.
TEST(FieldPhotos, OnlyAPhotoWithItsInfoFileCounts) {
    PhotoFixture f;
    const std::string p = kPrefix;
    for (const char* n : {"001", "002", "003", "004", "005", "006"}) f.own(p + n + ".jpg");
    ASSERT_EQ(::mkfifo((f.folder / (p + "002.dat")).c_str(), 0600), 0);
    fs::create_directories(f.folder / (p + "003.dat"));
    fs::create_symlink("/dev/zero", f.folder / (p + "004.DAT"));
    fs::remove(f.folder / (p + "005.jpg"));
    ASSERT_EQ(::mkfifo((f.folder / (p + "005.jpg")).c_str(), 0600), 0);
    touch(f.folder / (p + "005.dat"));
    touch(f.folder / (p + "006.dat"));
    EXPECT_EQ(PackagePhotos::Counted(f.db, f.folder, p), std::vector<std::string>{p + "006"});
    EXPECT_EQ(PackagePhotos::List(f.db, f.folder, p).size(), 6u) << "the dialog still lists them, to be deleted";
}
