#pragma once
// Whether the desktop's "open" (xdg-open) has any way to open a document of a MIME type, decided
// at once from what the opener itself would try: an application the desktop's MIME database
// names for the type or for local files (mimeapps.list, mimeinfo.cache, a .desktop file's
// MimeType), a mailcap entry for run-mailcap, mimeopen, $BROWSER or one of the browsers it falls
// back on. A desktop environment's own opener is left to decide for itself (true).
//
//     if (!process::SomeProgramOpens("application/pdf")) say("no PDF viewer");
#include <string>

namespace process {

bool SomeProgramOpens(const std::string& mimeType);

}  // namespace process
