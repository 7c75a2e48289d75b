// Enter and Esc in Vestrum's dialogs as a person presses them, under a real X server with xdotool
// and no mouse: each dialog runs alone in the dialog viewer against its own stand-in, and what it
// handed back is read from the viewer's output once it has ended. Esc is the cancel button, or
// the close box where a dialog has none; Enter is the default button wherever the focus is; the
// first focus is in the first field a person can type into.
//
// EDITOR_X_SHOTS=<folder> keeps a screenshot of every step there.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/handheld/app/XTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xtest::kPatience;

// A message box of the viewer has the program's name for its title.
const std::string kBox = "editor_dialog_viewer";

class DialogKeysXTest : public xtest::XTest {
protected:
    DialogKeysXTest() : XTest("editor", "1024x768x24") {}

    // Starts the viewer on `dialog`, shown `times` times one after the other, and waits for its
    // window `caption` to have the focus.
    void open(const std::string& dialog, const std::string& caption, int times) {
        log_ = dialog;
        caption_ = caption;
        pid_ = x_->start(log_, {VIEWER_PROGRAM, dialog, std::to_string(times)},
                         {{"XDG_RUNTIME_DIR", runtime().string()}});
        focused();
    }
    // Waits for the dialog's window to be the active one again.
    void focused() {
        const auto w = x_->waitWindow("^" + caption_ + "$", 3 * kPatience);
        ASSERT_TRUE(w) << caption_ << " never showed";
        x_->run("xdotool windowactivate --sync " + *w + " 2>/dev/null");
        ASSERT_TRUE(xtest::waitUntil([&] { return active() == caption_; }, kPatience)) << active();
    }
    // What the viewer printed, once it holds `text` (the show that printed it has ended).
    bool printed(const std::string& text) {
        return xtest::waitUntil([&] { return output().find(text) != std::string::npos; }, 3 * kPatience);
    }
    std::string output() const {
        std::ifstream in(dir_.path() / (log_ + ".log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The dialog is still up after a while in which a key would have closed it.
    bool stillOpen() {
        for (int i = 0; i < 20; ++i) xtest::pollPause();
        int status = 0;
        return !x_->exited(pid_, status) && active() == caption_;
    }
    void ends() { EXPECT_EQ(0, waitExit(pid_, 3 * kPatience)) << output(); }
    std::string active() const {
        std::string name = x_->run("xdotool getactivewindow getwindowname 2>/dev/null");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        return name;
    }
    fs::path runtime() {
        const fs::path r = dir_.path() / "run";
        fs::create_directories(r);
        fs::permissions(r, fs::perms::owner_all, fs::perm_options::replace);
        return r;
    }

    std::string log_, caption_;
    pid_t pid_ = 0;
};

TEST_F(DialogKeysXTest, EscCancelsAndEnterConfirmsInEveryDialog) {
    ASSERT_TRUE(x_);

    step("Trova: Esc is Annulla");
    open("frmTrova", "Trova", 2);
    x_->key("Escape");
    EXPECT_TRUE(printed("aborted=1")) << output();
    step("Trova: Enter in the province box is Trova");
    focused();
    x_->key("Return");
    EXPECT_TRUE(printed("aborted=0")) << output();
    ends();

    step("Cerca strada: the typing goes to the name, Enter searches, the keys pick the row");
    open("frmFltStrada", "Cerca strada", 2);
    x_->type("gari");
    x_->key("Return");
    ASSERT_TRUE(printed("righe=1")) << "Enter runs the search: " << output();
    EXPECT_TRUE(stillOpen()) << "the dialog stays";
    // Type, number, search button, list: the row gets the focus, Space selects it, Enter picks it.
    x_->key("Tab Tab Tab Tab");
    x_->key("space");
    x_->key("Return");
    EXPECT_TRUE(printed("Selezionata=3 VIA GARIBALDI")) << output();
    step("Cerca strada: Esc is the close box");
    focused();
    x_->key("Escape");
    EXPECT_TRUE(printed("Selezionata=0")) << output();
    ends();

    step("Estremi catastali: Enter is Inserisci");
    open("frmEstremiPart", "Estremi catastali", 2);
    x_->key("Return");
    EXPECT_TRUE(printed("Livello=4 12/00101")) << output();
    step("Estremi catastali: Esc is Annulla");
    focused();
    x_->key("Escape");
    EXPECT_TRUE(printed("Livello=0")) << output();
    ends();

    step("InserimentoStrada: Enter in the prefix is Salva strada, which asks for the municipality");
    open("frmInsStrada", "InserimentoStrada", 1);
    x_->type("via");
    x_->key("Return");
    ASSERT_TRUE(xtest::waitUntil([&] { return active() == kBox; }, kPatience)) << "no warning";
    x_->key("Return");  // OK of the warning
    ASSERT_TRUE(xtest::waitUntil([&] { return active() == caption_; }, kPatience)) << active();
    step("InserimentoStrada: Esc closes it");
    x_->key("Escape");
    ends();

    step("the unit editor: a change, Esc asks, Enter answers No and keeps the work");
    open("frmInsUIU", "Modifica UIU", 2);
    x_->key("End");
    x_->type("3");  // the class, the first field
    x_->key("Escape");
    ASSERT_TRUE(xtest::waitUntil([&] { return active() == kBox; }, kPatience)) << "no question";
    x_->key("Return");
    ASSERT_TRUE(xtest::waitUntil([&] { return active() == caption_; }, kPatience)) << active();
    EXPECT_TRUE(stillOpen()) << "No keeps the editor open";
    step("the unit editor: Enter is Conferma; the stored note stays as it was typed");
    x_->key("Return");
    EXPECT_TRUE(printed("Salvato=1 NOTE=Primo piano")) << output();
    step("the unit editor: unchanged, Esc is Annulla at once");
    focused();
    x_->key("Escape");
    EXPECT_TRUE(printed("Salvato=0")) << output();
    ends();
}

// The notice that refuses a key (a street name past 70 characters, a letter in the sheet) is a
// modal box: Enter and Esc close it and nothing else, the dialog stays as it was, and the typing
// goes on where it was.
TEST_F(DialogKeysXTest, EnterAndEscOnTheNoticeCloseTheNoticeOnly) {
    ASSERT_TRUE(x_);
    const std::string full(70, 'A');
    // A key past the limit brings the notice; `key` closes it, and only it.
    auto notice = [&](const std::string& typed, const std::string& key) {
        x_->type(typed);
        ASSERT_TRUE(xtest::waitUntil([&] { return active() == kBox; }, kPatience)) << "no notice: " << active();
        x_->key(key);
        ASSERT_TRUE(xtest::waitUntil([&] { return active() == caption_; }, kPatience)) << active();
        EXPECT_TRUE(stillOpen()) << key << " on the notice left the dialog alone";
    };

    step("InserimentoStrada: the notice of a full name, closed by Enter and by Esc, inserts nothing");
    open("frmInsStradaL682", "InserimentoStrada", 1);
    x_->type("via");
    x_->key("Tab");
    x_->type(full);
    notice("B", "Return");
    notice("C", "Escape");
    step("InserimentoStrada: Enter in the name is Salva strada, once; Esc closes");
    x_->key("Return");
    x_->key("Escape");
    EXPECT_TRUE(printed("nuove=1 ")) << output();
    ends();

    step("Modifica nome strada: the street picked through Cerca strada by keys");
    open("frmModiStrada", "Modifica nome strada", 1);
    x_->key("shift+Tab");  // from the type list to the street's "..."
    x_->key("space");
    ASSERT_TRUE(xtest::waitUntil([&] { return active() == "Cerca strada"; }, kPatience)) << active();
    x_->type("gari");
    x_->key("Return");
    ASSERT_TRUE(printed("righe=1")) << output();
    x_->key("Tab Tab Tab Tab");
    x_->key("space");
    x_->key("Return");
    focused();
    step("Modifica nome strada: the notice closed by Enter and by Esc renames nothing");
    x_->key("Tab Tab Tab");  // type list, number, new prefix
    x_->type("viale");
    x_->key("Tab");
    x_->type(std::string(70, 'B'));
    notice("X", "Return");
    notice("X", "Escape");
    x_->key("Escape");
    EXPECT_TRUE(printed("nuove=0 strada3=+0 GARIBALDI")) << output();
    ends();

    step("Estremi catastali: Enter on the notice keeps the dialog; the sheet typed on is confirmed");
    open("frmEstremiPart", "Estremi catastali", 2);
    x_->key("End BackSpace");  // sheet 12 becomes 1
    notice("x", "Return");
    x_->type("2");
    x_->key("Return");
    EXPECT_TRUE(printed("Livello=4 12/00101")) << output();
    step("Estremi catastali: Esc on the notice cancels nothing");
    focused();
    x_->key("End BackSpace");
    x_->type("3");
    notice("x", "Escape");
    x_->key("Tab");
    x_->type("7");  // a parcel sheet 13 holds, typed over the selected one
    x_->key("Return");
    EXPECT_TRUE(printed("Livello=4 13/00007")) << output();
    ends();
}

// Inserimento UIU: Tab goes from the subalterno on through the boxes of the page shown, so values
// typed ahead land where they belong.
TEST_F(DialogKeysXTest, TabInTheUnitEditorFollowsItsBoxes) {
    ASSERT_TRUE(x_);
    step("Inserimento UIU: subalterno, class, category by keys, then Enter");
    open("frmInsUIUNuova", "Inserimento UIU", 1);
    x_->key("ctrl+a");
    x_->type("7");
    x_->key("Tab");
    x_->type("3");
    x_->key("Tab");
    x_->key("Down");
    x_->key("Return");
    EXPECT_TRUE(printed("Salvato=1 UNIMM=7 CLASSE=3 CATEGORIA=A")) << output();
    ends();
}

}  // namespace
