// Which photos of a comune's card folder are the package's (PackagePhotoRule.h).
#include "exchange/returns/PackagePhotoRule.h"

#include <filesystem>

#include "handheld/package/PhotoRecord.h"
#include "platform/localdb/LocalDb.h"

namespace PackagePhotoRule {

// Sorts card photos by a chain of small tests that keep no state between calls. KeptRecord reads
// the handheld's names out of the comune database, OfPackage tests a stem against them, and
// ByLedger and ByServer turn facts the caller has looked up into a verdict. The notice builders
// give the closing box's text, each with its own leading line breaks so that they can be appended
// in turn.
std::optional<std::set<std::string>> KeptRecord(const std::string& comuneDb) {
    std::error_code ec;
    if (comuneDb.empty() || !std::filesystem::exists(comuneDb, ec)) return std::nullopt;
    try {
        localdb::Database db = localdb::Database::open(comuneDb, localdb::OpenMode::ReadOnly);
        if (!db.tableDefs().exists(PhotoRecord::kTable)) return std::nullopt;
        std::set<std::string> names;
        bool marked = false;
        for (localdb::RowStream rs = db.openStream(std::string("SELECT NOME FROM ") + PhotoRecord::kTable); !rs.eof();
             rs.moveNext()) {
            if (rs.field(0).isNull()) continue;
            const std::string name = rs.field(0).toString();
            if (name == PhotoRecord::kKeptMark)
                marked = true;
            else
                names.insert(PhotoRecord::Key(name));
        }
        // Empty and unmarked: a table an earlier station made, that no handheld kept.
        if (!marked && names.empty()) return std::nullopt;
        // A marked record without names comes back as an empty set, not as nullopt: OfPackage then
        // refuses every photo, where nullopt would let through every photo of the package's
        // parcels.
        return names;
    } catch (const std::exception&) {
        // Names gathered before a failure are dropped too: a partial set would make the photos it
        // lacks look like an earlier package's.
        return std::nullopt;
    }
}

bool OfPackage(const std::optional<std::set<std::string>>& record, const std::string& stem, bool parcelOfPackage) {
    if (!parcelOfPackage) return false;
    return !record || record->count(PhotoRecord::Key(stem)) != 0;
}

// For download 41, a photo taken under 41 gives ThisPackage, one taken under 38 EarlierPackage.
Taken ByLedger(std::int32_t download, std::optional<std::int32_t> takenUnder) {
    if (!takenUnder) return Taken::No;
    return *takenUnder == download ? Taken::ThisPackage : Taken::EarlierPackage;
}

// An inspection in this download outweighs one in another: with both true the second test fails
// and cardTells decides.
OnServer ByServer(bool held, bool inDownload, bool inAnother, bool cardTells) {
    if (!held) return OnServer::No;
    if (!inDownload && inAnother) return OnServer::EarlierPackage;
    return cardTells ? OnServer::ThisPackage : OnServer::Unknown;
}

std::string EarlierNotice(std::int32_t count) {
    if (count <= 0) return {};
    return "\r\rFoto di pacchetti precedenti lasciate sul palmare, non caricate con questo: " + std::to_string(count) +
           ".";
}

std::string UnreadListNotice(const std::vector<std::string>& comuni) {
    if (comuni.empty()) return {};
    std::string names;
    for (const std::string& c : comuni) names += (names.empty() ? "" : ", ") + c;
    return "\r\rElenco delle foto presenti sul palmare all'invio non leggibile (" + names +
           "): caricate le foto delle particelle del pacchetto che n\xC3\xA9 il registro dei rientri della postazione "
           "n\xC3\xA9 il server danno gi\xC3\xA0 rientrate, anche quelle che fossero di pacchetti precedenti.";
}

std::string OnServerNotice(std::int32_t count) {
    if (count <= 0) return {};
    return "\r\rFoto gi\xC3\xA0 presenti sul server, inviate da un rientro precedente di questo o di un altro "
           "pacchetto, lasciate sul palmare e non caricate di nuovo: " +
           std::to_string(count) + ".";
}

}  // namespace PackagePhotoRule
