/*
 * Checks reading and writing of the two settings files, servers.dat and defaults.ini, inside a
 * temporary folder. Buffer size and default file are state shared by all callers of IniFiles,
 * which InitIni sets and ReadDefaultIni relies on. The fixture sets them again before each test,
 * as some tests change them. Neither file exists at first: a test writes it, or lets
 * WriteIniString create it.
 */
#include "foundation/files/IniFiles.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n of the samples as written.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

using testing_support::readFile;

class IniFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        servers = (dir.path() / IniFiles::ServersFileName).string();
        defaults = (dir.path() / IniFiles::DefaultsFileName).string();
        IniFiles::InitIni(1024, defaults);
    }
    testing_support::TempDir dir;
    std::string servers;
    std::string defaults;
};

struct Listed {
    const IniFiles::Setting* setting;
    bool inServers;
    // Compared as it stands, so an empty entry means that the setting must read as empty text.
    // Campaign is the exception: its expected value is worked out by the test.
    std::string expectedDefault;  // empty: the setting's own
};

// The order matters: the write test numbers its values by position, so Campaign, the eleventh,
// gets "v11" and RegionForTree, the fourteenth, gets "v14". New entries in between would shift the
// values checked there.
std::vector<Listed> everyKey() {
    return {
        {&IniFiles::ServerLocation, true, ""},  {&IniFiles::LastUser, true, ""},
        {&IniFiles::FrontLavCat, true, ""},     {&IniFiles::FrontLavCatUi, true, ""},
        {&IniFiles::ClientVersion, false, ""},  {&IniFiles::TablesDate, false, ""},
        {&IniFiles::CropsDate, false, ""},      {&IniFiles::CatalogsDate, false, ""},
        {&IniFiles::LastSeek, false, ""},       {&IniFiles::LastSeekSheet, false, ""},
        {&IniFiles::Campaign, false, ""},       {&IniFiles::RegionFilter, false, "0"},
        {&IniFiles::RegionForChoice, false, "-1"}, {&IniFiles::RegionForTree, false, "3"},
    };
}

std::string yearNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 2024 is held as 124.
    return std::to_string(local.tm_year + 1900);
}

// Variant 0 has no files, variant 1 a file without the wanted sections and an empty one, and
// variant 2 folders in place of the files, which cannot be read as text.
TEST_F(IniFilesTest, EveryKeyGivesItsDefaultWhenFileIsMissingEmptyOrUnreadable) {
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 1) {
            writeFile(servers, "[OTHER]\r\nX=1\r\n");
            writeFile(defaults, "");
        } else if (variant == 2) {
            fs::remove(servers);
            fs::remove(defaults);
            fs::create_directory(servers);
            fs::create_directory(defaults);
        }
        for (const Listed& l : everyKey()) {
            const IniFiles::Setting& s = *l.setting;
            // Campaign is recognised by the address of its setting, since its default is the
            // current year and cannot stand in a fixed table.
            std::string expected = &s == &IniFiles::Campaign ? yearNow() : l.expectedDefault;
            EXPECT_EQ(IniFiles::Read(s, l.inServers ? servers : defaults), expected)
                << s.section << " " << s.key << " variant " << variant;
        }
    }
    EXPECT_EQ(IniFiles::CurrentYearText().size(), 4u);
}

TEST_F(IniFilesTest, EveryKeyReadsBackWhatWasWrittenWhateverTheCase) {
    int n = 0;
    for (const Listed& l : everyKey()) {
        const IniFiles::Setting& s = *l.setting;
        std::string value = "v" + std::to_string(++n);
        IniFiles::WriteIniString(std::string(s.section), std::string(s.key), value, l.inServers ? servers : defaults);
        std::string lower(s.key);
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The key is asked for in small letters, and "x" would show up if it were not found.
        EXPECT_EQ(IniFiles::ReadIniString(std::string(s.section), lower, "x", l.inServers ? servers : defaults), value);
    }
    // ISTAT is one key for both readers: the later write holds.
    EXPECT_EQ(IniFiles::Read(IniFiles::RegionForChoice, defaults), "v14");
    EXPECT_EQ(IniFiles::ReadDefaultIni("REG", "ISTAT", "-1"), "v14");
    EXPECT_EQ(IniFiles::ReadDefaultIni("CONFIG", "CAMPAGNA", "x"), "v11");
    // Nothing of servers.dat went into defaults.ini.
    EXPECT_EQ(IniFiles::ReadDefaultIni("DEFAULT", "UID", "none"), "none");
}

TEST_F(IniFilesTest, LocationWithoutServerSectionAndEmptyValues) {
    writeFile(servers, "[DEFAULT]\r\nUID=rossi\r\n[FRONT]\r\nLAVCAT=\r\n");
    EXPECT_EQ(IniFiles::ReadIniString("SERVER", "LOCATION", "", servers), "");
    // A key that is present with nothing after "=" counts as found, so the empty value wins over
    // the default.
    EXPECT_EQ(IniFiles::ReadIniString("FRONT", "LAVCAT", "dflt", servers), "");
    EXPECT_EQ(IniFiles::ReadIniString("default", "uid", "", servers), "rossi");
}

TEST_F(IniFilesTest, ValueOf1100CharactersReadsAsFirst1023) {
    std::string value;
    for (int i = 0; i < 1100; ++i) value += static_cast<char>('0' + i % 10);
    IniFiles::WriteIniString("SERVER", "LOCATION", value, servers);
    // A buffer of 1024 leaves room for 1023 characters and the closing NUL. Only the reading is
    // cut: after InitIni with 2048 the same file gives all 1100.
    EXPECT_EQ(IniFiles::ReadIniString("SERVER", "LOCATION", "", servers), value.substr(0, 1023));
    IniFiles::InitIni(2048, defaults);
    EXPECT_EQ(IniFiles::ReadIniString("SERVER", "LOCATION", "", servers), value);
}

TEST_F(IniFilesTest, WritingUidTwiceKeepsOneLine) {
    IniFiles::WriteIniString("DEFAULT", "UID", "rossi", servers);
    IniFiles::WriteIniString("DEFAULT", "UID", "bianchi", servers);
    EXPECT_EQ(readFile(servers), "[DEFAULT]\r\nUID=bianchi\r\n");
}

// A folder stands where the file should be, so the write fails, and it does so silently. In the
// second case the parent folder is missing and must not be created for the sake of the write.
TEST_F(IniFilesTest, UnwritableFileLeavesSettingUnchangedWithoutError) {
    fs::create_directory(defaults);
    EXPECT_NO_THROW(IniFiles::WriteIniString("GISPARAMS", "DATACATALOGHI", "", defaults));
    EXPECT_TRUE(fs::is_directory(defaults));
    EXPECT_NO_THROW(IniFiles::WriteIniString("A", "B", "c", (dir.path() / "no" / "x.ini").string()));
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST_F(IniFilesTest, InitIniSetsSizeAndDefaultFile) {
    writeFile(defaults, "[AGGIO]\r\nVERSION=2.3.0\r\n");
    EXPECT_EQ(IniFiles::ReadDefaultIni("AGGIO", "VERSION", ""), "2.3.0");
    IniFiles::InitIni(4, servers);
    EXPECT_EQ(IniFiles::BufferSize(), 4);
    EXPECT_EQ(IniFiles::DefaultFile(), servers);
    // Size 4 leaves three characters, so "2.3.0" reads as "2.3".
    EXPECT_EQ(IniFiles::ReadIniString("AGGIO", "VERSION", "", defaults), "2.3");
    // The default file is now servers.dat, which was never written, so the default is returned,
    // and it is cut to the buffer as well: "none" becomes "non".
    EXPECT_EQ(IniFiles::ReadDefaultIni("AGGIO", "VERSION", "none"), "non");
}

}  // namespace
