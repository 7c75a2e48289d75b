/*
 * Checks the line readers, the field splitter and the file dialogs. LineFiles writes each sample
 * to a new file and passes its path to the reader; the readers give a count as result and fill an
 * output argument, which the tests preset with a stale value to prove that it is overwritten. The
 * dialog tests replace the process-wide chooser with a function that answers for the user, so no
 * window opens, and each of them must put the earlier chooser back.
 */
#include "foundation/files/ModFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/CommonDialog.h"
#include "foundation/files/mdbUtilFiles.h"
#include "platform/core/RuntimeError.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class LineFiles : public ::testing::Test {
protected:
    void SetUp() override { mdbUtil::InitFileSystem(); }
    std::string file(const std::string& bytes) {
        // The counter gives each sample its own name, so a test can write many files without
        // overwriting an earlier one.
        std::string p = (dir.path() / ("f" + std::to_string(++n) + ".dat")).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string missing() const { return (dir.path() / "missing.dat").string(); }
    testing_support::TempDir dir;
    int n = 0;
};

TEST_F(LineFiles, CountLinesAndMax) {
    struct Case {
        const char* bytes;
        std::int32_t count;
        std::int32_t largest;
    };
    const Case cases[] = {
        {"3\r\n12,x\r\nabc\r\n", 3, 12},
        {"3\n12,x\nabc", 3, 12},               // LF and no final line end
        {"\r\n\r\n5,1\r\n\n\n", 1, 5},         // empty lines are neither counted nor read
        {"-20\r\n-11.5,a\r\n", 2, -10},        // every number below -10
        {"-9.6\r\n", 1, -10},                  // above -10, rounded back to -10
        {"12.5\r\n", 1, 12},                   // halves to the even neighbour
        {"13.5\r\n", 1, 14},
        {" 1 2,30\r\n", 1, 12},                // blanks inside the number are skipped
        {"   \r\n", 1, 0},                     // a line of blanks counts, its number is 0
        {"&H10,x\r\n7\r\n", 2, 16},
    };
    for (const Case& c : cases) {
        // 99 is larger than any expected result, so a value left unset or merely compared with the
        // old one would show.
        std::int32_t largest = 99;
        EXPECT_EQ(ModFileSystem::CountLinesAndMax(file(c.bytes), largest), c.count) << c.bytes;
        EXPECT_EQ(largest, c.largest) << c.bytes;
    }
    std::int32_t largest = 99;
    EXPECT_EQ(ModFileSystem::CountLinesAndMax(missing(), largest), 0);
    // The search for the maximum starts at -10, which is why a missing file gives -10 and why
    // numbers below it, such as -20 and -11.5, never replace it.
    EXPECT_EQ(largest, -10);
}

// 1E20 does not fit 32 bits. The error is caught by hand because its code has to be checked as
// well as its type.
TEST_F(LineFiles, CountLinesAndMaxOverflowReachesCaller) {
    std::int32_t largest = 0;
    try {
        ModFileSystem::CountLinesAndMax(file("1E20\r\n"), largest);
        FAIL() << "no error";
    } catch (const core::RuntimeError& e) {
        EXPECT_EQ(e.code(), core::ErrorCode::Overflow);
    }
}

// Empty lines count for nothing, and the last line that is not empty is returned trimmed. No line
// at all, or no file, clears the output.
TEST_F(LineFiles, ReadLastLine) {
    struct Case {
        const char* bytes;
        std::int32_t count;
        const char* last;
    };
    const Case cases[] = {
        {"first\r\n  last one  \r\n\r\n", 2, "last one"},
        {"first\nlast", 2, "last"},
        {"a\r\n   \r\n\r\n", 2, ""},  // a last line of blanks is counted and trims to ""
        {"\r\n\n", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string last = "stale";
        EXPECT_EQ(ModFileSystem::ReadLastLine(file(c.bytes), last), c.count) << c.bytes;
        EXPECT_EQ(last, c.last) << c.bytes;
    }
    std::string last = "stale";
    EXPECT_EQ(ModFileSystem::ReadLastLine(missing(), last), 0);
    EXPECT_EQ(last, "");
}

TEST_F(LineFiles, ReadAllLinesGrowsInStepsOf64) {
    struct Case {
        int lines;
        // The array grows by whole steps of 64 and has one extra element: 64 lines need 64 + 1 =
        // 65, the 65th line brings it to 129, and the 129th to 193.
        std::size_t size;  // upper bound + 1
    };
    for (Case c : {Case{1, 65}, Case{63, 65}, Case{64, 65}, Case{65, 129}, Case{128, 129}, Case{129, 193}}) {
        std::string bytes;
        // Even rows end in \r\n plus an empty line, odd ones in a bare \n, so both line ends are
        // mixed and the empty lines must not add to the count.
        for (int i = 0; i < c.lines; ++i) bytes += "row" + std::to_string(i) + (i % 2 ? "\n" : "\r\n\r\n");
        std::vector<std::string> lines{"stale"};
        EXPECT_EQ(ModFileSystem::ReadAllLines(file(bytes), lines), c.lines);
        ASSERT_EQ(lines.size(), c.size) << c.lines;
        EXPECT_EQ(lines[0], "row0");
        EXPECT_EQ(lines[c.lines - 1], "row" + std::to_string(c.lines - 1));
        // Elements past the returned count are empty, so callers must go by the count and not by
        // the size.
        for (std::size_t i = c.lines; i < lines.size(); ++i) EXPECT_EQ(lines[i], "");
    }
}

TEST_F(LineFiles, ReadAllLinesKeepsLinesUntrimmedAndSkipsEmptyOnes) {
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(ModFileSystem::ReadAllLines(file("  a , b  \r\n\r\nU:rossi\nP:pw\r\n   \nlast"), lines), 5);
    // Blanks around the text are kept, and a line of three blanks is not empty, so it counts.
    const std::vector<std::string> expected = {"  a , b  ", "U:rossi", "P:pw", "   ", "last"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), expected);

    // A filled array is emptied first, whatever it held.
    lines.assign(300, "stale");
    EXPECT_EQ(ModFileSystem::ReadAllLines(file("x\r\n\r\ny\r\n"), lines), 2);
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0], "x");
    EXPECT_EQ(lines[1], "y");
    for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << i;

    // When no line is found the array ends up with no elements at all, not with the 65 of a first
    // step; reading element 0 is then invalid.
    EXPECT_EQ(ModFileSystem::ReadAllLines(file("\r\n\n\r\n"), lines), 0);
    EXPECT_TRUE(lines.empty());
    lines = {"stale"};
    EXPECT_EQ(ModFileSystem::ReadAllLines(missing(), lines), 0);
    EXPECT_TRUE(lines.empty());
}

// Each separator starts a new field, even at the end, so two commas give three fields. The empty
// text is the exception and gives none.
TEST(SplitFields, CutsAtEverySeparator) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ModFileSystem::SplitFields("1,ROMA,,x y"), (V{"1", "ROMA", "", "x y"}));
    EXPECT_EQ(ModFileSystem::SplitFields("a,b,"), (V{"a", "b", ""}));  // a block read ends every value with ","
    EXPECT_EQ(ModFileSystem::SplitFields(","), (V{"", ""}));
    EXPECT_EQ(ModFileSystem::SplitFields(""), V{});
    EXPECT_EQ(ModFileSystem::SplitFields("noseparator"), V{"noseparator"});
    // In UTF-8 this separator takes two bytes and must be removed as a whole, or stray bytes would
    // stay in the fields.
    EXPECT_EQ(ModFileSystem::SplitFields("aÞbÞ", "Þ"), (V{"a", "b", ""}));
    EXPECT_EQ(ModFileSystem::SplitFields("a|*|b", "|"), (V{"a", "*", "b"}));
}

// The file dialogs, with a chooser that stands for the person.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        previous = CommonDialog::SetChooser([this](const CommonDialog::Request& r) -> std::optional<std::string> {
            requests.push_back(r);
            if (failWith) throw core::RuntimeError(static_cast<core::ErrorCode>(failWith), "Errore del dialogo");
            return answer;
        });
    }
    void TearDown() override { CommonDialog::SetChooser(previous); }

    // The chooser that was active before, handed back by SetChooser and needed for the restore.
    CommonDialog::Chooser previous;
    std::vector<CommonDialog::Request> requests;
    // No value means that the user cancelled; a test that sets nothing therefore runs the cancel
    // path.
    std::optional<std::string> answer;
    // Any value other than 0 makes the chooser throw an error with that number instead of
    // answering.
    int failWith = 0;
    CommonDialog dialog;
    testing_support::ScriptedPrompter prompter;
};

TEST_F(FileDialogs, ChoiceGivesPathAndFolder) {
    answer = "/doc/città/a.jpg";
    // The name is input and output: it goes into the request as the proposed file and comes back
    // as the chosen path. The folder is replaced by the path up to and including its last slash.
    std::string name = "proposto.jpg", folder = "unchanged";
    EXPECT_TRUE(mdbUtil::ShowOpenFileDialog(dialog, name, folder, "Immagine (*.jpg)|*.jpg", "/tmp/dwnui"));
    EXPECT_EQ(name, "/doc/città/a.jpg");
    EXPECT_EQ(folder, "/doc/città/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, "Apri");
    EXPECT_EQ(requests[0].flags, 528396);
    EXPECT_EQ(requests[0].filter, "Immagine (*.jpg)|*.jpg");
    EXPECT_EQ(requests[0].initDir, "/tmp/dwnui");
    EXPECT_EQ(requests[0].fileName, "proposto.jpg");
    EXPECT_EQ(dialog.FileTitle, "a.jpg");

    answer = "/doc/b.pdf";
    EXPECT_TRUE(ModFileSystem::ShowSaveFileDialog(dialog, name, folder, "*.*", "/tmp"));
    EXPECT_TRUE(requests[1].save);
    EXPECT_EQ(requests[1].title, "Salva");
    EXPECT_EQ(requests[1].flags, 528396);
    EXPECT_EQ(name, "/doc/b.pdf");
    EXPECT_EQ(folder, "/doc/");
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(FileDialogs, CancelOrEmptyChoiceGivesFalseSilently) {
    std::string name = "keep.jpg", folder = "keep/";
    EXPECT_FALSE(mdbUtil::ShowOpenFileDialog(dialog, name, folder, "", ""));
    EXPECT_FALSE(ModFileSystem::ShowSaveFileDialog(dialog, name, folder, "", ""));
    // An empty path is treated like a cancel: the call gives false and the folder keeps its value.
    answer = "";
    name = "";
    EXPECT_FALSE(mdbUtil::ShowOpenFileDialog(dialog, name, folder, "", ""));
    EXPECT_EQ(name, "");
    EXPECT_EQ(folder, "keep/");
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(FileDialogs, OtherErrorShowsExclamationBoxAndGivesFalse) {
    // The title is shared by the whole program, so it is saved here and put back at the end.
    const std::string title = prompt::programTitle();
    prompt::setProgramTitle("Catasto urbano");
    // This number differs from 32755, the one a cancel raises, so the failure is shown to the user
    // instead of being passed over silently.
    failWith = 75;
    prompter.expectMessage("Errore del dialogo", prompt::OK, std::string("Catasto urbano"));
    std::string name = "keep.jpg", folder = "keep/";
    EXPECT_FALSE(ModFileSystem::ShowSaveFileDialog(dialog, name, folder, "", ""));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].icon, prompt::Icon::Exclamation);
    EXPECT_EQ(name, "keep.jpg");
    EXPECT_EQ(folder, "keep/");
    prompt::setProgramTitle(title);
}

// Letters in a pattern become pairs such as [jJ], so "*.jpg" also finds FOTO.JPG. "*.*" turns into
// "*", which also covers names without a dot. Patterns split by ";" are then split by blanks, and
// label and pattern pairs are joined with ";;". A filter without "|" serves as both label and
// pattern.
TEST(CommonDialogFilter, QtFormIsCaseBlind) {
    EXPECT_EQ(CommonDialog::QtFilter("Immagine (*.jpg)|*.jpg"), "Immagine (*.jpg) (*.[jJ][pP][gG])");
    EXPECT_EQ(CommonDialog::QtFilter("*.*"), "*.* (*)");
    EXPECT_EQ(CommonDialog::QtFilter("Foto|*.jpg;*.bmp|Tutti|*.*"),
              "Foto (*.[jJ][pP][gG] *.[bB][mM][pP]);;Tutti (*)");
    EXPECT_EQ(CommonDialog::QtFilter(""), "");
}

TEST(CommonDialogControl, CancelRaisesOnlyWithCancelError) {
    auto previous = CommonDialog::SetChooser([](const CommonDialog::Request&) { return std::nullopt; });
    CommonDialog d;
    d.FileName = "x";
    // With CancelError off, a cancel looks like a normal return; the unchanged FileName is the
    // only trace of it.
    EXPECT_NO_THROW(d.ShowOpen());
    EXPECT_EQ(d.FileName, "x");
    d.CancelError = true;
    try {
        d.ShowSave();
        // ADD_FAILURE lets the test go on, whereas FAIL would return at once and leave this
        // chooser installed for later tests.
        ADD_FAILURE() << "no error";
    } catch (const core::RuntimeError& e) {
        EXPECT_EQ(e.number(), 32755);
    }
    CommonDialog::SetChooser(previous);
}

}  // namespace
