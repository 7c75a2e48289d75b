/*
 * Gives each test its own folder and a writer whose clock and random digit are fixed, so that
 * output repeats from run to run. A test opens a file, draws, then calls closeAndRead with the
 * same name, which closes and checks the file before returning its bytes.
 */
#pragma once
// A writer on a file in a temporary folder, with a fixed clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pdf/clsPdfWriter.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/TempDir.h"

namespace pdftest {

inline clsPdfWriter::LocalTime fixedTime() {
    clsPdfWriter::LocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    t.minute = 30;
    t.second = 25;
    t.utcOffsetSeconds = 3600;
    return t;
}

class PdfFixture : public ::testing::Test {
protected:
    PdfFixture() {
        pdf.SetClock(fixedTime);
        pdf.SetRandomDigit([] { return 7; });
    }
    std::filesystem::path file(const std::string& name = "out.pdf") const { return dir.path() / name; }
    void open(const std::string& name = "out.pdf") { pdf.InitPDFFile(file(name).string()); }
    std::string closeAndRead(const std::string& name = "out.pdf") {
        pdf.ClosePDFFile();
        std::string problems = checkFile(file(name));
        EXPECT_EQ(problems, "") << name;
        return readFile(file(name));
    }
    // The content of one page on which `draw` ran.
    std::string pageContent(const std::function<void(clsPdfWriter&)>& draw) {
        open();
        pdf.StartPage();
        draw(pdf);
        pdf.EndPage();
        std::vector<std::string> streams = contentStreams(closeAndRead());
        // The first stream is the page's own only while draw registers no form, since form streams
        // precede the pages.
        return streams.empty() ? std::string() : streams.front();
    }

    // Declared before pdf, so the writer is destroyed first.
    testing_support::TempDir dir;
    clsPdfWriter pdf;
};

}  // namespace pdftest
