// "Recupera dati dal palmare" on cards that are missing a photo folder or hold hostile entries
// (links out of the card, a linked folder, a FIFO, a FIFO whose name makes up a line of the copy
// program, empty and oversized photos, one larger than the station's free space): the return ends,
// reads and writes nothing outside the card, loads the rest, and its closing box names what it
// left on the card; the software update writes nothing through a link on the card. Also the
// notice's own shape.
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <map>
#include <tuple>

#include "exchange/transfer/CardPhotos.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "handheld/inspection/FieldPhotos.h"
#include "platform/remote/Wire.h"
#include "tests/exchange/returns/ReturnUploadFixture.h"
#include "tests/support/HandheldPackage.h"

namespace returns_test {
namespace {

constexpr const char* kCard = "\\\\Scheda di memoria\\\\tarvo\\\\";  // as a regular expression

// Every entry below a folder, links not followed, with a regular file's content (its size past
// 1 MB: the sparse photos of a card).
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const bool big = it->is_regular_file() && it->file_size() > (1u << 20);
        out[fs::relative(it->path(), root).string()] =
            it->is_symlink()        ? "link"
            : big                   ? std::to_string(it->file_size()) + " bytes"
            : it->is_regular_file() ? readFile(it->path())
                                    : "";
    }
    return out;
}

class CardPhotosTest : public StationReturnTest {
protected:
    void SetUp() override {
        StationReturnTest::SetUp();
        useDevice();
        outside = home / "outside";
        // The copy program is run under a bound that only a hang reaches, on a station where it
        // may write 200 MB (409600 of the 512-byte blocks of sh's ulimit).
        const fs::path p = fs::path(CardTransfer::CopyProgram());
        std::ofstream(p) << "#!/bin/sh\nulimit -f 409600\nexec timeout 20 '" << RAPIFILECOPY_PATH << "' \"$@\"\n";
        fs::permissions(p, fs::perms::owner_all);
        fs::create_directories(outside / "folder");
        writeFile(outside / "station.jpg", "a station file");
        writeFile(outside / "folder" / "A085000300012009.jpg", "outside the card");
        writeFile(outside / "folder" / "A085000300012009.dat", info());
    }
    void TearDown() override {
        ::unsetenv("COLVARA_DEVICE");
        StationReturnTest::TearDown();
    }
    static std::string info() { return FieldPhotos::InfoFileText("20060304090000", 512000.5, 4512000.25, 45, "AG001"); }
    // L682 with a closed parcel and no photo folder; A085 with a closed parcel and one photo.
    void makeCard() {
        fs::remove_all(device);
        testing_support::makeMainDb(card / "Pelagrino_ppc.db", {{"L682", "VARESE", "VA"}, {"A085", "AGRA", "VA"}}, {});
        for (const auto& [code, sheet, part] : {std::tuple{"L682", 7, "00045"}, std::tuple{"A085", 3, "00012"}}) {
            auto r = testing_support::partDichRow(code, sheet, part, "", "A", 1, 512345.123, 4512345.5, "S");
            r[11] = "41";
            r[14] = "AG001";
            testing_support::makeComuneDb(card / code / "db_comu.db", {{"PART_DICH", {r}}});
        }
        photo("A085000300012001", "jpeg 1");
    }
    void photo(const std::string& stem, const std::string& bytes) {
        writeFile(card / "A085" / "photo" / (stem + ".jpg"), bytes);
        writeFile(card / "A085" / "photo" / (stem + ".dat"), info());
    }
    void returnCard() {
        RientraDatiForm().cmbmemoria.setListIndex(0);
        RientraDatiForm().cmdTrasf.click();
    }
    fs::path upload() const { return fs::path(DataFolder) / "tmp" / "fotoc" / "upload"; }
    // The photos the uploader sent.
    std::map<std::string, std::string> waiting() const { return tree(sent()); }

    fs::path outside;
};

TEST_F(CardPhotosTest, AComuneWithoutAPhotoFolderHasNoPhotos) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE = 122 WHERE NAME = 'KEBOPALMC_SEQ'");
    makeCard();
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("Recupero dati terminato, senza avveritmenti.");
    returnCard();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART"), (std::vector<std::string>{"A085000300012_", "L682000700045_"}));
    EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME"), (std::vector<std::string>{"A085123campo1"}));
    EXPECT_EQ(readFile(sent() / "A085123campo1.jpg"), "jpeg 1");
}

TEST_F(CardPhotosTest, HostileEntriesStayOnTheCardAndAreNamed) {
    const fs::path photos = card / "A085" / "photo";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string box;                      // a regular expression
        std::vector<std::string> uploaded;    // FOTO_RILE on the server
    };
    const std::string done = "^Recupero dati terminato con avvertimenti\\.\r\rFile lasciati sul palmare, non caricati:\r";
    const std::string photo2 = std::string(kCard) + "A085\\\\photo\\\\A085000300012002\\.jpg";
    // A name that, printed as it is, ends its line and names the real photo in the next one.
    const std::string forged = "x.jpg (collegamento, non seguito)\nRAPIFileCopy: saltato: \\Scheda di memoria\\tarvo"
                               "\\A085\\photo\\A085000300012001.jpg";
    std::string shownForged = forged;
    shownForged.replace(shownForged.find('\n'), 1, "%0A");
    const auto literal = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
            out += c;
        }
        return out;
    };
    const std::vector<Case> cases = {
        {"a photo linked to a station file",
         [&] {
             fs::create_symlink(outside / "station.jpg", photos / "A085000300012002.jpg");
             writeFile(photos / "A085000300012002.dat", info());
         },
         done + photo2 + " \\(collegamento, non seguito\\)$", {"A085123campo1"}},
        {"a FIFO named like a photo",
         [&] {
             ASSERT_EQ(0, ::mkfifo((photos / "A085000300012002.jpg").c_str(), 0600));
             writeFile(photos / "A085000300012002.dat", info());
         },
         done + photo2 + " \\(non \xC3\xA8 un file regolare\\)$", {"A085123campo1"}},
        {"an empty photo", [&] { photo("A085000300012002", ""); }, done + photo2 + " \\(foto vuota\\)$",
         {"A085123campo1"}},
        {"a photo larger than the server takes",
         [&] {
             photo("A085000300012002", "");
             fs::resize_file(photos / "A085000300012002.jpg", remote::wire::kBodyLimit + 1);
         },
         done + photo2 + " \\(file di 33 MB, oltre il limite di 32 MB\\)$", {"A085123campo1"}},
        {"a sparse 1 GiB photo, more than the station has free",
         [&] {
             photo("A085000300012002", "");
             fs::resize_file(photos / "A085000300012002.jpg", std::uintmax_t(1) << 30);
         },
         done + photo2 + " \\(file di 1024 MB, oltre il limite di 32 MB\\)$", {"A085123campo1"}},
        {"a FIFO whose name makes up a skipped line for the real photo",
         [&] { ASSERT_EQ(0, ::mkfifo((photos / forged).c_str(), 0600)); },
         done + literal(std::string("\\Scheda di memoria\\tarvo\\A085\\photo\\") + shownForged) +
             " \\(non \xC3\xA8 un file regolare\\)$",
         {"A085123campo1"}},
        {"a photo folder linked outside",
         [&] {
             fs::remove_all(photos);
             fs::create_directory_symlink(outside / "folder", photos);
         },
         done + kCard + "A085\\\\photo\\\\ \\(cartella collegata o non valida, non seguita\\)$", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCard();
        c.arrange();
        const auto outsideBefore = tree(outside), cardBefore = tree(device);
        for (const char* t : {"PALMR_PART_DICH", "PALMR_FOTO_RILE"}) serverSql(std::string("DELETE FROM ") + t);
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE = 122 WHERE NAME = 'KEBOPALMC_SEQ'");
        fs::remove_all(upload());
        fs::remove_all(sent());
        fs::remove_all(palmare() / "A085");
        fs::remove(ReturnLedger::Path());  // each case is the card's first return
        expectReceipt("ricevuta41(_[0-9]+)?\\.pdf");
        boxes.expectMessage("re:" + c.box);
        returnCard();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(boxes.messages.back().icon, prompt::Icon::Exclamation) << "files left on the card";
        EXPECT_EQ(tree(outside), outsideBefore);
        EXPECT_EQ(tree(device), cardBefore) << "the card is only read";
        EXPECT_EQ(serverRows("PALMR_PART_DICH", "ID_PART"), (std::vector<std::string>{"A085000300012_", "L682000700045_"}));
        EXPECT_EQ(serverRows("PALMR_FOTO_RILE", "FILENAME"), c.uploaded);
        std::map<std::string, std::string> expected;
        if (!c.uploaded.empty()) expected = {{"A085123campo1.DAT", info()}, {"A085123campo1.jpg", "jpeg 1"}};
        EXPECT_EQ(waiting(), expected);
        for (const auto& [name, content] : tree(palmare() / "A085" / "photo"))
            EXPECT_EQ(name.rfind("A085000300012002", 0), std::string::npos) << "nothing of it recorded later";
    }
}

TEST_F(CardPhotosTest, AComuneFolderLinkedOutsideStopsTheReturnNamingIt) {
    makeCard();
    fs::remove_all(card / "A085");
    fs::create_directory_symlink(outside, card / "A085");
    fs::copy_file(card / "L682" / "db_comu.db", outside / "db_comu.db");
    const auto before = tree(outside);
    boxes.expectMessage(std::string("re:^Recupero dati interrotto al passo \"Scarico db comunale \\[A085\\]\": "
                                    "RAPIFileCopy: saltato: ") +
                        kCard + "A085\\\\db_comu\\.db \\(cartella collegata");
    returnCard();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(tree(outside), before);
    EXPECT_TRUE(serverRows("PALMR_PART_DICH", "ID_PART").empty());
    EXPECT_FALSE(fs::exists(palmare() / "A085" / "db_comu.db"));
}

// The software update writes the card's program folder: entries planted there under the copy's
// temporary name or under an update file's own name are replaced on the card, and what they point
// at stays as it was.
TEST_F(CardPhotosTest, TheSoftwareUpdateWritesNothingThroughLinksOnTheCard) {
    makeCard();
    const fs::path program = device / "Scheda di memoria" / "Pelagrino";
    fs::create_directories(program);
    writeFile(outside / "victim", "keep");
    fs::create_symlink(outside / "victim", program / ".pelandra.copia");
    fs::create_symlink(outside / "victim", program / "pelandra.ini");
    int error = 0;
    zip_t* z = zip_open(HandheldUpdate::ArchivePath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    for (const char* name : {"pelandra", "pelandra.ini"})
        zip_file_add(z, name, zip_source_buffer(z, name, std::strlen(name), 0), ZIP_FL_ENC_UTF_8);
    zip_close(z);
    std::ofstream(fs::path(DataFolder) / "defaults.ini")
        << "[AGGIO]\r\nVERSION=3.05\r\nAGGPALM_SHA256=" << HandheldUpdate::FileSha256(HandheldUpdate::ArchivePath()) << "\r\n";
    const auto before = tree(outside);
    expectReceipt("ricevuta41\\.pdf");
    boxes.expectMessage("Recupero dati terminato, senza avveritmenti.");
    returnCard();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(tree(outside), before);
    const auto installed = tree(program);
    EXPECT_EQ(installed.at("pelandra"), "pelandra");
    EXPECT_EQ(installed.at("pelandra.ini"), "pelandra.ini") << "a file of the card now, no link";
    EXPECT_EQ(installed.count(".pelandra.copia"), 0u);
}

TEST(CardPhotosNotice, NamesEachFileUpToTwentyAndCountsTheRest) {
    EXPECT_EQ(CardPhotos::Notice({}), "");
    std::vector<CardPhotos::Skipped> many;
    for (int i = 0; i < 23; ++i) many.push_back({"f" + std::to_string(i), "foto vuota"});
    const std::string text = CardPhotos::Notice(many);
    EXPECT_EQ(text.rfind("\r\rFile lasciati sul palmare, non caricati:\rf0 (foto vuota)\rf1 (foto vuota)", 0), 0u);
    EXPECT_NE(text.find("\rf19 (foto vuota)\re altri 3."), std::string::npos);
    EXPECT_EQ(text.find("f20"), std::string::npos);
}

}  // namespace
}  // namespace returns_test
