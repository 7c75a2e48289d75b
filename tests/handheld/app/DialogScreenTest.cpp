// Every dialog of the handheld program as a person sees it on its 240 x 320 screen: each control
// is a child of the dialog's window and lies inside it, the dialog fits the screen, a filled list
// paints its rows inside the dialog, option buttons are exclusive, and every message box the
// dialog showed on the way fits the screen too. Closed by its window's close box, every dialog
// ends as its Cancel does and confirms nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QMessageBox>
#include <QRadioButton>

#include "exchange/demo/DemoPackage.h"
#include "handheld/app/LayersDlg.h"
#include "handheld/app/ShapeInfoDlg.h"
#include "handheld/devices/CCompassCalibrationDlg.h"
#include "handheld/inspection/CFagDlg.h"
#include "handheld/inspection/CLandUseDlg.h"
#include "handheld/inspection/CLoginDlg.h"
#include "handheld/inspection/CNormsDlg.h"
#include "handheld/inspection/CParcelInfoDlg.h"
#include "handheld/inspection/CParcelSelectDlg.h"
#include "handheld/inspection/CPhotoDlg.h"
#include "handheld/inspection/CSearchDlg.h"
#include "handheld/inspection/CShapeAttributesDlg.h"
#include "handheld/map/MapSearch.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/package/HandheldSql.h"
#include "platform/forms/Control.h"
#include "platform/forms/ModalRunner.h"
#include "platform/prompt/QtPrompter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 240, kScreenHeight = 320;

// A tap of the stylus at `at` of the widget: press and release.
void tap(QWidget& w, QPoint at) {
    // The pressed buttons differ by event: at the press the left button is down, at the release
    // none is, which is how Qt reports the state after the event.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so a caller can check the control's value on the
        // next line without running the event loop.
        QApplication::sendEvent(&w, &e);
    }
}

// mapTo needs `window` to be an ancestor of `w`. The offsets of the widgets in between are added
// up, so a list's viewport comes out in window coordinates too, the same ones the grabbed picture
// uses.
QRect within(const QWidget& w, const QWidget& window) { return {w.mapTo(&window, QPoint(0, 0)), w.size()}; }

// Dark pixels in `r` of the window's picture: the text of list rows.
int inkIn(const QImage& picture, const QRect& r) {
    int ink = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. The
    // rectangle must lie within the picture, since pixel() has no valid answer outside it.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 96) ++ink;
    return ink;
}

// The window as shown: its size, its children, and the rows of its filled lists.
void checkWindow(QWidget& window) {
    SCOPED_TRACE(window.windowTitle().toStdString());
    // An ASSERT leaves just this function, not the test that called it; a hidden window would make
    // the size and ink checks below meaningless.
    ASSERT_TRUE(window.isVisible());
    EXPECT_LE(window.width(), kScreenWidth);
    EXPECT_LE(window.height(), kScreenHeight);
    const QRect client(QPoint(0, 0), window.size());
    // Direct children are enough for the bounds: what lies deeper is clipped by its own parent,
    // and a scrolled list may well hold parts that reach beyond it.
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control the dialog hides is not seen by the person, so its place does not matter.
        if (!w->isVisible()) continue;
        EXPECT_TRUE(client.contains(within(*w, window))) << w->objectName().toStdString();
    }
    const QImage picture = window.grab().toImage();
    // This search goes down through all levels, unlike the one above, so a list inside a group is
    // found as well. Empty lists are passed over because they have no row text to paint.
    for (QListWidget* list : window.findChildren<QListWidget*>()) {
        if (list->isVisible() && list->count() > 0) {
            EXPECT_GT(inkIn(picture, within(*list->viewport(), window)), 20) << list->objectName().toStdString();
        }
    }
}

// A dialog of the forms core: every control of it belongs to its window, then the window itself.
void checkDialog(mfc::CDialog& dialog) {
    int controls = 0;
    // The search covers the widgets of the whole application and not the children of the window,
    // so that a control left without a parent or put into another window is found and fails the
    // check below.
    for (QWidget* w : QApplication::allWidgets()) {
        const forms::Control* c = forms::Control::of(w);
        if (!c || &c->form() != &dialog) continue;
        ++controls;
        EXPECT_EQ(w->window(), &dialog.window()) << dialog.name() << " " << c->name();
    }
    // Without this a dialog whose controls were not found at all would pass, as the loop would
    // have checked nothing.
    EXPECT_GT(controls, 0) << dialog.name();
    checkWindow(dialog.window());
}

// The message boxes shown so far, as the program shows them.
void checkBoxes(const std::vector<prompt::Message>& messages) {
    prompt::QtPrompter program({.maxWidth = kScreenWidth});
    for (const auto& m : messages) {
        auto box = program.makeBox(m);
        // show() returns at once, where running the box modally would wait for an answer. The size
        // is read after it because the layout is settled when the box is shown.
        box->show();
        EXPECT_LE(box->width(), kScreenWidth) << m.text;
        EXPECT_LE(box->height(), kScreenHeight) << m.text;
        box->hide();
    }
}

// The demo package with the first comune's database open and its map loaded.
struct Card {
    // Declared first, so it is destroyed last: the destructor's body closes the database, then the
    // members go in reverse order, and the folder outlives the engine that loaded its map from it.
    testing_support::TempDir dir;
    demo::Package package = demo::DefaultPackage();
    sqlite3* db = nullptr;
    CMapEngine engine;
    std::string idPart;
    testing_support::ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    Card() {
        demo::WritePackage(dir.path(), package);
        // WritePackage must have run before this, as it puts the database and the project on the
        // card. The connection is read-write because dialogs under test add rows through it.
        db = HandheldSql::Open(comune() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
        // Joining an empty name adds the closing separator, so the engine gets a folder ending in
        // "/".
        engine.SetProjectFolder((comune() / "").string());
        engine.LoadProject("default.tarvo_project");
        idPart = demo::ParcelId(package.comuni[0], 0, 0);
        prompts.acceptAll();
    }
    ~Card() { HandheldSql::Close(db); }
    fs::path comune() const { return dir.path() / "tarvo" / package.comuni[0].code; }

    // Runs `dialog` modally: `act` fills it as a person would, then it is checked and closed.
    template <class D>
    void run(D& dialog, const std::function<void(D&)>& act, const std::function<void(D&)>& close) {
        // Set inside the script, so a DoModal that returns without running the dialog is reported
        // instead of passing with nothing checked.
        bool ran = false;
        // The script has to be queued before DoModal, which runs it. Inside, the check stands
        // between filling and closing because checkWindow asserts that the window is still
        // visible.
        modal.expect<D>([&](D& d) {
            ran = true;
            act(d);
            checkDialog(d);
            close(d);
        });
        dialog.DoModal();
        EXPECT_TRUE(ran) << dialog.name();
    }
};

TEST(DialogScreen, InspectionDialogsFitAndShowTheirLists) {
    Card card;
    CLoginDlg login(card.dir.path() / "tarvo" / "Pelagrino_ppc.db");
    // OK is pressed with nothing filled in: the dialog has to stay open, or the visibility check
    // that follows fails.
    card.run<CLoginDlg>(login, [](CLoginDlg& d) { d.m_buttonOK.click(); }, [](CLoginDlg& d) { d.m_buttonCancel.click(); });

    CParcelSelectDlg select(card.db, card.engine);
    card.run<CParcelSelectDlg>(
        select,
        [](CParcelSelectDlg& d) {
            // Pressed before a sheet is chosen, so the dialog must stay open here too; choosing
            // the sheet afterwards is what has to fill the list.
            d.m_buttonOK.click();
            d.m_comboSheet.choose(0);
            // A failed ASSERT ends this lambda alone; the dialog is still checked and closed, so
            // DoModal returns.
            ASSERT_GT(d.m_list.getCount(), 0);
        },
        [](CParcelSelectDlg& d) { d.m_buttonCancel.click(); });

    CParcelInfoDlg info(card.db, card.idPart, "AG001");
    card.run<CParcelInfoDlg>(
        info, [](CParcelInfoDlg& d) { d.m_radioDeclared.click(); }, [](CParcelInfoDlg& d) { d.m_buttonOK.click(); });

    CLandUseDlg landUse(card.db, card.idPart);
    card.run<CLandUseDlg>(
        landUse,
        [](CLandUseDlg& d) {
            d.m_buttonAdd.click();  // nothing chosen yet
            d.m_comboUse.choose(0);
            d.m_comboState.choose(0);
            d.m_buttonAdd.click();
            d.m_buttonAdd.click();  // the same use again
            ASSERT_GT(d.m_list.getCount(), 0);
        },
        [](CLandUseDlg& d) { d.m_buttonOK.click(); });

    CNormsDlg norms(card.db, card.idPart);
    auto addNorm = [](CNormsDlg& d) {
        for (int i : {-1, 0}) {  // no norm chosen, then the first
            if (i >= 0) d.m_comboNorm.choose(i);
            d.m_buttonAdd.click();
        }
        // The list must hold a row, as checkWindow looks for painted text just in lists that are
        // not empty.
        EXPECT_GT(d.m_list.getCount(), 0);
    };
    card.run<CNormsDlg>(norms, addNorm, [](CNormsDlg& d) { d.m_buttonOK.click(); });

    CFagDlg fag(card.db, card.idPart);
    card.run<CFagDlg>(
        fag,
        [](CFagDlg& d) {
            // The first press meets empty fields and the second a filled plot, so both ways
            // through the button run before the window is checked.
            d.m_buttonAdd.click();
            d.m_checkRegolare.click();
            d.m_editDistTra.type("5");
            d.m_editDistSu.type("6");
            d.m_editNocc.type("10");
            d.m_buttonAdd.click();
        },
        [](CFagDlg& d) { d.m_buttonCancel.click(); });

    // A photo's name is the agronomist code, the parcel id and a three-digit number. The photo
    // needs both its file in PHOTO and its row in the database, recorded without the extension;
    // the dialog is then expected to list one photo.
    const std::string prefix = "AG001" + card.idPart;
    fs::create_directories(card.comune() / "PHOTO");
    std::ofstream(card.comune() / "PHOTO" / (prefix + "001.jpg")) << "x";
    ASSERT_EQ(PackagePhotos::Record(card.db, prefix + "001"), "");
    CPhotoDlg photo("AG001", card.comune() / "PHOTO", prefix, [] { return 0.0; }, card.engine, card.db);
    // Replaced before the dialog runs, so pressing the button for a new photo looks for no real
    // camera library.
    photo.loadCamera = []() -> camera::CameraLibrary* { return nullptr; };
    card.run<CPhotoDlg>(
        photo,
        [](CPhotoDlg& d) {
            d.OnDblClkList();  // nothing chosen
            d.m_buttonNew.click();  // no camera
            ASSERT_EQ(d.m_list.getCount(), 1);
        },
        [](CPhotoDlg& d) { d.m_buttonExit.click(); });

    CSearchDlg searchDlg(card.engine);
    card.run<CSearchDlg>(
        searchDlg,
        [](CSearchDlg& d) {
            d.m_buttonOK.click();  // no layer and field
            ASSERT_GT(d.m_listLayers.getCount(), 0);
            d.m_listLayers.choose(0);
        },
        [](CSearchDlg& d) { d.m_buttonCancel.click(); });

    CShapeAttributesDlg attributes(*card.engine.Layer(0));
    card.run<CShapeAttributesDlg>(attributes, [](CShapeAttributesDlg&) {},
                                  [](CShapeAttributesDlg& d) { d.m_buttonCancel.click(); });

    // checkBoxes passes on an empty list, so this makes sure that the presses above did bring up
    // boxes to measure.
    EXPECT_FALSE(card.prompts.messages.empty());
    checkBoxes(card.prompts.messages);
    // The boxes named by the people who tried the program.
    checkBoxes({prompt::makeMessage("UNIQUE constraint failed: UTIL_RILE.ID_PART, UTIL_RILE.CODI_UTIL, "
                                    "UTIL_RILE.COD_AGRONOMO_RILEVATORE",
                                    prompt::OKOnly, "pelandra"),
                prompt::makeMessage("Impostare utilizzo e stato coltivazione.", prompt::Exclamation, "pelandra")});
}

TEST(DialogScreen, MapDialogsFit) {
    Card card;
    CLayersDlg layers(card.engine, true);
    CShapeInfoDlg shapeInfo(*card.engine.Layer(0), "1|2|3|");
    CCompassCalibrationDlg calibration(nullptr);
    // These three are plain QDialogs with no controls of the forms core, so they are shown without
    // the modal runner and go to checkWindow directly; checkDialog would find no control to count.
    for (QDialog* d : std::initializer_list<QDialog*>{&layers, &shapeInfo, &calibration}) {
        d->show();
        checkWindow(*d);
        d->hide();
    }
}

TEST(DialogScreen, OptionButtonsAreExclusiveToTheTouch) {
    Card card;
    CParcelInfoDlg info(card.db, card.idPart, "AG001");
    card.run<CParcelInfoDlg>(
        info,
        [](CParcelInfoDlg& d) {
            // The underlying Qt buttons are needed because click() on the control would bypass the
            // mouse handling that this test is about.
            auto& declared = static_cast<QRadioButton&>(d.m_radioDeclared.widget());
            auto& compliance = static_cast<QRadioButton&>(d.m_radioCompliance.widget());
            // None is checked when the dialog opens.
            EXPECT_FALSE(declared.isChecked() || compliance.isChecked());
            // Eight pixels from the left edge at mid height falls on the round mark of the option
            // button.
            tap(declared, QPoint(8, declared.height() / 2));
            EXPECT_EQ(d.m_radioDeclared.value(), 1);
            tap(compliance, QPoint(8, compliance.height() / 2));
            EXPECT_EQ(d.m_radioCompliance.value(), 1);
            // Nothing cleared this option explicitly: tapping the other one has to do it.
            EXPECT_EQ(d.m_radioDeclared.value(), 0);
            // Its caption is shown whole.
            EXPECT_GE(compliance.width(), compliance.sizeHint().width());
        },
        [](CParcelInfoDlg& d) { d.m_buttonOK.click(); });
}

// The person closes each dialog with its window's close box after filling it in as far as its
// OK would confirm something: the dialog ends with Cancel, shows nothing, writes nothing.
TEST(DialogScreen, TheCloseBoxIsCancelInEveryDialog) {
    Card card;
    // The dialog's window closed as the window manager closes it: a close event.
    auto closeBox = [](QWidget& window) {
        ASSERT_TRUE(window.isVisible());
        // close() sends the close event and hides the window if the event is accepted, so a dialog
        // that refuses it stays visible and fails the next line.
        window.close();
        EXPECT_FALSE(window.isVisible());
    };
    // Runs a dialog of the forms core: `fill`, then the close box; the id it ended with.
    auto runForm = [&]<class D>(D& dialog, const std::function<void(D&)>& fill) {
        bool ran = false;
        card.modal.expect<D>([&](D& d) {
            ran = true;
            fill(d);
            closeBox(d.window());
        });
        const int result = dialog.DoModal();
        EXPECT_TRUE(ran);
        return result;
    };
    // A plain QDialog is shown without blocking, so filling and closing simply follow. Its result
    // is turned into the ids of the forms core, which lets the loop compare all cases with
    // IDCANCEL.
    auto runQt = [&](QDialog& dialog, const std::function<void()>& fill) {
        dialog.show();
        fill();
        closeBox(dialog);
        return dialog.result() == QDialog::Accepted ? mfc::IDOK : mfc::IDCANCEL;
    };
    const std::string prefix = "AG001" + card.idPart;
    fs::create_directories(card.comune() / "PHOTO");
    std::ofstream(card.comune() / "PHOTO" / (prefix + "001.jpg")) << "x";
    // Recorded here, ahead of the loop, so this row is not counted among the changes a dialog
    // makes.
    ASSERT_EQ(PackagePhotos::Record(card.db, prefix + "001"), "");

    struct Case {
        const char* name;
        // The closures hold references to the card and the helpers above, so they must run within
        // this test. A dialog is built when its case runs, so no input carries over from another
        // case.
        std::function<int()> run;  // the id the dialog ended with
    };
    const Case cases[] = {
        {"login with a matching password",
         [&] {
             CLoginDlg d(card.dir.path() / "tarvo" / "Pelagrino_ppc.db");
             // The explicit std::function is needed: the template parameter D is deduced from both
             // arguments, and a bare lambda would make that deduction fail.
             const int r = runForm(d, std::function<void(CLoginDlg&)>([](CLoginDlg& d) {
                                       d.m_comboComuni.choose(0);
                                       d.m_comboAgronomi.choose(0);
                                       // The buttons are indexed by the digit's value: '3' - '0'
                                       // is 3, so the text presses digits 1, 2, 3 and 4 in turn.
                                       for (char c : std::string("1234")) d.digits[std::size_t(c - '0')]->click();
                                   }));
             EXPECT_EQ(d.m_strCodNazionale, "");
             return r;
         }},
        {"parcel selection after a row was tapped",
         [&] {
             CParcelSelectDlg d(card.db, card.engine);
             const int r = runForm(d, std::function<void(CParcelSelectDlg&)>([](CParcelSelectDlg& d) {
                                       d.m_comboSheet.choose(0);
                                       ASSERT_GT(d.m_list.getCount(), 0);
                                       d.m_list.choose(0);
                                   }));
             // Choosing a row alone must not hand over the parcel; the id stays empty unless the
             // dialog is confirmed.
             EXPECT_EQ(d.m_strIdPart, "");
             return r;
         }},
        {"parcel information",
         [&] {
             CParcelInfoDlg d(card.db, card.idPart, "AG001");
             return runForm(d, std::function<void(CParcelInfoDlg&)>([](CParcelInfoDlg& d) { d.m_radioDeclared.click(); }));
         }},
        {"land use chosen, not added",
         [&] {
             CLandUseDlg d(card.db, card.idPart);
             return runForm(d, std::function<void(CLandUseDlg&)>([](CLandUseDlg& d) {
                                // The fields are filled but the add button is not pressed, so a
                                // row written on closing would show in the change count taken by
                                // the loop.
                                d.m_comboUse.choose(0);
                                d.m_comboState.choose(0);
                                d.m_editNote.type("nota");
                            }));
         }},
        {"norm chosen, not added",
         [&] {
             CNormsDlg d(card.db, card.idPart);
             return runForm(d, std::function<void(CNormsDlg&)>([](CNormsDlg& d) {
                                d.m_comboNorm.choose(0);
                                d.m_editViolation.type("40");
                            }));
         }},
        {"nut-tree plot filled, not added",
         [&] {
             CFagDlg d(card.db, card.idPart);
             return runForm(d, std::function<void(CFagDlg&)>([](CFagDlg& d) {
                                d.m_editDistTra.type("4.5");
                                d.m_editDistSu.type("5");
                                d.m_editNocc.type("120P");
                            }));
         }},
        {"photos",
         [&] {
             CPhotoDlg d("AG001", card.comune() / "PHOTO", prefix, [] { return 0.0; }, card.engine, card.db);
             d.loadCamera = []() -> camera::CameraLibrary* { return nullptr; };
             return runForm(d, std::function<void(CPhotoDlg&)>([](CPhotoDlg& d) { d.m_list.choose(0); }));
         }},
        {"search with a condition typed",
         [&] {
             CSearchDlg d(card.engine);
             // The layer is looked up instead of given by number, as the script needs one that has
             // fields to choose from.
             const int layer = FindParcelLayer(card.engine);
             const int r = runForm(d, std::function<void(CSearchDlg&)>([=](CSearchDlg& d) {
                                       d.m_listLayers.choose(layer);
                                       ASSERT_GT(d.m_listFields.getCount(), 0);
                                       d.m_listFields.choose(0);
                                       d.m_editText.type("1");
                                   }));
             EXPECT_TRUE(d.m_conditions.empty());
             // -1 means that no search has hit anything, so the typed condition was not run on
             // closing.
             EXPECT_EQ(card.engine.LastSearch().LastHitIndex(), -1);
             return r;
         }},
        {"attributes of a drawn shape typed",
         [&] {
             CShapeAttributesDlg d(*card.engine.Layer(FindParcelLayer(card.engine)));
             const int r = runForm(d, std::function<void(CShapeAttributesDlg&)>([](CShapeAttributesDlg& d) {
                                       // The pointer is tested before visible() is called, because
                                       // an entry of `edits` may be null.
                                       ASSERT_TRUE(d.edits[0] && d.edits[0]->visible());
                                       d.edits[0]->type("typed");
                                   }));
             // The typed text stays in the edit control; the values a caller would read remain
             // empty.
             for (const auto& v : d.m_values) EXPECT_EQ(v, "");
             return r;
         }},
        {"layer for drawing chosen",
         [&] {
             CLayersDlg d(card.engine, false);
             const int r = runQt(d, [&] { d.m_listLayers->setCurrentRow(0); });
             EXPECT_EQ(d.chosenIndex, -1);
             return r;
         }},
        {"shape information",
         [&] {
             CShapeInfoDlg d(*card.engine.Layer(0), "1|2|3|");
             return runQt(d, [] {});
         }},
        {"compass calibration",
         [&] {
             CCompassCalibrationDlg d(nullptr);
             return runQt(d, [] {});
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Messages of the case before must go, or they would be reported under this case's name.
        card.prompts.messages.clear();
        // SQLite counts the rows inserted, updated and deleted on this connection since it was
        // opened. Comparing totals, not table contents, also catches a row that is written and
        // deleted again.
        const int changes = sqlite3_total_changes(card.db);
        EXPECT_EQ(k.run(), mfc::IDCANCEL);
        EXPECT_EQ(sqlite3_total_changes(card.db), changes);
        // One failure per message, so the report carries the text of each box that should not have
        // appeared.
        for (const auto& m : card.prompts.messages) ADD_FAILURE() << "message shown: " << m.text;
    }
}

}  // namespace
