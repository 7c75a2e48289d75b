/*
 * Replaces foundation defaults with this station's behaviour, mostly by handing over functions
 * that the foundation calls later.
 */
#include "exchange/variants/StationVariants.h"

#include "exchange/signon/SsoClient.h"
#include "exchange/variants/GestTabelleStation.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/LogFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/prompt/Prompter.h"

namespace StationVariants {

void Install() {
    SetProgramName("COLVARA_HOME", "colvara");
    clsKebocli::Creation() = [](clsKebocli& ctx) {
        // The context is initialised first, because the sign-on client is then given its
        // FileServerSetting.
        ctx.Class_Initialize();
        ornik_sso_setsettings(ctx.FileServerSetting);
    };
    clsKebocli::Ending() = [](clsKebocli& ctx) { ctx.Class_Terminate(); };
    Qlxicli::SetBracketsSilenceSqlClient(false);
    SidSde::SetBlockRunRepeats(false);
    // Only registered here; the box appears when the foundation calls the notice.
    LogFiles::SetOpenFailureNotice(
        [] { prompt::MsgBox("Il file non pu\xC3\xB2 essere aperto/creato!", prompt::Exclamation); });
    // Makes the table refresh use the two-part server read of GestTabelleStation.
    GestTabelle::SetComuniReader(GestTabelle::ReadComuniFromServer);
    GestTabelle::SetNameWithSection(true);
}

}  // namespace StationVariants
