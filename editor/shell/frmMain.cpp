/*
 * Runs the program's main window: it docks the child windows, connects them to each other and
 * carries out the menu commands. Loading creates the message window first, then loads the
 * children, wires the unit workspace through callbacks and lays everything out; unloading goes
 * back in the opposite order. A parcel from the command line is added at the first activation, or
 * when another start hands over a file by message. Deletions of streets and house numbers share
 * one routine that closes rows by date instead of removing them.
 */
#include "editor/shell/frmMain.h"

#include <filesystem>

#include "editor/shell/modMain.h"
#include "editor/stack/frmStackUiu.h"
#include "editor/streets/frmInsCivico.h"
#include "editor/streets/frmInsStrada.h"
#include "editor/streets/frmModiStrada.h"
#include "editor/territory/frmItalia.h"
#include "editor/territory/frmVersioni.h"
#include "editor/units/frmFltUIU.h"
#include "editor/units/frmFltUIUDocuments.h"
#include "editor/units/frmInsUIU.h"
#include "editor/units/frmPopUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/lugisuti.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/MsgHook.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/forms/Application.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

// The end stamp of a row that is still in force. Queries compare DATA_FINE_VAL with it to find
// open rows, and a deletion replaces it with the current time.
constexpr const char* kOpenEnd = "99991231000000";
const std::string kSeparator = "\xC3\x9E";  // U+00DE

std::string OpenEnd() { return UtilityVarie::SqlDate(core::Variant(kOpenEnd)); }

// Runs one layout step; a negative size is not applied.
template <class F>
void step(F&& f) {
    try {
        f();
    } catch (const core::RuntimeError&) {
    }
}

// Tests the last six characters without regard to case and asks for no dot before them; shorter
// texts fail before substr could go out of range.
bool EndsWithKebcli(const std::string& text) {
    if (text.size() < 6) return false;
    std::string tail = text.substr(text.size() - 6);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == "KEBCLI";
}

}  // namespace

// The children get their docking style here, before onLoad loads them. The handlers are only
// stored now and run later.
frmMain::frmMain() : MdiForm("frmMain", {.caption = "Catasto urbano", .at = {0, 0, 8610, 8115}}) {
    ParcelStack().setMdiChild(*this, {.borderless = true});
    UnitWorkspace().setMdiChild(*this, {.borderless = true});
    Status.setMdiChild(*this, {.borderless = true});
    VersionStrip().setMdiChild(*this, {.borderless = true});
    TerritoryWindow().setMdiChild(*this, {.startMinimized = true});
    MNU_ESCI.Click = [this] { unload(); };
    MNU_INSERISCI_STRADA.Click = [] { frmInsStrada f; f.show(forms::ShowMode::Modal); f.unload(); };
    // The dialog works with the main window's own street filter, which stays loaded, and is itself
    // unloaded after each use.
    MNU_INSERISCI_CIVIO.Click = [this] { frmInsCivico f(FltStrada); f.show(forms::ShowMode::Modal); f.unload(); };
    // The unit workspace is loaded and docked with the frame; the command only shows it.
    MNU_INSERISCI_UIU.Click = [] { UnitWorkspace().show(); };
    MNU_MODIFICA_STRADA.Click = [this] { frmModiStrada f(FltStrada); f.show(forms::ShowMode::Modal); f.unload(); };
    MNU_CANCELLA_STRADA.Click = [this] { MNU_CANCELLA_STRADA_Click(); };
    MNU_CANCELLA_CIVICO.Click = [this] { MNU_CANCELLA_CIVICO_Click(); };
    MNU_CONSULTA_STRADA.Click = [this] {
        // The filter window is shared with the delete command, which sets this to 1, so the mode
        // must be set before each show.
        FltStrada.SelezionaStrada = 0;
        FltStrada.show(forms::ShowMode::Modal);
    };
    MNU_CONSULTA_CIVICO.Click = [this] {
        FltCivi.SelezionaCivico = 0;
        FltCivi.show(forms::ShowMode::Modal);
    };
    MNU_MODIFICA_LAVCAT_INSERT.Click = [this] { OpenCadastralWorkPage(0); };
    MNU_MODIFICA_LAVCAT_INSERT_URBA.Click = [this] { OpenCadastralWorkPage(1); };
    MsgHook.HookMsg = [this](instance::Hwnd& h, std::int32_t& m, std::intptr_t& w, std::intptr_t& l, std::intptr_t& r) {
        MsgHook_HookMsg(h, m, w, l, r);
    };
}

frmMain::~frmMain() = default;

// Lets the command line parcel be added again if the form is reset and then activated anew.
void frmMain::resetMembers() { firstActivation_ = 0; }

void frmMain::onLoad() {
    // The window's own procedure does nothing with the hand-over; the hook acts after it.
    static const instance::ProcAddr own = instance::registerProc(
        [](instance::Hwnd, std::int32_t, std::intptr_t, std::intptr_t) -> std::intptr_t { return 0; });
    hwnd_ = instance::createWindow(own);
    MainWindowHandle = hwnd_;
    // The window is marked and hooked before the children load. Only WM_COPYDATA is asked for, the
    // one message the handler acts on.
    if (!MsgHook::IsHookDisabled()) {
        MsgHook::MarkMainWindow(hwnd_);
        MsgHook.HookMessages(hwnd_, {instance::WM_COPYDATA});
    }
    setCaption(ClientName.empty() ? "Catasto urbano" : "Catasto urbano - " + ClientName);
    AppContext().PreparaKebo();
    FltCivi.load();
    FltStrada.load();
    ParcelStack().load();
    // The callbacks are set before the workspace loads, so they are in place for anything it does
    // from then on.
    WireUnitWorkspace();
    UnitWorkspace().load();
    Status.load();
    VersionStrip().load();
    Input.load();
    TerritoryWindow().load();
    PopUIU().load();
    setWindowState(forms::WindowState::Maximized);
    // onResize does nothing until loaded() holds, so the first layout is requested here, once all
    // the children exist.
    LayoutChildForms();
}

// Connects the windows through callbacks, so the workspace need not know the stack, the version
// strip or the menu. Each callback asks for its value when called, so it gets the current one.
void frmMain::WireUnitWorkspace() {
    ParcelStack().ImpostaEstremiCorrent = [] { UnitWorkspace().ImpostaEstremiCorrent(); };
    UnitWorkspace().VersionDate = [] { return VersionStrip().GetDataImpostata(); };
    UnitWorkspace().WorkListId = [] { return VersionStrip().GetIdLav(); };
    // The unit editor, the transformation menu and the save.
    frmFltUIU& units = UnitWorkspace();
    // The editor is loaded first, then given its database, keys and province, because CaricaDati
    // runs on those fields. The filters and the input dialog are lent by the main window.
    units.EditorUiu = [this, &units](localdb::Database& db, std::int32_t pk, std::int32_t unimm, bool readOnly) {
        frmInsUIU f(FltStrada, FltCivi, Input);
        f.load();
        f.theDb = &db;
        f.PkidUiu = pk;
        f.UnimmToInsert = unimm;
        f.IstatP = GestTabelle::LeggiIstatProvincia(ParticellaCorrente.COD_NAZIONALE);
        f.SuperficieParticella = [&units] { return units.txtSupPart.text(); };
        f.CaricaDati(readOnly);
        f.show(forms::ShowMode::Modal);
        // Copied out before unload(), so the answer no longer depends on the editor's members.
        const frmFltUIU::EsitoEditor done{f.Salvato, f.PkidUiu};
        f.unload();
        return done;
    };
    units.MenuLavorazione = [](const QPoint& at) { PopUIU().MNU_LAVORAZIONE.popup(at); };
    units.CaricaDocumentazione = [&units](std::uint8_t download) { uiudocs::CaricaDocumentazione(units, download); };
    units.lstFiles.MouseDown = [&units](int button, int, int x, int y) { uiudocs::lstFiles_MouseDown(units, button, x, y); };
    PopUIU().EseguiLavorazione = [&units] { units.EseguiLavorazione(); };
    PopUIU().CaricaDocumentazione = [&units](std::uint8_t download) { uiudocs::CaricaDocumentazione(units, download); };
    units.SalvaNuovaSituazione = [&units] { units.cmdSave_Click(); };
}

void frmMain::onActivate() {
    Qlxicli::AttachForm(AppContext().NomeFileLogQlxicli, this);
    // Works on a copy of the list, because unloading a form can change the list being walked.
    for (forms::Form* f : std::vector<forms::Form*>(forms::app().loadedForms()))
        if (f->name() == "frmSplash" && FormRegistry().IsFormActive("frmSplash") != 0) f->unload();
    // Activation happens many times in a run; the flag keeps the command line parcel from being
    // added at each one.
    if (firstActivation_ == 0) {
        firstActivation_ = 1;
        AddCommandLineParcel();
    }
}

void frmMain::onResize() {
    if (loaded()) LayoutChildForms();
}

void frmMain::LayoutChildForms() { LayoutChildForms(scaleWidth(), scaleHeight()); }

// The strip takes the top, the status bar the bottom, and the stack and workspace share the space
// between. For 12000 by 9000 with a strip of 600, a status bar of 330 and a stack 3000 wide, the
// workspace sits at 3000, 600 and measures 9000 by 8070.
void frmMain::LayoutChildForms(int scaleWidth, int scaleHeight) {
    frmStackUiu& stack = ParcelStack();
    frmVersioni& strip = VersionStrip();
    const int versioni = strip.loaded() ? strip.geometry().height : kVersioniHeight;
    if (strip.loaded()) step([&] { strip.move(0, 0); });
    const int status = Status.geometry().height;
    const int stackWidth = stack.geometry().width;
    frmFltUIU& units = UnitWorkspace();
    // Moved without a size first, so the stack is in place even when the later step fails on a
    // negative height.
    if (stack.loaded()) step([&] { stack.move(0, versioni); });
    // The unit workspace: beside the stack, between the strips.
    const int workspaceHeight = scaleHeight - versioni - status;
    if (units.loaded())
        step([&] { units.move(stack.geometry().left + stackWidth, versioni, scaleWidth - stackWidth, workspaceHeight); });
    if (Status.loaded()) step([&] { Status.move(0, scaleHeight - status, scaleWidth, status); });
    if (stack.loaded()) step([&] { stack.move(0, versioni, stackWidth, workspaceHeight); });
}

// Expects at least six fields, of which indexes 2 to 5 describe the parcel. An empty command line,
// one flagged as a file or one with too few fields is ignored without a message.
void frmMain::AddCommandLineParcel() {
    if (CommandLineText.empty() || CommandLineIsFile == 1) return;
    std::vector<std::string> fields = ModFileSystem::SplitFields(CommandLineText, kSeparator);
    if (fields.size() < 6) return;
    // Rounded half to even, so 12.5 gives 12. The range is tested before the cast, because
    // converting a double outside 32 bits is undefined.
    const double sheet = core::roundHalfEven(core::leadingNumber(fields[3]));
    if (sheet > 2147483647.0 || sheet < -2147483648.0) {
        prompt::MsgBox("Particella non aggiunta: il foglio " + fields[3] + " non \xC3\xA8 un numero valido.",
                       prompt::Exclamation);
        return;
    }
    std::int32_t foglio = static_cast<std::int32_t>(sheet);
    std::uint8_t select = 1;
    ParcelStack().AggiungiParticella(fields[2], foglio, fields[4], fields[5], select);
}

void frmMain::MsgHook_HookMsg(instance::Hwnd&, std::int32_t& uMsg, std::intptr_t&, std::intptr_t& lParam,
                              std::intptr_t&) {
    if (uMsg != instance::WM_COPYDATA) return;
    const auto* cds = reinterpret_cast<const instance::COPYDATASTRUCT*>(lParam);
    // The sender's data is valid only while the message is handled, so the bytes are copied. The
    // length comes from cbData, as the text need not end in a zero.
    std::string received;
    if (cds && cds->dwData == MsgHook::CommandLineKind && cds->cbData > 0 && cds->lpData)
        received.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    // The window is restored for any WM_COPYDATA, even when it brings no usable text.
    if (windowState() == forms::WindowState::Minimized) setWindowState(forms::WindowState::Maximized);
    UtilityVarie::SetTopMost(&window(), 0);
    if (received.empty()) return;
    std::error_code ec;
    const fs::path path(received);
    // The second start deletes the copy it made once this returns; a received file is never ours.
    if (fs::is_regular_file(path, ec) && EndsWithKebcli(received)) AddCommandLineParcel();
}

// Asks the workspace while the children are still loaded; a refusal keeps the whole program open.
void frmMain::onQueryUnload(forms::UnloadMode, bool& cancel) {
    if (!UnitWorkspace().LasciaPacchetto()) cancel = true;
}

// Unloads the children in the exact reverse of the order in onLoad.
void frmMain::onUnload(bool&) {
    PopUIU().unload();
    TerritoryWindow().unload();
    Input.unload();
    VersionStrip().unload();
    Status.unload();
    UnitWorkspace().unload();
    ParcelStack().unload();
    FltStrada.unload();
    FltCivi.unload();
    // The handle is copied and both stored ones cleared first, so code that runs during the
    // teardown finds 0. The hook comes off before its window is destroyed.
    instance::Hwnd h = hwnd_;
    hwnd_ = 0;
    MainWindowHandle = 0;
    MsgHook::ReleaseInstanceMutex();
    if (h != 0) {
        MsgHook::UnhookWindow(MsgHook);
        instance::destroyWindow(h);
    }
}

void frmMain::MNU_CANCELLA_CIVICO_Click() {
    FltCivi.SelezionaCivico = 1;
    FltCivi.show(forms::ShowMode::Modal);
    const std::string key = std::to_string(FltCivi.Selezionata);
    // Zero or less means no house number was chosen, and nothing is asked or changed.
    if (FltCivi.Selezionata <= 0) return;
    DeleteLogically("SELECT COUNT(*) FROM KEBOCIVI_UIU WHERE PKID_CIVI=" + key + " AND DATA_FINE_VAL=" + OpenEnd(),
                    [](const std::string& n) {
                        return "Attenzione, il civico indicato \xC3\xA8 collegato con " + n +
                               " unit\xC3\xA0 immobiliari, si vuole procedere con la cancellazione del civico?";
                    },
                    {"KEBOCIVI"}, "PKID_CIVI=" + key, "Civico eliminato.");
}

// Closing a street also closes its house numbers, so the batch covers three tables that share
// PKID_STRA. The count of open house numbers only serves the warning.
void frmMain::MNU_CANCELLA_STRADA_Click() {
    FltStrada.SelezionaStrada = 1;
    FltStrada.show(forms::ShowMode::Modal);
    const std::string key = std::to_string(FltStrada.Selezionata);
    if (FltStrada.Selezionata <= 0) return;
    DeleteLogically("SELECT COUNT(*) FROM KEBOCIVI WHERE PKID_STRA=" + key + " AND DATA_FINE_VAL=" + OpenEnd(),
                    [](const std::string& n) {
                        return "Attenzione, la strada indicata \xC3\xA8 collegata con " + n +
                               " civici, si vuole procedere con la cancellazione della strada e dei civici?";
                    },
                    {"KEBODSTR", "KEBOSTRA", "KEBOCIVI"}, "PKID_STRA=" + key, "Strada eliminata.");
}

// Ends the validity of the rows matching keyTerm and leaves them in the tables. The linked
// question appears only for a count above 0, the general one always, and a No to either stops
// before anything is written.
void frmMain::DeleteLogically(const std::string& countSql, const std::function<std::string(const std::string&)>& linked,
                              const std::vector<std::string>& tables, const std::string& keyTerm,
                              const std::string& done) {
    // Emptied first, so that the count cannot come from an earlier query's result.
    AppContext().ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, countSql, 1, AppContext().FileTempTransito, 0) != 0) return;
    std::int32_t count = 0;
    ModFileSystem::CountLinesAndMax(AppContext().FileTempTransito, count);
    if (count > 0 && prompt::MsgBox(linked(std::to_string(count)), prompt::YesNo | prompt::Question) != prompt::Yes)
        return;
    if (prompt::MsgBox("Procedo con la cancellazione?", prompt::YesNo | prompt::Question) != prompt::Yes) return;
    // One time for the whole batch; rows already closed keep their end.
    const std::string now = UtilityVarie::SqlDate(core::Variant(UtilityVarie::GetNowStamp()));
    std::string batch;
    for (const std::string& table : tables)
        batch += "UPDATE " + table + " SET DATA_FINE_VAL=" + now + " WHERE " + keyTerm + " AND DATA_FINE_VAL=" +
                 OpenEnd() + ";";
    // The closing message appears only when the batch answers 0.
    if (SidSde::ExecuteSql(CurrentUser, batch, 0) != 0) return;
    prompt::MsgBox(done, prompt::Information);
}

// Presets the picker as far as the current parcel is known: province and comune from level 2, the
// sheet from level 3. Below that they stay 0 and empty.
void frmMain::OpenCadastralWorkPage(std::uint8_t kind) {
    std::string sheet;
    std::int32_t province = 0, comune = 0;
    if (ParticellaCorrente.Livello > 1) {
        std::string p, c, sezione;
        GestTabelle::LeggiIstat(ParticellaCorrente.COD_NAZIONALE, p, c, sezione);
        province = core::leadingInteger(p);
        comune = core::leadingInteger(c);
    }
    if (ParticellaCorrente.Livello > 2) sheet = std::to_string(ParticellaCorrente.FOGLIO);
    std::string codeBuffer, nationalBuffer;
    if (lugisuti::PickComune(province, comune, codeBuffer, nationalBuffer, sheet, 3, AppContext().DbTabelle.name()) != 0)
        return;
    // The parameter is appended directly, so the configured address must already end with the sign
    // that introduces one.
    std::string address = IniFiles::ReadIniString("FRONT", kind == 1 ? "LAVCATUI" : "LAVCAT", "",
                                                  AppContext().FileServerSetting) +
                          "estremi=" + nationalBuffer;
    const std::string trimmed = core::utf8::trim(sheet);
    const auto number = core::parseNumberStrict(trimmed);
    // The sheet is added only when it is a number above 0. A code "ABC" with sheet 12 ends in
    // "estremi=ABC|12&caller=SC", and an empty sheet leaves out the bar.
    if (number && *number > 0) address += "|" + trimmed;
    address += "&caller=SC";
    UtilityVarie::OpenUrlInBrowser(address);
}

// The first call builds the window and its controls, so the QApplication must exist by then; later
// calls return the same object.
frmMain& MainForm() {
    static frmMain* f = new frmMain();  // lives to the end of the run, like the program's windows
    return *f;
}
