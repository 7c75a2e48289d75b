#include "exchange/transfer/DownloadList.h"

#include <cctype>
#include <filesystem>

#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/ListPicker.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/text/clsFastString.h"
#include "platform/core/AsciiCase.h"

namespace DownloadList {
namespace {

std::string ownerCondition(const std::string& user) {
    return "UPPER(UTENTE_SCARICO) = " + SqlLiteral::BatchText(core::asciiUpper(user));
}

}  // namespace

std::int32_t Show(std::int32_t mode, std::int32_t& index, std::vector<std::string>& lines) {
    lines.clear();
    const std::string file = TempFolder + "/scarichi.txt";
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (SidSde::SelectToTextFile(CurrentUser,
                                 "SELECT NUME_SCAR, DESCRIZIONE, TO_CHAR(DATA_SCARICO,'YYYYMMDDHH24MISS') FROM PALM_SCARICHI "
                                 "WHERE UPPER(UTENTE_SCARICO) = " + SqlLiteral::Quote(core::asciiUpper(CurrentUser)),
                                 3, file, 0) != 0)
        return 1;
    lines.resize(static_cast<std::size_t>(ModFileSystem::ReadAllLines(file, lines)));
    clsFastString rows;
    rows.ResetString();
    for (const std::string& line : lines) {
        std::vector<std::string> f = ModFileSystem::SplitFields(line, ",");
        f.resize(std::max<std::size_t>(f.size(), 3));
        rows.Add(f[0] + "|" + f[1] + "|" + UtilityVarie::FormatDateTimeDMY(f[2]) + "\xC3\x9E");
    }
    initlist("Elenco scarichi", "NUMERO\xC3\x9E" "30\xC3\x9E" "DESCRIZIONE\xC3\x9E" "180\xC3\x9E" "DATA\xC3\x9E" "120\xC3\x9E",
             rows.GetStr(), "|", "\xC3\x9E");
    return showlist(index, mode);
}

std::string CancelSql(std::int64_t number, const std::string& user) {
    const std::string n = std::to_string(number);
    const std::string owned = "EXISTS (SELECT 1 FROM PALM_SCARICHI WHERE NUME_SCAR = " + n + " AND " + ownerCondition(user) + ")";
    return "UPDATE KEBOPLAV SET NUME_SCAR_PALM = NULL WHERE NUME_SCAR_PALM = " + n + " AND " + owned +
           ";DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = " + n + " AND " + ownerCondition(user) + ";";
}

std::int32_t Cancel(std::int64_t number) {
    if (!SqlLiteral::CanTravel(CurrentUser)) return 1;
    return SidSde::ExecuteSql(CurrentUser, CancelSql(number, CurrentUser), 0);
}

}  // namespace DownloadList
