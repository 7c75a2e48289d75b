// The receipt of a pending upload database: content and layout read back with pdftotext, the
// file checked with qpdf, pagination, file names and the failures that must leave no receipt.
#include <regex>
#include <sstream>

#include "exchange/variants/UtilityVarieStation.h"
#include "foundation/text/UtilityVarie.h"
#include "pdf/clsPdfWriter.h"
#include "tests/exchange/returns/ReceiptFixture.h"

namespace returns_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The index of the first line holding `what`, or -1.
int lineWith(const std::vector<std::string>& lines, const std::string& what) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(what) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// x in centimetres of every word `word` on a page (pdftotext -bbox).
std::vector<double> wordX(const fs::path& pdf, int page, const std::string& word) {
    const std::string html = pdftest::runTool({"pdftotext", "-bbox", "-f", std::to_string(page), "-l",
                                               std::to_string(page), pdf.string(), "-"})
                                 .output;
    std::vector<double> xs;
    const std::regex re("<word xMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        xs.push_back(std::stod((*it)[1]) / 72 * 2.54);
    return xs;
}

std::string today() { return UtilityVarie::FormatDateDMY(UtilityVarie::GetNowStamp()); }

class ReceiptTest : public LoadedReturnTest {
protected:
    // The receipt of the database, answering its message; the path the message names.
    std::string print(PendingDb& p, std::int32_t download, const std::string& province) {
        prompter.expectMessage("re:la ricevuta è stata generata:\r.*");
        RientraDatiForm().PrintReceipt(download, province, p.db);
        EXPECT_EQ(prompter.pending(), 0u);
        if (prompter.messages.empty()) return {};
        const std::string& text = prompter.messages.back().text;
        return text.substr(text.find('\r') + 1);
    }
};

TEST_F(ReceiptTest, GoldenReceiptListsTheClosedParcelsByMunicipalityAndSheet) {
    PendingDb p(home / "pending.mdb");
    // L682 (ISTAT 012 133), sheet 12: two land uses, one norm, three photos.
    p.parcel("L682001200457_", "'S'");
    p.landUse("L682001200457_", "U01", "'S1'");
    p.landUse("L682001200457_", "U02", "NULL");
    p.norm("L682001200457_", "N7");
    p.photos("L682001200457_", 3);
    // Inaccessible, with nut-tree plots and a sub.
    p.parcel("L682001200458A", "'F'");
    p.nutPlot("L682001200458A", {"3", "NULL", "0", "NULL", "NULL", "NULL", "NULL"});
    p.nutPlot("L682001200458A", {"9999999", "2", "NULL", "NULL", "NULL", "NULL", "NULL"});
    p.photos("L682001200458A", 3);
    // Its photos never arrived; a parcel not worked.
    p.parcel("L682001200459_", "'S'");
    p.landUse("L682001200459_", "U09", "'S9'");
    p.photos("L682001200459_", 2, 0);
    p.parcel("L682001200460_", "'N'");
    p.photos("L682001200460_", 1);
    // Sheet 13, parcel 00000 without a flag: the upload sends it, so the receipt lists it.
    p.parcel("L682001300000_", "NULL");
    p.photos("L682001300000_", 1);
    // A second municipality: C933 (013 075, section 2).
    p.parcel("C933000100010_", "'S'");
    p.photos("C933000100010_", 2);

    const std::string path = print(p, 457, "012");
    const fs::path pdf = palmare() / "ricevuta457.pdf";
    EXPECT_EQ(path, pdf.string());
    EXPECT_EQ(pdftest::checkFile(pdf), "");
    ASSERT_EQ(pageCount(pdf), 2);

    const std::vector<std::string> page1 = linesOf(pageText(pdf, 1));
    const std::string text1 = pageText(pdf, 1);
    EXPECT_THAT(text1, HasSubstr("ZENT-CONTROLLI REGIME P.U. 2005 - RIENTRO DATI PALMARE"));
    EXPECT_THAT(text1, HasSubstr("Utente: ISPETTORE1"));
    EXPECT_THAT(text1, HasSubstr("Data: " + today()));
    // pdftotext puts one blank for a run of blanks: the exact texts are read from the page's stream.
    const std::string file = pdftest::readFile(pdf);
    const std::vector<std::string> streams = pdftest::contentStreams(file);
    ASSERT_EQ(streams.size(), 2u);
    for (const char* shown :
         {"(Comune: L682[012133] - VARESE    Foglio:12)", "(Comune: L682[012133] - VARESE    Foglio:13)",
          "(457   \\(14/07/2005\\))", "(458/A   \\(14/07/2005\\))", "(0   \\(14/07/2005\\))"})
        EXPECT_THAT(streams[0], HasSubstr(shown));
    EXPECT_THAT(text1, testing::ContainsRegex("Comune: L682\\[012133\\] - VARESE +Foglio:12"));
    EXPECT_THAT(text1, HasSubstr("pag. 1"));
    EXPECT_THAT(text1, Not(HasSubstr("di ")));
    EXPECT_THAT(text1, Not(HasSubstr("459"))) << "photos with FOTOEFF 0 do not list a parcel";
    EXPECT_THAT(text1, Not(HasSubstr("460"))) << "FLAG_LAVO N";

    // Parcel 457: row 0 parcel, first land use, norm, photos; row 1 the second land use.
    const int r457 = lineWith(page1, "457 (14/07/2005)");
    ASSERT_GE(r457, 0) << text1;
    EXPECT_THAT(page1[r457], testing::ContainsRegex("U01 - S1 +N7 +3 FOTO"));
    EXPECT_THAT(page1[r457 + 1], testing::MatchesRegex(" *U02 - *"));
    // Parcel 458/A: 3 + (9999999 counts 1) nut trees, a zero total gives no line, photos below.
    const int r458 = lineWith(page1, "458/A (14/07/2005)");
    ASSERT_GE(r458, 0);
    EXPECT_THAT(page1[r458], HasSubstr("4 NOCCIOLA"));
    EXPECT_THAT(page1[r458 + 1], testing::MatchesRegex(" *2 NOCE *"));
    EXPECT_THAT(page1[r458 + 2], testing::MatchesRegex(" *3 FOTO *"));
    EXPECT_THAT(text1, Not(HasSubstr("MANDORLA")));
    // The blank sub "_" shows no slash; "00000" shows "0".
    EXPECT_GE(lineWith(page1, "0 (14/07/2005)"), 0) << text1;

    // The columns: each text starts at its column's x.
    // (after a one-digit number and a blank of Arial 8: 0.235 cm)
    for (double x : wordX(pdf, 1, "FOTO")) EXPECT_NEAR(x, 16.235, 0.05);
    for (double x : wordX(pdf, 1, "NOCCIOLA")) EXPECT_NEAR(x, 13.235, 0.05);
    for (double x : wordX(pdf, 1, "N7")) EXPECT_NEAR(x, 10.0, 0.05);
    for (double x : wordX(pdf, 1, "U01")) EXPECT_NEAR(x, 6.0, 0.05);
    for (double x : wordX(pdf, 1, "pag.")) EXPECT_LT(x, 17.0);

    // The second municipality starts page 2 with its own bar code and the total.
    const std::string text2 = pageText(pdf, 2);
    EXPECT_THAT(text2, testing::ContainsRegex("Comune: C933\\[013075/2\\] - COMO +Foglio:1"));
    EXPECT_THAT(text2, HasSubstr("10 (14/07/2005)"));
    EXPECT_THAT(text2, testing::ContainsRegex("pag\\. 2 +di 2"));
    EXPECT_THAT(streams[0], HasSubstr("/1Img Do"));
    EXPECT_THAT(streams[1], HasSubstr("/2Img Do"));
    EXPECT_THAT(streams[1], Not(HasSubstr("/1Img")));

    // The copy that was opened, under TempFolder, named by the time.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_THAT(opened[0], testing::MatchesRegex(TempFolder + "/[0-9]{14}\\.pdf"));
    EXPECT_EQ(pdftest::readFile(opened[0]), file);
    EXPECT_EQ(prompter.messages[0].icon, prompt::Icon::Information);
}

// A receipt lists what the server got: rows the upload did not mark as stored (refused, or left
// for a later upload) are not on it, nor a parcel whose own row the server does not hold; a
// parcel whose photos wait is, with the photos the server holds.
TEST_F(ReceiptTest, OnlyWhatTheServerStoredIsListed) {
    PendingDb p(home / "pending.mdb");
    p.parcel("L682001200457_", "'S'");
    p.landUse("L682001200457_", "U01", "'S1'");
    p.photos("L682001200457_", 2);
    p.parcel("L682001200458_", "'S'");
    p.photos("L682001200458_", 1);
    p.stored = false;
    p.landUse("L682001200457_", "U02", "'S2'");
    p.norm("L682001200457_", "N7");
    p.nutPlot("L682001200457_", {"3", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"});
    p.photos("L682001200457_", 1);
    p.parcel("L682001200459_", "'S'");  // its parcel row refused; its photo and land use stored
    p.stored = true;
    p.landUse("L682001200459_", "U09", "'S9'");
    p.photos("L682001200459_", 1);
    p.parcel("L682001200460_", "'S'");  // its rows stored, its photo cut off before it was sent
    p.landUse("L682001200460_", "U06", "'S6'");
    p.stored = false;
    p.photos("L682001200460_", 1);
    p.stored = true;

    print(p, 457, "012");
    const std::string text = pageText(palmare() / "ricevuta457.pdf");
    EXPECT_THAT(text, testing::ContainsRegex("457 \\(14/07/2005\\) +U01 - S1 +2 FOTO\n"));
    EXPECT_THAT(text, testing::ContainsRegex("458 \\(14/07/2005\\) +1 FOTO\n"));
    EXPECT_THAT(text, testing::ContainsRegex("460 \\(14/07/2005\\) +U06 - S6 +0 FOTO\n")) << "what the server got of it";
    for (const char* unsent : {"U02", "N7", "NOCCIOLA", "3 FOTO", "459", "U09"}) EXPECT_THAT(text, Not(HasSubstr(unsent)));
}

// The texts a content stream shows, in drawing order, empty ones left out, joined by "|".
std::string shownTexts(const std::string& stream) {
    std::string joined;
    const std::regex shown(R"(\(((?:\\.|[^\\)])*)\) Tj)");
    for (auto it = std::sregex_iterator(stream.begin(), stream.end(), shown); it != std::sregex_iterator(); ++it) {
        std::string text;
        const std::string raw = (*it)[1];
        for (std::size_t i = 0; i < raw.size(); ++i) text += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
        if (!text.empty()) joined += text + "|";
    }
    return joined;
}

TEST_F(ReceiptTest, ParcelsGetTheirOwnRowsWhateverTheOrderTheyWereStoredIn) {
    PendingDb p(home / "pending.mdb");
    // Parcels out of key order, one stored twice, an unlisted one whose rows lie between them
    // in key order, a land use stored with its key in lower case, rows of a parcel stored apart.
    for (const char* id : {"L682001200457_", "L682001200457_", "L682001200460_", "L682001200458_"})
        p.parcel(id, "'S'");
    p.parcel("L682001200456_", "'N'");
    p.parcel("L682001200461_", "'S'");
    p.parcel("C933000100010_", "'S'");
    p.landUse("l682001200457_", "U01", "'S1'");
    p.landUse("L682001200460_", "U06", "'S6'");
    p.landUse("L682001200457_", "U03", "'S3'");
    p.landUse("L682001200458_", "U08", "'S8'");
    p.landUse("L682001200456_", "U99", "'S99'");
    p.landUse("L682001200461_", "U11", "'S11'");
    p.landUse("C933000100010_", "U10", "'S10'");
    p.norm("L682001200457_", "N1");
    p.nutPlot("L682001200458_", {"NULL", "5", "NULL", "NULL", "NULL", "NULL", "NULL"});
    p.photos("L682001200461_", 1);
    p.photos("L682001200457_", 1);
    p.photos("L682001200457_", 1, 0);
    p.photos("C933000100010_", 1);
    p.photos("L682001200456_", 1);
    p.photos("L682001200460_", 2);
    p.photos("L682001200458_", 1);

    print(p, 9, "012");
    const std::vector<std::string> streams = pdftest::contentStreams(pdftest::readFile(palmare() / "ricevuta9.pdf"));
    ASSERT_EQ(streams.size(), 2u);
    const std::string d = "   (14/07/2005)|";
    const std::string p457 = "457" + d + "U01 - S1|N1|1 FOTO|U03 - S3|";
    EXPECT_THAT(shownTexts(streams[0]),
                HasSubstr("Comune: L682[012133] - VARESE    Foglio:12|" + p457 + p457 + "460" + d + "U06 - S6|2 FOTO|458" +
                          d + "U08 - S8|5 NOCE|1 FOTO|461" + d + "U11 - S11|1 FOTO|Firma: |"));
    EXPECT_THAT(shownTexts(streams[1]),
                HasSubstr("Comune: C933[013075/2] - COMO    Foglio:1|10" + d + "U10 - S10|1 FOTO|di 2|Firma: |"));
}

TEST_F(ReceiptTest, AKeyStoredAsBytesIsAnotherParcelThanTheSameText) {
    PendingDb p(home / "pending.mdb");
    // The same characters as text and as bytes: two parcels, each with its own rows only.
    const std::string bytes = "X'4C363832303031323030343730'";  // L682001200470
    p.parcel("L682001200470", "'S'");
    p.db.execute("INSERT INTO PART_DICH (ID_PART, FLAG_LAVO, DATA_LAV, CARICATO) VALUES (" + bytes +
                 ", 'S', '20050714103000', 1)");
    p.photos("L682001200470", 1);
    p.landUse("L682001200470", "U01", "'S1'");
    for (int k = 0; k < 2; ++k)
        p.db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FOTOEFF, CARICATO) VALUES (" + bytes + ", " +
                     std::to_string(10 + k) + ", 1, 1)");
    p.db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, CARICATO) VALUES (" + bytes + ", 'U02', 'S2', 1)");

    print(p, 11, "012");
    const std::vector<std::string> streams = pdftest::contentStreams(pdftest::readFile(palmare() / "ricevuta11.pdf"));
    ASSERT_EQ(streams.size(), 1u);
    const std::string d = "   (14/07/2005)|";
    EXPECT_THAT(shownTexts(streams[0]), HasSubstr("Foglio:12|470" + d + "U01 - S1|1 FOTO|470" + d + "U02 - S2|2 FOTO|"));
}

TEST_F(ReceiptTest, BarCodeDecodesFromTheBitmapAndFromThePrintedPage) {
    PendingDb p(home / "pending.mdb");
    p.parcel("L682001200457_", "'S'");
    p.photos("L682001200457_", 1);
    print(p, 3, "012");
    // "5" + "012" + ISTATP 012 + ISTATC 133, check digit 5.
    EXPECT_EQ(decoded(TempFolder + "/cb1.bmp"), "50120121335");
    const fs::path png = dir.path() / "page";
    pdftest::runTool({"pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile",
                      (palmare() / "ricevuta3.pdf").string(), png.string()});
    EXPECT_EQ(decoded(png.string() + ".png"), "50120121335");

    // The page takes the bar code from memory: a bitmap file that cannot be written leaves it whole.
    fs::remove(TempFolder + "/cb1.bmp");
    fs::create_directory(TempFolder + "/cb1.bmp");
    print(p, 4, "012");
    pdftest::runTool({"pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile",
                      (palmare() / "ricevuta4.pdf").string(), png.string()});
    EXPECT_EQ(decoded(png.string() + ".png"), "50120121335");
}

TEST_F(ReceiptTest, NothingToPrintGivesOnePageWithoutBarCode) {
    struct Case {
        const char* name;
        void (*fill)(PendingDb&);
    };
    const Case cases[] = {
        {"empty PART_DICH", [](PendingDb&) {}},
        {"all FLAG_LAVO N",
         [](PendingDb& p) {
             p.parcel("L682001200457_", "'N'");
             p.photos("L682001200457_", 2);
         }},
        {"all FOTOEFF 0",
         [](PendingDb& p) {
             p.parcel("L682001200457_", "'S'");
             p.photos("L682001200457_", 2, 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingDb p(home / ("pending" + std::to_string(++n) + ".mdb"));
        c.fill(p);
        const std::string path = print(p, 0, "");
        const fs::path pdf = palmare() / (n == 1 ? "ricevuta0.pdf" : "ricevuta0_" + std::to_string(n - 1) + ".pdf");
        EXPECT_EQ(path, pdf.string());
        EXPECT_EQ(pdftest::checkFile(pdf), "");
        EXPECT_EQ(pageCount(pdf), 1);
        const std::string text = pageText(pdf);
        EXPECT_THAT(text, HasSubstr("Nessuna particella da stampare"));
        EXPECT_THAT(text, testing::ContainsRegex("pag\\. 1 +di 1"));
        EXPECT_THAT(text, HasSubstr("Firma:"));
        EXPECT_THAT(pdftest::readFile(pdf), Not(HasSubstr("Img")));
    }
}

TEST_F(ReceiptTest, ANewReceiptOfTheSameDownloadTakesTheFirstFreeName) {
    pdftest::writeFile(palmare() / "ricevuta7.pdf", "old");
    pdftest::writeFile(palmare() / "ricevuta7_1.pdf", "old");
    PendingDb p(home / "pending.mdb");
    EXPECT_EQ(print(p, 7, "012"), (palmare() / "ricevuta7_2.pdf").string());
    EXPECT_EQ(pdftest::checkFile(palmare() / "ricevuta7_2.pdf"), "");
    EXPECT_EQ(pdftest::readFile(palmare() / "ricevuta7.pdf"), "old");
    EXPECT_EQ(pdftest::readFile(palmare() / "ricevuta7_1.pdf"), "old");
}

TEST_F(ReceiptTest, ReceiptThatFailsLeavesNoFileAndSaysWhy) {
    struct Case {
        const char* name;
        void (*spoil)(PendingDb&, const fs::path& home);
    };
    const Case cases[] = {
        {"no FOTO_RILE",
         [](PendingDb& p, const fs::path&) {
             p.parcel("L682001200457_", "'S'");
             p.db.execute("DROP TABLE FOTO_RILE");
         }},
        {"Null DATA_LAV",
         [](PendingDb& p, const fs::path&) {
             p.parcel("L682001200457_", "'S'", "NULL");
             p.photos("L682001200457_", 1);
         }},
        {"receipt folder cannot be written",
         [](PendingDb& p, const fs::path& h) {
             p.parcel("L682001200457_", "'S'");
             p.photos("L682001200457_", 1);
             fs::remove_all(h / "tmp" / "palmare");
             pdftest::writeFile(h / "tmp" / "palmare", "a file where the folder should be");
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingDb p(home / ("pending" + std::to_string(++n) + ".mdb"));
        c.spoil(p, home);
        prompter.expectMessage("re:La ricevuta non è stata generata:\r.*ricevuta5\\.pdf\r.+");
        RientraDatiForm().PrintReceipt(5, "012", p.db);
        EXPECT_EQ(prompter.pending(), 0u);
        EXPECT_EQ(prompter.messages.back().icon, prompt::Icon::Critical);
        EXPECT_FALSE(fs::exists(palmare() / "ricevuta5.pdf") && fs::is_regular_file(palmare() / "ricevuta5.pdf"));
        EXPECT_TRUE(opened.empty());
    }
}

// A station without a PDF viewer: the receipt stands and a warning names it and the cause.
TEST_F(ReceiptTest, AReceiptThatDoesNotOpenIsNamed) {
    viewerStarts = false;
    PendingDb p(home / "pending.mdb");
    const std::string receipt = (palmare() / "ricevuta8.pdf").string();
    prompter.expectMessage("la ricevuta è stata generata:\r" + receipt);
    prompter.expectMessage("La ricevuta non è stata aperta:\r" + receipt +
                           "\rnessun programma della postazione apre i file PDF.\r"
                           "La ricevuta resta nella cartella che apre il pulsante \"Ricevute\".");
    EXPECT_TRUE(RientraDatiForm().PrintReceipt(8, "012", p.db));
    EXPECT_EQ(prompter.pending(), 0u);
    EXPECT_EQ(prompter.messages.back().icon, prompt::Icon::Exclamation);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(pdftest::checkFile(receipt), "");
}

// ---- pagination, on the writer directly

class ReceiptPagesTest : public LoadedReturnTest {
protected:
    void SetUp() override {
        LoadedReturnTest::SetUp();
        pdf.ScaleMode(4);
        pdf.InitPDFFile((dir.path() / "rows.pdf").string());
        pdf.LoadFont("Fnt1", "Arial", 2);
        pdf.LoadFont("Fnt2", "Arial", 1);
    }
    // `count` rows, with a separator (Text1 set) or without; the line count after each.
    std::vector<int> rows(int count, bool separator, const std::string& first = "") {
        std::vector<int> after;
        frmRientraDati& f = RientraDatiForm();
        for (int i = 0; i < count; ++i) {
            const std::string t1 = i == 0 && !first.empty() ? first : separator ? "row" + std::to_string(i) : "";
            f.PrintReceiptLine(pdf, t1, "r" + std::to_string(i), "", "", "");
            after.push_back(f.ReceiptLineCount);
        }
        return after;
    }
    clsPdfWriter pdf;
};

TEST_F(ReceiptPagesTest, PageEndsAfter69RowsOr60WithSeparators) {
    struct Case {
        const char* name;
        bool separator;
        std::string first;
        int full;  // the row that ends the page
    };
    const Case cases[] = {
        {"plain rows", false, "", 69},
        {"a heading then plain rows", false, "Comune: X    Foglio:1", 69},
        {"rows with separators: the 60th crosses 3.3", true, "", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int16_t pagesBefore = pdf.Pages();
        const std::vector<int> after = rows(c.full + 1, c.separator, c.first);
        EXPECT_EQ(after[c.full - 2], c.full - 1);
        EXPECT_EQ(after[c.full - 1], 0) << "the page ends with its last row";
        EXPECT_EQ(after[c.full], 1) << "the next row starts a page";
        EXPECT_EQ(pdf.Pages(), pagesBefore + 2);
        // Close the page the extra row opened.
        rows(c.separator ? 59 : 68, c.separator);
        EXPECT_EQ(RientraDatiForm().ReceiptLineCount, 0);
    }
}

TEST_F(ReceiptPagesTest, RowThatCrossesTheLowestLineIsStillAboveTheFooter) {
    frmRientraDati& f = RientraDatiForm();
    rows(59, true);
    EXPECT_GE(f.ReceiptY, 3.3f);
    rows(1, true);
    EXPECT_EQ(f.ReceiptLineCount, 0);
    EXPECT_GT(f.ReceiptY, 2.6f);
    EXPECT_LT(f.ReceiptY, 3.3f);
}

// A receipt whose last row ends its page: "di N" on a page of its own, a sound file.
TEST_F(ReceiptTest, LastRowEndingItsPageGetsAContinuationPageWithTheTotal) {
    PendingDb p(home / "pending.mdb");
    // The heading and 59 parcel rows, each with a separator: 60 rows fill page 1.
    for (int i = 1; i <= 59; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "L6820012%05d_", i);
        p.parcel(id, "'S'");
        p.photos(id, 1);
    }
    print(p, 9, "012");
    const fs::path pdf = palmare() / "ricevuta9.pdf";
    EXPECT_EQ(pdftest::checkFile(pdf), "");
    ASSERT_EQ(pageCount(pdf), 2);
    EXPECT_THAT(pageText(pdf, 1), HasSubstr("59 (14/07/2005)"));
    EXPECT_THAT(pageText(pdf, 1), Not(HasSubstr("di ")));
    const std::string last = pageText(pdf, 2);
    EXPECT_THAT(last, testing::ContainsRegex("pag\\. 2 +di 2"));
    EXPECT_THAT(last, HasSubstr("Firma:"));
    EXPECT_THAT(last, Not(HasSubstr("(14/07/2005)")));
}

}  // namespace
}  // namespace returns_test
