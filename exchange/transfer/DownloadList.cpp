/*
 * Lists the current user's downloads in the picker and cancels one by its number. Show selects the
 * rows into a text file, takes each line apart with ReadRow, formats its stamp with DateText and
 * hands the result to the picker. Cancel sends the batch that CancelSql writes and needs only the
 * number, which a caller can read from the chosen line.
 */
#include "exchange/transfer/DownloadList.h"

#include <algorithm>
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
    // Rows are added to the picker in the order of these lines, so sorting or filtering one
    // without the other would break the match between index and line.
    lines.resize(static_cast<std::size_t>(ModFileSystem::ReadAllLines(file, lines)));
    clsFastString rows;
    rows.ResetString();
    for (const std::string& line : lines) {
        const Row r = ReadRow(line);
        rows.Add(r.number + "|" + r.description + "|" + DateText(r.date) + "\xC3\x9E");
    }
    // The literals are split because a hex escape takes in every hex digit after it: joined, \x9E
    // would swallow the 30 or the D of DESCRIZIONE.
    initlist("Elenco scarichi", "NUMERO\xC3\x9E" "30\xC3\x9E" "DESCRIZIONE\xC3\x9E" "180\xC3\x9E" "DATA\xC3\x9E" "120\xC3\x9E",
             rows.GetStr(), "|", "\xC3\x9E");
    return showlist(index, mode);
}

Row ReadRow(const std::string& line) {
    Row r;
    // "12,Prova, due,20240305101500" gives number 12, description "Prova, due" and the stamp; with
    // a single comma the rest is description and the date stays empty.
    const std::size_t first = line.find(','), last = line.rfind(',');
    r.number = line.substr(0, first);
    if (first == std::string::npos) return r;
    if (last == first) {
        r.description = line.substr(first + 1);
        return r;
    }
    r.description = line.substr(first + 1, last - first - 1);
    r.date = line.substr(last + 1);
    return r;
}

std::string DateText(const std::string& stamp) {
    if (stamp.size() != 14 || !std::all_of(stamp.begin(), stamp.end(), [](unsigned char c) { return std::isdigit(c); }))
        return "";
    return UtilityVarie::FormatDateTimeDMY(stamp);
}

// The update comes first because it proves ownership through the PALM_SCARICHI row; with that row
// already deleted, the parcels would stay marked. For another user's download neither statement
// matches a row.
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
