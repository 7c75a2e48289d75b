/*
 * Checks reading and writing of INI settings against real files in temporary folders. Reads go
 * mostly through a table of file contents and expected values, and fall back on the caller's
 * default when the file, section or key cannot be found or read. Writes change one key and are
 * compared with the whole file, so line ends, blank lines and the order of lines count as well. A
 * write that is refused or fails returns false and must leave the old contents in place.
 */
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/core/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as the cases spell them, and the stream is closed on return,
// before the file is read.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

using testing_support::readFile;

struct ReadCase {
    const char* name;
    // An empty text still creates the file, so a missing file and an empty one are separate cases.
    const char* contents;  // nullptr: no file
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

// Some rows differ by one detail. A pair of quotes is stripped but the blanks inside it stay,
// while a lone quote is kept. A second section of the same name is not searched: with [A], [B] and
// [a], the K=2 under [a] is not found and the default is given. A default loses its trailing
// blanks but keeps the leading ones, "  d  " becoming "  d".
const ReadCase kReads[] = {
    {"missing file", nullptr, "SERVER", "LOCATION", "dflt", "dflt"},
    {"missing section", "[DEFAULT]\r\nUID=rossi\r\n", "SERVER", "LOCATION", "dflt", "dflt"},
    {"missing key", "[SERVER]\r\nOTHER=1\r\n", "SERVER", "LOCATION", "dflt", "dflt"},
    {"empty value is not the default", "[DEFAULT]\r\nUID=\r\n", "DEFAULT", "UID", "dflt", ""},
    {"names without case", "[server]\r\nLocation=http://h/\r\n", "SERVER", "LOCATION", "", "http://h/"},
    {"Latin-1 letters without case", "[CITTÀ]\r\nNOMÈ=1\r\n", "città", "nomè", "", "1"},
    {"LF line ends", "[A]\nK=v\n[B]\nK=w\n", "B", "K", "", "w"},
    {"mixed line ends, no final line end", "[A]\r\nX=1\n[B]\r\nK=last", "B", "K", "", "last"},
    {"blanks around names and value", "  [ A ]  \r\n\t K  =  some value \t\r\n", "A", "K", "", "some value"},
    {"double quotes stripped", "[A]\r\nK=\"  quoted \"\r\n", "A", "K", "", "  quoted "},
    {"single quotes stripped", "[A]\r\nK='x'\r\n", "A", "K", "", "x"},
    {"unmatched quote kept", "[A]\r\nK=\"x\r\n", "A", "K", "", "\"x"},
    {"value keeps later equals signs", "[A]\r\nK=a=b\r\n", "A", "K", "", "a=b"},
    {"comment line is no key", "[A]\r\n;K=commented\r\n", "A", "K", "dflt", "dflt"},
    {"line without equals is no key", "[A]\r\nK\r\n", "A", "K", "dflt", "dflt"},
    {"keys before any section are ignored", "K=top\r\n[A]\r\n", "A", "K", "dflt", "dflt"},
    {"first key of a name wins", "[A]\r\nK=1\r\nk=2\r\n", "A", "K", "", "1"},
    {"first section of a name wins", "[A]\r\nX=1\r\n[B]\r\n[a]\r\nK=2\r\n", "A", "K", "dflt", "dflt"},
    {"key of another section is not read", "[A]\r\n[B]\r\nK=b\r\n", "A", "K", "dflt", "dflt"},
    {"default loses trailing blanks", "", "A", "K", "  d  ", "  d"},
    {"empty file", "", "A", "K", "dflt", "dflt"},
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesValueOrDefault) {
    const ReadCase& c = GetParam();
    testing_support::TempDir dir;
    fs::path file = dir.path() / "settings.ini";
    if (c.contents) writeFile(file, c.contents);
    // The size of 1024 is larger than any value in the table, so cutting plays no part here.
    EXPECT_EQ(profile::readString(c.section, c.key, c.defaultValue, 1024, file), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(kReads));

// The size counts one place for an end mark, as a C buffer would: 1024 gives 1023 characters, 1101
// gives all 1100, and 4 gives "abc". Sizes 1 and 0 both give an empty text, so taking one from
// zero must not wrap round.
TEST(ProfileReadBuffer, OverLongValueIsCutToSizeLessOne) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "s.ini";
    std::string value(1100, 'x');
    // Running through the alphabet shows a cut taken from the wrong place, which a row of equal
    // letters would hide.
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
    writeFile(file, "[A]\r\nK=" + value + "\r\n");
    EXPECT_EQ(profile::readString("A", "K", "", 1024, file), value.substr(0, 1023));
    EXPECT_EQ(profile::readString("A", "K", "", 1101, file), value);
    EXPECT_EQ(profile::readString("A", "K", "", 4, file), "abc");
    EXPECT_EQ(profile::readString("A", "K", "", 1, file), "");
    EXPECT_EQ(profile::readString("A", "K", "", 0, file), "");
    // The default is cut the same way.
    EXPECT_EQ(profile::readString("A", "MISSING", "defaults", 4, file), "def");
}

TEST(ProfileReadBuffer, CutCountsCharactersNotBytes) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "s.ini";
    writeFile(file, "[A]\r\nK=èèèè\r\n");
    // A size of 3 leaves room for two characters. Each of these letters takes two bytes in UTF-8,
    // so a count of bytes would give one letter.
    EXPECT_EQ(profile::readString("A", "K", "", 3, file), "èè");
}

TEST(ProfileReadBuffer, UnreadableFileGivesDefault) {
    testing_support::TempDir dir;
    // A folder stands where the file should be, so the path exists but has no text to read.
    fs::create_directory(dir.path() / "folder.ini");
    EXPECT_EQ(profile::readString("A", "K", "dflt", 1024, dir.path() / "folder.ini"), "dflt");
}

TEST(ProfileReadBuffer, FileWithoutReadPermissionGivesDefault) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "s.ini";
    writeFile(file, "[A]\r\nK=v\r\n");
    fs::permissions(file, fs::perms::none);
    // A user such as root reads the file in spite of its permissions, and the test would then
    // prove nothing.
    if (std::ifstream(file).is_open()) GTEST_SKIP() << "permissions do not bind this user";
    EXPECT_EQ(profile::readString("A", "K", "dflt", 1024, file), "dflt");
    // The write fails too: without reading the old lines it could not keep them.
    EXPECT_FALSE(profile::writeString("A", "K", "w", file));
}

TEST(ProfileWrite, CreatesFileSectionAndKeyWithCrLf) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "servers.dat";
    ASSERT_TRUE(profile::writeString("DEFAULT", "UID", "rossi", file));
    EXPECT_EQ(readFile(file), "[DEFAULT]\r\nUID=rossi\r\n");
    // A new section goes to the end, with a blank line before it.
    ASSERT_TRUE(profile::writeString("SERVER", "LOCATION", "http://h/", file));
    EXPECT_EQ(readFile(file), "[DEFAULT]\r\nUID=rossi\r\n\r\n[SERVER]\r\nLOCATION=http://h/\r\n");
    // "default" finds the section written as [DEFAULT], whose header keeps its spelling. The new
    // key goes above the blank line, next to the other key of its section.
    ASSERT_TRUE(profile::writeString("default", "Other", "1", file));
    EXPECT_EQ(readFile(file), "[DEFAULT]\r\nUID=rossi\r\nOther=1\r\n\r\n[SERVER]\r\nLOCATION=http://h/\r\n");
    EXPECT_EQ(profile::readString("SERVER", "LOCATION", "", 1024, file), "http://h/");
}

TEST(ProfileWrite, ReplacesKeyInPlaceAndKeepsEveryOtherLine) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "defaults.ini";
    writeFile(file,
              "; settings\n[PREFS]\nLASTSEEK=C123\n  ; note\nlastseekf = F7\n\n[REG]\nVALUE=0\n");
    // The key is found without case and its line is rewritten in the caller's spelling, without
    // the blanks around the equals sign. LASTSEEK, which is the beginning of the key's name, must
    // not be taken for it. The LF line ends of the whole file become CR LF.
    ASSERT_TRUE(profile::writeString("prefs", "LASTSEEKF", "F0", file));
    EXPECT_EQ(readFile(file),
              "; settings\r\n[PREFS]\r\nLASTSEEK=C123\r\n  ; note\r\nLASTSEEKF=F0\r\n\r\n[REG]\r\nVALUE=0\r\n");
}

TEST(ProfileWrite, NewKeyGoesAfterLastLineOfItsSection) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "defaults.ini";
    writeFile(file, "[REG]\r\nVALUE=0\r\n\r\n[PREFS]\r\nLASTSEEK=C1\r\n");
    // The blank line before [PREFS] counts as a separator, so ISTAT goes above it and not just
    // before the next header.
    ASSERT_TRUE(profile::writeString("REG", "ISTAT", "3", file));
    EXPECT_EQ(readFile(file), "[REG]\r\nVALUE=0\r\nISTAT=3\r\n\r\n[PREFS]\r\nLASTSEEK=C1\r\n");
}

TEST(ProfileWrite, SecondWriteKeepsOneLineAndEmptyValueStays) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "servers.dat";
    ASSERT_TRUE(profile::writeString("DEFAULT", "UID", "rossi", file));
    ASSERT_TRUE(profile::writeString("DEFAULT", "UID", "bianchi", file));
    EXPECT_EQ(readFile(file), "[DEFAULT]\r\nUID=bianchi\r\n");
    // An empty value does not delete the key: the line stays as "UID=" and reads back as an empty
    // text, not as the default.
    ASSERT_TRUE(profile::writeString("DEFAULT", "UID", "", file));
    EXPECT_EQ(readFile(file), "[DEFAULT]\r\nUID=\r\n");
    EXPECT_EQ(profile::readString("DEFAULT", "UID", "dflt", 1024, file), "");
}

TEST(ProfileWrite, RefusesWhatCouldNotBeReadBackAndLeavesFileAlone) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "servers.dat";
    writeFile(file, "[DEFAULT]\r\nUID=rossi\r\n");
    // The line breaks in this value would add a section and a key of their own to the file.
    EXPECT_FALSE(profile::writeString("DEFAULT", "UID", "x\r\n[SERVER]\r\nLOCATION=http://evil/", file));
    // A line is split at its first equals sign, so this one would read back as key U with the
    // value "ID=x".
    EXPECT_FALSE(profile::writeString("DEFAULT", "U=ID", "x", file));
    EXPECT_FALSE(profile::writeString("DEF]AULT", "UID", "x", file));
    EXPECT_FALSE(profile::writeString("DEFAULT", "UID\n", "x", file));
    // A line starting with a bracket would read as a section header, and the next one, with a
    // semicolon after its blank, as a comment.
    EXPECT_FALSE(profile::writeString("DEFAULT", "[SERVER", "x", file));
    EXPECT_FALSE(profile::writeString("DEFAULT", " ;UID", "x", file));
    EXPECT_EQ(readFile(file), "[DEFAULT]\r\nUID=rossi\r\n");
}

TEST(ProfileWrite, UnwritablePlaceGivesFalse) {
    testing_support::TempDir dir;
    EXPECT_FALSE(profile::writeString("A", "K", "v", dir.path() / "missing" / "s.ini"));
    fs::create_directory(dir.path() / "folder.ini");
    EXPECT_FALSE(profile::writeString("A", "K", "v", dir.path() / "folder.ini"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.ini"));
    // The one entry is folder.ini: the missing folder was not created and no temporary file stayed
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ProfileWrite, LinkedFileIsWrittenThroughTheLink) {
    testing_support::TempDir dir;
    fs::path real = dir.path() / "shared.ini";
    fs::path link = dir.path() / "servers.dat";
    writeFile(real, "[DEFAULT]\r\nUID=rossi\r\n");
    fs::create_symlink(real, link);
    ASSERT_TRUE(profile::writeString("DEFAULT", "UID", "bianchi", link));
    // Putting a new file in place of the link would leave the shared file with its old value, so
    // both the link and its target are checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "[DEFAULT]\r\nUID=bianchi\r\n");
}

TEST(ProfileWrite, ValueRoundTripsThroughReadWhenItHasNoOuterBlanks) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "s.ini";
    // Each value resembles syntax: an equals sign, a semicolon, brackets, and quotes that open the
    // value but do not close it, so they are not stripped.
    const std::string values[] = {"plain", "a = b", "città ; x", "[not a section]", "\"q\" inside"};
    for (const std::string& v : values) {
        ASSERT_TRUE(profile::writeString("S", "K", v, file));
        EXPECT_EQ(profile::readString("S", "K", "", 1024, file), v);
    }
}

TEST(ProfileWrite, AFullDiskKeepsTheOldSettingsAndLeavesNoTemporary) {
    testing_support::TempDir dir;
    const fs::path ini = dir.path() / "Kebocli.ini";
    const std::string old = "[Server]\r\nUrl=http://a\r\n";
    writeFile(ini, old);
    // The old file has 24 bytes and the limit is 32, while the new contents would need 528, so the
    // write must fail partway. The limit is set in a child process, which leaves the test's own
    // writes below unaffected.
    int code = testing_support::inChildWithFileLimit(old.size() + 8, [&] {
        return profile::writeString("Server", "Url", std::string(512, 'h'), ini) ? 0 : 1;
    });
    EXPECT_EQ(code, 1);  // refused, as a write that fails must be
    EXPECT_EQ(readFile(ini), old);
    EXPECT_EQ(testing_support::filesIn(dir.path()), std::set<std::string>{"Kebocli.ini"});
    // Without the limit the same key can be written, so the failed attempt left nothing that
    // blocks a later one.
    EXPECT_TRUE(profile::writeString("Server", "Url", "http://b", ini));
    EXPECT_EQ(testing_support::filesIn(dir.path()), std::set<std::string>{"Kebocli.ini"});
}

}  // namespace
