// Controls a form makes and draws at run time: control array elements loaded as copies of
// element 0 and unloaded, a picture box that keeps its lines and holds labels, clickable labels,
// and bold cells and small pictures in a list.
#include <QLabel>
#include <QTreeWidget>

#include "platform/forms/ClickLabel.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/DrawingBox.h"
#include "platform/forms/ListView.h"
#include "tests/platform/forms/FormsFixture.h"

namespace {

// Members are built in declaration order, so pict and element 0 of lblBox already exist when the
// constructor body runs. The body relies on that when it moves the labels into the box.
class Canvas : public forms::Form {
public:
    Canvas() : Form("Canvas", {.at = {0, 0, 6000, 4000}}) {
        // The hook puts a new element inside pict. Element 0 was made before the hook was set, so
        // the next line runs it by hand; without that call the template would stay outside the box
        // that holds its copies.
        lblBox.prepare = [this](forms::Label& l) { pict.hold(l); };
        lblBox.prepare(lblBox(0));
    }
    // Colours carry red in the lowest byte, so 0x0000FF is red, as the pixel check in the picture
    // test expects.
    forms::DrawingBox pict{*this, "pict", {.at = {60, 60, 4035, 2895}, .foreColor = 0x0000FF}};
    forms::ControlArray<forms::Label> lblBox{*this, "lblBox", 1, [](int) {
        return forms::LabelDesign{.at = {60, 360, 1215, 255}, .caption = "template", .visible = false};
    }};
    forms::ClickLabel lblTitle{*this, "lblTitle", {.at = {60, 3000, 2000, 255}, .caption = "Titolo"}};
    forms::ListView list{*this, "list", {.at = {60, 3300, 4000, 600}}};
};

using DrawingControls = formstest::FormsTest;

TEST_F(DrawingControls, RunTimeElementsAreHiddenCopiesOfTheTemplateInsideItsContainer) {
    Canvas f;
    f.show();
    forms::Label& one = f.lblBox.load(1);
    EXPECT_FALSE(one.visible());
    EXPECT_EQ(360, one.geometry().top);
    EXPECT_EQ("template", one.caption());
    EXPECT_EQ(&f.pict.widget(), one.widget().parentWidget());
    f.lblBox.load(3);
    EXPECT_FALSE(f.lblBox.exists(2));
    // The count is the highest loaded index plus one, not the number of elements: 0, 1 and 3 are
    // loaded, which gives 4 although 2 is a gap.
    EXPECT_EQ(4, f.lblBox.count());
    // Returns the number of the error thrown, or 0 when the call goes through, so a call that
    // wrongly succeeds shows up as a mismatch.
    auto number = [](auto&& call) {
        try {
            call();
        } catch (const core::RuntimeError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(forms::ObjectAlreadyLoaded, number([&] { f.lblBox.load(1); }));
    // Element 0 is the template and cannot be unloaded. An index never loaded, such as 2, gives
    // the same error for unloading as for reading.
    EXPECT_EQ(forms::InvalidPropertyArrayIndex, number([&] { f.lblBox.unload(0); }));
    EXPECT_EQ(forms::InvalidPropertyArrayIndex, number([&] { f.lblBox.unload(2); }));
    EXPECT_EQ(forms::InvalidPropertyArrayIndex, number([&] { f.lblBox(2); }));
    f.lblBox.unload(3);
    f.lblBox.unload(1);
    EXPECT_EQ(1, f.lblBox.count());
    // The labels of elements 1 and 3 must have left the box at once, as no event loop has run
    // since; the one found is element 0.
    EXPECT_EQ(1, f.pict.widget().findChildren<QLabel*>().size());
    f.lblBox.load(1);  // made again
    EXPECT_TRUE(f.lblBox.exists(1));
    f.unload();
}

TEST_F(DrawingControls, PictureKeepsItsLinesUntilClearedOrUnloaded) {
    Canvas f;
    f.show();
    f.pict.line(1275, 622, 2700, 622);
    // Each segment stores the colour in force when it was drawn, so this changes the second line
    // and leaves the first red.
    f.pict.setForeColor(0x00FF00);
    f.pict.line(0, 0, 10, 10);
    f.pict.widget().repaint();  // a covered and uncovered box paints the same lines again
    ASSERT_EQ(2u, f.pict.segments().size());
    EXPECT_EQ((forms::DrawingBox::Segment{1275, 622, 2700, 622, 0x0000FF}), f.pict.segments()[0]);
    EXPECT_EQ(0x00FF00, f.pict.segments()[1].color);
    const QImage shot = f.pict.widget().grab().toImage();
    // At 15 twips to the pixel the line runs from x 85 to x 180 at y 41, so the point tested, 133
    // by 41, lies on it.
    EXPECT_EQ(QColor(255, 0, 0), shot.pixelColor(forms::twipsToPixels(2000), forms::twipsToPixels(622)));
    f.pict.cls();
    EXPECT_TRUE(f.pict.segments().empty());
    f.pict.line(1, 2, 3, 4);
    f.unload();
    EXPECT_TRUE(f.pict.segments().empty());
    // Unloading also puts back the designed colour, not the green set above.
    EXPECT_EQ(0x0000FF, f.pict.foreColor());
}

TEST_F(DrawingControls, LabelClicksAndListCells) {
    Canvas f;
    int clicks = 0;
    f.lblTitle.Click = [&] { ++clicks; };
    EXPECT_FALSE(f.lblTitle.click()) << "not on a shown form";
    f.show();
    EXPECT_TRUE(f.lblTitle.click());
    f.lblTitle.setVisible(false);
    EXPECT_FALSE(f.lblTitle.click());
    EXPECT_EQ(1, clicks);

    f.list.addColumn("A", "A");
    f.list.addColumn("B", "B");
    forms::ListItem& row = f.list.add("K1", "");
    row.addSubItem("B", "12");
    EXPECT_FALSE(row.subItemBold("B"));
    row.setSubItemBold("B", true);
    EXPECT_TRUE(row.subItemBold("B"));
    // Cells are addressed by column key; a key no column has throws instead of being ignored.
    EXPECT_THROW(row.setSubItemBold("Z", true), core::RuntimeError);
    QPixmap p(16, 16);
    p.fill(Qt::red);
    // The row keeps the number given with the icon and reports that number back; number 0 with a
    // null icon takes the picture away.
    row.setSmallIcon(2, QIcon(p));
    EXPECT_EQ(2, row.smallIcon());
    EXPECT_FALSE(row.item().icon(0).isNull());
    row.setSmallIcon(0, QIcon());
    EXPECT_TRUE(row.item().icon(0).isNull());
    f.unload();
}

}  // namespace
