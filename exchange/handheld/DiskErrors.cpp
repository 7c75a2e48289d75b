// Italian texts for a disk's refusals (DiskErrors.h).
#include "exchange/handheld/DiskErrors.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace DiskErrors {

std::string Text(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFull;
    case EROFS: return "disco di sola lettura";
    case EACCES:
    case EPERM: return "accesso negato";
    case ENOENT: return "file o cartella inesistente";
    case EIO: return "errore di lettura o scrittura del disco";
    default: return "errore di sistema " + std::to_string(error) + " (" + std::strerror(error) + ")";
    }
}

std::string Text(const std::error_code& ec) {
    // A value from another category is no errno number and could match a case by accident, so its
    // own message is used.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) return Text(ec.value());
    return ec.message();
}

std::string SqliteText(sqlite3* db, int code, const std::string& text) {
    // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR.
    if ((code & 0xff) == SQLITE_FULL) return kFull;
    if ((code & 0xff) == SQLITE_IOERR) {
        // Without a connection there is no errno to ask for; 0 matches none of the tests below, so
        // the general I/O text follows.
        const int system = db ? sqlite3_system_errno(db) : 0;
        if (system == ENOSPC || system == EDQUOT || system == EFBIG) return kFull;
        return Text(EIO) + " (" + text + ")";
    }
    return text;
}

}  // namespace DiskErrors
