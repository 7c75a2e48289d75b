/*
 * Runs a remote select into the context object's transit file and reads it back, in a fixed order:
 * delete, select, repaint, read.
 */
#include "foundation/TransitSelect.h"

#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"

void ReadTransitLines(const std::string& path, std::vector<std::string>& lines) {
    // ReadAllLines leaves spare slots at the end; cutting the list to its count leaves just the
    // lines.
    lines.resize(static_cast<std::size_t>(ModFileSystem::ReadAllLines(path, lines)));
}

bool TransitSelect(const std::string& sql, std::int32_t columns, std::vector<std::string>& rows,
                   const std::function<void()>& repaint) {
    rows.clear();
    AppContext().ClearTransito();
    if (SidSde::SelectToTextFile(CurrentUser, sql, columns, AppContext().FileTempTransito, 0) != 0) return false;
    if (repaint) repaint();
    ReadTransitLines(AppContext().FileTempTransito, rows);
    return true;
}
