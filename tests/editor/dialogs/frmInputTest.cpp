#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <clocale>
#include <filesystem>

#include "editor/dialogs/frmInput.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/mdbUtil.h"
#include "platform/prompt/QtPrompter.h"
#include "tests/support/ModalBoxAnswer.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace {

// The dialog under an Italian locale (comma as the decimal separator), with its history in a
// fresh temporary folder.
class frmInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempFolder = dir.path().string();
        std::setlocale(LC_ALL, "it_IT.UTF-8");
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        f.load();
    }
    void TearDown() override {
        f.unload();
        EndFormRegistry();
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
        TempFolder.clear();
    }
    void ask(std::uint8_t type, int min, int max) {
        f.SetParameters("Particella", type, min, max);
        f.show();
    }
    localdb::Database history() { return localdb::Database::open(dir.path() / "defval.mdb"); }
    std::int32_t count() {
        auto db = history();
        return mdbUtil::GetFirstLong(db, "SELECT COUNT(*) FROM STRVALUES");
    }
    void addRows(int from, int to) {
        auto db = history();
        db.beginTrans();
        for (int i = from; i <= to; ++i)
            db.execute("INSERT INTO STRVALUES VALUES ('v" + std::to_string(i) + "', " + std::to_string(i) + ", 1)");
        db.commitTrans();
    }

    testing_support::TempDir dir;
    testing_support::ScriptedPrompter boxes;
    frmInput f;
};

TEST_F(frmInputTest, LabelsTellWhatIsAccepted) {
    const std::tuple<int, int, int, std::string> cases[] = {
        {1, 0, 70, "Richiesto: Testo    Max. 70 caratteri "},
        {1, 0, 0, "Richiesto: Testo    "},
        {1, 3, 0, "Richiesto: Testo    Min. 3 caratteri "},
        {1, 3, 70, "Richiesto: Testo    Da 3 a 70 caratteri "},
        {0, 1, 10, "Richiesto: Numero    intero Min. 1 Max. 10"},
        {2, 0, 0, "Richiesto: Numero    reale "},
    };
    for (const auto& [type, min, max, label] : cases) {
        ask(static_cast<std::uint8_t>(type), min, max);
        EXPECT_EQ(f.lblConsentiti.caption(), label);
        EXPECT_EQ(f.txtInserito.text(), type == 1 ? "" : std::to_string(min));
        f.hide();
    }
}

// Typed keys -> accepted text and beeps, in the Italian locale.
TEST_F(frmInputTest, NumbersAreReadWithoutTheLocaleAndClampedSilently) {
    struct Case {
        int type, min, max;
        std::string keys, accepted;
        int beeps;
    };
    const Case cases[] = {
        {0, 0, 0, "12abc", "12", 0},  {0, 5, 0, "", "5", 0},     {0, 0, 100, "250", "100", 0},
        {0, 0, 0, "1,5", "15", 1},    {0, 0, 0, "1.5", "15", 1}, {2, 0, 0, "2,5", "2.5", 0},
        {2, 0, 2, "2.75", "2", 0},    {2, 1, 0, "0,5", "1", 0},  {0, 0, 0, "", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ask(static_cast<std::uint8_t>(c.type), c.min, c.max);
        f.txtInserito.type("\x7f");  // Delete empties the box without a proposal
        const int before = boxes.beeps;
        f.txtInserito.type(c.keys + "\r");
        EXPECT_EQ(f.aborted, 0);
        EXPECT_EQ(f.txtInserito.text(), c.accepted);
        EXPECT_EQ(boxes.beeps - before, c.beeps);
    }
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(frmInputTest, TextRulesMinimumMaximumEscAndClose) {
    ask(1, 3, 0);
    f.txtInserito.type("ab");
    boxes.expectMessage("Minimo 3 caratteri");
    f.txtInserito.type("\r");
    EXPECT_TRUE(f.visible());  // and no set-up anew after the box
    EXPECT_EQ(f.aborted, 1);
    EXPECT_EQ(f.txtInserito.text(), "ab");
    EXPECT_EQ(count(), 0);
    f.txtInserito.type("\x1b");
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.aborted, 1);

    ask(1, 0, 70);
    f.txtInserito.type(std::string(75, 'x'));
    EXPECT_EQ(f.txtInserito.text().size(), 70u);
    EXPECT_FALSE(f.userClose());  // the close box is Esc
    EXPECT_EQ(f.aborted, 1);
    EXPECT_TRUE(f.loaded());

    ask(1, 0, 0);
    EXPECT_EQ(f.txtInserito.text(), "");
    f.txtInserito.type(std::string(300, 'y') + "\r");  // accepted, too long for the history
    EXPECT_EQ(f.aborted, 0);
    EXPECT_EQ(f.txtInserito.text().size(), 300u);
    EXPECT_EQ(count(), 0);
}

// The refusal of a short text is a notice: Enter closes it and not the dialog, and the typing
// then goes on in the box.
TEST_F(frmInputTest, ShortTextRefusalIsANoticeThatEnterCloses) {
    prompt::QtPrompter screenBoxes;
    prompt::ScopedPrompter use(screenBoxes);
    ask(1, 3, 0);
    f.window().activateWindow();
    QApplication::processEvents();
    // Keys into the box, as the window system gives them.
    auto press = [this](int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&f.txtInserito.widget(), &down);
        QApplication::processEvents();
    };
    press(Qt::Key_A, "a");
    press(Qt::Key_B, "b");
    {
        testing_support::ModalBoxAnswer answer(Qt::Key_Return);
        press(Qt::Key_Return, "\r");
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(answer.text, "Minimo 3 caratteri");
    }
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.aborted, 1);
    press(Qt::Key_C, "c");
    EXPECT_EQ(f.txtInserito.text(), "abc");
    press(Qt::Key_Return, "\r");
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.aborted, 0);
}

TEST_F(frmInputTest, HistoryProposesInTheSameCaseWithBackspaceAndDelete) {
    ask(1, 0, 0);
    EXPECT_EQ(f.nextIndex(), 1);
    f.txtInserito.type("Ro");
    EXPECT_EQ(f.txtInserito.text(), "Ro");  // empty history
    f.txtInserito.setText("");
    f.txtInserito.type("Roma\r");
    ask(1, 0, 0);
    f.txtInserito.type("D'Annunzio\r");  // quotes are stored as typed

    struct Case {
        std::string keys;
        std::string text;
        int selStart, selLength;
    };
    const Case cases[] = {
        {"Ro", "Roma", 2, 2},
        {"ro", "ro", 2, 0},                  // other case: nothing
        {"Ro\b", "Roma", 1, 3},              // one typed character less, proposed again
        {"Ro\x7f", "Ro", 2, 0},              // the proposal refused
        {"R\b", "D'Annunzio", 0, 10},        // an emptied box: the first value of the type
        {"abcdef", "abcdef", 6, 0},
        {"D'", "D'Annunzio", 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ask(1, 0, 0);
        f.txtInserito.type(c.keys);
        EXPECT_EQ(f.txtInserito.text(), c.text);
        EXPECT_EQ(f.txtInserito.selStart(), c.selStart);
        EXPECT_EQ(f.txtInserito.selLength(), c.selLength);
        f.hide();
    }
    // Delete with the caret inside a text without a proposal cuts the rest.
    ask(1, 0, 0);
    f.txtInserito.type("abcdef");
    f.txtInserito.setSelStart(2);
    f.txtInserito.setSelLength(0);
    f.txtInserito.type("\x7f");
    EXPECT_EQ(f.txtInserito.text(), "ab");
    // A number input is not offered texts.
    f.hide();
    ask(0, 0, 0);
    f.txtInserito.setText("");
    f.txtInserito.type("R");
    EXPECT_EQ(f.txtInserito.text(), "R");
    f.hide();

    // The list of this run gives a value back without its prompt.
    ask(1, 0, 0);
    ASSERT_EQ(f.ListaValues.listCount(), 2);
    EXPECT_EQ(f.ListaValues.list(1), "Particella: D'Annunzio");
    f.ListaValues.click(1);
    EXPECT_EQ(f.txtInserito.text(), "D'Annunzio");
    auto db = history();
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT INDICE FROM STRVALUES WHERE VALORE='D''Annunzio'"), 2);
}

TEST_F(frmInputTest, HistoryIsPrunedAbove1000RowsAndKeepsDuplicates) {
    ask(1, 0, 0);
    f.txtInserito.type("uno\r");
    ask(1, 0, 0);
    f.txtInserito.type("uno\r");
    EXPECT_EQ(count(), 2);
    {
        auto db = history();
        db.execute("DELETE FROM STRVALUES");
    }
    addRows(1, 1000);
    ask(1, 0, 0);
    EXPECT_EQ(count(), 1000);
    EXPECT_EQ(f.nextIndex(), 1001);
    f.hide();
    addRows(1001, 1001);
    ask(1, 0, 0);
    EXPECT_EQ(count(), 501);
    auto db = history();
    EXPECT_EQ(mdbUtil::GetFirstLong(db, "SELECT MIN(INDICE) FROM STRVALUES"), 501);
    EXPECT_EQ(f.nextIndex(), 1002);
}

}  // namespace

// Collapsed, the dialog still shows every control above the list; the list button opens and
// closes it where the window is now, not where it was first placed.
TEST_F(frmInputTest, ListButtonInsideTheCollapsedDialogAndTheWindowStaysPut) {
    ask(1, 0, 0);
    const QWidget& window = f.window();
    for (const QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() || child->objectName() == "ListaValues") continue;
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(window.rect().contains(child->geometry()));
    }
    EXPECT_LT(window.height(), f.ListaValues.widget().geometry().bottom());  // the list is below the edge
    f.window().move(200, 150);
    f.VediPrec.click();
    EXPECT_EQ(window.pos(), QPoint(200, 150));
    EXPECT_GT(window.height(), f.ListaValues.widget().geometry().bottom());
    f.VediPrec.click();
    EXPECT_EQ(window.pos(), QPoint(200, 150));
}
