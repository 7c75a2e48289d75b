#include "editor/streets/RegisterInput.h"

#include <QString>

#include "editor/streets/frmFltStrada.h"
#include "editor/workspace/ParticellaCorrente.h"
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
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool pickStreetInto(frmFltStrada& search, forms::TextBox& box) {
    search.SelezionaStrada = 1;
    search.show(forms::ShowMode::Modal);
    if (search.Selezionata <= 0) return false;
    box.setText(search.Descrizione);
    box.setTag(UtilityVarie::ToText(core::Variant(search.Selezionata)));
    return true;
}

void openRegisterDialog(forms::Form& form) {
    FormRegistry().AddForm(form);
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(&form));
}

void closeRegisterDialog(forms::Form& form) {
    FormRegistry().RemForm(form);
    remote::QLXICLISetParentWnd(MainWindowHandle);
}
