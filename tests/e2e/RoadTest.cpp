// The road of a handheld inspection from end to end, through the programs' own forms and dialogs:
// Colvara logs in, downloads the demo work list (a whole comune and one sheet of another) and sends
// the package to the card; Pelandra, on that card with a GPS on a pseudo-terminal and the simulated
// compass and camera, records land uses, a nut-tree plot, a norm violation and photos, marks a
// parcel inaccessible and closes parcels; a return whose card goes away during its copies stops
// cleanly; with the card back, the return brings what the inspector did to the stand-in (the
// download's earlier results stay the server's own), writes the receipt and sends the photos; the
// same card returned again adds nothing; a photo deleted on the handheld and taken again under its
// freed name comes back as a new photo, once; the card reused for the next package brings none of
// the last one's photos back again; a campaign later, after the first download was cancelled, the
// same finding of a parcel reaches the server for that campaign too. Each check names the step it
// belongs to.
#include <gmock/gmock.h>

#include <algorithm>

#include "handheld/package/EarlierResults.h"
#include "tests/e2e/Road.h"

namespace road {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// The rows as "|"-joined texts, sorted; with `distinct`, each once.
std::vector<std::string> joined(const Rows& rows, bool distinct = false) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i];
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    if (distinct) out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The condition on a card's survey row A that holds for an earlier result of the download.
std::string earlierResult(const char* table) { return EarlierResults::Condition(table, true); }

class ColvaraPelandraRoad : public ::testing::Test {
protected:
    Road road{3, {"CA085", "GL6820022"}};
};

TEST_F(ColvaraPelandraRoad, DownloadFieldWorkReturnUploadAndReceipt) {
    Road& r = road;
    ASSERT_TRUE(r.logIn()) << "login";
    bool complete = false;
    const std::int64_t number = r.downloadAndSend(complete);
    ASSERT_TRUE(complete) << "download: the package is not complete";
    EXPECT_EQ(r.boxes.pending(), 0u) << "download and send";

    // The download: the chosen comune and sheet carry its number, PALM_SCARICHI has its row.
    const std::string n = std::to_string(number);
    EXPECT_EQ(joined(r.serverRows("SELECT COD_NAZIONALE, FOGLIO, COUNT(*) FROM KEBOPLAV WHERE NUME_SCAR_PALM = " + n +
                                " GROUP BY 1, 2")),
              (std::vector<std::string>{"A085|21|9", "A085|22|9", "A085|23|9", "L682|22|9"}))
        << "download: KEBOPLAV";
    EXPECT_EQ(joined(r.serverRows("SELECT UTENTE_SCARICO, DESCRIZIONE FROM PALM_SCARICHI WHERE NUME_SCAR = " + n)),
              (std::vector<std::string>{"DEMO|Giro di prova"}))
        << "download: PALM_SCARICHI";
    // The card holds the package Pelandra opens.
    for (const char* f : {"tarvo/Pelagrino_ppc.db", "tarvo/A085/db_comu.db", "tarvo/A085/default.tarvo_project",
                          "tarvo/L682/db_comu.db", "tarvo/L682/particelle.tarvo"})
        EXPECT_TRUE(fs::exists(r.card() / f)) << "send: " << f;

    r.fieldWork();
    EXPECT_EQ(r.boxes.pending(), 0u) << "field work";
    // What the field work left on the card.
    const auto flags = joined(r.onCard("SELECT ID_PART, FLAG_LAVO, COD_AGRONOMO FROM PART_DICH WHERE FLAG_LAVO <> 'N'"));
    EXPECT_EQ(flags, (std::vector<std::string>{kTwoPhotos + "|S|T0003", kInaccessible + "|F|T0003", kNorm + "|S|T0003"}))
        << "field work: the closed parcels";
    std::map<std::string, std::string> jpegs;  // photo stem -> bytes
    for (const char* code : {"A085", "L682"})
        for (const auto& f : filesBelow(r.cardComune(code)))
            if (f.size() > 4 && f.substr(f.size() - 4) == ".jpg" && f.find("/") != std::string::npos)
                jpegs[fs::path(f).stem().string()] = readAll(r.cardComune(code) / f);
    ASSERT_EQ(jpegs.size(), 3u) << "field work: the photos";
    EXPECT_EQ(jpegs.begin()->second.substr(0, 2), "\xFF\xD8") << "field work: a JPEG";

    // The failure branch: the card goes away during the copies.
    r.useCardRemovingCopy();
    // The fifth copy, of the first comune's photos, finds no card: the return stops (a missing card
    // is no missing photo folder).
    r.boxes.expectMessage("re:^Recupero dati interrotto al passo \"Scarico foto di campo \\(1\\) \\[A085\\]\": RAPIFileCopy: "
                          "scheda non presente nel dispositivo: .*\\\\A085\\\\photo\\\\\\*\\.jpg\rNessun dato .* caricato");
    r.returnFromCard();
    EXPECT_EQ(r.boxes.pending(), 0u) << "return without card";
    EXPECT_TRUE(r.serverRows("SELECT ID_PART FROM PALMR_PART_DICH").empty()) << "return without card: nothing uploaded";
    EXPECT_TRUE(r.serverRows("SELECT ID_PART FROM PALMR_UTIL_RILE").empty()) << "return without card: nothing uploaded";
    EXPECT_TRUE(r.waitForUploader());
    EXPECT_THAT(filesBelow(r.server->uploadsDir()), testing::Each(Not(ContainsRegex("campo"))))
        << "return without card: no photo sent";
    EXPECT_TRUE(filesBelow(r.palmare() / "toload").empty()) << "return without card: no pending database";
    EXPECT_THAT(filesBelow(r.upload()), testing::Each(Not(ContainsRegex("campo")))) << "return without card: no photo waits";
    EXPECT_TRUE(r.opened.empty()) << "return without card: no receipt";
    r.putCardBack();

    // The return, the upload and the receipt.
    r.boxes.expectMessage("re:^la ricevuta \xC3\xA8 stata generata:\r.*/tmp/palmare/ricevuta" + n + "\\.pdf$");
    // The land use's note "filari | nuovi" holds a character the row writer does not take.
    r.boxes.expectMessage("Recupero dati terminato con avvertimenti.\r\rCaratteri non accettati dal server (\"|\" e \"\xC3\x9E\") "
                          "inviati come \"-\":\r" + kTwoPhotos + " (UTIL_RILE.NOTE)");
    r.returnFromCard();
    EXPECT_EQ(r.boxes.pending(), 0u) << "return";
    ASSERT_TRUE(r.waitForUploader()) << "return: the photo uploader did not end";

    // The stand-in's return tables hold what Pelandra stored.
    const std::string latest = kPhotoStamps[1], normDate = kPhotoStamps[2];
    EXPECT_EQ(joined(r.serverRows("SELECT ID_PART, FLAG_LAVO, COD_AGRONOMO, NUME_SCAR FROM PALMR_PART_DICH")),
              (std::vector<std::string>{kTwoPhotos + "|S|T0003|" + n, kInaccessible + "|F|T0003|" + n,
                                        kNorm + "|S|T0003|" + n}))
        << "upload: PALMR_PART_DICH (the inaccessible parcel too)";
    EXPECT_EQ(joined(r.serverRows("SELECT ID_PART, DATA_LAV FROM PALMR_PART_DICH WHERE ID_PART IN ('" + kTwoPhotos + "', '" +
                                kNorm + "')")),
              (std::vector<std::string>{kTwoPhotos + "|" + latest, kNorm + "|" + normDate}))
        << "upload: DATA_LAV from the parcel's latest photo";
    // The earlier results of the download (whole in every comune database) of parcels nobody
    // closed stay the server's own (no closed parcel has any here): only what the inspector added
    // is sent.
    EXPECT_EQ(joined(r.serverRows("SELECT ID_PART, CODI_UTIL, STAT_COLT, COALESCE(NOTE, '') FROM PALMR_UTIL_RILE")),
              joined(r.onCard("SELECT ID_PART, CODI_UTIL, STAT_COLT, REPLACE(COALESCE(NOTE, ''), '|', '-') FROM UTIL_RILE A "
                              "WHERE NOT " + earlierResult("UTIL_RILE")),
                     true))
        << "upload: PALMR_UTIL_RILE, the inspector's rows";
    EXPECT_FALSE(r.onCard("SELECT ID_PART FROM UTIL_RILE A WHERE " + earlierResult("UTIL_RILE")).empty())
        << "the card holds earlier results";
    EXPECT_THAT(joined(r.serverRows("SELECT ID_PART, NOTE, DATA_LAV FROM PALMR_UTIL_RILE WHERE ID_PART = '" + kTwoPhotos + "'")),
                testing::ElementsAre(kTwoPhotos + "|filari - nuovi|" + latest))
        << "upload: the land use of the photographed parcel";
    EXPECT_EQ(joined(r.serverRows("SELECT ID_PART, CODI_NORMA, VIOLAZIONE FROM PALMR_NORME_RILE")),
              joined(r.onCard("SELECT ID_PART, CODI_NORMA, VIOLAZIONE FROM NORME_RILE A WHERE NOT " +
                              earlierResult("NORME_RILE")),
                     true))
        << "upload: palmr_norme_rile, the inspector's rows";
    EXPECT_EQ(joined(r.serverRows("SELECT CODI_NORMA, VIOLAZIONE, DATA_LAV FROM PALMR_NORME_RILE WHERE ID_PART = '" + kNorm + "'")),
              (std::vector<std::string>{"N01|15|" + normDate}))
        << "upload: the violated norm";
    EXPECT_EQ(joined(r.serverRows("SELECT ID_PART, PROG_POLI, SEST_REGO, printf('%g', DIST_TRA_FILA), printf('%g', DIST_SU_FILA), NUME_NOCC, "
                                "NUME_NOCE, "
                                "DATA_LAV FROM PALMR_FAG_RILE WHERE ID_PART = '" + kTwoPhotos + "'")),
              (std::vector<std::string>{kTwoPhotos + "|1|S|5|4|9999999|12|" + latest}))
        << "upload: PALMR_FAG_RILE";
    EXPECT_EQ(joined(r.serverRows("SELECT ID_PART, PROG_POLI, NUME_NOCC, NUME_NOCE FROM PALMR_FAG_RILE")),
              joined(r.onCard("SELECT ID_PART, PROG_POLI, NUME_NOCC, NUME_NOCE FROM FAG_RILE A WHERE NOT " +
                              earlierResult("FAG_RILE")),
                     true))
        << "upload: PALMR_FAG_RILE, every plot the inspector added";
    const Rows photoRows = r.serverRows("SELECT ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY FROM PALMR_FOTO_RILE "
                                      "ORDER BY ID_PART, PROG_FOTO");
    ASSERT_EQ(photoRows.size(), 3u) << "upload: PALMR_FOTO_RILE";
    const std::vector<std::pair<std::string, std::string>> photoKeys = {
        {kTwoPhotos, kPhotoStamps[0]}, {kTwoPhotos, kPhotoStamps[1]}, {kNorm, kPhotoStamps[2]}};
    for (std::size_t i = 0; i < photoRows.size(); ++i) {
        const auto& p = photoRows[i];
        SCOPED_TRACE("upload: photo " + p[2]);
        EXPECT_EQ(p[0], photoKeys[i].first);
        EXPECT_EQ(p[3], photoKeys[i].second);
        EXPECT_THAT(p[2], testing::MatchesRegex(p[0].substr(0, 4) + "[0-9]+campo[0-9]+"));
        EXPECT_NEAR(std::stod(p[4]), r.gpsX, 0.01);
        EXPECT_NEAR(std::stod(p[5]), r.gpsY, 0.01);
        // Byte for byte the JPEG Pelandra took.
        const std::string stem = p[0].substr(0, p[0].size() - 1) + (std::stoi(p[1]) < 10 ? "00" : "0") + p[1];
        ASSERT_EQ(jpegs.count(stem), 1u) << stem;
        EXPECT_EQ(readAll(r.server->uploadsDir() / "DEMO" / (p[2] + ".jpg")), jpegs[stem]) << "photo upload: " << p[2];
        EXPECT_TRUE(fs::exists(r.server->uploadsDir() / "DEMO" / (p[2] + ".DAT"))) << "photo upload: its info file";
    }
    EXPECT_THAT(filesBelow(r.upload()), testing::Each(Not(ContainsRegex("campo")))) << "photo upload: the folder is empty";
    EXPECT_TRUE(filesBelow(r.palmare() / "toload").empty()) << "upload: the pending database is gone";

    // The receipt.
    const fs::path pdf = r.palmare() / ("ricevuta" + n + ".pdf");
    ASSERT_EQ(r.opened.size(), 1u) << "receipt: the desktop's open";
    EXPECT_EQ(readAll(r.opened[0]), readAll(pdf)) << "receipt: the r.opened copy";
    const auto check = pdftest::runTool({"qpdf", "--check", pdf.string()});
    EXPECT_EQ(check.exitCode, 0) << "receipt: qpdf --check\n" << check.output;
    const int pages = pdftest::pageCount(pdf);
    ASSERT_GE(pages, 1) << "receipt: pages";
    const std::string text = pdftest::pageText(pdf);
    SCOPED_TRACE("receipt text:\n" + text);
    EXPECT_THAT(text, ContainsRegex("Comune: A085\\[012002\\] - AGRA +Foglio:22")) << "receipt: AGRA";
    EXPECT_THAT(text, ContainsRegex("Comune: L682\\[012133\\] - VARESE +Foglio:22")) << "receipt: VARESE";
    // Each parcel with its number and work date, its land uses, violated norms, nut-tree totals and photos.
    const std::string day = "\\(16/12/2026\\)";  // the day of the parcels' latest photos
    EXPECT_THAT(text, ContainsRegex("\n1 " + day + " +001 - STO +1 NOCCIOLA\n +12 NOCE\n +2 FOTO\n"))
        << "receipt: the parcel with two photos (9999999 counts one tree)";
    EXPECT_THAT(text, ContainsRegex("\n2 " + day + " +N01 +1 FOTO\n")) << "receipt: the parcel with one photo";
    EXPECT_THAT(text, Not(ContainsRegex("Foglio:23"))) << "receipt: the inaccessible parcel, without photos, is not listed";
    EXPECT_THAT(text, Not(ContainsRegex("\n3 \\("))) << "receipt: the parcel left open without photos is not listed";
    EXPECT_THAT(text, HasSubstr("pag. 1"));
    EXPECT_THAT(text, ContainsRegex("pag\\. " + std::to_string(pages) + " +di " + std::to_string(pages)))
        << "receipt: the page total";
    std::string codes;
    for (int page = 1; page <= pages; ++page) {
        const std::string png = (r.root / ("receipt-page" + std::to_string(page))).string();
        pdftest::runTool({"pdftoppm", "-r", "300", "-f", std::to_string(page), "-l", std::to_string(page), "-png",
                          "-singlefile", pdf.string(), png});
        codes += pdftest::runTool({"zbarimg", "-q", "--raw", png + ".png"}).output;
    }
    EXPECT_THAT(codes, ContainsRegex("5012012002[0-9]")) << "receipt: AGRA's bar code";
    EXPECT_THAT(codes, ContainsRegex("5012012133[0-9]")) << "receipt: VARESE's bar code";

    // The same card returned again adds nothing: no photo, no row; the box says so.
    const auto serverState = [&] {
        std::vector<std::string> out;
        for (const char* t : {"PALMR_ISPEZIONI", "PALMR_PART_DICH", "PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE",
                              "PALMR_FOTO_RILE"})
            for (const std::string& row : joined(r.serverRows(std::string("SELECT * FROM ") + t))) out.push_back(t + ("|" + row));
        for (const std::string& f : filesBelow(r.server->uploadsDir())) out.push_back(f);
        return out;
    };
    const auto before = serverState();
    r.boxes.expectMessage("re:^la ricevuta \xC3\xA8 stata generata:\r.*/tmp/palmare/ricevuta" + n + "_1\\.pdf$");
    r.boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 3 foto e ");
    r.returnFromCard();
    EXPECT_EQ(r.boxes.pending(), 0u) << "second return";
    ASSERT_TRUE(r.waitForUploader()) << "second return: the photo uploader did not end";
    EXPECT_EQ(serverState(), before) << "second return: the server holds each row and photo once";
    EXPECT_THAT(filesBelow(r.upload()), testing::Each(Not(ContainsRegex("campo")))) << "second return: no photo waits";
    EXPECT_TRUE(filesBelow(r.palmare() / "toload").empty()) << "second return: the pending database is gone";

    // A photo deleted on the handheld and taken again: under its freed name it is a new photo,
    // sent once beside the others, which stay as they were.
    const std::string retaken = "20261216101500";
    const fs::path retakenJpeg = r.cardComune("L682") / "photo" / (kNorm.substr(0, kNorm.size() - 1) + "001.jpg");
    r.retakePhoto("L682", 22, 2, retaken);
    ASSERT_TRUE(fs::exists(retakenJpeg)) << "retake: the photo under its freed name";
    r.boxes.expectMessage("re:^la ricevuta \xC3\xA8 stata generata:\r.*/tmp/palmare/ricevuta" + n + "_2\\.pdf$");
    r.boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.\r\rScheda gi\xC3\xA0 rientrata: 2 foto e ");
    r.returnFromCard();
    EXPECT_EQ(r.boxes.pending(), 0u) << "return of the retaken photo";
    ASSERT_TRUE(r.waitForUploader()) << "retake: the photo uploader did not end";
    const Rows newPhoto = r.serverRows("SELECT FILENAME FROM PALMR_FOTO_RILE WHERE ID_PART = '" + kNorm +
                                       "' AND PROG_FOTO = 1 AND DATA_LAV = '" + retaken + "'");
    ASSERT_EQ(newPhoto.size(), 1u) << "retake: the new photo's row";
    EXPECT_EQ(readAll(r.server->uploadsDir() / "DEMO" / (newPhoto[0][0] + ".jpg")), readAll(retakenJpeg)) << "retake: uploaded";
    auto after = serverState();
    const auto isNew = [&](const std::string& line) { return line.find(newPhoto[0][0]) != std::string::npos; };
    after.erase(std::remove_if(after.begin(), after.end(), isNew), after.end());
    EXPECT_EQ(after, before) << "retake: nothing else added";
    EXPECT_THAT(filesBelow(r.upload()), testing::Each(Not(ContainsRegex("campo")))) << "retake: no photo waits";

    // The card reused for the next package, of a sheet of the same comune still to do: sending
    // keeps the photo folders, so the last package's photos are still on it. Returned, none of
    // them is taken (the new package recorded no photo): the box counts the one left on the card
    // and does not call it a card returned before.
    const auto returned = serverState();
    const std::int64_t next = r.downloadAndSend(complete, {"GL6820021"});
    ASSERT_TRUE(complete) << "reused card: the next package is not complete";
    ASSERT_NE(next, number) << "reused card: a new download";
    EXPECT_EQ(r.boxes.pending(), 0u) << "reused card: download and send";
    ASSERT_TRUE(fs::exists(retakenJpeg)) << "reused card: the last package's photos stay on the card";
    r.boxes.expectMessage("re:^la ricevuta \xC3\xA8 stata generata:\r.*/tmp/palmare/ricevuta" + std::to_string(next) + "\\.pdf$");
    r.boxes.expectMessage("re:^Recupero dati terminato con avvertimenti\\.\r\rFoto di pacchetti precedenti lasciate sul "
                          "palmare, non caricate con questo: 1\\.$");
    r.returnFromCard();
    EXPECT_EQ(r.boxes.pending(), 0u) << "return of the reused card";
    ASSERT_TRUE(r.waitForUploader()) << "reused card: the photo uploader did not end";
    EXPECT_EQ(serverState(), returned) << "reused card: the server holds each photo once";
    EXPECT_THAT(filesBelow(r.upload()), testing::Each(Not(ContainsRegex("campo")))) << "reused card: no photo waits";

    // A campaign later on the same card: the first download cancelled (its parcels free again),
    // the server's findings of the parcel with the violated norm made its earlier results, and
    // its sheet downloaded again. The inspector finds the violation as it was, photographs it and
    // closes the parcel on that earlier row: the same finding reaches the server for this
    // campaign, beside the last one's, and the receipt lists it.
    r.cancelDownload(number);
    EXPECT_EQ(r.boxes.pending(), 0u) << "later campaign: cancel";
    EXPECT_TRUE(r.serverRows("SELECT 1 FROM KEBOPLAV WHERE NUME_SCAR_PALM = " + n).empty()) << "later campaign: parcels free";
    r.serverSql("INSERT INTO PALM_NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE, DATA_LAV) SELECT ID_PART, CODI_NORMA, "
                "VIOLAZIONE, DATA_LAV FROM PALMR_NORME_RILE WHERE ID_PART = '" + kNorm + "'");
    const std::int64_t later = r.downloadAndSend(complete, {"GL6820022"});
    ASSERT_TRUE(complete) << "later campaign: the package is not complete";
    EXPECT_EQ(r.boxes.pending(), 0u) << "later campaign: download and send";
    EXPECT_EQ(joined(testing_support::sqliteRows(r.cardComune("L682") / "db_comu.db",
                                                 "SELECT ID_PART, CODI_NORMA, VIOLAZIONE FROM NORME_RILE A WHERE " +
                                                     earlierResult("NORME_RILE"))),
              (std::vector<std::string>{kNorm + "|N01|15"}))
        << "later campaign: the violation is an earlier result on the card";
    const std::string laterPhoto = "20271216094003";
    r.photographAndClose("L682", 22, 2, laterPhoto);
    EXPECT_EQ(r.boxes.pending(), 0u) << "later campaign: field work";
    const std::string ln = std::to_string(later);
    r.boxes.expectMessage("re:^la ricevuta \xC3\xA8 stata generata:\r.*/tmp/palmare/ricevuta" + ln + "\\.pdf$");
    // Photos of the last campaign still on the card are counted as left there, no row of this one.
    r.boxes.expectMessage("re:^Recupero dati terminato con avvertimenti\\.\r\rFoto di pacchetti precedenti lasciate sul "
                          "palmare, non caricate con questo: [1-9][0-9]*\\.$");
    r.returnFromCard();
    EXPECT_EQ(r.boxes.pending(), 0u) << "later campaign: return";
    ASSERT_TRUE(r.waitForUploader()) << "later campaign: the photo uploader did not end";
    EXPECT_EQ(joined(r.serverRows("SELECT CODI_NORMA, VIOLAZIONE, DATA_LAV FROM PALMR_NORME_RILE WHERE ID_PART = '" + kNorm + "'")),
              (std::vector<std::string>{"N01|15|" + normDate, "N01|15|" + laterPhoto}))
        << "later campaign: the same finding once for each campaign";
    EXPECT_EQ(joined(r.serverRows("SELECT NUME_SCAR, FLAG_LAVO, DATA_LAV FROM PALMR_PART_DICH WHERE ID_PART = '" + kNorm + "'")),
              joined({{n, "S", normDate}, {ln, "S", laterPhoto}}))
        << "later campaign: the parcel closed in each";
    const std::string laterReceipt = pdftest::pageText(r.palmare() / ("ricevuta" + ln + ".pdf"));
    EXPECT_THAT(laterReceipt, ContainsRegex("\n2 \\(16/12/2027\\) +N01 +1 FOTO\n")) << "later campaign: the receipt\n"
                                                                                         << laterReceipt;

    MainForm().MNU_ESCI.click();
    EXPECT_EQ(r.boxes.pending(), 0u);
    // The station's and the handheld's databases and the stand-in's, all sound.
    EXPECT_GE(r.sqliteFiles().size(), 8u);
    EXPECT_TRUE(r.damagedDatabases().empty()) << testing::PrintToString(r.damagedDatabases());
}

}  // namespace
}  // namespace road
