// The Qt file dialog of the common dialog control names the kinds of file in Italian.
#include "foundation/files/CommonDialog.h"

#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"

namespace {

// The files are really created because the provider has to tell a folder from a file on disk. An
// extension is shown after the word "File", and a name without one gives "File" alone.
TEST(CommonDialogQt, TheTypeColumnNamesFoldersAndFilesInItalian) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "current");
    std::ofstream(dir.path() / "foto.JPG") << "x";
    std::ofstream(dir.path() / "LEGGIMI") << "x";
    // Opening and saving are both run, since each request builds its own dialog and either could
    // lack the Italian provider.
    for (bool save : {false, true}) {
        auto dialog = CommonDialog::QtDialog({.save = save, .title = "Apri", .filter = "Immagine (*.jpg)|*.jpg",
                                              .initDir = dir.path().string()});
        EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The provider is reached through the dialog, so it is used only while the dialog of this
        // round lives.
        const QAbstractFileIconProvider* types = dialog->iconProvider();
        ASSERT_NE(types, nullptr);
        auto type = [&](const char* name) {
            return types->type(QFileInfo(QString::fromStdString((dir.path() / name).string()))).toStdString();
        };
        EXPECT_EQ(type("current"), "Cartella");
        EXPECT_EQ(type("foto.JPG"), "File JPG");
        EXPECT_EQ(type("LEGGIMI"), "File");
    }
}

}  // namespace
