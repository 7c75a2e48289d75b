#include "exchange/transfer/frmTrasfPalm.h"

#include <QFont>
#include <QWidget>

#include "exchange/transfer/DownloadBuild.h"
#include "exchange/transfer/DownloadSql.h"
#include "foundation/clsKebocli.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/UserSession.h"
#include "platform/forms/Application.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace {

constexpr const char* kBadNumber = "Numero scarico non valido.";
constexpr const char* kBadQuality = "Qualit\xC3\xA0 foto non valida: un numero da 0 a 100.";

void bold(forms::Control& c) {
    QFont f = c.widget().font();
    f.setBold(true);
    c.widget().setFont(f);
}

std::int64_t numberOf(const std::string& text) {
    std::int64_t n = 0;
    return DownloadSql::ParseNumber(text, n) ? n : 0;
}

}  // namespace

frmTrasfPalm::frmTrasfPalm() : Form("frmTrasfPalm", {.caption = "Trasferisci al PALMARE", .at = {0, 0, 8100, 8100}}) {
    forms::fixedDialog(*this);
    fraCodice.hold(lblCodScarico);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&cmdSel, &lblelenco, &lstFatti, &Label1, &txtDescr,
                                                                    &fraFoto, &cmdScarica, &Label2, &lblcurrop})
        fraDominio.hold(*c);
    fraFoto.hold(Label3);
    fraFoto.hold(txtQualita);
    fraFoto.hold(Label4);
    fraTrasf.hold(cmbmemoria);
    fraTrasf.hold(chkAggSW);
    fraTrasf.hold(cmdTrasf);
    bold(Label2);
    bold(lblcurrop);
    lblcurrop.widget().setProperty("wordWrap", true);
    cmdSel.Click = [this] { cmdSel_Click(); };
    cmdScarica.Click = [this] { cmdScarica_Click(); };
    CmdAnnulla.Click = [this] { CmdAnnulla_Click(); };
    italia.owner = this;
}

void frmTrasfPalm::onLoad() {
    cmbmemoria.addItem("Memoria principale (compact flash)");
    cmbmemoria.addItem("Seconda memoria (SD)");
    cmbmemoria.setListIndex(0);
    lblCodScarico.setCaption(std::to_string(AppContext().GetSequence("PALM_SCARICHI_SEQ")));
    setCommands();
    for (forms::Form* f : forms::app().loadedForms())
        if (f != this && f->visible()) {
            const forms::Geometry o = f->geometry(), g = geometry();
            move(o.left + (o.width - g.width) / 2, o.top + (o.height - g.height) / 2);
            break;
        }
}

void frmTrasfPalm::setCommands() {
    const bool numbered = numberOf(lblCodScarico.caption()) > 0;
    cmdSel.setEnabled(numbered && !building_);
    cmdTrasf.setEnabled(numbered && !building_);
    CmdAnnulla.setEnabled(!building_);
}

void frmTrasfPalm::onQueryUnload(forms::UnloadMode, bool& cancel) {
    if (building_) cancel = true;
}

void frmTrasfPalm::resetMembers() {
    replicascarico.clear();
    numscarico_.clear();
    completeDownload_ = 0;
    building_ = false;
}

void frmTrasfPalm::cmdSel_Click() {
    replicascarico.clear();
    italia.show(forms::ShowMode::Modal);
    italia.unload();
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this));
}

void frmTrasfPalm::showProgress(const std::string& text) {
    lblcurrop.setCaption(text);
    refresh();
}

maps::MapPackageResult frmTrasfPalm::DownloadComuneMaps(const std::string& code) {
    return maps::DownloadComuneMaps({.comuneCode = code, .numscarico = numscarico_, .qualityText = txtQualita.text()},
                                    [this](const std::string& t) { showProgress(t); });
}

void frmTrasfPalm::cmdScarica_Click() {
    if (building_) return;
    if (txtDescr.text().empty() && replicascarico.empty()) {
        prompt::MsgBox("Inserire una descrizione dello scarico da effettuare.", prompt::Exclamation);
        if (visible()) txtDescr.setFocus();
        return;
    }
    std::int64_t number = 0;
    if (!DownloadSql::ParseNumber(replicascarico.empty() ? lblCodScarico.caption() : replicascarico, number)) {
        prompt::MsgBox(kBadNumber, prompt::Exclamation);
        return;
    }
    std::int64_t quality = 0;
    const std::string q = txtQualita.text();
    if (q != "0" && (!DownloadSql::ParseNumber(q, quality) || quality > 100)) {
        prompt::MsgBox(kBadQuality, prompt::Exclamation);
        return;
    }
    building_ = true;
    Label2.setVisible(true);
    cmdScarica.setEnabled(false);
    setCommands();
    refresh();
    txtDescr.setText(DownloadSql::SanitiseDescription(txtDescr.text()));
    numscarico_ = std::to_string(number);

    DownloadBuild::Request r;
    for (int i = 0; i < lstFatti.listCount(); ++i) r.lines.push_back(lstFatti.list(i));
    r.idLav = numberOf(lblelenco.tag());
    r.description = txtDescr.text();
    r.number = number;
    r.replica = !replicascarico.empty();
    r.user = CurrentUser;
    r.province = UserProvince;
    HandheldStage::Hooks hooks{.progress = [this](const std::string& t) { showProgress(t); },
                               .maps = [this](const std::string& code) { return DownloadComuneMaps(code); }};
    const DownloadBuild::Outcome out = DownloadBuild::Run(r, hooks);
    completeDownload_ = out.complete ? number : 0;

    building_ = false;
    cmdScarica.setEnabled(true);
    setCommands();
    Label2.setVisible(false);
    lblcurrop.setCaption("");
    std::string text = "Scarico dati terminato!";
    if (!out.complete) {
        text += "\nAttenzione, il pacchetto non \xC3\xA8 completo: ";
        for (std::size_t i = 0; i < out.problems.size(); ++i) text += (i ? "; " : "") + out.problems[i];
        text += ".";
    }
    prompt::MsgBox(text, out.complete ? prompt::Information : prompt::Exclamation);
}

void frmTrasfPalm::CmdAnnulla_Click() {
    if (!building_) unload();
}
