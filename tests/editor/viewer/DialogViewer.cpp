// Opens one of the editor's dialogs by name against a stand-in with the demo data, signed in as
// DEMO with the current parcel in L682, so a person can look at it and click through it:
//
//     DISPLAY=:94 build/asan/tests/editor/viewer/editor_dialog_viewer frmFltStrada [times]
//
// Names: frmFltStrada, frmInsStrada, frmInsStradaL682 (with the municipality L682 chosen),
// frmModiStrada, frmFltCivi, frmInsCivico, frmInput, frmDataOra, frmSelTem, frmStatus,
// ComunePicker (the municipality picker), frmSplash, frmTrova (codes only), frmEstremiPart (from
// parcel L682 12/101), frmInsUIU (unit 1 of a package of its own, noted "Primo piano"),
// frmInsUIUNuova (a new unit beside it). The program ends when the dialog is closed or hidden, and
// prints what the dialog handed back (the street dialogs: what the server's register now holds).
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "editor/dialogs/frmDataOra.h"
#include "editor/dialogs/frmInput.h"
#include "editor/dialogs/frmSelTem.h"
#include "editor/dialogs/frmStatus.h"
#include "editor/streets/frmFltCivi.h"
#include "editor/streets/frmFltStrada.h"
#include "editor/streets/frmInsCivico.h"
#include "editor/streets/frmInsStrada.h"
#include "editor/streets/frmModiStrada.h"
#include "editor/stack/frmEstremiPart.h"
#include "editor/units/frmFltUIU.h"
#include "editor/units/frmInsUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/clsKebocli.h"
#include "foundation/forms/frmSplash.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/forms/lugisuti.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/prompt/QtPrompter.h"
#include "platform/remote/HttpClient.h"
#include "tests/platform/remote/StandinProcess.h"
#include "tests/support/SqliteRows.h"
#include "tests/support/StartupFixture.h"

namespace fs = std::filesystem;

namespace {

// Shows `form` until it is hidden, then unloads it.
void run(forms::Form& form) {
    form.show(forms::ShowMode::Modal);
    form.unload();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    prompt::QtPrompter prompter;  // message boxes as a person sees them
    prompt::install(&prompter);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <dialog name>\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    testing_support::TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    ::setenv("VESTRUM_HOME", home.c_str(), 1);
    testing_support::writeTabelle(home);
    testing_support::StandinProcess server;
    std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << server.base() << "\r\n";
    if (!StartAppContext()) return 1;
    if (remote::HttpDownloadFile(server.base() + "qlxJsSDO", (home / "login.dat").string(), "DEMO", "demo", remote::Fetch::Login) == 0) {
        std::fprintf(stderr, "log-in refused: %s\n", remote::LastErrorText().c_str());
        return 1;
    }
    remote::DrvSDESetHttpParams(server.base() + "qlxJsSDO", "", "");
    remote::B1_SetHTTPParams(server.base() + "qlxJsSQL?function=", "", "");
    CurrentUser = "DEMO";
    ParticellaCorrente.COD_NAZIONALE = "L682";

    frmFltStrada search;
    search.load();
    // Each search says how many rows it listed, so a script knows when to go on.
    search.cmdFind.Click = [&search] {
        search.cmdFind_Click();
        std::printf("righe=%d\n", search.ListaStrade.count());
        std::fflush(stdout);
    };
    // Shows a street dialog, then prints what it wrote to the register: the rows it added, and
    // those of street 3 (VIA GARIBALDI) with its open name.
    auto showStreetDialog = [&server](forms::Form& f) {
        auto count = [&server](const std::string& where) {
            const auto r = testing_support::sqliteRows(server.dbPath(), "SELECT COUNT(*) FROM KEBODSTR" + where);
            return r.empty() ? 0 : std::atoi(r[0][0].c_str());
        };
        const int before = count(""), beforeThree = count(" WHERE PKID_STRA=3");
        run(f);
        const auto name = testing_support::sqliteRows(
            server.dbPath(), "SELECT NOME FROM KEBODSTR WHERE PKID_STRA=3 AND DATA_FINE_VAL LIKE '9999%'");
        std::printf("nuove=%d strada3=+%d %s\n", count("") - before, count(" WHERE PKID_STRA=3") - beforeThree,
                    name.empty() ? "" : name[0][0].c_str());
    };
    // The unit editor on a package of its own that holds unit 1; `pkid` 0 opens a new unit.
    auto unitEditor = [&](std::int32_t pkid) {
        frmFltUIU& units = UnitWorkspace();
        units.ApriDbUiu();
        if (units.DbUiuAperto == 0) return;
        units.DbUiu.execute("DELETE FROM CATEGORIE WHERE CODE='A02'");
        units.DbUiu.execute("INSERT INTO CATEGORIE VALUES ('A02', 'Abitazioni civili')");
        units.DbUiu.execute("INSERT INTO UIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, CATEGORIA, "
                            "CLASSE, MILLESIMI_TERRENO, [NOTE]) VALUES (1, 'L682', 12, '00101', ' ', 1, 'A02', '2', "
                            "1000, 'Primo piano')");
        frmFltCivi civi(search);
        frmInput input;
        civi.load();
        input.load();
        frmInsUIU f(search, civi, input);
        f.load();
        f.theDb = &units.DbUiu;
        f.PkidUiu = pkid;
        f.SuperficieParticella = [] { return std::string(); };
        f.CaricaDati(false);
        f.show(forms::ShowMode::Modal);
        localdb::Recordset rs = units.DbUiu.openRecordset(
            "SELECT [NOTE], UNIMM, CLASSE, CATEGORIA FROM UIU WHERE PKID_UIU=" + std::to_string(f.PkidUiu));
        if (pkid == 0)
            std::printf("Salvato=%d UNIMM=%s CLASSE=%s CATEGORIA=%s\n", f.Salvato,
                        rs.eof() ? "" : rs.field(1).toString().c_str(), rs.eof() ? "" : rs.field(2).toString().c_str(),
                        rs.eof() ? "" : rs.field(3).toString().c_str());
        else
            std::printf("Salvato=%d NOTE=%s\n", f.Salvato, rs.field(0).toString().c_str());
        rs.close();
        f.unload();
        input.unload();
        civi.unload();
        units.DbUiu.close();
    };

    const std::map<std::string, std::function<void()>> dialogs = {
        {"frmFltStrada", [&] { search.SelezionaStrada = 1; search.show(forms::ShowMode::Modal); }},
        {"frmInsStrada", [] { frmInsStrada f; f.load(); run(f); }},
        {"frmInsStradaL682", [&] {
             frmInsStrada f;
             f.load();
             f.txtComu.setText("L682 - VARESE");
             f.txtComu.setTag("L682");
             showStreetDialog(f);
         }},
        {"frmModiStrada", [&] { frmModiStrada f(search); f.load(); showStreetDialog(f); }},
        {"frmFltCivi", [&] {
             frmFltCivi f(search);
             f.load();
             f.SelezionaCivico = 1;
             f.show(forms::ShowMode::Modal);
             std::printf("Selezionata=%d %s %s\n", f.Selezionata, f.DescrizioneStrada.c_str(), f.DescrizioneCivico.c_str());
             f.unload();
         }},
        {"frmInsCivico", [&] { frmInsCivico f(search); f.load(); run(f); }},
        {"frmInput", [] {
             frmInput f;
             f.load();
             for (const char* value : {"VIA ROMA", "VIA ROSSINI", "VIALE ITALIA"}) {
                 f.SetParameters("Strada", 1, 0, 70);
                 QTimer::singleShot(0, [&f, value] { f.txtInserito.setText(value); f.cmdOk.click(); });
                 f.show(forms::ShowMode::Modal);
             }
             // a text, an integer and a real number, one after the other
             for (auto [prompt, type, min, max] : {std::tuple{"Strada", 1, 3, 70}, {"Foglio", 0, 1, 9999},
                                                    {"Superficie", 2, 0, 0}}) {
                 f.SetParameters(prompt, static_cast<std::uint8_t>(type), min, max);
                 f.show(forms::ShowMode::Modal);
                 std::printf("%s: aborted=%d %s\n", prompt, f.aborted, f.txtInserito.text().c_str());
             }
             f.unload();
         }},
        {"frmDataOra", [] {
             frmDataOra f;
             f.load();
             f.SetDefault("20240315103000");
             f.show(forms::ShowMode::Modal);
             std::printf("Valore=%s\n", f.Valore.c_str());
             f.unload();
         }},
        {"frmSelTem", [] {
             frmSelTem f;
             f.load();
             f.SetCaption("Scegliere un foglio");
             f.LoadDataFromVect({"Foglio 1", "Foglio 2", "Foglio 3", "Foglio 12"}, 4, 0, 1);
             f.show(forms::ShowMode::Modal);
             std::printf("RetVal=%s IdScelto=%s\n", f.RetVal.c_str(), f.IdScelto.c_str());  // unload empties them
             f.unload();
         }},
        {"frmStatus", [] { frmStatus f; f.load(); f.show(); QApplication::exec(); }},
        {"ComunePicker", [&] {
             {
                 auto db = localdb::Database::open(home / "tabelle.mdb");
                 // beside the demo's municipalities, a province and a municipality with long names
                 db.execute("INSERT INTO PROVINCIE VALUES (108, 'MONZA E DELLA BRIANZA', 'MB', 3)");
                 db.execute("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, NOME) VALUES "
                            "('Z079', 108, 40, 'SAN GIORGIO DELLE CAMPAGNE DI SOPRA E DI SOTTO')");
             }
             std::int32_t province = 12, comune = 133;
             std::string code, national, sheet = "5";
             const int rc = lugisuti::PickComune(province, comune, code, national, sheet, 3, (home / "tabelle.mdb").string());
             std::printf("rc=%d %d %d %s %s %s\n", rc, province, comune, code.c_str(), national.c_str(), sheet.c_str());
         }},
        {"frmTrova", [] {
             frmTrova f;
             f.load();
             f.GetOnlyEstremi = true;
             f.show(forms::ShowMode::Modal);
             std::printf("aborted=%d CF=%s\n", f.aborted ? 1 : 0, f.CF.text().c_str());
             f.unload();
         }},
        {"frmEstremiPart", [] {
             ParticellaCorrente = {4, 0, "L682", 12, "00101", " "};
             frmEstremiPart d;
             d.load();
             d.BeccaDefaults();
             d.show(forms::ShowMode::Modal);
             std::printf("Livello=%d %d/%s\n", EstremiScelti.Livello, EstremiScelti.FOGLIO, EstremiScelti.PARTICELLA.c_str());
             d.unload();
         }},
        {"frmInsUIU", [&] { unitEditor(1); }},
        {"frmInsUIUNuova", [&] { unitEditor(0); }},
        {"frmSplash", [] {
             frmSplash f;
             f.ShowPainted();
             while (f.loaded()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
         }},
    };
    auto it = dialogs.find(name);
    if (it == dialogs.end()) {
        std::fprintf(stderr, "no dialog %s\n", name.c_str());
        return 2;
    }
    // A count after the name shows the dialog that many times, one after the other.
    const int times = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    for (int i = 0; i < times; ++i) {
        it->second();
        if (name == "frmFltStrada") std::printf("Selezionata=%d %s\n", search.Selezionata, search.Descrizione.c_str());
        std::fflush(stdout);
    }
    search.unload();
    EndFormRegistry();
    EndAppContext();
    return 0;
}
