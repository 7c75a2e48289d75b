// The since-load check of a package: two server reads (the keys read open that are closed now,
// the open rows of the numbers sent) and the rows of the clerk's own batches left out.
#include "editor/units/SinceLoadCheck.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/server/SidSde.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/Variant.h"

namespace SinceLoadCheck {

namespace {

constexpr const char* kOpen = "99991231000000";

std::string Joined(const std::set<std::int32_t>& values) {
    std::string out;
    for (const std::int32_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

std::set<std::int32_t> LongColumn(localdb::Database& db, const std::string& sql) {
    std::set<std::int32_t> out;
    localdb::Recordset rs = db.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) out.insert(UtilityVarie::NzLong(rs.field(0)));
    return out;
}

struct Riga {
    std::int32_t pkid = 0, unimm = 0;
    std::string utente, particella;  // the parcel as "121/2", read only where it may be another
};

// "PKID_UIU,UNIMM,user[,PARTICELLA,SUB]" rows of a server read of `columns`; nothing when it failed.
std::optional<std::vector<Riga>> Leggi(const std::string& utente, const std::string& sql, int columns) {
    clsKebocli& context = AppContext();
    context.ClearTransito();
    if (SidSde::SelectToTextFile(utente, sql, columns, context.FileTempTransito, 0) != 0) return std::nullopt;
    std::vector<std::string> lines;
    lines.resize(static_cast<std::size_t>(std::max(0, ModFileSystem::ReadAllLines(context.FileTempTransito, lines))));
    std::vector<Riga> out;
    for (const std::string& line : lines) {
        const std::vector<std::string> f = ModFileSystem::SplitFields(line);
        Riga r;
        if (f.size() < 2 || std::from_chars(f[0].data(), f[0].data() + f[0].size(), r.pkid).ec != std::errc() ||
            std::from_chars(f[1].data(), f[1].data() + f[1].size(), r.unimm).ec != std::errc())
            continue;
        r.utente = f.size() > 2 ? f[2] : std::string();
        if (f.size() > 4) r.particella = UtilityVarie::FormatParcelSub(f[3], f[4]);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

Richiesta DalPacchetto(localdb::Database& db, const EstremiCatastali& particella, const std::string& utente) {
    Richiesta r;
    r.utente = utente;
    r.particella = particella;
    // A row read closed (a fetched unit whose giving side was saved first) changed before it came.
    const std::set<std::int32_t> keys =
        LongColumn(db, std::string("SELECT ") + kChiaveServer + " FROM UIU WHERE DATA_FINE_VAL='" + kOpen + "'");
    r.chiaviCaricate.assign(keys.begin(), keys.end());
    const std::set<std::int32_t> numbers = LongColumn(
        db, "SELECT UNIMM FROM UIU WHERE (IFNULL(OPERAZIONE, 0) & 4) = 0 AND (IFNULL(OPERAZIONE, 0) & 3) <> 0");
    r.numeriInviati.assign(numbers.begin(), numbers.end());
    return r;
}

std::optional<std::vector<Cambio>> Verifica(const Richiesta& r) {
    const std::set<std::int32_t> caricate(r.chiaviCaricate.begin(), r.chiaviCaricate.end());
    const std::set<std::int32_t> proprie(r.chiaviProprie.begin(), r.chiaviProprie.end());
    const std::set<std::int32_t> numeri(r.numeriInviati.begin(), r.numeriInviati.end());
    const std::string open = UtilityVarie::SqlDate(core::Variant(std::string(kOpen)));
    std::vector<Cambio> out;
    const std::string propria = UtilityVarie::FormatParcelSub(r.particella.PARTICELLA, r.particella.SUB);
    auto add = [&](const Riga& row, bool inserita) {
        // The clerk's own batch wrote or closed it; a row it wrote that another user closed since
        // is that user's change.
        if (proprie.count(row.pkid) && (row.utente.empty() || row.utente == r.utente)) return;
        // A unit fetched from another parcel is named by the number it has there.
        const std::string altra = row.particella.empty() || row.particella == propria ? "" : row.particella;
        // A unit another clerk changed is both closed and open anew: named once.
        if (std::none_of(out.begin(), out.end(), [&](const Cambio& c) {
                return c.unimm == row.unimm && c.utente == row.utente && c.particella == altra;
            }))
            out.push_back({row.unimm, row.utente, inserita, altra});
    };
    if (!caricate.empty()) {
        const std::optional<std::vector<Riga>> closed =
            Leggi(r.utente, "SELECT PKID_UIU,UNIMM,UTENTE_FINE,PARTICELLA,SUB FROM KEBOUIU WHERE PKID_UIU IN (" +
                                Joined(caricate) + ") AND DATA_FINE_VAL<>" + open + " ORDER BY UNIMM,PKID_UIU", 5);
        if (!closed) return std::nullopt;
        for (const Riga& row : *closed) add(row, false);
    }
    if (!numeri.empty()) {
        const EstremiCatastali& p = r.particella;
        const std::optional<std::vector<Riga>> taken = Leggi(
            r.utente, "SELECT PKID_UIU,UNIMM,UTENTE FROM KEBOUIU WHERE COD_NAZIONALE=" + SqlLiteral::Quote(p.COD_NAZIONALE) +
                          " AND FOGLIO=" + std::to_string(p.FOGLIO) + " AND PARTICELLA=" + SqlLiteral::Quote(p.PARTICELLA) +
                          " AND SUB=" + SqlLiteral::Quote(UtilityVarie::SubOrBlank(p.SUB)) + " AND UNIMM IN (" +
                          Joined(numeri) + ") AND DATA_FINE_VAL=" + open + " ORDER BY UNIMM,PKID_UIU", 3);
        if (!taken) return std::nullopt;
        for (const Riga& row : *taken)
            if (!caricate.count(row.pkid)) add(row, true);
    }
    std::stable_sort(out.begin(), out.end(), [](const Cambio& a, const Cambio& b) { return a.unimm < b.unimm; });
    return out;
}

namespace {

std::string Numero(const Cambio& c) {
    return std::to_string(c.unimm) + (c.particella.empty() ? "" : " della particella " + c.particella);
}

}  // namespace

std::string Testo(const std::vector<Cambio>& cambi) {
    if (cambi.empty()) return "";
    if (cambi.size() == 1) {
        const Cambio& c = cambi[0];
        return "l'unit\xC3\xA0 " + Numero(c) + " \xC3\xA8 stata " + (c.inserita ? "inserita" : "modificata") +
               (c.utente.empty() ? "" : " da " + c.utente);
    }
    std::string text = "sono state modificate le unit\xC3\xA0 ";
    for (std::size_t i = 0; i < cambi.size(); ++i) {
        const Cambio& c = cambi[i];
        const std::string who = c.utente.empty() ? "utente non indicato" : c.utente;
        text += (i > 0 ? ", " : "") + Numero(c) + " (" + (c.inserita ? "inserita da " + who : who) + ")";
    }
    return text;
}

}  // namespace SinceLoadCheck
