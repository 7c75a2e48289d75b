#pragma once
// A program folder for the return window's tests: DataFolder with tmp/palmare and TempFolder
// (tmp/fglc), tabelle.mdb open for the municipality look-ups, a scripted prompter, the desktop's
// "open" recorded, and pending upload databases built row by row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/handheld/modMainSchema.h"
#include "exchange/returns/frmRientraDati.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/StartupFixture.h"
#include "tests/support/TempDir.h"

namespace returns_test {

namespace fs = std::filesystem;

// A program folder at `home`: tmp/palmare, TempFolder tmp/fglc and tabelle.mdb, open for the
// look-ups; DataFolder and TempFolder name it.
inline void setUpProgramFolder(const fs::path& home) {
    fs::create_directories(home / "tmp" / "palmare");
    fs::create_directories(home / "tmp" / "fglc");
    testing_support::writeTabelle(home);
    GestTabelle::ApriTabelle(home.string());
    DataFolder = home.string();
    TempFolder = (home / "tmp" / "fglc").string();
}

// A file with its folders created first.
inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    pdftest::writeFile(p, text);
}
using pdftest::readFile;

// A pending upload database in the transit layout, filled by the tests with rows the upload has
// stored (CARICATO 1) unless `stored` is false.
class PendingDb {
public:
    explicit PendingDb(const fs::path& path) : db(localdb::Database::create(path)) {
        modMain::CreateComuneDbTables(0, &db);
    }
    ~PendingDb() { db.close(); }
    // A parcel; flag and date may be "NULL".
    void parcel(const std::string& id, const std::string& flag, const std::string& date = "'20050714103000'") {
        db.execute("INSERT INTO PART_DICH (ID_PART, FLAG_LAVO, DATA_LAV, CARICATO) VALUES ('" + id + "', " + flag + ", " +
                   date + ", " + mark() + ")");
    }
    void photos(const std::string& id, int count, int fotoeff = 1) {
        for (int i = 0; i < count; ++i)
            db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FOTOEFF, CARICATO) VALUES ('" + id + "', " +
                       std::to_string(++prog_) + ", " + std::to_string(fotoeff) + ", " + mark() + ")");
    }
    void landUse(const std::string& id, const std::string& code, const std::string& state) {
        db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, CARICATO) VALUES ('" + id + "', '" + code +
                   "', " + state + ", " + mark() + ")");
    }
    void norm(const std::string& id, const std::string& code) {
        db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE, CARICATO) VALUES ('" + id + "', '" + code +
                   "', 0, " + mark() + ")");
    }
    // The seven counts NOCC .. ALTR as SQL values.
    void nutPlot(const std::string& id, const std::vector<std::string>& counts) {
        std::string values;
        for (const std::string& c : counts) values += ", " + c;
        db.execute(
            "INSERT INTO FAG_RILE (ID_PART, NUME_NOCC, NUME_NOCE, NUME_MAND, NUME_PIST, NUME_CARR, NUME_CAST, "
            "NUME_ALTR, CARICATO) VALUES ('" +
            id + "'" + values + ", " + mark() + ")");
    }
    localdb::Database db;
    bool stored = true;

private:
    std::string mark() const { return stored ? "1" : "NULL"; }
    int prog_ = 0;
};

class ReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetFoundationState();
        home = dir.path() / "programma con spazi";
        setUpProgramFolder(home);
        CurrentUser = "ISPETTORE1";
        process::SetDocumentOpener([this](const std::string& path) {
            opened.push_back(path);
            return viewerStarts;
        });
    }
    void TearDown() override {
        RientraDatiForm().unload();
        process::SetDocumentOpener({});
        GestTabelle::ChiudiTabelle();
        testing_support::resetFoundationState();
        DataFolder.clear();
        TempFolder.clear();
    }
    fs::path palmare() const { return home / "tmp" / "palmare"; }
    static std::string pageText(const fs::path& pdf, int page = 0) { return pdftest::pageText(pdf, page); }
    static std::string decoded(const std::string& image) { return pdftest::decodedBarcode(image); }
    static int pageCount(const fs::path& pdf) { return pdftest::pageCount(pdf); }

    testing_support::TempDir dir;
    fs::path home;
    testing_support::ScriptedPrompter prompter;
    std::vector<std::string> opened;
    bool viewerStarts = true;
};

// The return window loaded, as it is whenever it prints a receipt: the unload after each test puts
// its canvas and its receipt counters back as designed.
class LoadedReturnTest : public ReturnTest {
protected:
    void SetUp() override {
        ReturnTest::SetUp();
        RientraDatiForm().load();
    }
};

}  // namespace returns_test
