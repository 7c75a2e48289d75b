// The device copy program as the station starts it: files and masks both ways, bytes and
// permissions kept, failures with their reasons, and cards that hold links, FIFOs and entries
// planted under the temporary name, and names up to the longest a card allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "exchange/tools/CopyCommandLine.h"
#include "platform/process/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The copy program as the station starts it, with the device folder of the test.
class RAPIFileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = dir.path() / "device";
        fs::create_directories(device / "Scheda di memoria" / "tarvo");
        fs::create_directories(dir.path() / "pc");
        ::setenv("COLVARA_DEVICE", device.c_str(), 1);
        for (const char* n : {"a.db", "B.DB", "c.txt"}) std::ofstream(dir.path() / "pc" / n) << n;
    }
    void TearDown() override { ::unsetenv("COLVARA_DEVICE"); }
    int copy(const std::string& source, const std::string& target) {
        return process::Run(RAPIFILECOPY_PATH, {"/d", "/q", "/s=65536", source, target});
    }
    // The same under a 20 s bound that only a hang reaches, with the lines of its standard error;
    // `shell` comes first (a ulimit) and `switches` after the usual ones.
    int copy(const std::string& source, const std::string& target, std::vector<std::string>& lines,
             const std::string& switches = "", const std::string& shell = "") {
        const std::string err = (dir.path() / "err").string();
        const int status = process::Run("/bin/sh", {"-c", shell + " exec timeout 20 \"$0\" /d /q /s=65536 " + switches +
                                                              " \"$1\" \"$2\" 2>\"$3\"",
                                                    RAPIFILECOPY_PATH, source, target, err});
        lines.clear();
        std::ifstream in(err);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return status;
    }
    testing_support::TempDir dir;
    fs::path device;
};

TEST_F(RAPIFileCopyTest, CopiesAFileOrTheMatchesOfAMask) {
    const std::string card = "\\Scheda di memoria\\tarvo";
    EXPECT_EQ(0, copy((dir.path() / "pc" / "c.txt").string(), card));
    EXPECT_EQ("c.txt", testing_support::readFile(device / "Scheda di memoria" / "tarvo" / "c.txt"));
    EXPECT_EQ(0, copy((dir.path() / "pc").string() + "/*.db", card));
    EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "a.db"));
    EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "B.DB"));
    // A missing folder below an existing card folder is created.
    EXPECT_EQ(0, copy((dir.path() / "pc" / "c.txt").string(), card + "\\L682\\photo\\"));
    EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "L682" / "photo" / "c.txt"));
    // And back from the device.
    fs::create_directories(dir.path() / "back");
    EXPECT_EQ(0, copy(card + "\\*.DB", (dir.path() / "back").string()));
    EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path() / "back"), fs::directory_iterator()));
}

TEST_F(RAPIFileCopyTest, KeepsBytesAndPermissionsAndLeavesNothingHalfWritten) {
    const fs::path big = dir.path() / "pc" / "pelandra";
    std::string bytes(300'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    std::ofstream(big, std::ios::binary) << bytes;
    fs::permissions(big, fs::perms::owner_exec, fs::perm_options::add);
    const fs::path program = device / "Scheda di memoria" / "Pelagrino";
    ASSERT_EQ(0, copy(big.string(), "\\Scheda di memoria\\Pelagrino\\"));
    EXPECT_EQ(bytes, testing_support::readFile(program / "pelandra"));
    EXPECT_NE(fs::perms::none, fs::status(program / "pelandra").permissions() & fs::perms::owner_exec);

    // A card that takes no more than 100 KB: the copy fails with its reason, the earlier file stays
    // as it was and no temporary file is left.
    std::ofstream(big, std::ios::binary) << "new";
    std::ofstream(big, std::ios::binary | std::ios::app) << bytes;
    const std::string reason = (dir.path() / "reason").string();
    EXPECT_EQ(1, process::Run("/bin/sh", {"-c", "ulimit -f 100; exec \"$0\" /d /q \"$1\" \"$2\" 2>\"$3\"", RAPIFILECOPY_PATH,
                                          big.string(), "\\Scheda di memoria\\Pelagrino\\", reason}));
    EXPECT_NE(std::string::npos, testing_support::readFile(reason).find("spazio esaurito"));
    EXPECT_EQ(bytes, testing_support::readFile(program / "pelandra"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(program), fs::directory_iterator()));
}

TEST_F(RAPIFileCopyTest, FailsWithAReasonAndCopiesNothingBad) {
    const std::string card = "\\Scheda di memoria\\tarvo";
    EXPECT_EQ(1, copy((dir.path() / "pc").string() + "/*.jpg", card));               // no match
    EXPECT_EQ(1, copy((dir.path() / "pc" / "none.txt").string(), card));             // missing source
    EXPECT_EQ(1, copy((dir.path() / "pc" / "c.txt").string(), "\\Scheda di memoria\\..\\x"));  // ".."
    EXPECT_EQ(1, copy((dir.path() / "pc" / "c.txt").string(), "\\Scheda di memoria2"));        // no such folder
    fs::remove_all(device);
    EXPECT_EQ(1, copy((dir.path() / "pc" / "c.txt").string(), card));  // device gone
    EXPECT_EQ(2, process::Run(RAPIFILECOPY_PATH, {"/q", "only-one"}));
}

// A missing folder below the card folder is told apart from a card that is not in the device:
// the return takes the first as no photos and stops at the second.
TEST_F(RAPIFileCopyTest, TellsAMissingFolderFromAMissingCard) {
    std::vector<std::string> lines;
    EXPECT_EQ(1, copy("\\Scheda di memoria\\tarvo\\A085\\photo\\*.jpg", dir.path().string(), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"RAPIFileCopy: cartella di origine inesistente: \\Scheda di memoria\\tarvo\\A085\\photo\\*.jpg"});
    EXPECT_EQ(1, copy("\\Scheda di memoria2\\tarvo\\A085\\photo\\*.jpg", dir.path().string(), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"RAPIFileCopy: scheda non presente nel dispositivo: \\Scheda di memoria2\\tarvo\\A085\\photo\\*.jpg"});
}

// A card whose entries point outside it or could block a reader: nothing outside the card is
// read or written, each such entry is named, the regular files still come over, and no run hangs
// (the program runs under a 20 s bound that only a hang reaches).
TEST_F(RAPIFileCopyTest, TreatsTheCardsEntriesAsHostile) {
    const fs::path tarvo = device / "Scheda di memoria" / "tarvo", outside = dir.path() / "outside";
    const fs::path photos = tarvo / "A085" / "photo";
    fs::create_directories(photos);
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "secret.jpg") << "station file";
    std::ofstream(outside / "folder" / "x.jpg") << "outside folder";
    std::ofstream(photos / "A085000300012001.jpg") << "jpeg";
    fs::create_symlink(outside / "secret.jpg", photos / "A085000300012002.jpg");
    ASSERT_EQ(0, ::mkfifo((photos / "A085000300012003.jpg").c_str(), 0600));
    fs::create_directory_symlink(outside / "folder", tarvo / "B001");
    const fs::path back = dir.path() / "back";
    fs::create_directories(back);
    const auto before = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(outside))
            out.push_back(e.path().string() + "=" + (e.is_regular_file() ? testing_support::readFile(e.path()) : ""));
        return out;
    }();
    const std::string card = "\\Scheda di memoria\\tarvo\\";
    const std::string skip = "RAPIFileCopy: saltato: ";
    struct Case {
        const char* name;
        std::string source, target;
        int status;
        std::vector<std::string> named;  // stderr lines, each beginning with one of these
        std::size_t copied;              // files that came into `back`
    };
    const std::vector<Case> cases = {
        {"a mask over a link and a FIFO", card + "A085\\photo\\*.jpg", back.string(), 3,
         {skip + card + "A085\\photo\\A085000300012002.jpg (collegamento",
          skip + card + "A085\\photo\\A085000300012003.jpg (non \xC3\xA8 un file regolare"},
         1},
        {"a link named as the file", card + "A085\\photo\\A085000300012002.jpg", back.string(), 3,
         {skip + card + "A085\\photo\\A085000300012002.jpg (collegamento"}, 0},
        {"a FIFO named as the file", card + "A085\\photo\\A085000300012003.jpg", back.string(), 3,
         {skip + card + "A085\\photo\\A085000300012003.jpg (non \xC3\xA8"}, 0},
        {"a comune folder linked outside", card + "B001\\*.jpg", back.string(), 3, {skip + card + "B001\\*.jpg (cartella"}, 0},
        {"a target folder linked outside", (dir.path() / "pc" / "c.txt").string(), card + "B001\\", 1,
         {"RAPIFileCopy: cartella collegata"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(back);
        fs::create_directories(back);
        std::vector<std::string> lines;
        EXPECT_EQ(c.status, copy(c.source, c.target, lines));
        ASSERT_EQ(lines.size(), c.named.size()) << (lines.empty() ? "" : lines[0]);
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.named[i], 0), 0u) << lines[i];
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(back), fs::directory_iterator())), c.copied);
    }

    // Onto the card: a link planted under the temporary name or under the target's own name is
    // replaced on the card, and what it points at stays as it was.
    std::ofstream(outside / "victim") << "keep";
    fs::create_symlink(outside / "victim", tarvo / ".c.txt.copia");
    fs::create_symlink(outside / "victim", tarvo / "a.db");
    EXPECT_EQ(0, copy((dir.path() / "pc" / "c.txt").string(), card));
    EXPECT_EQ(0, copy((dir.path() / "pc" / "a.db").string(), card));
    EXPECT_EQ(testing_support::readFile(outside / "victim"), "keep");
    EXPECT_EQ(testing_support::readFile(tarvo / "c.txt"), "c.txt");
    EXPECT_FALSE(fs::is_symlink(tarvo / "a.db"));
    EXPECT_EQ(testing_support::readFile(tarvo / "a.db"), "a.db");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tarvo / ".c.txt.copia")));
    fs::remove(outside / "victim");
    const auto after = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(outside))
            out.push_back(e.path().string() + "=" + (e.is_regular_file() ? testing_support::readFile(e.path()) : ""));
        return out;
    }();
    EXPECT_EQ(after, before);

    // The card folder itself may be a link of the station's own (a mount elsewhere): it is followed.
    fs::create_directory_symlink(device / "Scheda di memoria", device / "Scheda di memoria2");
    EXPECT_EQ(0, copy("\\Scheda di memoria2\\tarvo\\A085\\photo\\A085000300012001.jpg", back.string()));
    EXPECT_TRUE(fs::exists(back / "A085000300012001.jpg"));
}

// With "/m=N" a file larger than N bytes stays where it is, unread (a sparse 1 GiB file where
// 200 MB may be written: 409600 of the 512-byte blocks of sh's ulimit), and is named; one of N
// bytes is copied.
TEST_F(RAPIFileCopyTest, LeavesAFileOverTheLimitUnread) {
    const fs::path photos = device / "Scheda di memoria" / "tarvo" / "A085" / "photo", back = dir.path() / "back";
    fs::create_directories(photos);
    fs::create_directories(back);
    std::ofstream(photos / "A085000300012001.jpg") << std::string(1000, 'j');
    std::ofstream(photos / "A085000300012002.jpg") << std::string(1001, 'j');
    std::ofstream(photos / "A085000300012003.jpg").close();
    fs::resize_file(photos / "A085000300012003.jpg", std::uintmax_t(1) << 30);
    const std::string folder = "\\Scheda di memoria\\tarvo\\A085\\photo\\";
    std::vector<std::string> lines;
    EXPECT_EQ(3, copy(folder + "*.jpg", back.string(), lines, "/m=1000", "ulimit -f 409600;"));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RAPIFileCopy: saltato: " + folder + "A085000300012002.jpg (file di 1 MB, oltre il limite di 1 MB)",
                         "RAPIFileCopy: saltato: " + folder + "A085000300012003.jpg (file di 1024 MB, oltre il limite di 1 MB)"}));
    EXPECT_EQ(testing_support::readFile(back / "A085000300012001.jpg"), std::string(1000, 'j'));
    EXPECT_EQ(std::distance(fs::directory_iterator(back), fs::directory_iterator()), 1);
    // Without the switch the same copy runs out of room, as on a station with 200 MB free.
    EXPECT_EQ(1, copy(folder + "*.jpg", back.string(), lines, "", "ulimit -f 409600;"));
    EXPECT_NE(lines.back().find("(spazio esaurito)"), std::string::npos);
    // A limit that is no number of bytes is a bad command line.
    for (const char* bad : {"/m=", "/m=0", "/m=12x", "/m=-5", "/m=99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(2, process::Run(RAPIFILECOPY_PATH, {bad, folder + "*.jpg", back.string()}));
    }
}

// Names of the card that hold a line break, a made-up skipped line, a "%" or " (": each entry is
// one line, and the reader gives back exactly the name and the reason.
TEST_F(RAPIFileCopyTest, ASkippedNameCannotForgeALine) {
    const fs::path photos = device / "Scheda di memoria" / "tarvo" / "A085" / "photo", back = dir.path() / "back";
    fs::create_directories(photos);
    fs::create_directories(back);
    const std::string folder = "\\Scheda di memoria\\tarvo\\A085\\photo\\";
    const std::string forged = "x.jpg (collegamento, non seguito)\nRAPIFileCopy: saltato: " + folder + "A085000300012001.jpg";
    const std::vector<std::string> names = {forged, "a%0Ab\r.jpg", "c (1).jpg", "tab\there\x7F.jpg"};
    for (const std::string& n : names) ASSERT_EQ(0, ::mkfifo((photos / n).c_str(), 0600)) << n;
    std::ofstream(photos / "A085000300012001.jpg") << "jpeg";
    std::vector<std::string> lines;
    EXPECT_EQ(3, copy(folder + "*.jpg", back.string(), lines));
    ASSERT_EQ(lines.size(), names.size());
    std::vector<std::string> read;
    for (const std::string& l : lines) {
        std::string file, why;
        ASSERT_TRUE(copycmd::ReadSkipped(l, file, why)) << l;
        EXPECT_EQ(why, copycmd::kNotRegularReason);
        read.push_back(file.substr(folder.size()));
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(read, sorted);
    EXPECT_EQ(testing_support::readFile(back / "A085000300012001.jpg"), "jpeg");
}

// The reader believes only the program's own lines.
// Every name the card allows is copied both ways: names of 249 to 255 bytes (ASCII, and of
// two-byte characters), two of 255 bytes that differ only at their end, and no temporary file
// left; the leftover of a killed copy under the long temporary name is replaced.
TEST_F(RAPIFileCopyTest, CopiesNamesUpToTheLongestTheCardAllows) {
    const fs::path photos = device / "Scheda di memoria" / "tarvo" / "A085" / "photo", back = dir.path() / "back";
    const fs::path pc = dir.path() / "long";
    fs::create_directories(photos);
    fs::create_directories(back);
    fs::create_directories(pc);
    std::vector<std::string> names;
    for (std::size_t bytes = 249; bytes <= 255; ++bytes) names.push_back(std::string(bytes - 4, 'p') + ".jpg");
    names.push_back(std::string(250, 'q') + "1.jpg");
    names.push_back(std::string(250, 'q') + "2.jpg");
    std::string accented;
    while (accented.size() + 2 <= 251) accented += "\xC3\xA8";  // "è": 250 bytes
    names.push_back(accented + "x.jpg");                         // 255
    for (const std::string& n : names) std::ofstream(pc / n) << "bytes of " << n;
    // A copy killed under the temporary name of the last long name.
    std::ofstream(photos / copycmd::TempName(names.back())) << "half";

    std::vector<std::string> lines;
    ASSERT_EQ(0, copy(pc.string() + "/*.jpg", "\\Scheda di memoria\\tarvo\\A085\\photo\\", lines)) << (lines.empty() ? "" : lines[0]);
    ASSERT_EQ(0, copy("\\Scheda di memoria\\tarvo\\A085\\photo\\*.jpg", back.string(), lines)) << (lines.empty() ? "" : lines[0]);
    for (const fs::path& folder : {photos, back}) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        std::vector<std::string> want = names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want) << folder;
        for (const std::string& n : names) EXPECT_EQ(testing_support::readFile(folder / n), "bytes of " + n);
    }
}

// The temporary name fits in a name, stays one for the same name and two for two names.
TEST(CopyCommandLine, TemporaryNamesFitInAName) {
    EXPECT_EQ(copycmd::TempName("c.txt"), ".c.txt.copia");
    EXPECT_EQ(copycmd::TempName(std::string(248, 'a')), "." + std::string(248, 'a') + ".copia");  // 255
    const std::string longA = std::string(254, 'a') + "1", longB = std::string(254, 'a') + "2";
    std::string accented;
    while (accented.size() < 254) accented += "\xC3\xA8";
    for (const std::string& n : {std::string(249, 'a'), longA, longB, accented}) {
        SCOPED_TRACE(n.size());
        const std::string t = copycmd::TempName(n);
        EXPECT_LE(t.size(), copycmd::kNameMax);
        EXPECT_EQ(t, copycmd::TempName(n));
        EXPECT_EQ(t.front(), '.');
        EXPECT_NE(t, n);
        // Cut where a character begins: the part before "~" is whole two-byte characters.
        if (n == accented) {
            EXPECT_EQ((t.find('~') - 1) % 2, 0u);
        }
    }
    EXPECT_NE(copycmd::TempName(longA), copycmd::TempName(longB));
}

TEST(CopyCommandLine, ReadsOnlyItsOwnSkippedLines) {
    const std::string head = "RAPIFileCopy: saltato: \\S\\p\\";
    struct Case {
        std::string line;
        bool read;
        std::string file;
    };
    const Case cases[] = {
        {head + "a.jpg (collegamento, non seguito)", true, "\\S\\p\\a.jpg"},
        {head + "a (2).jpg (non \xC3\xA8 un file regolare)", true, "\\S\\p\\a (2).jpg"},
        {head + "a%0A%25.jpg (file di 40 MB, oltre il limite di 32 MB)", true, "\\S\\p\\a\n%.jpg"},
        {head + "a.jpg (un motivo inventato)", false, ""},
        {head + "a.jpg (file di 040 MB, oltre il limite di 32 MB)", false, ""},
        {head + "a\tb.jpg (collegamento, non seguito)", false, ""},   // a raw control character
        {head + "a%0a.jpg (collegamento, non seguito)", false, ""},    // not the program's escape
        {head + "a%41.jpg (collegamento, non seguito)", false, ""},    // an escape of a plain byte
        {head + "a%4.jpg (collegamento, non seguito)", false, ""},
        {head + "a.jpg (collegamento, non seguito", false, ""},
        {"saltato: \\S\\p\\a.jpg (collegamento, non seguito)", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string file = "unchanged", why;
        EXPECT_EQ(copycmd::ReadSkipped(c.line, file, why), c.read);
        EXPECT_EQ(file, c.read ? c.file : "unchanged");
    }
}

}  // namespace
