// The receipt of one handheld return: frmRientraDati::PrintReceipt and PrintReceiptLine.
// Lengths are centimetres from the lower-left corner of an A4 page; ReceiptY keeps the
// precision of a 4-byte float after every change, so the rows fall where they always fell.
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/UtilityVariePicture.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/returns/modMainCheckDigit.h"
#include "exchange/variants/GestTabelleStation.h"
#include "foundation/tables/GestTabelle.h"
#include "exchange/variants/UtilityVarieStation.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "foundation/text/UtilityVarie.h"
#include "pdf/clsPdfWriter.h"
#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Screen.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;
using core::Variant;
using UtilityVarie::ToText;

namespace {

constexpr int kRowsPerPage = 69;
// How long the desktop's opener may take to say it has nothing for a PDF (seconds on a busy
// station); one still running then has started its viewer. Where the opener keeps its viewer in
// front, the window stays live meanwhile and the upload goes on when the viewer closes or the
// bound is reached. A station with no program for PDFs is told so at once, without the opener.
constexpr std::chrono::seconds kViewerBound(20);
constexpr double kLowestRow = 3.3;
constexpr std::array<float, 5> kColumnX{2, 6, 10, 13, 16};
// Nut-tree counts of FAG_RILE, in the order of the receipt, with the text after each total.
constexpr std::array<std::pair<const char*, const char*>, 7> kSpecies{{{"NUME_NOCC", " NOCCIOLA"},
                                                                       {"NUME_NOCE", " NOCE"},
                                                                       {"NUME_MAND", " MANDORLA"},
                                                                       {"NUME_PIST", " PISTACCHIO"},
                                                                       {"NUME_CARR", " CARRUBO"},
                                                                       {"NUME_CAST", " CASTAGNO"},
                                                                       {"NUME_ALTR", " ALTRE"}}};
// A count the handheld stores for "present, not counted": it counts as one tree.
constexpr std::int32_t kUncounted = 9999999;

// A change of ReceiptY: computed in double, kept as a 4-byte float.
float lowered(float y, double by) { return static_cast<float>(static_cast<double>(y) - by); }

void text(clsPdfWriter& pdf, float x, float y, const std::string& s, const char* font, float size, std::int32_t align) {
    pdf.DrawText(x, y, s, font, size, align, 0);
}

std::string textOf(const Variant& v) { return v.isNull() ? std::string() : v.toString(); }

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The receipt lists what the server got for the return: the rows the upload marked as stored.
// The parcels: every closed one (InspectionStamps::kClosedParcel) whose row the server holds and
// with a photo that reached the station (an upload cut off before its photos still lists them,
// with the photos the server holds), in stored order; column 2 tells a key stored as text,
// column 3 is the row's rowid.
std::string listedParcels() {
    return std::string("SELECT ID_PART, DATA_LAV, typeof(ID_PART) = 'text', rowid FROM PART_DICH P WHERE ") +
           InspectionStamps::kClosedParcel + " AND P.CARICATO = 1 ORDER BY rowid";
}

// What the receipt shows of one parcel's detail rows, in the order they were stored.
struct Details {
    bool arrived = false;            // a FOTO_RILE row whose picture reached the station (FOTOEFF 1)
    std::int32_t photos = 0;         // of them, those the server holds
    std::vector<std::string> uses;   // UTIL_RILE: "CODI_UTIL - STAT_COLT"
    std::vector<std::string> norms;  // NORME_RILE: CODI_NORMA
    std::array<std::int64_t, kSpecies.size()> totals{};  // FAG_RILE: each species over all plots
};

// One detail table: the columns read after ID_PART, and what a row adds to its parcel's details.
// The photos come first (`keys`): only a parcel with a photo that arrived is on the receipt, so
// only their rows make a parcel's entry; the other tables add to the entries made.
struct DetailTable {
    const char* table;
    std::string columns;
    bool keys;
    void (*add)(Details&, const localdb::RowStream&);
};

bool photoArrived(const localdb::RowStream& rs) { return UtilityVarie::NzLong(rs.field(1)) == 1; }

std::string speciesColumns() {
    std::string columns;
    for (const auto& species : kSpecies) columns += std::string(columns.empty() ? "" : ", ") + species.first;
    return columns;
}

const std::array<DetailTable, 4>& detailTables() {
    static const std::array<DetailTable, 4> tables{{
        {"FOTO_RILE", "FOTOEFF, CARICATO", true,
         [](Details& d, const localdb::RowStream& rs) {
             d.arrived = true;
             if (UtilityVarie::NzLong(rs.field(2)) == 1) ++d.photos;
         }},
        {"UTIL_RILE", "CODI_UTIL, STAT_COLT", false,
         [](Details& d, const localdb::RowStream& rs) {
             d.uses.push_back(textOf(rs.field(1)) + " - " + textOf(rs.field(2)));
         }},
        {"NORME_RILE", "CODI_NORMA", false,
         [](Details& d, const localdb::RowStream& rs) { d.norms.push_back(textOf(rs.field(1))); }},
        {"FAG_RILE", speciesColumns(), false,
         [](Details& d, const localdb::RowStream& rs) {
             for (std::size_t s = 0; s < kSpecies.size(); ++s) {
                 const Variant& v = rs.field(static_cast<int>(s) + 1);
                 // A species field holds a count or a text ("120P", "pero"): its leading whole number.
                 const std::int32_t count = v.isNull() ? 0 : v.isText() ? core::leadingInteger(v.text())
                                                                        : UtilityVarie::NzLong(v);
                 d.totals[s] += count == kUncounted ? 1 : count;
             }
         }},
    }};
    return tables;
}

// The stored rows of a table; of the photos, every one that reached the station: a parcel whose
// photos wait still shows what the server holds of it.
std::string selectOf(const DetailTable& t) {
    return std::string("SELECT ID_PART, ") + t.columns + " FROM " + t.table + (t.keys ? " WHERE FOTOEFF = 1" : " WHERE CARICATO = 1");
}

// The details of every parcel: the stored rows whose ID_PART equals the parcel's key as the
// database compares it (text without case, as the columns' NOCASE). Each table is read once in
// stored order and its rows of text keys summed up by key, kept only for keys with a photo that
// arrived; a parcel then costs one lookup in memory whatever order the return stored its rows in.
// A key stored as another type asks the database, which compares it with the parcel's own row.
class ParcelDetails {
public:
    explicit ParcelDetails(localdb::Database& db) : db_(db) {
        std::string key;
        for (const DetailTable& t : detailTables())
            for (localdb::RowStream rs = db.openStream(selectOf(t) + " AND typeof(ID_PART) = 'text' ORDER BY rowid");
                 !rs.eof(); rs.moveNext()) {
                key = lowerAscii(rs.field(0).text());
                if (t.keys) {
                    if (photoArrived(rs)) t.add(byKey_[key], rs);
                    continue;
                }
                const auto found = byKey_.find(key);
                if (found != byKey_.end()) t.add(found->second, rs);
            }
    }
    // The details of the parcel with key `key` (stored as text when `text`) of PART_DICH's row `row`.
    const Details& of(const Variant& key, bool text, const Variant& row) {
        if (key.isNull()) return none_;
        if (text) {
            const auto found = byKey_.find(lowerAscii(key.text()));
            return found == byKey_.end() ? none_ : found->second;
        }
        looked_ = Details();
        for (const DetailTable& t : detailTables())
            for (localdb::RowStream rs = db_.openStream(
                     selectOf(t) + " AND ID_PART = (SELECT ID_PART FROM PART_DICH WHERE rowid = ?) ORDER BY rowid", {row});
                 !rs.eof(); rs.moveNext())
                t.add(looked_, rs);
        return looked_;
    }

private:
    localdb::Database& db_;
    std::unordered_map<std::string, Details> byKey_;  // by ID_PART without case
    const Details none_;
    Details looked_;
};

// Calls `parcel` with the ID_PART and DATA_LAV of every listed parcel, and its details.
template <class F>
void forEachParcel(localdb::Database& db, ParcelDetails& details, F parcel) {
    for (localdb::RowStream rs = db.openStream(listedParcels()); !rs.eof(); rs.moveNext())
        parcel(rs.field(0), rs.field(1), details.of(rs.field(0), UtilityVarie::NzLong(rs.field(2)) == 1, rs.field(3)));
}

// The leading digits of a text as a number (0 when there are none).
std::int32_t leadingNumber(const std::string& s) {
    std::int32_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// The five column lists of one parcel; they always end with one empty row after the last entry
// of columns 2 to 4.
class Block {
public:
    Block() : rows_(1) {}
    void set(std::size_t column, std::size_t row, std::string s) {
        rows_[row][column] = std::move(s);
        if (column >= 1 && column <= 3 && row + 1 == rows_.size()) rows_.emplace_back();
    }
    const std::vector<std::array<std::string, 5>>& rows() const { return rows_; }

private:
    std::vector<std::array<std::string, 5>> rows_;
};

// One read transaction over the pass: the database file is locked and checked once rather
// than at every seek and move. Nothing is written inside it.
class ReadPass {
public:
    explicit ReadPass(localdb::Database& db) : db_(db) { db_.beginTrans(); }
    ~ReadPass() {
        try {
            db_.commitTrans();
        } catch (const std::exception&) {
        }
    }
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

private:
    localdb::Database& db_;
};

}  // namespace

void frmRientraDati::StartReceiptFile(clsPdfWriter& Pdf, const std::string& fileName) {
    Pdf.Title("Ricevuta Palmare");
    Pdf.ScaleMode(4);
    Pdf.PaperSize(0);
    Pdf.Margin(0);
    Pdf.Orientation(1);
    Pdf.EncodeASCII85(false);
    Pdf.InitPDFFile(fileName);
    Pdf.LoadFont("Fnt1", "Arial", 2);
    Pdf.LoadFont("Fnt2", "Arial", 1);
}

void frmRientraDati::startReceiptPage(clsPdfWriter& Pdf) {
    ReceiptY = 25.3f;
    Pdf.StartPage();
    drawPageHeader(Pdf);
    ReceiptY = 25.2f;
}

void frmRientraDati::drawPageHeader(clsPdfWriter& Pdf) {
    text(Pdf, 2, 27, "ZENT-CONTROLLI REGIME P.U. 2005 - RIENTRO DATI PALMARE", "Fnt1", 12, 1);
    text(Pdf, 2, 26.5f, "Codice scarico: ", "Fnt2", 10, 1);
    text(Pdf, 4.6f, 26.5f, ToText(ReceiptDownloadNumber), "Fnt1", 10, 1);
    text(Pdf, 5.5f, 26.5f, "Provincia riferimento: ", "Fnt2", 10, 1);
    text(Pdf, 9, 26.5f, ReceiptProvince, "Fnt1", 10, 1);
    text(Pdf, 2, 26, "Utente: ", "Fnt2", 10, 1);
    text(Pdf, 3.3f, 26, CurrentUser, "Fnt1", 10, 1);
    text(Pdf, 6, 26, "Data: ", "Fnt2", 10, 1);
    text(Pdf, 7, 26, UtilityVarie::FormatDateDMY(UtilityVarie::GetNowStamp()), "Fnt1", 10, 1);
    // A bar code that did not become an image leaves its place empty.
    if (BarcodeImageCount >= 1 && barcodeLoaded_)
        Pdf.DrawImg(ToText(BarcodeImageCount) + "Img", 10.3f, 26.9f, 8.8f, 1.5f);
    const char* titles[] = {"Particella", "Utilizzi rilevati", "Violazioni bcaa", "Fag rilevata", "Foto scattate"};
    for (std::size_t i = 0; i < kColumnX.size(); ++i) text(Pdf, kColumnX[i], 25.3f, titles[i], "Fnt1", 10, 1);
    text(Pdf, 17, 1.5f, "pag. " + ToText(Pdf.Pages()), "Fnt2", 8, 2);
}

void frmRientraDati::drawPageFooter(clsPdfWriter& Pdf) {
    text(Pdf, 2, 1.5f, "Firma: ", "Fnt2", 10, 1);
    float square = 0;
    Pdf.Rectangle(4, 1.5f, 3, 1, 1, square);
    text(Pdf, 8, 1.5f, "Timbro: ", "Fnt2", 10, 1);
    Pdf.DrawCircle(10, 2, 0.5f, 1);
    Pdf.MoveTo(2, 2.6f);
    Pdf.LineTo(19, 2.6f, 1);
}

void frmRientraDati::PrintReceiptLine(clsPdfWriter& Pdf, const std::string& Text1, const std::string& Text2,
                                      const std::string& Text3, const std::string& Text4, const std::string& Text5) {
    if (ReceiptLineCount == 0) startReceiptPage(Pdf);
    ++ReceiptLineCount;
    if (!Text1.empty()) {
        ReceiptY = lowered(ReceiptY, 0.03);
        const float line = lowered(ReceiptY, 0.07);
        Pdf.MoveTo(2, line);
        Pdf.LineTo(19, line, 1);
        ReceiptY = lowered(ReceiptY, 0.05);
    }
    ReceiptY = lowered(ReceiptY, 0.29);
    if (lowerAscii(core::utf8::left(Text1, 6)) == "comune") {
        text(Pdf, 10.5f, ReceiptY, Text1, "Fnt2", 8, 3);
    } else {
        const std::string* texts[] = {&Text1, &Text2, &Text3, &Text4, &Text5};
        for (std::size_t i = 0; i < kColumnX.size(); ++i) text(Pdf, kColumnX[i], ReceiptY, *texts[i], "Fnt2", 8, 1);
    }
    if (static_cast<double>(ReceiptY) < kLowestRow || ReceiptLineCount == kRowsPerPage) {
        ReceiptLineCount = 0;
        drawPageFooter(Pdf);
        Pdf.EndPage();
    }
}

void frmRientraDati::loadBarcode(clsPdfWriter& Pdf, const std::string& comune) {
    const std::string code = "5" + core::utf8::left(ReceiptProvince, 3) + GestTabelle::LeggiIstatProvincia(comune) +
                             GestTabelle::LeggiIstatComune(comune);
    const std::string check = modMain::ComputeCheckDigit(code);
    Picture1.setVisible(true);
    Picture1.setCurrentX(0);
    Picture1.setCurrentY(0);
    const bool printed = UtilityVarie::PrintOnPicture(Picture1, "*" + code + check + "*", 1);
    // The writer takes the bitmap from memory, so a file that could not be written costs the
    // receipt nothing and a file an earlier receipt left is never read.
    const std::vector<std::uint8_t> bitmap = Picture1.pictureBitmap();
    if (printed) forms::PictureBox::saveBitmap(bitmap, TempFolder + "/cb" + ToText(BarcodeImageCount) + ".bmp");
    Picture1.setVisible(false);
    barcodeLoaded_ = printed && Pdf.LoadImgFromBMP(ToText(BarcodeImageCount) + "Img", bitmap, 0);
}

bool frmRientraDati::PrintReceipt(std::int32_t DownloadNumber, std::string Province, localdb::Database& Db) {
    BarcodeImageCount = 0;
    barcodeLoaded_ = false;
    // An index left by an earlier receipt of the same database stays in place; any other
    // failure to make one is ignored too. The indexes are made in one transaction: one commit.
    const localdb::TableDefs tables = Db.tableDefs();
    try {
        Db.beginTrans();
        for (const char* table : {"UTIL_RILE", "NORME_RILE", "FAG_RILE", "FOTO_RILE"}) {
            const std::string index = std::string(table) + "_IP";
            if (tables.hasIndex(table, index)) continue;
            try {
                Db.execute("CREATE INDEX " + index + " ON " + table + "(ID_PART)");
            } catch (const std::exception&) {
            }
        }
        Db.commitTrans();
    } catch (const std::exception&) {
        try {
            Db.rollback();
        } catch (const std::exception&) {
        }
    }
    const std::string firstStem = DataFolder + "/tmp/palmare/ricevuta" + ToText(DownloadNumber);
    std::string stem = firstStem;
    for (std::int32_t k = 1; fs::exists(stem + ".pdf"); ++k) stem = firstStem + "_" + ToText(k);
    const std::string fileName = stem + ".pdf";
    ReceiptLineCount = 0;
    std::int32_t drawnRows = 0;

    // Leaving this block closes the writer's file, so a failure can remove it.
    try {
        clsPdfWriter pdf;
        StartReceiptFile(pdf, fileName);
        ReceiptDownloadNumber = DownloadNumber;
        ReceiptProvince = Province;

        const ReadPass pass(Db);
        ParcelDetails details(Db);
        std::string lastSheet;
        bool anySheet = false;
        forEachParcel(Db, details, [&](const Variant& id, const Variant& workDate, const Details& d) {
            const std::string key = textOf(id);
            if (!d.arrived) return;

            if (workDate.isNull())
                throw core::RuntimeError(core::ErrorCode::InvalidUseOfNull,
                                         "la particella " + key + " non ha la data di lavorazione");
            std::string sub = core::utf8::mid(key, 14);
            for (char& c : sub)
                if (c == '_') c = ' ';
            Block block;
            block.set(0, 0,
                      UtilityVarie::FormatParcelSub(core::utf8::mid(key, 9, 5), sub) + "   (" +
                          UtilityVarie::FormatDateDMY(textOf(workDate)) + ")");
            for (std::size_t n = 0; n < d.uses.size(); ++n) block.set(1, n, d.uses[n]);
            for (std::size_t n = 0; n < d.norms.size(); ++n) block.set(2, n, d.norms[n]);
            std::size_t n = 0;
            for (std::size_t s = 0; s < kSpecies.size(); ++s)
                if (d.totals[s] > 0)
                    block.set(3, n++, ToText(Variant(static_cast<long long>(d.totals[s]))) + kSpecies[s].second);
            block.set(4, n, ToText(d.photos) + " FOTO");

            const std::string sheet = core::utf8::left(key, 8);
            if (!anySheet || sheet != lastSheet) {
                const std::string comune = core::utf8::left(sheet, 4);
                if (!anySheet || comune != core::utf8::left(lastSheet, 4)) {
                    if (ReceiptLineCount > 0) {
                        drawPageFooter(pdf);
                        pdf.EndPage();
                        ReceiptLineCount = 0;
                    }
                    ++BarcodeImageCount;
                    loadBarcode(pdf, comune);
                }
                lastSheet = sheet;
                anySheet = true;
                PrintReceiptLine(pdf,
                                 "Comune: " + GestTabelle::LeggiDescrizioneComune(comune) +
                                     "    Foglio:" + ToText(leadingNumber(core::utf8::mid(sheet, 5, 4))),
                                 "", "", "", "");
            }
            for (const auto& row : block.rows()) {
                if (row[0].empty() && row[1].empty() && row[2].empty() && row[3].empty() && row[4].empty()) continue;
                PrintReceiptLine(pdf, row[0], row[1], row[2], row[3], row[4]);
                ++drawnRows;
            }
        });

        if (drawnRows == 0) PrintReceiptLine(pdf, "Nessuna particella da stampare", "", "", "", "");
        // A card returned again brings its earlier photos only to be left out: their parcels
        // were listed by the receipt of the return that took them.
        if (repeatedPhotos_ > 0 && fs::path(Db.name()).filename() == OwnPendingName())
            PrintReceiptLine(pdf,
                             "Scheda gi\xC3\xA0 rientrata: " + ToText(repeatedPhotos_) +
                                 " foto gi\xC3\xA0 recuperate da un rientro precedente sono nella sua ricevuta",
                             "", "", "", "");
        // The last row may have ended its page: the total then goes on a page of its own.
        if (ReceiptLineCount == 0) startReceiptPage(pdf);
        text(pdf, 18, 1.5f, "di " + ToText(pdf.Pages()), "Fnt2", 8, 2);
        drawPageFooter(pdf);
        pdf.EndPage();
        pdf.ClosePDFFile();
        ReceiptLineCount = 0;
    } catch (const std::exception& e) {
        ReceiptLineCount = 0;
        std::error_code ignored;
        fs::remove(fileName, ignored);
        forms::Screen::setMousePointer(forms::vbDefault);
        prompt::MsgBox("La ricevuta non è stata generata:\r" + fileName + "\r" + e.what(), prompt::Critical,
                       prompt::programTitle());
        forms::Screen::setMousePointer(forms::vbHourglass);
        return false;
    }

    if (!fs::exists(fileName)) return false;
    const std::string copy = TempFolder + "/" + UtilityVarie::GetNowStamp() + ".pdf";
    // A copy of the same second is replaced: removed first, since emptying it in place would
    // wait for its pages still being written.
    std::error_code copyError;
    fs::remove(copy, copyError);
    fs::copy_file(fileName, copy, fs::copy_options::overwrite_existing, copyError);
    forms::Screen::setMousePointer(forms::vbDefault);
    prompt::MsgBox("la ricevuta è stata generata:\r" + fileName, prompt::Information, prompt::programTitle());
    forms::Screen::setMousePointer(forms::vbHourglass);
    // A copy that could not replace one a viewer holds open is not shown; the receipt stands, and
    // a receipt that did not open is named so that it can be found.
    const char* notOpened = nullptr;
    if (copyError)
        notOpened = "la copia da aprire non si \xC3\xA8 potuta scrivere nella cartella temporanea";
    else if (!process::OpenDocumentChecked(copy, kViewerBound, [this] { refresh(); }, "application/pdf"))
        notOpened = "nessun programma della postazione apre i file PDF";
    if (notOpened) {
        forms::Screen::setMousePointer(forms::vbDefault);
        prompt::MsgBox(ReceiptNotOpenedText(fileName, notOpened), prompt::Exclamation, prompt::programTitle());
        forms::Screen::setMousePointer(forms::vbHourglass);
    }
    return true;
}

std::string frmRientraDati::ReceiptNotOpenedText(const std::string& fileName, const std::string& cause) {
    return "La ricevuta non \xC3\xA8 stata aperta:\r" + fileName + "\r" + cause +
           ".\rLa ricevuta resta nella cartella che apre il pulsante \"Ricevute\".";
}
