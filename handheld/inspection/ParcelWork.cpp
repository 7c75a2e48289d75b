#include "handheld/inspection/ParcelWork.h"

#include <system_error>

#include <QString>

#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/package/ClosingRules.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/NumberText.h"
#include "platform/prompt/Prompter.h"

namespace ParcelWork {

namespace {
constexpr const char* kWarning = "Warning";
}  // namespace

std::string PhotoPrefix(const std::string& codNazionale, const std::string& foglio, const std::string& part,
                        const std::string& sub) {
    const long long sheet = core::leadingInteger(foglio);
    std::string digits = std::to_string(sheet < 0 ? -sheet : sheet);
    while (digits.size() < 4) digits.insert(digits.begin(), '0');
    if (sheet < 0) digits.insert(digits.begin(), '-');
    return codNazionale + digits + part + sub;
}

std::optional<Parcel> Lookup(sqlite3* db, const std::string& idPart) {
    // A query that fails finds no parcel either.
    const auto row = HandheldSql::FirstRow(
        db, "SELECT COD_NAZIONALE, FOGLIO, PART, SUB, TIPO_LAVO FROM PART_DICH WHERE ID_PART = ?", {idPart}).value;
    if (!row) {
        prompt::MsgBox("Particella non trovata.");
        return std::nullopt;
    }
    const auto& r = *row;
    return Parcel{idPart, r[4], PhotoPrefix(r[0], r[1], r[2], r[3]), "Tarvo " + r[2] + r[3]};
}

int CountPhotos(sqlite3* db, const std::filesystem::path& folder, const std::string& prefix) {
    // Only the parcel's own photos (prefix and three digits): parcel 451's photos begin with 45's prefix.
    // The folder as the photo dialog finds it: the card's "photo" answers for "PHOTO".
    return static_cast<int>(PackagePhotos::Counted(db, FieldPhotos::ResolveFolder(folder), prefix).size());
}

bool FinishParcel(sqlite3* db, const Parcel& parcel, const std::filesystem::path& photoFolder,
                  const std::string& codAgronomo) {
    if (parcel.idPart.empty()) {
        prompt::MsgBox("E' prima necessario impostare una particella corrente", prompt::OKOnly, kWarning);
        return false;
    }
    // A table that cannot be read (a comune database without its survey tables) counts 0. Every
    // row of the parcel counts, the earlier results the download brought too: an earlier land use
    // still found in the field is this inspection's finding, and an earlier violation needs its photo.
    const std::vector<HandheldSql::Value> key{parcel.idPart};
    auto rows = [&](const char* table) {
        return HandheldSql::Count(db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE ID_PART = ?", key).value;
    };
    long long r = HandheldSql::Count(db, "SELECT NUME_FOTO_RICH FROM PART_DICH WHERE ID_PART = ?", key).value;
    const long long s = rows("UTIL_RILE") + rows("FAG_RILE");
    const long long n = rows("NORME_RILE");
    if (r == 0 && n != 0) r = 1;
    const int p = CountPhotos(db, photoFolder, parcel.photoPrefix);
    const std::string& t = parcel.tipoLavo;
    if (ClosingRules::NeedsSurvey(t) && s == 0) {
        prompt::MsgBox("E' richiesto almeno un rilievo.");
        return false;
    }
    if (p < r) {
        prompt::MsgBox("Sono richieste almeno " + std::to_string(r) + " foto.");
        return false;
    }
    if (ClosingRules::AsksCompliance(t) && n == 0) {
        if (prompt::MsgBox("Condizionalit\xC3\xA0 tutto OK!\rConfermi?", prompt::YesNo) != prompt::Yes) return false;
    }
    const std::string err = HandheldSql::Execute(
        db, "UPDATE PART_DICH SET COD_AGRONOMO = ?, FLAG_LAVO = 'S' WHERE ID_PART = ?", {codAgronomo, parcel.idPart});
    if (!err.empty()) {
        prompt::MsgBox(err);
        return false;
    }
    return true;
}

std::string StatisticsText(sqlite3* db) {
    // A table that cannot be read counts 0.
    const long long w = HandheldSql::Count(db, "SELECT COUNT(*) FROM PART_DICH WHERE FLAG_LAVO in ('S','F')").value;
    const long long t = HandheldSql::Count(db, "SELECT COUNT(*) FROM PART_DICH").value;
    return "Particelle Totali   :" + std::to_string(t) + "\rParticelle Lavorate :" + std::to_string(w) +
           "\rParticelle da Lavorare :" + std::to_string(t - w);
}

}  // namespace ParcelWork
