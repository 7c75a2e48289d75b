// Opens the return window under a display so a person can look at it and click through it,
// on a program folder of its own with tabelle.mdb. With --receipt it first writes the receipt of
// a small pending database (two municipalities) and shows its message box. Every desktop "open"
// is printed instead of started; --receipt-desktop does the same with the desktop's own "open".
//
//     DISPLAY=:94 build/asan/tests/exchange/returns/viewer/exchange_return_viewer --receipt
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "exchange/handheld/modMainSchema.h"
#include "exchange/returns/frmRientraDati.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/core/NumericLocale.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "platform/prompt/QtPrompter.h"
#include "tests/exchange/returns/ReceiptFixture.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    core::useCNumericLocale();
    prompt::QtPrompter prompter;
    prompt::install(&prompter);
    prompt::setProgramTitle("Colvara");
    const fs::path home = fs::temp_directory_path() / "colvara return viewer";
    fs::remove_all(home);
    returns_test::setUpProgramFolder(home);
    CurrentUser = "DEMO";
    const std::string option = argc > 1 ? argv[1] : "";
    if (option != "--receipt-desktop")
        process::SetDocumentOpener([](const std::string& path) {
            std::printf("open: %s\n", path.c_str());
            std::fflush(stdout);
            return true;
        });
    if (option == "--receipt" || option == "--receipt-desktop") {
        localdb::Database db = localdb::Database::create(home / "pending.mdb");
        modMain::CreateComuneDbTables(0, &db);
        for (const char* id : {"L682001200457_", "L682001200458A", "C933000100010_"}) {
            db.execute(std::string("INSERT INTO PART_DICH (ID_PART, FLAG_LAVO, DATA_LAV) VALUES ('") + id +
                       "', 'S', '20050714103000')");
            db.execute(std::string("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FOTOEFF) VALUES ('") + id + "', 1, 1)");
            db.execute(std::string("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT) VALUES ('") + id +
                       "', 'U01', 'S1')");
        }
        RientraDatiForm().PrintReceipt(457, "012", db);
        db.close();
    }
    RientraDatiForm().show(forms::ShowMode::Modal);
    std::printf("closed, card root of the last choice: %s\n", RientraDatiForm().CardRoot().c_str());
    GestTabelle::ChiudiTabelle();
    return 0;
}
