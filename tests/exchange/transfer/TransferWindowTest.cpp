// The transfer window against the stand-in: the download number at each opening, the refusals
// before any request, a build from the window with its closing box, and what is held back while
// a build runs.
#include <gtest/gtest.h>

#include <QTimer>

#include "exchange/transfer/DownloadBuild.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "tests/exchange/transfer/TransferFixture.h"

namespace {

// Opens frmTrasfPalm on a server holding one parcel of work list 7 and no downloads, and follows
// it from the number read at opening, through the checks on the fields, to a whole build. The
// build runs inside the click on cmdScarica, so its intermediate state can be seen only from an
// event handled meanwhile.
class TransferWindowTest : public testing_support::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        serverSql("DELETE FROM KEBOPLAV; DELETE FROM PALM_SCARICHI;"
                  "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) VALUES"
                  " ('L682', 12, '00101', ' ', 12, 7, 0, 1)");
    }
};

TEST_F(TransferWindowTest, NumberAtEachOpening) {
    frmTrasfPalm w;
    w.show();
    const std::string first = w.lblCodScarico.caption();
    w.unload();
    w.show();
    // Showing the window again after an unload takes a new value from the sequence.
    EXPECT_NE(first, w.lblCodScarico.caption());
    EXPECT_GT(std::stoll(w.lblCodScarico.caption()), 0);
    EXPECT_TRUE(w.cmdSel.enabled());
    w.unload();
    // A failed read (quiet) or an empty one (-10): no selection, no copy; the build stays offered.
    for (const char* fault : {"error", "empty"}) {
        SCOPED_TRACE(fault);
        if (std::string(fault) == "error")
            server->fault("error", "sequenza assente");
        else
            serverSql("DELETE FROM DUAL");
        w.show();
        // A failed read leaves 0 and an empty reply the starting value -10; neither is positive,
        // so neither counts as a number.
        EXPECT_TRUE(w.lblCodScarico.caption() == "0" || w.lblCodScarico.caption() == "-10") << w.lblCodScarico.caption();
        EXPECT_FALSE(w.cmdSel.enabled());
        EXPECT_FALSE(w.cmdTrasf.enabled());
        EXPECT_TRUE(w.cmdScarica.enabled());
        w.unload();
        // The error round left the row of DUAL in place, so it is deleted first to end with
        // exactly one in both rounds.
        serverSql("DELETE FROM DUAL; INSERT INTO DUAL VALUES ('X')");
    }
}

TEST_F(TransferWindowTest, RefusalsBeforeAnyRequest) {
    frmTrasfPalm w;
    w.show();
    // Opening the window reads a number from the server; that request must not count below.
    server->resetLog();
    // Each row breaks one rule and keeps the other fields harmless. With a download to copy, an
    // empty description is no obstacle: "12a" gets the box about the number.
    struct {
        const char* description;
        const char* replica;
        const char* quality;
        const char* box;
    } cases[] = {
        {"", "", "30", "Inserire una descrizione dello scarico da effettuare."},
        {"", "12a", "30", "Numero scarico non valido."},
        {"", "-10", "30", "Numero scarico non valido."},
        {"x", "0", "30", "Numero scarico non valido."},
        {"x", "", "101", "re:^Qualit.* foto non valida"},
        {"x", "", "-5", "re:^Qualit.* foto non valida"},
        {"x", "", "1e999", "re:^Qualit.* foto non valida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        w.txtDescr.setText(c.description);
        w.replicascarico = c.replica;
        w.txtQualita.setText(c.quality);
        boxes.expectMessage(c.box);
        w.cmdScarica.click();
        EXPECT_TRUE(w.cmdScarica.enabled());
    }
    // Covers all seven refusals together, as the log is not reset between them.
    EXPECT_EQ("", server->requestLog());
    w.unload();
}

TEST_F(TransferWindowTest, BuildFromTheWindowHoldsTheOtherCommands) {
    frmTrasfPalm w;
    w.show();
    w.lstFatti.addItem("L6820000 Comune - VARESE (VA)");
    // The list entry and this tag are what a hand-over from the selector would have left.
    w.lblelenco.setTag("7");
    w.txtDescr.setText("a|b,c'd\"e");
    bool heldBack = false, closeRefused = false;
    // Fires at the first pass of the event loop, which here comes while the build is running. If
    // the build never let events through, both flags would still be false after the click.
    QTimer::singleShot(0, [&] {
        heldBack = w.building() && !w.CmdAnnulla.enabled() && !w.cmdSel.enabled() && !w.cmdScarica.enabled() &&
                   w.Label2.visible();
        closeRefused = !w.userClose();
    });
    // The map package reports its own failure: the box says the package is not complete.
    boxes.expectMessage("re:^Scarico dati terminato!\nAttenzione, il pacchetto non .* completo: .*L682");
    w.cmdScarica.click();
    EXPECT_TRUE(heldBack);
    EXPECT_TRUE(closeRefused);
    // The pipe becomes a dash, the comma a space and both quotes a backtick; the field shows the
    // same text as the stored row.
    EXPECT_EQ("a-b c`d`e", w.txtDescr.text());
    EXPECT_EQ("a-b c`d`e", serverSql("SELECT DESCRIZIONE FROM PALM_SCARICHI WHERE NUME_SCAR = " + w.lblCodScarico.caption()));
    EXPECT_EQ(w.lblCodScarico.caption(), w.numscarico());
    EXPECT_EQ(0, w.completeDownload());
    EXPECT_TRUE(w.CmdAnnulla.enabled());
    EXPECT_TRUE(w.cmdSel.enabled());
    EXPECT_FALSE(w.Label2.visible());
    EXPECT_EQ("", w.lblcurrop.caption());
    EXPECT_TRUE(w.loaded());
    // The same button that was disabled during the build now closes the window.
    w.CmdAnnulla.click();
    EXPECT_FALSE(w.loaded());
}

}  // namespace
