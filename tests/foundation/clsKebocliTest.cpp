/*
 * Drives the start and end of the program over a home folder and checks what each leaves on disk
 * and in the shared context. The first AppContext call, or StartAppContext, builds the context;
 * later calls reach the same settings until EndAppContext, after which the next call is a new
 * start. Whatever the start reads, such as servers.dat or tabelle.mdb, must therefore be in place
 * before it. The folder tests plant a file in each folder and look at which ones survive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"
#include "tests/support/Undeletable.h"

namespace fs = std::filesystem;

namespace {

// Paths are relative to the home folder. The tests loop over this list both to plant files and to
// check them, so a folder added to the program's start belongs here too.
const char* kFolders[] = {"tmp",
                          "tmp/fglc",
                          "tmp/fglc/dwnui",
                          "tmp/fglc/dwnui/upload",
                          "tmp/fglc/dwnui/load",
                          "tmp/fglc/dwnui/current",
                          "tmp/fglc/map",
                          "log",
                          "tmp/fglc/zipagg"};

void plant(const fs::path& p) { std::ofstream(p) << "x"; }

using testing_support::makeUndeletable;

class clsKebocliTest : public testing_support::StartupTest {};

// Subfolders are passed over by the regular-file test, so a parent such as tmp is also expected to
// hold leggimi.txt alone.
TEST_F(clsKebocliTest, FirstStartCreatesTheNineFoldersEachWithItsWarningOnly) {
    // Done first so that the HttpConnected value of 1 checked below comes from this start.
    Qlxicli::Disconnect();
    clsKebocli& ctx = AppContext();
    for (const char* f : kFolders) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home / f))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"leggimi.txt"}) << f;
    }
    EXPECT_EQ(DataFolder, home.string());
    EXPECT_EQ(TempFolder, (home / "tmp/fglc").string());
    EXPECT_EQ(DownloadFolder, (home / "tmp/fglc/dwnui").string());
    EXPECT_EQ(MapFolder, (home / "tmp/fglc/map").string());
    EXPECT_EQ(ctx.FileTempTransito, (home / "tmp/fglc/tmpui.dat").string());
    EXPECT_EQ(ctx.NomeFileLogQlxicli, (home / "log/httplog.log").string());
    EXPECT_EQ(ctx.FileServerSetting, (home / "servers.dat").string());
    EXPECT_EQ(IniFiles::BufferSize(), 1024);
    EXPECT_TRUE(ctx.DbTabelle.isReadOnly());
    EXPECT_TRUE(ctx.DbDichiara.isOpen());
    EXPECT_EQ(TabelleFieldKebo::TableName(32), "KEBOUTENTI");
    EXPECT_EQ(Qlxicli::HttpConnected(), 1);
    EXPECT_EQ(ctx.ServerKebo, "");  // no servers.dat
    EXPECT_EQ(ctx.TabelleListaFogli(), nullptr);
}

// The relative value is resolved against the current folder, "." and the trailing slash are
// removed, and the folder is created.
TEST_F(clsKebocliTest, ARelativeProgramFolderIsMadeAbsolute) {
    const fs::path before = fs::current_path();
    fs::current_path(home);
    ::setenv("VESTRUM_HOME", "sub/./prog/", 1);
    const std::string folder = ProgramFolder();
    // The current folder belongs to the whole process, so it is put back before any check.
    fs::current_path(before);
    EXPECT_EQ((home / "sub" / "prog").string(), folder);
    EXPECT_TRUE(fs::is_directory(home / "sub" / "prog"));
}

TEST_F(clsKebocliTest, KeptFoldersKeepTheirFilesOthersAreEmptiedAtStartAndEnd) {
    {
        // The inner block closes the stream, so the text is on disk before the start reads the
        // server address from it.
        std::ofstream(file("servers.dat")) << "[SERVER]\r\nLOCATION=http://127.0.0.1:1/\r\n";
    }
    AppContext();
    EXPECT_EQ(AppContext().ServerKebo, "http://127.0.0.1:1/");
    for (const char* f : kFolders) plant(home / f / "left.dat");
    fs::create_directories(home / "tmp/fglc/cmdline");
    plant(home / "tmp/fglc/cmdline/sub.dat");
    EndAppContext();
    // Of the nine folders only these three keep their files; the same rule is checked after the
    // end and again after a new start.
    const std::vector<std::string> kept = {"tmp", "tmp/fglc/dwnui/upload", "log"};
    auto keptFolder = [&](const std::string& f) { return std::find(kept.begin(), kept.end(), f) != kept.end(); };
    for (const char* f : kFolders) EXPECT_EQ(fs::exists(home / f / "left.dat"), keptFolder(f)) << "end " << f;
    EXPECT_TRUE(fs::exists(home / "tmp/fglc/cmdline/sub.dat"));  // subfolders are not touched

    // Planted again because the end has just removed the files from six folders; without this the
    // check after the second start would pass even if the start deleted nothing.
    for (const char* f : kFolders) plant(home / f / "left.dat");
    AppContext();  // a second start reuses what is there
    for (const char* f : kFolders) EXPECT_EQ(fs::exists(home / f / "left.dat"), keptFolder(f)) << "start " << f;
    EXPECT_TRUE(fs::exists(home / "dichiara.mdb"));
}

// One file that resists deletion must not cut the clean-up short: the other folders are still
// emptied, the database closed and the connection dropped.
TEST_F(clsKebocliTest, TheEndDoesEveryStepPastAFileItCannotDelete) {
    AppContext();
    const fs::path stuck = home / "tmp/fglc/stuck.dat";
    plant(stuck);
    for (const char* f : {"tmp/fglc/zipagg", "tmp/fglc/map", "tmp/fglc/dwnui", "tmp/fglc/dwnui/current"})
        plant(home / f / "left.dat");
    if (!makeUndeletable(stuck, true)) GTEST_SKIP() << "no way to make a file undeletable here";
    EndAppContext();
    // The result is stored and the file made deletable again before the checks, so that the
    // protection is lifted even when they fail.
    const bool stayed = fs::exists(stuck);
    makeUndeletable(stuck, false);
    EXPECT_TRUE(stayed);
    for (const char* f : {"tmp/fglc/zipagg", "tmp/fglc/map", "tmp/fglc/dwnui", "tmp/fglc/dwnui/current"})
        EXPECT_FALSE(fs::exists(home / f / "left.dat")) << f;
    EXPECT_FALSE(GestTabelle::Database().isOpen());
    EXPECT_EQ(0, Qlxicli::HttpConnected());
}

TEST_F(clsKebocliTest, TransitCacheAndGisVariables) {
    clsKebocli& ctx = AppContext();
    ctx.ClearTransito();  // no file: nothing happens
    plant(ctx.FileTempTransito);
    ctx.ClearTransito();
    EXPECT_FALSE(fs::exists(ctx.FileTempTransito));
    ctx.PreparaKebo();
    clsListaFogli* first = ctx.TabelleListaFogli();
    ASSERT_NE(first, nullptr);
    // Preparing a second time must still leave a usable list, with its import counter at 0. The
    // pointer taken earlier is not used again after this call.
    ctx.PreparaKebo();
    EXPECT_NE(ctx.TabelleListaFogli(), nullptr);
    EXPECT_EQ(ctx.TabelleListaFogli()->nextImport(), 0);
    ctx.VariabiliGis().AggiungiVariabile("A", "1");
    EXPECT_EQ(ctx.VariabiliGis().GetVariabile("A", ""), "1");
}

// Each round expects one critical message, a false result and no context left behind.
TEST_F(clsKebocliTest, StartWithoutUsableTabelleShowsWhyAndCreatesNothing) {
    const std::string broken[] = {"", "not a database at all\x01\x02"};
    for (const std::string& content : broken) {
        fs::remove(home / "tabelle.mdb");
        // An entry without content writes nothing, so that round runs with no tabelle.mdb at all;
        // the other has a file that is no database.
        if (!content.empty()) std::ofstream(home / "tabelle.mdb", std::ios::binary) << content;
        testing_support::ScriptedPrompter p;
        p.expectMessage("re:^Impossibile avviare il programma:\r.*");
        EXPECT_FALSE(StartAppContext());
        EXPECT_FALSE(AppContextExists());
        EXPECT_EQ(p.messages.at(0).icon, prompt::Icon::Critical);
        // Clears what the failed start left in GestTabelle, so the next round and later tests do
        // not inherit it.
        GestTabelle::ResetForTests();
    }
}

TEST_F(clsKebocliTest, OddBytesInTheSettingsFilesGiveTheirDefaults) {
    // The length is given because the text contains NUL bytes; built from the bare literal, the
    // string would stop after its first two bytes.
    std::ofstream(file("servers.dat"), std::ios::binary) << std::string("\xFF\xFE\x00[SERVER\r\nLOCATION\x00=x\r\n", 22);
    std::ofstream(file("defaults.ini"), std::ios::binary) << "\x80\x81[AGGIO]]\r\n";
    EXPECT_TRUE(StartAppContext());
    EXPECT_EQ(AppContext().ServerKebo, "");
}

}  // namespace
