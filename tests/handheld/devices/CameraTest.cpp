// The camera through GStreamer, driven by the photo dialog: pictures from videotestsrc in place of
// the capture device, devices that cannot be opened or give no picture, the set-up program.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "exchange/returns/FieldPhotoFiles.h"
#include "handheld/devices/Camera.h"
#include "handheld/inspection/CPhotoDlg.h"
#include "handheld/map/MapEngine.h"
#include "handheld/package/HandheldSql.h"
#include "platform/forms/ModalRunner.h"
#include "platform/process/Process.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedPrompter;

const std::string kPrefix = "A123000745";

struct Ppm {
    int width = 0, height = 0;
    std::string pixels;  // RGB
};

// Decodes with djpeg, which exits 0 only for a JPEG it read without a warning.
bool decodeJpeg(const fs::path& jpeg, const fs::path& work, Ppm& out) {
    const fs::path ppm = work / (jpeg.stem().string() + ".ppm");
    if (process::Run("/usr/bin/djpeg", {"-pnm", "-outfile", ppm.string(), jpeg.string()}) != 0) return false;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) return false;
    out.pixels.assign(std::istreambuf_iterator<char>(in), {});
    return out.pixels.size() == static_cast<std::size_t>(out.width) * out.height * 3;
}

// Capture settings of one test, put back at its end.
struct CaptureSetting {
    CaptureSetting(const std::string& source, const std::string& device) {
        ::unsetenv("PELANDRA_CAMERA_SOURCE");
        ::unsetenv("PELANDRA_CAMERA_DEVICE");
        camera::setCaptureSource(source);
        camera::setCaptureDevice(device);
    }
    ~CaptureSetting() {
        camera::setCaptureSource({});
        camera::setCaptureDevice({});
    }
};

struct CameraFixture {
    testing_support::TempDir dir;
    fs::path folder = dir.path() / "PHOTO";
    fs::path programFolder = dir.path() / "Pelagrino";
    CMapEngine engine;
    std::unique_ptr<camera::GStreamerCamera> cam;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    std::vector<std::string> listed;

    CameraFixture() {
        fs::create_directories(folder);
        fs::create_directories(programFolder);
        engine.SetGpsPosition(1512345.5, 4987654.25);
    }
    // Runs the dialog with the camera the settings give; `script` acts on it before "Exit".
    void run(const std::function<void(CPhotoDlg&)>& script) {
        cam = camera::GStreamerCamera::Load();
        ASSERT_NE(cam, nullptr);
        modal.expect<CPhotoDlg>([&](CPhotoDlg& d) {
            script(d);
            listed.clear();
            for (int i = 0; i < d.m_list.getCount(); ++i) listed.push_back(d.m_list.getText(i));
            d.m_buttonExit.click();
        });
        sqlite3* db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::Create);
        CPhotoDlg dlg("AG7", folder, kPrefix, [] { return 123.45; }, engine, db, programFolder);
        dlg.loadCamera = [this] { return cam.get(); };
        dlg.openFile = [](const fs::path&) { return true; };
        dlg.now = [] { return std::string("20060303140509"); };
        EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
        HandheldSql::Close(db);
    }
};

TEST(GStreamerCamera, TakesPhotosFromTheTestSource) {
    CaptureSetting setting("videotestsrc", "/nonexistent/video0");
    CameraFixture f;
    f.run([](CPhotoDlg& d) {
        d.m_buttonNew.click();
        d.m_buttonNew.click();
    });
    EXPECT_EQ(f.listed, (std::vector<std::string>{kPrefix + "001", kPrefix + "002"}));
    for (const char* n : {"001", "002"}) {
        const fs::path jpeg = f.folder / (kPrefix + n + ".jpg");
        Ppm picture;
        ASSERT_TRUE(decodeJpeg(jpeg, f.dir.path(), picture)) << jpeg;
        EXPECT_EQ(picture.width, 320);
        EXPECT_EQ(picture.height, 240);
        // The test source's colour bars: the left bar is light, the picture is not one colour.
        EXPECT_GT(static_cast<unsigned char>(picture.pixels[0]), 150);
        EXPECT_NE(picture.pixels.substr(0, 3), picture.pixels.substr(picture.pixels.size() / 2 + 3 * 160, 3));

        FieldPhotoFiles::InfoValues info;
        std::string why;
        ASSERT_TRUE(FieldPhotoFiles::ReadInfoFile((f.folder / (kPrefix + n + ".dat")).string(), info, why)) << why;
        EXPECT_EQ(info.stamp, "20060303140509");
        EXPECT_DOUBLE_EQ(info.x, 1512345.5);
        EXPECT_DOUBLE_EQ(info.y, 4987654.25);
        EXPECT_EQ(info.heading, 1234);
    }
    // Nothing but the photos and their info files is left in the folder.
    int files = 0;
    for (const auto& e : fs::directory_iterator(f.folder)) ++files, (void)e;
    EXPECT_EQ(files, 4);
}

TEST(GStreamerCamera, DeviceThatCannotBeUsed) {
    testing_support::TempDir other;
    const std::string missing = (other.path() / "video9").string();
    struct Case {
        std::string device, message;
    } cases[] = {
        // No such device: the box names it, the camera is not started.
        {missing, "Impossibile caricare " + missing + "!"},
        // A device that is no capture device: the capture fails, nothing is written or listed.
        {"/dev/null", "Errore SCC_RealTimeCamera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        CaptureSetting setting("v4l2src", c.device);
        CameraFixture f;
        f.prompts.expectMessage(c.message);
        f.run([](CPhotoDlg& d) { d.m_buttonNew.click(); });
        EXPECT_EQ(f.prompts.pending(), 0u);
        EXPECT_TRUE(f.listed.empty());
        EXPECT_TRUE(fs::is_empty(f.folder));
    }
}

TEST(GStreamerCamera, ChosenSourceMustBeAnElement) {
    for (const char* source : {"nosuchsource", "videotestsrc ! filesink location=/tmp/x", "../videotestsrc"}) {
        CaptureSetting setting(source, {});
        EXPECT_EQ(camera::GStreamerCamera::Load(), nullptr) << source;
    }
    // The environment comes before the setting.
    CaptureSetting setting("nosuchsource", {});
    ::setenv("PELANDRA_CAMERA_SOURCE", "videotestsrc", 1);
    EXPECT_EQ(camera::captureSource(), "videotestsrc");
    EXPECT_NE(camera::GStreamerCamera::Load(), nullptr);
    ::unsetenv("PELANDRA_CAMERA_SOURCE");
    EXPECT_EQ(camera::captureDevice(), "/dev/video0");
    // Without a picture nothing is written.
    testing_support::TempDir dir;
    CaptureSetting test("videotestsrc", {});
    auto cam = camera::GStreamerCamera::Load();
    ASSERT_NE(cam, nullptr);
    EXPECT_FALSE(cam->HasExport("SCC_InitDMA"));
    EXPECT_EQ(cam->Call("SCC_CompressUserBitmap", dir.path() / "a.jpg"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "a.jpg"));
}

TEST(GStreamerCamera, TheDeviceCameraIsTheDefault) {
    CaptureSetting setting("videotestsrc", {});
    ::unsetenv("PELANDRA_CAMERA");
    camera::CameraLibrary* lib = camera::SharedLibrary();
    EXPECT_NE(dynamic_cast<camera::GStreamerCamera*>(lib), nullptr);
    ::setenv("PELANDRA_CAMERA", "simulated", 1);
    EXPECT_EQ(camera::SharedLibrary(), lib);  // loaded once, kept for the run
    ::unsetenv("PELANDRA_CAMERA");
}

TEST(GStreamerCamera, SetupRunsTheProgramOfTheProgramFolder) {
    CaptureSetting setting("videotestsrc", {});
    CameraFixture f;
    // The card's names compare without case; the program gets no arguments and is waited for.
    const fs::path program = f.programFolder / "camsetup.exe";
    std::ofstream(program) << "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran\"\n";
    fs::permissions(program, fs::perms::owner_all);
    f.run([&](CPhotoDlg& d) {
        d.m_buttonSetup.click();
        EXPECT_EQ(testing_support::readFile(f.programFolder / "ran"), "0\n");
        fs::remove(program);
        f.prompts.expectMessage("Impossibile avviare " + (f.programFolder / "CAMSETUP.exe").string() + "!",
                                prompt::OK, "Errore");
        d.m_buttonSetup.click();
        EXPECT_EQ(f.prompts.pending(), 0u);
    });
}

TEST(SimulatedCamera, WritesItsPictureOnlyAfterTakingIt) {
    // Without a picture nothing is written; a folder that is not there fails cleanly.
    testing_support::TempDir dir;
    camera::SimulatedCamera cam;
    EXPECT_TRUE(cam.HasExport("SCC_InitDMA"));
    EXPECT_EQ(cam.Call("SCC_CompressUserBitmap", dir.path() / "a.jpg"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "a.jpg"));
    EXPECT_FALSE(camera::WriteJpeg(dir.path() / "none" / "b.jpg", std::vector<unsigned char>(12, 0), 2, 2));
    EXPECT_FALSE(camera::WriteJpeg(dir.path() / "c.jpg", std::vector<unsigned char>(5, 0), 2, 2));
    EXPECT_TRUE(camera::WriteJpeg(dir.path() / "d.jpg", std::vector<unsigned char>(12, 200), 2, 2));
    EXPECT_EQ(testing_support::readFile(dir.path() / "d.jpg").substr(0, 2), "\xFF\xD8");
}

}  // namespace
