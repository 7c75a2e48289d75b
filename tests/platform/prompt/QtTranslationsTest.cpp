// Qt's own buttons and dialogs read in Italian once the translations are loaded.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/prompt/QtPrompter.h"
#include "platform/prompt/QtTranslations.h"

namespace {

// Qt marks a button's shortcut letter with "&", which would spoil the comparison. The text is
// taken by value, so the widget's own is unchanged.
QString plain(QString s) { return s.remove('&'); }

TEST(QtTranslations, StandardButtonsAndTheFileDialogReadInItalian) {
    // Loaded before the widgets are built, since they fetch their texts as they are made.
    ASSERT_TRUE(prompt::loadItalianQtTexts());

    prompt::QtPrompter prompter;
    auto box = prompter.makeBox({.text = "Salvare?", .title = "Vestrum", .buttons = prompt::Buttons::YesNoCancel});
    // The bytes are the UTF-8 form of "Sì", spelled out so that the source file's encoding does
    // not matter.
    EXPECT_EQ(plain(box->button(QMessageBox::Yes)->text()), QString::fromUtf8("S\xC3\xAC"));
    EXPECT_EQ(plain(box->button(QMessageBox::No)->text()), "No");
    EXPECT_EQ(plain(box->button(QMessageBox::Cancel)->text()), "Annulla");

    QFileDialog open(nullptr, "Apri pacchetto");
    // The platform's own dialog would have no Qt buttons or labels to look up below.
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = open.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(plain(buttons->button(QDialogButtonBox::Open)->text()), "Apri");
    QStringList labels;
    for (auto* l : open.findChildren<QLabel*>()) labels << plain(l->text());
    EXPECT_TRUE(labels.contains("Cerca in:")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("Nome del file:")) << labels.join(" | ").toStdString();
    // Changing the mode swaps Open for Save in the same button box.
    open.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(plain(buttons->button(QDialogButtonBox::Save)->text()), "Salva");
}

}  // namespace
