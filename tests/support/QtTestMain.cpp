// Test main with a QApplication, as the programs have one; numbers in the C locale as they start.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/core/NumericLocale.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::useCNumericLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
