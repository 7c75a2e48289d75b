// The rows of a pending upload database as the server's return tables take them: the five
// phases (local table, server table, the elements of each row's attribute list) and the
// province look-ups of a download.
//
//     for (const ReturnUpload::Phase& p : ReturnUpload::Phases())
//         if (ReturnUpload::Qualifies(p, rs)) SidSde::UpdateSde(p.serverTable, "I", 0, "", 0,
//                                                               ReturnUpload::Attributes(p, rs), "", 1);
#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace localdb {
class Recordset;
}

namespace ReturnUpload {

enum class When { Always, NotNull, NotEmpty };
// The value as the database gives it, or through ToText (a text that is no number as it stands).
enum class As { Stored, Text };

struct Element {
    const char* name;    // ends with "|"
    const char* column;
    When when;
    As as;
};

struct Phase {
    const char* table;        // in the pending upload database
    const char* serverTable;  // the server's return table
    std::span<const Element> elements;
    bool closeLast;  // the last element gets its closing "|" too
};

// The five phases in their order.
std::span<const Phase> Phases();

// Whether the row is sent: CARICATO Null and, for PART_DICH, FLAG_LAVO not "N" (Null counts as
// not "N").
bool Qualifies(const Phase& phase, const localdb::Recordset& row);
// The row's attribute list. A "|" or U+00DE inside a value is sent as "-" (the row writer takes
// neither), and the column is added to `replaced`, when given, so that the box can say so.
std::string Attributes(const Phase& phase, const localdb::Recordset& row, std::vector<std::string>* replaced = nullptr);

// The user a download was made for (PALM_SCARICHI), to the station's own query.
std::string OwnerOfDownloadSql(std::int32_t downloadNumber);
// The SELECT of PROV_RIF of the work list of a download; of the latest work list of the parcel
// key (code, sheet as a number, parcel, sub with "_" as a blank), empty when the key does not
// hold a code of 4 and a sheet of 4 digits.
std::string ProvinceOfDownloadSql(std::int32_t downloadNumber);
std::string ProvinceOfParcelSql(const std::string& idPart);

// The SELECT of the FILENAME under which the server holds the photo of a FOTO_RILE row: the row
// of the same parcel, number, time, coordinates and heading (what keys a returned photo).
std::string StoredPhotoNameSql(const localdb::Recordset& photo);
// The same for the photo of parcel `idPart` with `values` by column (PROG_FOTO, DATA_LAV, COORDX,
// COORDY, ANGOLO; one not given is Null).
std::string StoredPhotoNameSql(const std::string& idPart, const std::map<std::string, core::Variant>& values);
// The SELECT of the number of photo rows the server holds of the parcel.
std::string ParcelPhotoCountSql(const std::string& idPart);
// The SELECT of the number of inspections (PALMR_ISPEZIONI) and parcel rows (PALMR_PART_DICH) the
// server holds of the parcel in `download` (`ofDownload`), or in any other download.
std::string ParcelInspectionCountSql(const std::string& idPart, std::int32_t download, bool ofDownload);

}  // namespace ReturnUpload
