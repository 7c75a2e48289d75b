// Where windows open: centred on the owner of a modal show or on the screen, at the place a form
// gives itself, and always wholly on the screen with their frame; a fixed dialog stays as it is.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/forms/WindowStyle.h"
#include "tests/platform/forms/FormsFixture.h"

namespace {

// The place is worked out for the window with its frame, then given as the client area inside it.
// A 400 by 300 form takes 404 by 326 with this frame, so centring puts the outer corner at 310,
// 221 and adding the left 2 and top 24 gives 312, 245.
TEST(OpeningPlace, CentredOnTheOwnerOrTheScreenAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    const QMargins frame(2, 24, 2, 2);
    struct Case {
        const char* what;
        QSize size;
        std::optional<QPoint> at;
        // The owner's frame is included. If centring would cover the owner exactly, the dialog
        // moves by the top margin both ways: 102, 124 becomes 126, 148.
        std::optional<QRect> owner;
        QRect expected;  // client area
    };
    // Pulling back onto the screen also works on the framed size. The owner at the right edge
    // gives an outer corner of 760, 521, cut to 1024 - 404 = 620 and 768 - 326 = 442, hence 622,
    // 466.
    const Case cases[] = {
        {"centred on the screen", {400, 300}, {}, {}, {312, 245, 400, 300}},
        {"centred on the owner's frame", {200, 100}, {}, QRect(100, 100, 404, 326), {202, 224, 200, 100}},
        {"exactly over its owner: moved by the title bar", {400, 300}, {}, QRect(100, 100, 404, 326), {126, 148, 400, 300}},
        {"an owner at the screen's corner: pulled onto the screen", {400, 300}, {}, QRect(-200, -100, 300, 200), {2, 24, 400, 300}},
        {"an owner at the right edge", {400, 300}, {}, QRect(900, 600, 124, 168), {622, 466, 400, 300}},
        {"placed by the form: kept", {400, 300}, QPoint(50, 60), {}, {50, 60, 400, 300}},
        {"placed by the form with the title bar off the screen", {400, 300}, QPoint(50, 0), {}, {50, 24, 400, 300}},
        {"placed by the form past the bottom right", {400, 300}, QPoint(900, 700), {}, {622, 466, 400, 300}},
        {"larger than the screen: the top-left corner on it", {1200, 900}, {}, {}, {2, 24, 1200, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(forms::openingPlace(c.size, c.at, c.owner, screen, frame), c.expected);
    }
}

// Sizes and places of forms are in twips, 15 to a pixel here, so this one is 600 by 400 pixels.
class frmOwner : public forms::Form {
public:
    frmOwner() : Form("frmOwner", {.caption = "Principale", .at = {0, 0, 9000, 6000}}) {}
};

class frmPicker : public forms::Form {
public:
    frmPicker() : Form("frmPicker", {.caption = "Scelta", .at = {0, 0, 3000, 1500}}) { forms::fixedDialog(*this); }
};

class PlacementTest : public formstest::FormsTest {};

TEST_F(PlacementTest, AModalDialogOpensCentredOnItsOwnerInsideTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    frmOwner owner;
    owner.move(1500, 1500);  // its own place
    owner.show();
    qtCatchUp();
    EXPECT_EQ(owner.window().geometry().topLeft(), QPoint(100, 100));

    frmPicker picker;
    QRect shown;
    // Queued before the show, because this handler hides the form and so lets the modal show
    // return. The geometry is copied out while the window is still open.
    modal.expect<frmPicker>([&](frmPicker& f) {
        shown = f.window().geometry();
        f.hide();
    });
    picker.show(forms::ShowMode::Modal);
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_EQ(shown.center(), owner.window().geometry().center());
    EXPECT_TRUE(screen.contains(shown));

    // Shown again after a hide: where it was. Unloaded and shown again: placed anew.
    owner.move(3000, 1500);
    // The owner has moved, yet a hidden form keeps its place. The unload here is what makes the
    // next show work out a new one.
    modal.expect<frmPicker>([&](frmPicker& f) {
        EXPECT_EQ(f.window().geometry(), shown);
        f.unload();
    });
    picker.show(forms::ShowMode::Modal);
    modal.expect<frmPicker>([&](frmPicker& f) {
        shown = f.window().geometry();
        f.hide();
    });
    picker.show(forms::ShowMode::Modal);
    EXPECT_TRUE(screen.contains(shown));
    // The screen's edges may shift a centred dialog, so only an overlap with the owner is asked
    // for.
    EXPECT_TRUE(shown.intersects(owner.window().geometry()));
    picker.unload();
    owner.unload();
}

TEST_F(PlacementTest, AModelessFormWithoutAPlaceOpensCentredOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    frmPicker f;
    f.show();
    EXPECT_EQ(f.window().geometry().center(), screen.center());
    // The form's own geometry must follow the place chosen for its window, converted back to
    // twips.
    EXPECT_EQ(f.geometry().left, forms::pixelsToTwips(f.window().geometry().left()));
    f.unload();
}

TEST_F(PlacementTest, AFixedDialogMinimisedOrMaximisedComesStraightBack) {
    frmPicker f;
    f.show();
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        f.window().setWindowState(state);
        qtCatchUp();
        EXPECT_EQ(f.windowState(), forms::WindowState::Normal);
    }
    frmOwner resizable;  // a form without the fixed border keeps what it is given
    resizable.show();
    resizable.window().setWindowState(Qt::WindowMinimized);
    qtCatchUp();
    EXPECT_EQ(resizable.windowState(), forms::WindowState::Minimized);
    resizable.unload();
    f.unload();
}

}  // namespace
