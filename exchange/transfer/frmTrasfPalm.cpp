/*
 * Takes a download from selection to card. The territory selector, opened by cmdSel_Click, is
 * given this window to hand its choice to; cmdScarica_Click turns the listed lines into a
 * DownloadBuild request, and cmdTrasf_Click copies the package that DownloadBuild reports as
 * sendable, which need not be the one just shown. building_ and sending_ mark the two long stages:
 * the handlers, setCommands and onQueryUnload all test them, so a flag must change before
 * setCommands is called.
 */
#include "exchange/transfer/frmTrasfPalm.h"

#include <QFont>
#include <QWidget>
#include <map>

#include "exchange/transfer/CardPhotoList.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/transfer/DownloadBuild.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "foundation/clsKebocli.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/UserSession.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Application.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace {

constexpr const char* kBadNumber = "Numero scarico non valido.";
constexpr const char* kNoPackage = "Nessun pacchetto da inviare: eseguire prima 'Scarica dati'.";
constexpr const char* kBadQuality = "Qualit\xC3\xA0 foto non valida: un numero da 0 a 100.";

void bold(forms::Control& c) {
    QFont f = c.widget().font();
    f.setBold(true);
    c.widget().setFont(f);
}

// Text that does not parse gives 0, which setCommands takes as no number; cmdScarica_Click calls
// ParseNumber itself because it has to report the failure.
std::int64_t numberOf(const std::string& text) {
    std::int64_t n = 0;
    return DownloadSql::ParseNumber(text, n) ? n : 0;
}

}  // namespace

frmTrasfPalm::frmTrasfPalm() : Form("frmTrasfPalm", {.caption = "Trasferisci al PALMARE", .at = {0, 0, 8100, 8100}}) {
    forms::fixedDialog(*this);
    fraCodice.hold(lblCodScarico);
    fraCodice.hold(lblPacchetto);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&cmdSel, &lblelenco, &lstFatti, &Label1, &txtDescr,
                                                                    &fraFoto, &cmdScarica, &Label2, &lblcurrop})
        fraDominio.hold(*c);
    // fraFoto is itself held by fraDominio, so these three controls sit two frames deep.
    fraFoto.hold(Label3);
    fraFoto.hold(txtQualita);
    fraFoto.hold(Label4);
    fraTrasf.hold(cmbmemoria);
    fraTrasf.hold(chkAggSW);
    fraTrasf.hold(cmdTrasf);
    bold(Label2);
    bold(lblPacchetto);
    bold(lblcurrop);
    lblcurrop.widget().setProperty("wordWrap", true);
    cmdSel.Click = [this] { cmdSel_Click(); };
    cmdScarica.Click = [this] { cmdScarica_Click(); };
    CmdAnnulla.Click = [this] { CmdAnnulla_Click(); };
    cmdTrasf.Click = [this] { cmdTrasf_Click(); };
    // italia is a member of this window, so its pointer back cannot outlive the window.
    italia.owner = this;
}

void frmTrasfPalm::onLoad() {
    // cmdTrasf_Click passes the position in this list to CardRoot, so the order of the two entries
    // decides which card is written.
    cmbmemoria.addItem("Memoria principale (compact flash)");
    cmbmemoria.addItem("Seconda memoria (SD)");
    // The number has to be in the caption before the next two calls, since both read it back from
    // there.
    lblCodScarico.setCaption(std::to_string(AppContext().GetSequence("PALM_SCARICHI_SEQ")));
    setCommands();
    showPackageToSend();
    for (forms::Form* f : forms::app().loadedForms())
        if (f != this && f->visible()) {
            // Centres this window over the first other visible form: with left 1000 and width
            // 10000 there and width 8100 here, left becomes 1000 + 1900 / 2 = 1950.
            const forms::Geometry o = f->geometry(), g = geometry();
            move(o.left + (o.width - g.width) / 2, o.top + (o.height - g.height) / 2);
            break;
        }
}

// cmdScarica is not handled here; cmdScarica_Click switches it off and on itself.
void frmTrasfPalm::setCommands() {
    const bool numbered = numberOf(lblCodScarico.caption()) > 0;
    cmdSel.setEnabled(numbered && !building_);
    cmdTrasf.setEnabled(numbered && !building_ && !sending_);
    CmdAnnulla.setEnabled(!building_ && !sending_);
}

// Asks DownloadBuild at each call and keeps no copy, so the answer follows a build that has just
// ended.
std::string frmTrasfPalm::OtherPackage() const {
    DownloadBuild::Sendable package;
    if (!DownloadBuild::SendablePackage(package) || package.number == numberOf(lblCodScarico.caption())) return {};
    return DownloadBuild::PackageName(package);
}

void frmTrasfPalm::showPackageToSend() {
    const std::string other = OtherPackage();
    constexpr std::size_t kFits = 60;  // characters of the bold caption the label shows whole
    std::string caption = other.empty() ? std::string() : "Da inviare al palmare: " + other;
    // Length is counted in characters, not bytes, so an accented letter is not split. A longer
    // caption becomes 57 characters plus three dots; the fixed prefix takes 23 of them, leaving 34
    // for the package name.
    if (core::utf8::length(caption) > kFits) caption = core::utf8::left(caption, kFits - 3) + "...";
    lblPacchetto.setCaption(caption);
    lblPacchetto.setVisible(!other.empty());
}

// The cause is ignored: during a build or a send every kind of unload is refused, because the
// handler still running uses this form's controls and members.
void frmTrasfPalm::onQueryUnload(forms::UnloadMode, bool& cancel) {
    if (building_ || sending_) cancel = true;
}

void frmTrasfPalm::resetMembers() {
    replicascarico.clear();
    numscarico_.clear();
    completeDownload_ = 0;
    building_ = false;
    sending_ = false;
}

void frmTrasfPalm::cmdSel_Click() {
    // Cleared before the selector opens, so an earlier replica number does not carry over into a
    // new selection.
    replicascarico.clear();
    italia.show(forms::ShowMode::Modal);
    italia.unload();
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this));
}

// The refresh is there because the calling handler is still busy while the text should be seen.
void frmTrasfPalm::showProgress(const std::string& text) {
    lblcurrop.setCaption(text);
    refresh();
}

// Reached from DownloadBuild::Run through the maps hook, once per call for a comune; it relies on
// numscarico_ having been set before Run starts.
maps::MapPackageResult frmTrasfPalm::DownloadComuneMaps(const std::string& code) {
    return maps::DownloadComuneMaps({.comuneCode = code, .numscarico = numscarico_, .qualityText = txtQualita.text()},
                                    [this](const std::string& t) { showProgress(t); });
}

// All checks come before building_ is set, so an early return has no state to undo. A replica may
// go without a description; a new download may not.
void frmTrasfPalm::cmdScarica_Click() {
    if (building_ || sending_) return;
    if (txtDescr.text().empty() && replicascarico.empty()) {
        prompt::MsgBox("Inserire una descrizione dello scarico da effettuare.", prompt::Exclamation);
        if (visible()) txtDescr.setFocus();
        return;
    }
    std::int64_t number = 0;
    // A replica is built under its earlier number: with replicascarico "1001" and 1005 in the
    // caption, 1001 is built.
    if (!DownloadSql::ParseNumber(replicascarico.empty() ? lblCodScarico.caption() : replicascarico, number)) {
        prompt::MsgBox(kBadNumber, prompt::Exclamation);
        return;
    }
    double quality = 0;
    // The parsed value serves only as a check here; DownloadComuneMaps passes on the text of the
    // box.
    if (!maps::PhotoQuality(txtQualita.text(), quality)) {
        prompt::MsgBox(kBadQuality, prompt::Exclamation);
        return;
    }
    building_ = true;
    Label2.setVisible(true);
    cmdScarica.setEnabled(false);
    setCommands();
    refresh();
    // Written back to the box, so the person sees the description that goes into the request.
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
    // An incomplete build sets this to 0 even when an earlier build of this opening was complete.
    completeDownload_ = out.complete ? number : 0;

    building_ = false;
    cmdScarica.setEnabled(true);
    setCommands();
    // The build may have changed which package is sendable: after a replica of 1001 in a window
    // showing 1005 the label names 1001, while a complete build of 1005 hides it.
    showPackageToSend();
    Label2.setVisible(false);
    lblcurrop.setCaption("");
    prompt::MsgBox(DownloadBuild::ClosingText(out), out.complete ? prompt::Information : prompt::Exclamation);
}

void frmTrasfPalm::CmdAnnulla_Click() {
    if (!building_ && !sending_) unload();
}

// False means either a No or a transit database that could not be read; the second has already
// been reported, so the caller just returns.
bool frmTrasfPalm::ConfirmPackageSize() {
    std::vector<std::string> comuni;
    std::string why;
    if (!CardTransfer::ReadComuni(DownloadBuild::TransitPath(), comuni, why)) {
        prompt::MsgBox("Impossibile inviare i dati: " + why + ".", prompt::Exclamation);
        return false;
    }
    const std::int64_t size = CardTransfer::PackageSize(DownloadBuild::PackageFolder(), comuni);
    const std::string other = OtherPackage();
    // PackageName begins with "scarico", so the sentence reads "lo scarico 1001 (Prova), non lo
    // scarico 1005 mostrato".
    const std::string naming = other.empty() ? std::string()
                                             : "Il pacchetto da inviare \xC3\xA8 lo " + other + ", non lo scarico " +
                                                   lblCodScarico.caption() + " mostrato.\r";
    return prompt::MsgBox(naming + CardTransfer::SizeQuestion(size), prompt::YesNo | prompt::Question) == prompt::Yes;
}

void frmTrasfPalm::cmdTrasf_Click() {
    if (building_ || sending_) return;
    if (prompt::MsgBox("Attenzione, assicurarsi di aver fatto rientrare gli eventuali dati gi\xC3\xA0 presenti sul "
                       "palmare!\rPremere NO per terminare lo scarico.",
                       prompt::YesNo | prompt::Question) != prompt::Yes)
        return;
    if (cmbmemoria.listIndex() < 0) {
        prompt::MsgBox("Selezionare la scheda di memoria da utilizzare.", prompt::Exclamation);
        if (visible()) cmbmemoria.setFocus();
        return;
    }
    // Only a package recorded as complete, with the transit database it was built with.
    DownloadBuild::Sendable built;
    const bool sendable = DownloadBuild::SendablePackage(built);
    // Called before the test, so the label is also brought up to date when there is nothing to
    // send.
    showPackageToSend();
    if (!sendable) {
        prompt::MsgBox(kNoPackage, prompt::Exclamation);
        return;
    }
    if (!ConfirmPackageSize()) return;

    sending_ = true;
    setCommands();
    Label2.setVisible(true);
    refresh();
    std::vector<std::string> comuni;
    std::string why;
    // ConfirmPackageSize keeps its list to itself, so the comuni are read again for the copy.
    const bool read = CardTransfer::ReadComuni(DownloadBuild::TransitPath(), comuni, why);
    const std::string card = CardTransfer::CardRoot(cmbmemoria.listIndex());
    // Empty means that nothing has failed; every later stage runs only while it is empty, which
    // also keeps `why` at the reason of the first failure.
    std::string failedStep;
    // What photos the card holds before the package is copied to it (CardPhotoList).
    std::map<std::string, std::string> databases;
    std::string listStep;
    const auto progress = [this](const std::string& t) { showProgress(t); };
    if (!read) {
        failedStep = "lettura dei comuni";
    } else if (!CardTransfer::PrepareEmptyBesides(DownloadBuild::PackageFolder(), comuni, why)) {
        failedStep = "Trasferimento Db Principale";
    } else if (chkAggSW.value() == 1) {
        // The check box is hidden with value 1, so the update is part of a send unless code
        // changes that value.
        const HandheldUpdate::Result u = HandheldUpdate::Install(card, progress);
        if (u.status == HandheldUpdate::Status::CopyFailed) {
            failedStep = HandheldUpdate::kStep;
            why = u.reason;
        } else if (u.status == HandheldUpdate::Status::NotInstalled) {
            // Unlike a failed copy, this outcome leaves failedStep empty: the message is shown and
            // the package is still sent.
            prompt::MsgBox(u.message, prompt::Exclamation);
        }
    }
    if (failedStep.empty() &&
        !CardPhotoList::Stage(card, DownloadBuild::PackageFolder(), comuni, progress, databases, listStep, why))
        failedStep = listStep;
    if (failedStep.empty())
        for (const CardTransfer::Step& s : CardTransfer::PackageSteps(card, comuni, databases)) {
            showProgress(s.text);
            if (!CardTransfer::HasSource(s.source)) continue;  // e.g. a comune without orthophotos
            if (!CardTransfer::Copy(s.source, s.target, why)) {
                failedStep = s.text;
                break;
            }
        }
    // Cleared before the closing boxes, so the commands are already available again when either
    // one appears.
    sending_ = false;
    setCommands();
    Label2.setVisible(false);
    if (!failedStep.empty()) {
        prompt::MsgBox("Invio dati interrotto al passo \"" + failedStep + "\": " + why +
                           ".\rI dati sul PC non sono stati modificati.",
                       prompt::Exclamation);
        return;
    }
    prompt::MsgBox("Invio dati terminato!", prompt::Information);
}
