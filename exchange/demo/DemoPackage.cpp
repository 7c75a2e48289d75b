/*
 * Writes a complete demo package onto a card: the main database first, then for each comune a
 * folder with its database, shape layers, image tiles and project file. Parcels form a regular
 * grid of 50-metre squares, and the same helpers number them for the database rows and the shapes,
 * so both carry the same identifiers. The writing helpers report failures by throwing
 * std::runtime_error, and what was written before a failure stays on the card.
 */
#include "exchange/demo/DemoPackage.h"

#include <fstream>
#include <stdexcept>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "exchange/handheld/HandheldDb.h"
#include "exchange/handheld/modMainSchema.h"
#include "foundation/text/UtilityVarie.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/package/StoredPassword.h"
#include "handheld/map/ShapeFile.h"
#include "handheld/package/EarlierResults.h"
#include "platform/core/NumberText.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

std::string num(double v) { return core::formatNumber(v); }
// Callers cast an int to long long to reach this overload, because a plain int would be ambiguous
// between the two.
std::string num(long long v) { return core::formatNumber(static_cast<std::int64_t>(v)); }

// Makes an SQL text literal by doubling inner quotes: Rocca d'Olmo becomes 'Rocca d''Olmo'.
std::string q(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Turns a nonzero result into an exception that carries both the database's message and the
// statement.
void run(std::int32_t h, const std::string& sql) {
    if (sqll_execute(h, sql) != 0) throw std::runtime_error(sqll_lastError(h) + ": " + sql);
}

void writeText(const fs::path& p, const std::string& text) {
    // Binary mode keeps the "\r\n" in the texts exactly as written, and truncation lets an empty
    // text create or clear a file.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Ten grid rows make one sheet: rows 0 to 9 are sheet 1, row 10 begins sheet 2.
int foglioOf(int row) { return 1 + row / 10; }
// Five characters, zero-padded, as the station delivers parcel numbers.
std::string partOf(const Comune& c, int column, int row) {
    // Numbering runs along the rows and starts again on each sheet. With 20 columns, column 3 of
    // row 12 is 1 + 2 * 20 + 3 = 44, so "00044".
    return UtilityVarie::PadParcelNumber(std::to_string(1 + (row % 10) * c.columns + column));
}

void appendShapes(const fs::path& folder, const std::string& file, const std::string& props,
                  const std::vector<std::pair<std::vector<std::pair<double, double>>, std::vector<std::string>>>& shapes,
                  int type) {
    // The layer is emptied first, so writing the package again does not append to the earlier
    // shapes.
    writeText(folder / file, "");
    writeText(folder / (file + "_props"), props + "\r\n");
    CShapeFile sf(folder, file);
    for (const auto& [points, values] : shapes) {
        CDrawnGeometry g(type);
        for (const auto& [x, y] : points) g.AddVertex(x, y);
        const std::uint8_t* rec = g.Encode(true, values);
        // A missing record or a nonzero result from AppendShape counts as failure.
        if (!rec || sf.AppendShape(rec)) throw std::runtime_error("cannot write " + file);
    }
}

void writeTiles(const fs::path& folder, const Comune& c, int tiles) {
    const double x0 = c.x0 - 100, y0 = c.y0 - 100;
    // The first record describes the full-size tiles, the second a single reduced image from the
    // same origin. With 4 tiles a side the full picture is 1024 pixels wide and the reduced one
    // 64, a factor of 16.
    writeText(folder / "tarvo.tarvo_union", std::to_string(tiles) + "|" + std::to_string(tiles) + "|" + num(x0) + "|" +
                                                num(y0) + "|256|256|1\r\n1|1|" + num(x0) + "|" + num(y0) + "|" +
                                                std::to_string(tiles * 16) + "|" + std::to_string(tiles * 16) + "|16\r\n");
    auto field = [](QImage& img, int seed) {
        QPainter p(&img);
        // The step is an eighth of the image, but at least 1, because a step of 0 would never end
        // the loop on an image under 8 pixels.
        for (int y = 0; y < img.height(); y += std::max(1, img.height() / 8))
            for (int x = 0; x < img.width(); x += std::max(1, img.width() / 8)) {
                // v runs from 0 to 59 and depends on the seed, so neighbouring tiles differ while
                // each run paints the same picture.
                const int v = (x * 7 + y * 13 + seed * 31) % 60;
                p.fillRect(x, y, img.width() / 8 + 1, img.height() / 8 + 1, QColor(120 + v, 150 + v / 2, 80 + v / 3));
            }
    };
    for (int r = 0; r < tiles; ++r)
        for (int col = 0; col < tiles; ++col) {
            QImage img(256, 256, QImage::Format_RGB32);
            field(img, r * tiles + col);
            // Tiles are numbered row by row: with 4 a side, row 1 and column 2 give tarvo_6.
            const fs::path p = folder / ("tarvo_" + std::to_string(r * tiles + col) + ".tarvo_jpeg");
            if (!img.save(QString::fromStdString(p.string()), "JPG", 80)) throw std::runtime_error("cannot write " + p.string());
        }
    QImage coarse(tiles * 16, tiles * 16, QImage::Format_RGB32);
    field(coarse, 99);
    coarse.save(QString::fromStdString((folder / "tarvo_1_0.tarvo_jpeg").string()), "JPG", 80);
}

void writeComune(const fs::path& tarvo, const Comune& c, int tiles) {
    const fs::path folder = tarvo / c.code;
    fs::create_directories(folder / "PHOTO");
    writeText(folder / "PHOTO" / "leggimi.txt",
              "ATTENZIONE\r\nI file di questa cartella possono essere cancellati.\r\nNon salvare qui altri file.\r\n");
    // sqll_createdb opens an existing file as it is, so the old database must go before the tables
    // are created.
    fs::remove(folder / "db_comu.db");
    const std::int32_t h = sqll_createdb(folder / "db_comu.db");
    if (!h) throw std::runtime_error("cannot create the comune database of " + c.code);
    modMain::CreateComuneDbTables(h, nullptr);
    // One transaction holds all the inserts, which spares SQLite a separate commit for each row.
    run(h, "BEGIN");
    const char* kinds[] = {"A", "C", "E"};
    // The outlines are collected while the rows are inserted and written to the layers once the
    // database is closed.
    std::vector<std::pair<std::vector<std::pair<double, double>>, std::vector<std::string>>> parcels, sheets;
    for (int row = 0; row < c.rows; ++row)
        for (int col = 0; col < c.columns; ++col) {
            const std::string id = ParcelId(c, col, row), part = partOf(c, col, row);
            const double x = c.x0 + col * 50, y = c.y0 + row * 50;
            // The kind cycles with the running parcel index: index 4 gives 4 % 3 = 1, so "C".
            const char* kind = kinds[(row * c.columns + col) % 3];
            // The inserts name no columns, so their values must follow the column order of the
            // tables that modMain creates. The point is the middle of the square, 25 metres from
            // its corner.
            run(h, "INSERT INTO PART_DICH VALUES (" + q(id) + "," + q(c.code) + ",'001','002',NULL," +
                       num(static_cast<long long>(foglioOf(row))) + "," + q(part) + ",NULL," + num(x + 25) + "," +
                       num(y + 25) + ",'" + kind + "',1," + (std::string(kind) == "C" ? "0" : "1") + ",'N',NULL)");
            run(h, "INSERT INTO UTIL_DICH VALUES (" + q(id) + ",'S01','001'," + num(static_cast<long long>(2000 + col * 10)) + ")");
            // Earlier results, as the station pre-fills them, on every fourth parcel.
            if ((row * c.columns + col) % 4 == 0)
                run(h, "INSERT INTO UTIL_RILE VALUES (" + q(id) + ",'S01','1'," + num(x + 20) + "," + num(y + 20) +
                           ",'rilievo precedente')");
            // The outline is drawn one metre inside the square, leaving two metres between
            // neighbours. The values follow the order of the property list ID_PART, FOGLIO,
            // PARTICELLA given to appendShapes below.
            parcels.push_back({{{x + 1, y + 1}, {x + 49, y + 1}, {x + 49, y + 49}, {x + 1, y + 49}},
                               {id, std::to_string(foglioOf(row)), part}});
        }
    for (int s = 0; s * 10 < c.rows; ++s) {
        // The last sheet ends at the last row: with 15 rows, sheet 2 runs from 500 to 750 metres,
        // not to 1000.
        const double y = c.y0 + s * 500, top = c.y0 + std::min(c.rows, (s + 1) * 10) * 50;
        sheets.push_back({{{c.x0, y}, {c.x0 + c.columns * 50, y}, {c.x0 + c.columns * 50, top}, {c.x0, top}},
                          {std::to_string(s + 1)}});
    }
    for (const char* sql : {
             "INSERT INTO CODI_DICH VALUES ('1','S01','001','Seminativo - frumento tenero')",
             "INSERT INTO CODI_RILE_UTIL VALUES ('S01','Seminativo','SEMIN')",
             "INSERT INTO CODI_RILE_UTIL VALUES ('P01','Prato permanente','PRATO')",
             "INSERT INTO CODI_RILE_UTIL VALUES ('F01','Frutta a guscio','FAG')",
             "INSERT INTO NORME VALUES ('N01','Mantenimento dei terrazzamenti')",
             "INSERT INTO NORME VALUES ('N02','Fasce tampone lungo i corsi d''acqua')",
         })
        run(h, sql);
    // The earlier results kept apart, as the station writes them.
    for (const std::string& sql : EarlierResults::CopyStatements()) run(h, sql);
    // Must come before the close, because SQLite rolls back a transaction that is still open then.
    run(h, "COMMIT");
    sqll_closeDb(h);

    appendShapes(folder, "fogli.tarvo", "FOGLIO|", sheets, 3);
    appendShapes(folder, "particelle.tarvo", "ID_PART|FOGLIO|PARTICELLA|", parcels, 3);
    // An empty point layer, written because the project file below refers to it.
    appendShapes(folder, "punti.tarvo", "NOTE|DATA|", {}, 1);
    writeTiles(folder, c, tiles);
    const double w = c.columns * 50, hgt = c.rows * 50;
    // The first line is the extent, 50 metres wider than the grid on each side; with 20 columns it
    // is 1100 metres across. The layer lines name files by the names used above, so a renamed
    // layer must change in both places.
    writeText(folder / "default.tarvo_project",
              num(c.x0 - 50) + "|" + num(c.y0 - 50) + "|" + num(c.x0 + w + 50) + "|" + num(c.y0 + hgt + 50) + "\r\n" +
                  "0|Ortofoto|tarvo.tarvo_union|0|0|0 0 0\r\n"
                  "3|Fogli|fogli.tarvo|0|0|0 0 255\r\n"
                  "3|Particelle|particelle.tarvo|0|0|255 255 0\r\n"
                  "1|Punti|punti.tarvo|0|0|255 0 255\r\n");
}

}  // namespace

// Comune code, sheet in four digits, parcel number and a closing underscore. For code A001 with 20
// columns, column 3 of row 12 gives "A001000200044_".
std::string ParcelId(const Comune& c, int column, int row) {
    std::string sheet = std::to_string(foglioOf(row));
    while (sheet.size() < 4) sheet.insert(sheet.begin(), '0');
    return c.code + sheet + partOf(c, column, row) + "_";
}

Package DefaultPackage() {
    return {{{"A001", "Castelverde", "CN", 1499500, 4983500, 20, 15},
             {"B002", "Rocca d'Olmo", "CN", 1510000, 4990000, 15, 20},
             {"C003", "Pian\xC3\xA0 Sez. A", "AT", 1520000, 4995000, 10, 10}},
            4};
}

// Replaces the databases and files of the comuni in the package. Folders of other comuni already
// on the card are left alone, though the new main database no longer lists them.
void WritePackage(const fs::path& cardRoot, const Package& package) {
    const fs::path tarvo = cardRoot / "tarvo";
    fs::create_directories(tarvo);
    fs::create_directories(cardRoot / "Pelagrino");
    fs::remove(tarvo / "Pelagrino_ppc.db");
    const std::int32_t h = sqll_createdb(tarvo / "Pelagrino_ppc.db");
    if (!h) throw std::runtime_error("cannot create the handheld main database");
    // The tables must exist before the inserts below, which rely on their column order.
    modMain::CreateMainDbTables(h, nullptr);
    for (const auto& c : package.comuni)
        run(h, "INSERT INTO COMUNI VALUES (" + q(c.code) + "," + q(c.name) + "," + q(c.province) + ")");
    run(h, "INSERT INTO AGRONOMI VALUES ('AG001','Rossi Mario'," + q(StoredPassword::Make("1234")) + ")");
    run(h, "INSERT INTO AGRONOMI VALUES ('AG002','Verdi Anna'," + q(StoredPassword::Make("846")) + ")");
    sqll_closeDb(h);
    for (const auto& c : package.comuni) writeComune(tarvo, c, package.tiles);
}

}  // namespace demo
