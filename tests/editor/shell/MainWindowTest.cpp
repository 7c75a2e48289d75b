// The main window without a server: caption, the docked layout, load and unload order, the busy
// strip, the command-line rule and parcel, and the hand-over receiver.
#include <algorithm>
#include <fstream>

#include "editor/stack/frmStackUiu.h"
#include "editor/territory/frmVersioni.h"
#include "editor/units/frmFltUIU.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/forms/lugisuti.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/UserSession.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/shell/ShellHooks.h"
#include "platform/forms/Application.h"
#include "platform/forms/Screen.h"
#include "tests/editor/shell/ShellFixture.h"

namespace {

// Runs the main window on the shell fixture and checks what can be seen from outside: captions,
// geometry, event trace, files and the parcel stack's rows and selection. Whatever the frame reads
// while coming up, such as ClientName or the command-line globals, is set before open(), and a
// test that needs a second start unloads the frame first. Hand-over tests send a message to the
// frame's window and use the stack's selection as their probe. This helper writes a form's place
// as "left,top widthxheight", so one string comparison covers four numbers and a failure prints
// them all.
std::string at(const forms::Form& f) {
    const forms::Geometry g = f.geometry();
    return std::to_string(g.left) + "," + std::to_string(g.top) + " " + std::to_string(g.width) + "x" +
           std::to_string(g.height);
}

namespace fs = std::filesystem;
// The separator of the command line's fields. It is one character but two bytes in UTF-8, so it is
// a string and cannot be a char. In the tests the municipality is the third field, followed by
// sheet, parcel and sub.
const std::string kSep = "\xC3\x9E";

class MainWindowTest : public ShellTest {
protected:
    // ASSERT_TRUE leaves only this helper, not the calling test, so a test goes on after a failed
    // open().
    void open() {
        MainForm().show();
        ASSERT_TRUE(MainForm().loaded());
    }
    // Kind 2 is the one whose text the receiver takes as a path. Another kind, such as 3, only
    // brings the window forward.
    void handOver(const std::string& text, std::int32_t kind = 2) {
        MsgHook::SendCopyData(MainForm().hwnd(), text, kind);
    }
};

TEST_F(MainWindowTest, CaptionCarriesTheClientName) {
    ClientName = "Comune Demo";
    open();
    EXPECT_EQ("Catasto urbano - Comune Demo", MainForm().caption());
    // The caption is checked on a fresh load each time. With an empty name the " - " must go too.
    MainForm().unload();
    ClientName.clear();
    open();
    EXPECT_EQ("Catasto urbano", MainForm().caption());
}

TEST_F(MainWindowTest, StandingWindowsLoadInOrderAndUnloadInReverse) {
    std::vector<std::string> trace;
    // The application keeps a pointer to this local vector, so it has to be reset to nullptr
    // before the test returns.
    forms::app().setTrace(&trace);
    open();
    MainForm().MNU_ESCI.click();
    forms::app().setTrace(nullptr);
    std::vector<std::string> loads, unloads;
    for (const std::string& t : trace) {
        // A trace entry is the form's name, a blank and the event. The blank in " Load" keeps the
        // Unload entries out, and cutting at the first blank leaves the name.
        if (t.ends_with(" Load")) loads.push_back(t.substr(0, t.find(' ')));
        if (t.ends_with(" Unload")) unloads.push_back(t.substr(0, t.find(' ')));
    }
    // Each unload group below is the exact reverse of this order: the docked forms from frmItalia
    // back to frmStackUiu, then, after frmMain, the others from frmPopUIU back to frmFltCivi. A
    // form added to the loading sequence needs its place in both lists.
    EXPECT_EQ((std::vector<std::string>{"frmMain", "frmFltCivi", "frmFltStrada", "frmStackUiu", "frmFltUIU", "frmStatus",
                                        "frmVersioni", "frmInput", "frmItalia", "frmPopUIU"}),
              loads);
    // The docked children go with the frame first, then the frame's own Unload takes the rest.
    EXPECT_EQ((std::vector<std::string>{"frmItalia", "frmVersioni", "frmStatus", "frmFltUIU", "frmStackUiu", "frmMain",
                                        "frmPopUIU", "frmInput", "frmFltStrada", "frmFltCivi"}),
              unloads);
    EXPECT_FALSE(ParcelStack().loaded());
    EXPECT_EQ(0, MsgHook::InstanceMutexHandle());
}

// The run's end, after Esci: every standing window removed itself, so no box; a form still
// registered then gets its "Form attivi!".
TEST_F(MainWindowTest, TheRunsEndShowsABoxForEachFormStillRegistered) {
    open();
    MainForm().MNU_ESCI.click();
    modMain::EndRun();
    EXPECT_TRUE(boxes.messages.empty());
    // EndRun() has ended the application context, so a new one is started before the registry is
    // used again.
    ASSERT_TRUE(StartAppContext());
    // Only a name is registered, with no form behind it: that is enough to act as one that never
    // removed itself.
    FormRegistry().AddForm("frmLasciato", false);
    boxes.expectMessage("Form attivi!");
    modMain::EndRun();
    EXPECT_EQ(0u, boxes.pending());
    // The beep count runs over both ends, so 1 also shows that the first one was silent.
    EXPECT_EQ(1, boxes.beeps);
    ASSERT_TRUE(StartAppContext());  // the fixture's end uses it
}

TEST_F(MainWindowTest, InserisciUnitaShowsTheDockedWorkspace) {
    open();
    // Hidden first, because otherwise the check for visibility could pass without the menu doing
    // anything.
    UnitWorkspace().hide();
    MainForm().MNU_INSERISCI_UIU.click();
    EXPECT_TRUE(UnitWorkspace().visible());
    EXPECT_TRUE(UnitWorkspace().loaded());
}

TEST_F(MainWindowTest, LayoutAt12000By9000Twips) {
    open();
    // The strip takes 360 at the top and the status bar 330 at the bottom, so the status bar
    // starts at 9000 - 330 = 8670 and 8670 - 360 = 8310 is left between them. The stack is 3180
    // wide and the workspace gets 12000 - 3180 = 8820.
    MainForm().LayoutChildForms(12000, 9000);
    EXPECT_EQ("0,0 8610x360", at(VersionStrip()));
    EXPECT_EQ("0,360 3180x8310", at(ParcelStack()));
    EXPECT_EQ("3180,360 8820x8310", at(UnitWorkspace()));
    EXPECT_EQ("0,8670 12000x330", at(MainForm().Status));
    EXPECT_EQ(8310 - 720 - 60, ParcelStack().listap.geometry().height) << "the list follows the stack's height";
    // Too small a frame: the sizes that would be negative are not applied, the rest are.
    MainForm().LayoutChildForms(2000, 500);
    // The height left here would be 500 - 330 - 360 = -190, so the stack keeps its former size.
    // The status bar still moves, to 500 - 330 = 170.
    EXPECT_EQ("0,360 3180x8310", at(ParcelStack()));
    EXPECT_EQ("0,170 2000x330", at(MainForm().Status));
}

TEST_F(MainWindowTest, BusyBracketsNest) {
    open();
    frmStatus& s = MainForm().Status;
    EXPECT_EQ("Pronto", s.lblStato(0).caption());
    // One call of ShowBusy() and the state expected after it. A text opens a level, an empty text
    // closes one.
    struct Step {
        std::string text;
        std::int32_t count;
        std::string word, message;
        std::int32_t lamp;
        int pointer;
    };
    const std::int32_t red = forms::vbRGB(255, 0, 0), green = forms::vbRGB(0, 255, 0);
    const Step steps[] = {
        {"", 0, "Pronto", "", green, forms::vbDefault},  // closing with none open stays at 0
        {"Caricamento comuni", 1, "Attesa", "Caricamento comuni", red, forms::vbHourglass},
        {"Caricamento fogli", 2, "Attesa", "Caricamento fogli", red, forms::vbHourglass},
        {"", 1, "Attesa", "", red, forms::vbHourglass},
        {"", 0, "Pronto", "", green, forms::vbDefault},
        {"", 0, "Pronto", "", green, forms::vbDefault},
    };
    // The steps share one counter, so their order matters. Closing the inner level leaves the
    // count at 1 and clears the message: the outer level's text does not come back. Lamp, word and
    // pointer change back only at 0.
    for (const Step& st : steps) {
        modMain::ShowBusy(st.text);
        EXPECT_EQ(st.count, modMain::BusyCount()) << st.text;
        EXPECT_EQ(st.word, s.lblStato(0).caption());
        EXPECT_EQ(st.message, s.lblStato(1).caption());
        EXPECT_EQ(st.lamp, s.Shape1.fillColor());
        EXPECT_EQ(st.pointer, forms::Screen::mousePointer());
    }
    modMain::ShowBusy("x");
    modMain::ShowReady();
    EXPECT_EQ(0, modMain::BusyCount());
    EXPECT_EQ("Pronto", s.lblStato(0).caption());
}

// The HTTP log is the run's record of failures: the frame becoming active again after a modal
// dialog keeps what it holds.
TEST_F(MainWindowTest, TheHttpLogKeepsItsLinesAcrossAModalDialog) {
    open();
    // Taken before the dialog opens: a log closed and opened again in between could show as
    // another handle.
    const std::int32_t handle = Qlxicli::HttpLogHandle();
    ASSERT_GT(handle, 0);
    const std::string line = "Errore non gestito in un evento: prova";
    Qlxicli::WriteHttpLog(line);
    // The trace proves that the frame really was activated again. Without that check the log
    // comparisons could pass with nothing having been tried.
    std::vector<std::string> trace;
    forms::app().setTrace(&trace);
    MainForm().Input.SetParameters("Valore", 1, 0, 10);
    modal.expect("frmInput", [](forms::Form& f) { f.hide(); });
    MainForm().Input.show(forms::ShowMode::Modal);
    forms::app().setTrace(nullptr);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "frmMain Activate"), trace.end());
    EXPECT_EQ(handle, Qlxicli::HttpLogHandle());
    // The whole file is compared, so both a lost line and an added one would fail. WriteHttpLog
    // ends the line with CR LF itself.
    EXPECT_EQ(line + "\r\n", testing_support::readFile(AppContext().NomeFileLogQlxicli));
}

TEST_F(MainWindowTest, CommandLineParcelAtTheFirstActivationOnly) {
    // Sheet "12abc" is read as 12, the list shows parcel 00101 as 101, and the seventh field "x"
    // has no effect.
    CommandLineText = "DEMO" + kSep + "demo" + kSep + "L682" + kSep + "12abc" + kSep + "00101" + kSep + "A" + kSep + "x";
    open();
    EXPECT_EQ(1, ParcelStack().listap.count());
    EXPECT_EQ("1 L682 12 101 [A]", rows()[0]);
    EXPECT_EQ("P1", selectedKey());
    // Running the parcel again would only find it and select it, leaving the count at 1. Clearing
    // the selection is what makes such a second run visible.
    ParcelStack().listap.item(1).setSelected(false);
    // A modal form over the frame and back: a later activation adds nothing.
    forms::Form other("frmOther");
    modal.expect<forms::Form>([](forms::Form& f) { f.hide(); });
    other.show(forms::ShowMode::Modal);
    EXPECT_TRUE(MainForm().isActive());
    EXPECT_EQ(1, ParcelStack().listap.count());
    EXPECT_EQ("", selectedKey());
}

TEST_F(MainWindowTest, CommandLinesThatGiveNoParcel) {
    const std::string huge = "99999999999999999999";
    struct Case {
        std::string text;
        std::uint8_t isFile;
        std::string box;  // expected message, if any
        std::vector<std::string> rows;
    };
    // In order: five fields, so the sub is missing; a complete text that is marked as a file; a
    // sheet too large for the number; an empty parcel; and an empty sheet, which becomes 0, with
    // an empty sub, which becomes a blank. The first two are passed over silently, the next two
    // show a box, and the last one is added.
    const Case cases[] = {
        {"DEMO" + kSep + "demo" + kSep + "L682" + kSep + "12" + kSep + "00101", 0, "", {}},
        {"a" + kSep + "b" + kSep + "L682" + kSep + "12" + kSep + "00101" + kSep + "A", 1, "", {}},
        {"a" + kSep + "b" + kSep + "L682" + kSep + huge + kSep + "00101" + kSep + " ", 0, "re:^Particella non aggiunta", {}},
        {"a" + kSep + "b" + kSep + "L682" + kSep + "1" + kSep + "" + kSep + " ", 0, "re:^Particella non aggiunta", {}},
        {"a" + kSep + "b" + kSep + "L682" + kSep + "" + kSep + "7" + kSep + "", 0, "", {"1 L682 0 7 [ ]"}},
    };
    for (const Case& c : cases) {
        CommandLineText = c.text;
        CommandLineIsFile = c.isFile;
        if (!c.box.empty()) boxes.expectMessage(c.box);
        open();
        EXPECT_EQ(c.rows, rows()) << c.text;
        // Unloading gives the next case a first activation of its own, and the stack starts empty
        // again with the next load.
        MainForm().unload();
    }
}

TEST_F(MainWindowTest, HandOverBringsTheFrameForwardAndRerunsTheParcelForAKebcliFile) {
    CommandLineText = "u" + kSep + "p" + kSep + "L682" + kSep + "12" + kSep + "00101" + kSep + " ";
    open();
    ASSERT_EQ(1, ParcelStack().listap.count());
    // The selection is the probe here: it comes back as P1 only when the parcel of the command
    // line is run again.
    ParcelStack().listap.item(1).setSelected(false);
    // Minimized first, so that the change to Maximized can be seen.
    MainForm().setWindowState(forms::WindowState::Minimized);
    handOver("");
    EXPECT_EQ(forms::WindowState::Maximized, MainForm().windowState());
    EXPECT_EQ("", selectedKey()) << "no text: only to the front";

    // A copy in the program folder's tmp/cmdline that ends in kebcli: the own command line again.
    const fs::path folder = fs::path(DataFolder) / "tmp" / "cmdline";
    fs::create_directories(folder);
    const fs::path copy = folder / "lancio.kebcli";
    std::ofstream(copy) << "U:DEMO\r\nP:secret\r\n";
    handOver(copy.string(), 3);
    EXPECT_EQ("", selectedKey()) << "another kind only brings the window forward";
    EXPECT_TRUE(fs::exists(copy)) << "and its text is not a received path";
    handOver(copy.string());
    EXPECT_EQ("P1", selectedKey());
    EXPECT_EQ(1, ParcelStack().listap.count());
    EXPECT_TRUE(fs::exists(copy)) << "the receiver deletes no file: the second start removes its own copy";

    // Not a kebcli file, or a file outside the copy folder: no parcel, nothing deleted.
    ParcelStack().listap.item(1).setSelected(false);
    const fs::path own = dir.path() / "mine.kebcli";
    std::ofstream(own) << "x";
    const fs::path other = folder / "note.txt";
    std::ofstream(other) << "x";
    // The file lies in the copy folder, but its name does not end in kebcli, so the selection
    // stays empty.
    handOver(other.string());
    EXPECT_EQ("", selectedKey());
    EXPECT_TRUE(fs::exists(other));
    handOver((folder / ".." / ".." / ".." / ".." / own.filename()).string());
    handOver(own.string());
    EXPECT_EQ("P1", selectedKey());
    EXPECT_TRUE(fs::exists(own));
}

TEST_F(MainWindowTest, SecondStartDeletesOnlyTheCopyItMade) {
    CommandLineText = "u" + kSep + "p" + kSep + "L682" + kSep + "12" + kSep + "00101" + kSep + " ";
    open();
    ParcelStack().listap.item(1).setSelected(false);
    const fs::path folder = fs::path(DataFolder) / "tmp" / "cmdline";
    fs::create_directories(folder);
    // The person's file elsewhere: copied for the hand-over, the copy gone once the receiver ran.
    const fs::path mine = dir.path() / "avvio.kebcli";
    std::ofstream(mine) << "U:DEMO\r\nP:secret\r\n";
    // The selection is already there when HandOver() returns, so the receiver has run by then. The
    // copy may be deleted only after that, since the receiver works from its path.
    EXPECT_EQ((folder / "avvio.kebcli").string(), modMain::HandOver(mine.string(), folder));
    EXPECT_EQ("P1", selectedKey()) << "the receiver saw the copy";
    EXPECT_FALSE(fs::exists(folder / "avvio.kebcli"));
    EXPECT_TRUE(fs::exists(mine));
    // A file the person opened from the copy folder itself is not a copy: it stays.
    ParcelStack().listap.item(1).setSelected(false);
    const fs::path there = folder / "aperto.kebcli";
    std::ofstream(there) << "U:DEMO\r\n";
    // The quotes around the path are taken off. The file is already in the copy folder, so no copy
    // is made and there is nothing to delete afterwards.
    modMain::HandOver("\"" + there.string() + "\"", folder);
    EXPECT_EQ("P1", selectedKey());
    EXPECT_TRUE(fs::exists(there));
}

TEST_F(MainWindowTest, FirstStartWithACommandLineFileLogsNobodyIn) {
    const fs::path copies = fs::path(TempFolder) / "cmdline";
    fs::create_directories(copies);
    const fs::path mine = dir.path() / "login.kebcli";
    std::ofstream(mine) << "U:DEMO\r\nP:demo\r\n";
    // Set to 1 so that the check below can see KeepCommandLine() put it back to 0.
    CommandLineIsFile = 1;
    EXPECT_EQ((copies / "login.kebcli").string(), modMain::KeepCommandLine(mine.string(), copies));
    EXPECT_EQ(0, CommandLineIsFile);
    EXPECT_EQ((copies / "login.kebcli").string(), CommandLineText);
    {
        // The login form has its own block and is unloaded before the frame opens. An empty
        // password box and a stopped timer show that the file's contents started no login.
        frmLogin login;
        login.show();
        EXPECT_EQ("", login.txtPassword.text());
        EXPECT_FALSE(login.TimerDoLogin.enabled());
        login.unload();
    }
    EXPECT_TRUE(fs::exists(copies / "login.kebcli")) << "kept for the run; the run's end removes it";
    open();
    // The command line now holds just the copy's path. It has no separators, so it gives no
    // parcel.
    EXPECT_EQ(0, ParcelStack().listap.count());
    // Started with a file that already is the copy, or with nothing: no copy of ours.
    EXPECT_EQ("", modMain::KeepCommandLine((copies / "login.kebcli").string(), copies));
    CommandLineText = "kept";
    // An empty launch text returns no copy and leaves CommandLineText as it was.
    EXPECT_EQ("", modMain::KeepCommandLine("", copies));
    EXPECT_EQ("kept", CommandLineText);
}

TEST_F(MainWindowTest, CadastralWorkPageAddressFromThePicker) {
    std::ofstream(file("servers.dat")) << "[FRONT]\r\nLAVCAT=http://front/lav?\r\nLAVCATUI=http://front/urb?\r\n";
    std::vector<std::string> opened;
    // The opener holds a reference to the local vector, so it is replaced at the end of the test,
    // before the vector goes away.
    UtilityVarie::SetUrlOpener([&opened](const std::string& a) {
        opened.push_back(a);
        return true;
    });
    open();
    struct Case {
        EstremiCatastali current;
        int item;  // 0 land, 1 urban
        std::string initialSheet, returnedSheet;
        bool confirm;
        std::string address;
    };
    // A sheet is added as "|12" only when the picker returns a number: both an empty one and "x"
    // leave the municipality alone. The last case cancels, so nothing is opened.
    const Case cases[] = {
        {{4, 0, "L682", 12, "00101", " "}, 0, "12", "12", true, "http://front/lav?estremi=L682|12&caller=SC"},
        {{4, 0, "L682", 12, "00101", " "}, 1, "12", "", true, "http://front/urb?estremi=L682&caller=SC"},
        {{}, 0, "", "7", true, "http://front/lav?estremi=L682|7&caller=SC"},
        {{}, 0, "", "x", true, "http://front/lav?estremi=L682&caller=SC"},
        {{}, 1, "", "", false, ""},
    };
    for (const Case& c : cases) {
        ParticellaCorrente = c.current;
        // With a current parcel the picker starts on province 12 and municipality 133, the numbers
        // that belong to L682. Without one both are 0.
        const bool withParcel = c.current.Livello > 1;
        modal.expect<lugisuti::ComunePicker>([&c, withParcel](lugisuti::ComunePicker& p) {
            EXPECT_EQ(withParcel ? 12 : 0, p.initialProvince);
            EXPECT_EQ(withParcel ? 133 : 0, p.initialComune);
            EXPECT_EQ(c.initialSheet, p.initialSheet);
            p.confirmed = c.confirm;
            p.nationalCode = "L682";
            p.sheet = c.returnedSheet;
            p.hide();
        });
        // Emptied for each case, or a cancelled picker would seem to have opened the previous
        // address.
        opened.clear();
        (c.item == 0 ? MainForm().MNU_MODIFICA_LAVCAT_INSERT : MainForm().MNU_MODIFICA_LAVCAT_INSERT_URBA).click();
        EXPECT_EQ(c.address, opened.empty() ? "" : opened.back());
    }
    UtilityVarie::SetUrlOpener([](const std::string&) { return true; });
}

TEST_F(MainWindowTest, CommandLineRule) {
    const fs::path work = dir.path() / "work";
    const fs::path copies = work / "cmdline";
    fs::create_directories(copies);
    fs::create_directories(work / "folder");
    std::ofstream(work / "avvio.kebcli") << "U:DEMO\r\n";
    // This file lies one level above the working folder, for the relative path "../x".
    std::ofstream(dir.path() / "x") << "U:UP\r\n";
    std::ofstream(copies / "gia.kebcli") << "U:AGAIN\r\n";
    const fs::path keep = fs::current_path();
    // The working folder belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    fs::current_path(work);
    struct Case {
        std::string launch, text;
        bool isFile;
    };
    const std::string a = (work / "avvio.kebcli").string();
    // A quote is taken off at either end even without its partner, while quotes inside the text
    // stay. Only a path to an existing regular file counts as a file: folders, "." and ".." come
    // back as plain text.
    const Case cases[] = {
        {"\"" + a + "\"", (copies / "avvio.kebcli").string(), true},
        {"\"abc", "abc", false},
        {"abc\"", "abc", false},
        {"a\"b\"c", "a\"b\"c", false},
        {"\"\"", "", false},
        {"\"", "", false},
        {"../x", (copies / "x").string(), true},  // the copy keeps only the last component
        {"folder", "folder", false},
        {(work / "folder").string() + "/", (work / "folder").string() + "/", false},
        {"..", "..", false},
        {".", ".", false},
        {(copies / "gia.kebcli").string(), (copies / "gia.kebcli").string(), true},
        {"DEMO" + kSep + "demo", "DEMO" + kSep + "demo", false},
    };
    for (const Case& c : cases) {
        const modMain::CommandLine line = modMain::CommandLineRule(c.launch, copies);
        EXPECT_EQ(c.text, line.text) << c.launch;
        EXPECT_EQ(c.isFile, line.isFile) << c.launch;
        // Every file is copied except gia.kebcli, which lies in the copy folder already: it counts
        // as a file, but not as a copy.
        EXPECT_EQ(c.isFile && c.launch.find("gia.kebcli") == std::string::npos, line.copied) << c.launch;
    }
    fs::current_path(keep);
    // Copies are the person's only; nothing was written outside the copy folder.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(copies / "avvio.kebcli").permissions() & fs::perms::all);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(copies)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"avvio.kebcli", "gia.kebcli", "x"}), names);
    // The three entries are those made above: cmdline, folder and avvio.kebcli.
    EXPECT_EQ(3, std::distance(fs::directory_iterator(work), fs::directory_iterator()));
}

}  // namespace
