// "Annulla uno scarico" against the stand-in: the list of the user's own downloads, Yes frees the
// parcels and deletes the record, No or closing the list sends nothing, another user's download
// stays, and an empty list asks nothing.
#include <gtest/gtest.h>

#include <QTableWidget>

#include <fstream>

#include "exchange/shell/frmMain.h"
#include "exchange/transfer/DownloadList.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/ListPicker.h"
#include "tests/exchange/transfer/TransferFixture.h"

namespace {

class CancelDownloadTest : public testing_support::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        serverSql("DELETE FROM KEBOPLAV; DELETE FROM PALM_SCARICHI;"
                  "INSERT INTO PALM_SCARICHI VALUES (12, 'demo', 'Primo', '20240305101500'), (13, 'DEMO', 'Senza data', NULL),"
                  " (14, 'ANNA', 'Altrui', '20240306080000');"
                  "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, NUME_SCAR_PALM) VALUES"
                  " ('L682', 12, '00101', ' ', 12, 7, 12), ('C933', 1, '00050', ' ', 13, 9, 12),"
                  " ('L682', 12, '00102', ' ', 12, 7, 14), ('L682', 13, '00007', ' ', 12, 7, NULL)");
        server->resetLog();
    }
    void TearDown() override {
        ListPickerRunner() = nullptr;
        TransferTest::TearDown();
    }
    // The picker answers by choosing the row of that download number ("": closed without a choice;
    // a number not listed: OK without a row).
    void pick(const std::string& number) {
        ListPickerRunner() = [this, number](ListPickerDialog& d) {
            shown = PreparedList();
            if (number.empty()) return int(QDialog::Rejected);
            for (int r = 0; r < d.table().rowCount(); ++r)
                if (d.table().item(r, 0) && d.table().item(r, 0)->text().toStdString() == number) d.selectViewRow(r);
            return int(QDialog::Accepted);
        };
    }
    std::string parcels() { return serverSql("SELECT GROUP_CONCAT(IFNULL(NUME_SCAR_PALM, '-'), ',') FROM KEBOPLAV"); }
    std::string downloads() { return serverSql("SELECT GROUP_CONCAT(NUME_SCAR, ',') FROM PALM_SCARICHI"); }

    ListContent shown;
};

TEST_F(CancelDownloadTest, ListsTheUsersDownloadsAndClosingSendsNothing) {
    std::ofstream(TempFolder + "/scarichi.txt") << "99,vecchio,20200101000000\r\n";
    pick("");
    frmMain::MNU_TRASF_ANNULLA_SCARICO_Click();
    EXPECT_EQ("Elenco scarichi", shown.title);
    ASSERT_EQ(2u, shown.rows.size());
    EXPECT_EQ((std::vector<std::string>{"12", "Primo", "05/03/2024 10:15:00"}), shown.rows[0]);
    shown.rows[1].resize(3);  // an empty last cell may be left out
    EXPECT_EQ((std::vector<std::string>{"13", "Senza data", ""}), shown.rows[1]) << "no date, no bare separators";
    ASSERT_EQ(3u, shown.columns.size());
    EXPECT_EQ(120, shown.columns[2].width);
    EXPECT_EQ("12,12,14,-", parcels());
    EXPECT_EQ("12,13,14", downloads());
    EXPECT_TRUE(requestsWith("DELETE").empty());
}

// A description holding commas is shown and asked about whole, with its download's date.
TEST_F(CancelDownloadTest, ADescriptionWithCommasKeepsItsDate) {
    serverSql("INSERT INTO PALM_SCARICHI VALUES (15, 'DEMO', 'Vigneti, colline, sud', '20240307090500')");
    pick("15");
    boxes.expectMessage("Annullare lo scarico: 15 - Vigneti, colline, sud ?", prompt::No);
    frmMain::MNU_TRASF_ANNULLA_SCARICO_Click();
    ASSERT_EQ(3u, shown.rows.size());
    EXPECT_EQ((std::vector<std::string>{"15", "Vigneti, colline, sud", "07/03/2024 09:05:00"}), shown.rows[2]);
    EXPECT_EQ(0u, boxes.pending());
}

TEST_F(CancelDownloadTest, YesFreesTheParcelsAndDeletesTheRecord) {
    pick("12");
    boxes.expectMessage("Annullare lo scarico: 12 - Primo ?", prompt::No);
    frmMain::MNU_TRASF_ANNULLA_SCARICO_Click();
    EXPECT_EQ("12,12,14,-", parcels());
    EXPECT_TRUE(requestsWith("DELETE").empty());

    boxes.expectMessage("Annullare lo scarico: 12 - Primo ?", prompt::Yes);
    frmMain::MNU_TRASF_ANNULLA_SCARICO_Click();
    EXPECT_EQ("-,-,14,-", parcels());  // in every work list
    EXPECT_EQ("13,14", downloads());
    const auto sent = requestsWith("DELETE FROM PALM_SCARICHI");
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find("NUME_SCAR_PALM = 12 AND")) << sent[0];
    EXPECT_NE(std::string::npos, sent[0].find("WHERE NUME_SCAR = 12 AND")) << sent[0];

    // A record whose parcels are already free is still deleted; the list is now 13 alone.
    pick("13");
    boxes.expectMessage("Annullare lo scarico: 13 - Senza data ?", prompt::Yes);
    frmMain::MNU_TRASF_ANNULLA_SCARICO_Click();
    EXPECT_EQ("14", downloads());
    EXPECT_EQ("-,-,14,-", parcels());

    // No download left: an empty list, no question, nothing sent.
    server->resetLog();
    pick("13");
    frmMain::MNU_TRASF_ANNULLA_SCARICO_Click();
    EXPECT_TRUE(shown.rows.empty());
    EXPECT_TRUE(requestsWith("DELETE").empty());
}

TEST_F(CancelDownloadTest, AnotherUsersNumberChangesNothing) {
    EXPECT_EQ(0, DownloadList::Cancel(14));
    EXPECT_EQ("12,12,14,-", parcels());
    EXPECT_EQ("12,13,14", downloads());
}

}  // namespace
