#pragma once
// The station logged in at the stand-in for the return's tests: the return window loaded, the
// desktop's "open" recorded, a recording photo uploader (DataFolder/loadfoto writes its
// arguments and standard input, then "sends" the waiting photos by moving them into sent()),
// work lists of two downloads on the server, and readers of the server's return tables.
#include <fstream>
#include <set>

#include "exchange/returns/frmRientraDati.h"
#include "foundation/files/ProgramFolders.h"
#include "platform/process/Process.h"
#include "tests/exchange/returns/ReceiptFixture.h"
#include "tests/exchange/transfer/TransferFixture.h"
#include "tests/support/WaitUntil.h"

namespace returns_test {

class StationReturnTest : public testing_support::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        process::SetDocumentOpener([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        fs::create_directories(toload());
        useUploader(sendsPhotos());
        clearReturnTables();
        serverSql("DELETE FROM KEBOPLAV WHERE ID_LAV IN (9001, 9002); DELETE FROM KEBOLISTALAV WHERE ID_LAV IN (9001, 9002);"
                  "INSERT INTO KEBOLISTALAV (ID_LAV, PROV_RIF) VALUES (9001, 'VA'), (9002, 'CO');"
                  "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, NUME_SCAR_PALM) VALUES "
                  "('L682', 7, '00045', NULL, 9001, 41), ('A085', 3, '00012', 'A', 9002, NULL);");
        RientraDatiForm().show();
        server->resetLog();
    }
    void TearDown() override {
        RientraDatiForm().unload();
        process::SetDocumentOpener({});
        TransferTest::TearDown();
    }
    // The handheld the station reaches: its folder and the card inside it.
    void useDevice() {
        device = home / "device";
        card = device / "Scheda di memoria" / "tarvo";
        ::setenv("COLVARA_DEVICE", device.c_str(), 1);
    }
    fs::path device, card;
    // The server's return tables emptied.
    static void clearReturnTables() {
        for (const char* t : {"PALMR_ISPEZIONI", "PALMR_PART_DICH", "PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE",
                              "PALMR_FOTO_RILE"})
            serverSql(std::string("DELETE FROM ") + t);
    }
    fs::path palmare() const { return fs::path(DataFolder) / "tmp" / "palmare"; }
    fs::path toload() const { return palmare() / "toload"; }
    // DataFolder/loadfoto: records its arguments (one per line) and its standard input, then runs
    // `then`. Each record is written beside and renamed once whole, so that it appears complete.
    void useUploader(const std::string& then) {
        const fs::path p = fs::path(DataFolder) / "loadfoto";
        const std::string args = (home / "uploader.args").string(), input = (home / "uploader.stdin").string();
        fs::remove(p);
        std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << args << ".part' && mv '" << args << ".part' '" << args
                         << "'\ncat >'" << input << ".part' && mv '" << input << ".part' '" << input << "'\n" << then << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    // The uploader's step that moves every photo and info file waiting in the upload folder of its
    // program folder into sent(), as a run that sends them all leaves that folder.
    std::string sendsPhotos() const {
        return "mkdir -p '" + sent().string() + "' && for f in \"$(dirname \"$0\")\"/tmp/fotoc/upload/*; do case \"$f\" in "
               "*.jpg|*.JPG|*.DAT|*.dat) mv \"$f\" '" + sent().string() + "/' ;; esac; done";
    }
    // Where the recording uploader puts what it "sent".
    fs::path sent() const { return home / "sent"; }
    // What the uploader got, once it has written it (a started process may take a while on a
    // loaded machine).
    std::string uploaderFile(const char* name) {
        const fs::path p = home / name;
        testing_support::waitUntil([&] { return fs::exists(p); });
        return testing_support::readFile(p);
    }
    // The rows of a server table, values joined by "|" ("" for NULL), ordered.
    static std::vector<std::string> serverRows(const std::string& table, const std::string& columns) {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        sqlite3_open(server->dbPath().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT " + columns + " FROM " + table + " ORDER BY 1").c_str(), -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string r;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                r += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(r);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // The receipt's own box for the receipt file `name`.
    void expectReceipt(const std::string& name) {
        boxes.expectMessage("re:^la ricevuta \xC3\xA8 stata generata:\r.*/tmp/palmare/" + name + "$");
    }
    static std::size_t writeRequests() { return requestsWith(" rows first ").size(); }

    std::vector<std::string> opened;
};

}  // namespace returns_test
