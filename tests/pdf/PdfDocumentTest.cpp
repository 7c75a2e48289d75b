/*
 * Drives the PDF writer through whole documents and checks the bytes that reach the disk. The
 * usual path is to set properties, open the file, start and end pages, then close and read the
 * file back; page size, margin and rotation are written only at the close. Misuse and disk trouble
 * surface as a RuntimeError whose number the tests compare. The later tests cover the state
 * between documents: one instance can write several in turn, and an existing file keeps its
 * content until a new document closes well.
 */
#include <regex>

#include "platform/core/RuntimeError.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/pdf/PdfFixture.h"

namespace pdftest {
namespace {

using DocumentTest = PdfFixture;

// Gives the number of the error the call raised, or 0 when it raised none. Exceptions of other
// types pass through and fail the test.
int errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST_F(DocumentTest, OneEmptyPageByteForByte) {
    pdf.Title("Prova");
    open();
    EXPECT_EQ(pdf.StartPage(), 1);
    pdf.EndPage();
    std::string bytes = closeAndRead();

    // The objects stand in the order they are written, not by number: 3 (the page tree) and 4 (the
    // resources) come last, because the count and the list of pages are complete only at the
    // close, though earlier objects already refer to 3.
    std::string body =
        "%PDF-1.3\r\n"
        "1 0 obj\r\n"
        "<<\r/Title (Prova)\r/Author (Brunvik)\r/Creator  (clsPdfWriter)\r/Producer (Cadastre report writer 1.0)\r"
        "/CreationDate (D:20260305143025+01'00')\r>>\r\n"
        "endobj\r\n"
        "2 0 obj\r\n"
        "<<\r/Type /Catalog\r/Pages 3 0 R\r/PageLayout /OneColumn\r/PageMode /UseNone\r/Lang (it) \r"
        "/ViewerPreferences << /HideToolbar false /DisplayDocTitle true /HideWindowUI false >>\r>>\r\n"
        "endobj\r\n"
        "5 0 obj\r\n<<\r/Type /Page\r/Parent 3 0 R\r/Contents 6 0 R\r>>\r\nendobj\r\n"
        "6 0 obj\r\n<< /Length 7 0 R >>\rstream\r\nendstream\r\nendobj\r\n"
        "7 0 obj\r\n0\r\nendobj\r\n"
        "4 0 obj\r\n<<\r/ProcSet [/PDF /Text ]\r>>\r\nendobj\r\n"
        "3 0 obj\r\n<<\r/Type /Pages\r/Count 1\r/MediaBox [0 0 595.2 842]\r/CropBox [0 0 595.2 842]\r\r"
        "/Kids [5 0 R  ]\r/Resources 4 0 R\r>>\r\nendobj\r\n";
    std::string expected = body + "xref\r\n0 8\r\n0000000000 65535 f\r\n";
    for (int k = 1; k <= 7; ++k) {
        // The search starts at the newline before the number, and + 1 steps over it. For object 1
        // the header line takes 10 bytes, its newline is at 9, so the offset is 10 and the entry
        // reads 0000000010 00000 n, 20 bytes with its line end.
        std::string offset = std::to_string(body.find("\n" + std::to_string(k) + " 0 obj\r\n") + 1);
        expected += std::string(10 - offset.size(), '0') + offset + " 00000 n\r\n";
    }
    expected += "trailer\r<<\r/Size 8\r/Info 1 0 R\r/Root 2 0 R\r>>\r\nstartxref\r" + std::to_string(body.size()) +
                "\r\n%%EOF\r\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST_F(DocumentTest, DocumentWithoutPagesIsStillValid) {
    open();
    std::string bytes = closeAndRead();
    EXPECT_NE(bytes.find("/Count 0\r"), std::string::npos);
    EXPECT_NE(bytes.find("/Kids [ ]"), std::string::npos);
    // Five entries: the free entry 0 and objects 1 to 4, with no page object.
    EXPECT_NE(bytes.find("xref\r\n0 5\r\n"), std::string::npos);
    EXPECT_EQ(pdf.Pages(), 0);
}

TEST_F(DocumentTest, PageSizeMarginAndRotationAreTakenAtClose) {
    pdf.ScaleMode(4);
    pdf.Margin(1);
    open();
    pdf.StartPage();
    pdf.Orientation(2);
    std::string bytes = closeAndRead();  // ends the open page first
    // One unit of scale 4 comes out as 28.346 points, a centimetre (72 / 2.54). The margin is
    // taken from both ends: 595.2 - 28.346 = 566.854 and 842 - 28.346 = 813.654. The rotation was
    // set after the page had started and still counts.
    EXPECT_NE(bytes.find("/CropBox [28.346 28.346 566.854 813.654]\r/Rotate 90\r/Kids"), std::string::npos);
    EXPECT_EQ(pdf.Pages(), 1);

    clsPdfWriter other;
    other.PaperWidth(100);
    other.PaperSize(7);  // unknown: unchanged
    std::string name = file("b.pdf").string();
    other.InitPDFFile(name);
    other.ClosePDFFile();
    EXPECT_NE(readFile(name).find("/MediaBox [0 0 100 842]"), std::string::npos);
    EXPECT_EQ(checkFile(name), "");

    clsPdfWriter a3;
    a3.PaperWidth(100);
    a3.PaperSize(1);
    a3.Orientation(3);
    name = file("c.pdf").string();
    a3.InitPDFFile(name);
    a3.ClosePDFFile();
    std::string c = readFile(name);
    EXPECT_NE(c.find("/MediaBox [0 0 842 1190.5]"), std::string::npos);
    // The boxes are followed directly by /Kids, so orientation 3 writes no /Rotate.
    EXPECT_NE(c.find("1190.5]\r\r/Kids"), std::string::npos);
    EXPECT_EQ(checkFile(name), "");
}

TEST_F(DocumentTest, UnitsConvertWhenSet) {
    pdf.ScaleMode(2);
    pdf.PaperWidth(8.5f);   // inches
    // The width was converted when it was set, 8.5 * 72 = 612, so changing the unit now must not
    // touch it. The height becomes 297 * 72 / 25.4 = 841.89.
    pdf.ScaleMode(3);
    pdf.PaperHeight(297);  // millimetres; the width stays in points
    open();
    std::string bytes = closeAndRead();
    EXPECT_NE(bytes.find("/MediaBox [0 0 612 841.89]"), std::string::npos);
}

TEST_F(DocumentTest, InformationObjectReadsBackThroughPdfinfo) {
    pdf.Title("Ricevuta a(b)\\c \xC3\xA8");  // è
    open();
    pdf.StartPage();
    pdf.EndPage();
    pdf.StartPage();
    pdf.EndPage();
    std::string bytes = closeAndRead();
    // The title arrives as UTF-8 but is stored with one byte for the accented letter, and brackets
    // and backslash are escaped so that they cannot end the PDF string early.
    EXPECT_NE(bytes.find("/Title (Ricevuta a\\(b\\)\\\\c \xE8)"), std::string::npos);
    ToolResult info = runTool({"pdfinfo", file().string()});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("Ricevuta a(b)\\c \xC3\xA8"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Author:          Brunvik"), std::string::npos);
    EXPECT_NE(info.output.find("Pages:           2"), std::string::npos);
    EXPECT_TRUE(std::regex_search(info.output, std::regex("CreationDate: .*2026")));
}

TEST_F(DocumentTest, CreationDateCarriesTheMachineZone) {
    const struct {
        long offset;
        const char* suffix;
    } zones[] = {{7200, "+02'00'"}, {0, "+00'00'"}, {-5 * 3600, "-05'00'"}, {19800, "+05'30'"}};
    for (const auto& z : zones) {
        pdf.SetClock([&] {
            auto t = fixedTime();
            // Only the suffix may change with the offset, the clock digits stay as they are. 19800
            // seconds are 5 hours and 30 minutes, which checks that the minutes are not dropped.
            t.utcOffsetSeconds = z.offset;
            return t;
        });
        open();
        EXPECT_NE(closeAndRead().find(std::string("(D:20260305143025") + z.suffix + ")"), std::string::npos)
            << z.suffix;
    }
}

TEST_F(DocumentTest, EmptyNameIsMadeInTheProgramFolder) {
    std::string name;
    pdf.InitPDFFile(name);
    pdf.ClosePDFFile();
    std::filesystem::path made(name);
    // InitPDFFile has put the name it made into the empty string. The number 51430257 is written
    // in hexadecimal, 310C371, after the tilde.
    EXPECT_EQ(made.filename(), "~310C371.pdf");  // day 5, 14:30:25, digit 7: 51430257
    EXPECT_EQ(made.parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(checkFile(made), "");
    // This file lies outside the temporary folder, so it is removed by hand.
    std::filesystem::remove(made);
}

TEST_F(DocumentTest, SecondDocumentOnOneInstanceStartsClean) {
    open("first.pdf");
    pdf.LoadFont("Fnt1", "Arial", 1);
    pdf.StartPage();
    pdf.EndPage();
    EXPECT_NE(closeAndRead("first.pdf").find("/Fnt1 5 0 R"), std::string::npos);
    // The font took object 5 in the first document. Here the page must get number 5 again and no
    // font may be carried over, or the file would refer to an object it does not hold.
    open("second.pdf");
    pdf.StartPage();
    pdf.EndPage();
    std::string bytes = closeAndRead("second.pdf");
    EXPECT_EQ(pdf.Pages(), 1);
    EXPECT_EQ(bytes.find("/Font"), std::string::npos);
    EXPECT_NE(bytes.find("/Kids [5 0 R  ]"), std::string::npos);
}

TEST_F(DocumentTest, CallsOutOfOrderAreRefusedAndWriteNothing) {
    float x = 0, ray = 0;
    EXPECT_EQ(errorOf([&] { pdf.StartPage(); }), 52);  // no file yet
    EXPECT_EQ(errorOf([&] { pdf.ClosePDFFile(); }), 52);
    EXPECT_EQ(errorOf([&] { pdf.InitPDFFile((dir.path() / "no" / "such.pdf").string()); }), 75);
    // The failed open just above must leave the writer with no file, so drawing still gives 52.
    EXPECT_EQ(errorOf([&] { pdf.MoveTo(1, 1); }), 52);

    open();
    EXPECT_EQ(errorOf([&] { pdf.DrawText(x, 1, "fuori", "F", 8, 0, 0); }), 5);  // no page open
    EXPECT_EQ(errorOf([&] { pdf.EndPage(); }), 5);
    EXPECT_EQ(errorOf([&] { pdf.EndObject(); }), 5);
    pdf.StartPage();
    EXPECT_EQ(errorOf([&] { pdf.StartPage(); }), 5);
    EXPECT_EQ(errorOf([&] { pdf.LoadFont("F", "Arial", 1); }), 5);
    EXPECT_EQ(errorOf([&] { pdf.StartObject("X", 0); }), 5);
    EXPECT_EQ(errorOf([&] { pdf.LoadImgFromBuffer("I", {0}, {}, 1, 1, 24, 1); }), 5);
    EXPECT_EQ(errorOf([&] { pdf.EndObject(); }), 5);
    bool pie = false;
    EXPECT_EQ(errorOf([&] { pdf.Arc(0, 0, 1, 0, 90, 1, pie, 0, 0, 1); }), 5);
    EXPECT_EQ(errorOf([&] { pdf.SetColorFill(-256); }), 6);
    EXPECT_EQ(errorOf([&] { pdf.Rectangle(0, 0, 1, 1, 1, ray); }), 0);
    pdf.EndPage();
    std::string bytes = closeAndRead();
    // The one accepted rectangle is all the page holds, so the refused calls left nothing behind
    // and the page stayed usable after them.
    EXPECT_EQ(contentStreams(bytes).at(0), "n\r\n0 0 1 1 re\r\nS\r\n");
    EXPECT_EQ(bytes.find("fuori"), std::string::npos);
    EXPECT_EQ(errorOf([&] { pdf.StartPage(); }), 52);  // closed
}

TEST_F(DocumentTest, AFullDiskIsReportedNotSwallowed) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // On Linux this device can be opened but every write to it fails for lack of space. Opening
    // and starting a page must still pass, and the error has to appear at the close at the latest.
    pdf.InitPDFFile("/dev/full");
    pdf.StartPage();
    EXPECT_EQ(errorOf([&] { pdf.ClosePDFFile(); }), 61);
}

TEST_F(DocumentTest, ANewDocumentReplacesTheOldFileOnlyWhenItClosesWell) {
    open("receipt.pdf");
    pdf.StartPage();
    pdf.EndPage();
    const std::string good = closeAndRead("receipt.pdf");
    const std::set<std::string> onlyTheReceipt{"receipt.pdf"};

    // A full disk while the new one is written: error 61, the old receipt whole, nothing left over.
    int code = testing_support::inChildWithFileLimit(good.size() + 100, [&] {
        clsPdfWriter writer;
        int error = 0;
        try {
            writer.InitPDFFile(file("receipt.pdf").string());
            writer.LoadFont("F", "Arial", 1);
            float x = 10;
            // 800 lines of text far outgrow the 100 bytes allowed beyond the size of the good
            // receipt, so the limit is hit before the document is complete.
            for (int page = 0; page < 20; ++page) {
                writer.StartPage();
                for (int line = 0; line < 40; ++line) writer.DrawText(x, 800 - 15.0f * line, "Ricevuta di consegna", "F", 10, 0, 0);
                writer.EndPage();
            }
            writer.ClosePDFFile();
        } catch (const core::RuntimeError& e) {
            error = e.number();
        }
        // The document is dropped: the writer has no file open any more.
        return error == 61 && errorOf([&] { writer.StartPage(); }) == 52 ? 1 : 2;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(readFile(file("receipt.pdf")), good);
    EXPECT_EQ(testing_support::filesIn(dir.path()), onlyTheReceipt);

    // A document never closed replaces nothing either.
    {
        // The inner block destroys this writer, with its page still open, before the folder is
        // looked at.
        clsPdfWriter unfinished;
        unfinished.InitPDFFile(file("receipt.pdf").string());
        unfinished.StartPage();
    }
    EXPECT_EQ(readFile(file("receipt.pdf")), good);
    EXPECT_EQ(testing_support::filesIn(dir.path()), onlyTheReceipt);

    // One that closes well takes the name.
    open("receipt.pdf");
    // Two pages, because the old receipt has one: /Count 2 then proves that the new file is the
    // one being read.
    for (int page = 0; page < 2; ++page) {
        pdf.StartPage();
        pdf.EndPage();
    }
    EXPECT_NE(closeAndRead("receipt.pdf").find("/Count 2"), std::string::npos);
    EXPECT_EQ(testing_support::filesIn(dir.path()), onlyTheReceipt);
}

}  // namespace
}  // namespace pdftest
