#include <gtest/gtest.h>

#include "editor/dialogs/frmStatus.h"
#include "foundation/shell/clsCtrlForms.h"

namespace {

struct Layout {
    int width;
    int frameWidth, lampLeft, wordLeft, messageWidth;
};

TEST(frmStatus, StartsReadyInTheDesignGreen) {
    frmStatus f;
    f.load();
    EXPECT_EQ(f.lblStato(0).caption(), "Pronto");
    EXPECT_EQ(f.lblStato(1).caption(), "");
    EXPECT_EQ(f.Shape1.fillColor(), forms::vbRGB(0, 192, 0));
    f.unload();
    EndFormRegistry();
}

// Wide, design width, then narrower than the lamp and the word need: the message keeps its
// last valid width and no step leaves a negative width behind.
TEST(frmStatus, LaysOutAtEveryWidthWithoutNegativeWidths) {
    frmStatus f;
    f.load();
    const Layout cases[] = {
        {9000, 8970, 8650, 7610, 7605},
        {4680, 4650, 4330, 3290, 3285},
        {600, 570, 250, -790, 3285},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.width);
        f.move(0, 0, c.width, 330);
        f.Form_Resize();
        EXPECT_EQ(f.Frame1.geometry().width, c.frameWidth);
        EXPECT_EQ(f.Frame1.geometry().left, 15);
        EXPECT_EQ(f.Shape1.geometry().left, c.lampLeft);
        EXPECT_EQ(f.lblStato(0).geometry().left, c.wordLeft);
        EXPECT_EQ(f.lblStato(1).geometry().left, 5);
        EXPECT_EQ(f.lblStato(1).geometry().width, c.messageWidth);
        EXPECT_GE(f.lblStato(1).geometry().width, 0);
        EXPECT_EQ(f.geometry().height, 330);
    }
    f.unload();
    EndFormRegistry();
}

}  // namespace
