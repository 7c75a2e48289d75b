/*
 * Gathers the small steps that register dialogs share: warning about a field, tidying typed text,
 * and asking another form for a street or a municipality. The two lookups show their form modally
 * and read the choice from its members once show returns. openRegisterDialog and
 * closeRegisterDialog are a pair, and the second must follow the first so that the main window
 * becomes the parent again.
 */
#include "editor/streets/RegisterInput.h"

#include <QLineEdit>
#include <QString>

#include "editor/streets/frmFltStrada.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

void refuse(const std::string& message, forms::Control& control) {
    prompt::MsgBox(message, prompt::Exclamation);
    if (control.form().visible() && control.enabled() && control.visible()) control.setFocus();
}

std::string upperText(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

std::string trimmedText(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    // Blanks alone give an empty string. Only the space is trimmed; a tab at either end stays.
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool pickStreetInto(frmFltStrada& search, forms::TextBox& box) {
    search.SelezionaStrada = 1;
    search.show(forms::ShowMode::Modal);
    // Without a choice both text and tag keep the earlier street, so the two stay matched.
    if (search.Selezionata <= 0) return false;
    box.setText(search.Descrizione);
    box.setTag(UtilityVarie::ToText(core::Variant(search.Selezionata)));
    return true;
}

void limitStreetName(forms::TextBox& box) {
    box.setMaxLength(kStreetNameWidth);
    box.KeyPress = [&box](int& key) {
        // Control keys such as Backspace (8) must pass, or a full box could not be shortened.
        if (key < 32) return;
        QLineEdit& edit = box.edit();
        // The key replaces the selected characters, so they do not count: 70 characters with 5
        // selected leave 65, and the key is let through.
        if (edit.text().size() - edit.selectedText().size() < kStreetNameWidth) return;
        key = 0;
        prompt::Notice("La denominazione della strada pu\xC3\xB2 avere al massimo " + std::to_string(kStreetNameWidth) +
                           " caratteri.",
                       prompt::Information);
    };
}

std::optional<std::string> askMunicipality() {
    frmTrova finder;
    finder.load();
    finder.GetOnlyEstremi = true;
    finder.show(forms::ShowMode::Modal);
    // Closed by its close box the finder has unloaded itself: that is no confirmation.
    std::optional<std::string> code;
    if (finder.loaded() && !finder.aborted) code = finder.CF.text();
    finder.unload();
    return code;
}

void openRegisterDialog(forms::Form& form) {
    FormRegistry().AddForm(form);
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(&form));
}

void closeRegisterDialog(forms::Form& form) {
    FormRegistry().RemForm(form);
    remote::QLXICLISetParentWnd(MainWindowHandle);
}
