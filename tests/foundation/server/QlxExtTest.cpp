// The map-control layer.
#include <gtest/gtest.h>

#include "foundation/server/QlxExt.h"

namespace {

// A control that turns the mode 5 into 7.
class SeventhControl : public QlxExt::Qlxocx {
public:
    void SetMode(std::int32_t& mode) override {
        if (mode == 5) mode = 7;
        Qlxocx::SetMode(mode);
    }
};

TEST(QlxExtTest, SetMapModeReturnsTheModeOfBefore) {
    QlxExt::SetMapControl(nullptr);
    QlxExt::SetMapMode(0);
    QlxExt::Qlxocx plain;
    QlxExt::SetMapControl(&plain);
    EXPECT_EQ(0, QlxExt::SetMapMode(5));
    EXPECT_EQ(5, QlxExt::SetMapMode(0));
    EXPECT_EQ(plain.Handle(), QlxExt::MapHandle());

    SeventhControl changing;
    EXPECT_NE(plain.Handle(), changing.Handle());
    QlxExt::SetMapControl(&changing);
    EXPECT_EQ(0, QlxExt::SetMapMode(5));
    EXPECT_EQ(7, QlxExt::MapMode());
    EXPECT_EQ(7, QlxExt::SetMapMode(0));  // the number as the control left it
    EXPECT_EQ(0, changing.Mode());
    QlxExt::SetMapControl(nullptr);
    EXPECT_EQ(0, QlxExt::MapHandle());
    EXPECT_EQ(0, QlxExt::SetMapMode(3));  // without a control the mode is kept as given
    EXPECT_EQ(3, QlxExt::SetMapMode(0));
}

}  // namespace
