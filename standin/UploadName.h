#pragma once
// The names an upload may carry: those the photo uploader sends for the photos and photo info
// files of a return ("L68212campo1.jpg", "L68212campo1.DAT") and those under which the unit
// workspace queues a unit's documents (the province's ISTAT code and the document's name,
// "01215_1_1.JPG"). Letters, digits, ".", "-" and "_"; a letter, digit or "_" first; no "." last;
// not a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with any extension);
// at most 128 characters.
//
//   if (!standin::isUploadName(name)) refuse(400);
#include <optional>
#include <string>
#include <string_view>

namespace standin {

bool isUploadName(std::string_view name);

// A unit document's upload name split into the three-digit province code and the document's
// own name (as KEBOUIU_IMM.NOMEFILE holds it); nothing for a name of another form.
struct UnitDocumentName {
    std::string province, document;
};
std::optional<UnitDocumentName> unitDocumentName(std::string_view name);

}  // namespace standin
