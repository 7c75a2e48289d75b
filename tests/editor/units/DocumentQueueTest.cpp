// The documents of the unit workspace against a stand-in of its own per test: a transformation's
// archive with folders unpacked, listed and opened through the workspace's menus, never into the
// program's own folders, and gone again with the transformation; a picture added in the unit
// editor and saved reaching the server byte for byte through upload/, and another view fetching
// it from there; uploads the server refuses and moves upload/ cannot take, kept and said, then
// sent by a later save, or by the first load of a later run.
#include <filesystem>
#include <fstream>
#include <set>

#include <zip.h>

#include "editor/dialogs/frmInput.h"
#include "editor/units/Documents.h"
#include "editor/units/PackageSave.h"
#include "editor/units/frmFltUIUDocuments.h"
#include "editor/units/frmInsUIU.h"
#include "foundation/files/CommonDialog.h"
#include "foundation/files/mdbUtilFiles.h"
#include "platform/forms/PopupMenu.h"
#include "platform/process/Process.h"
#include "tests/editor/units/WorkspaceFixture.h"

namespace {

namespace fs = std::filesystem;

// Bytes a text-mode copy or a cut at NUL would change.
const std::string kPicture = std::string("\xFF\xD8\xFF\xE0\0\r\n\x1A picture \0\xFF\xD9", 20);

class DocumentQueueTest : public WorkspaceFixture {
protected:
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        // The demo's flat held by a unit of another parcel too (VIA ROMA 12, B 1 1) would stop every save.
        serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
        WorkspaceFixture::SetUp();
        process::SetDocumentOpener([this](const std::string& p) {
            opened.push_back(p);
            return true;
        });
    }
    void TearDown() override {
        process::SetDocumentOpener({});
        forms::PopupMenu::SetRunner({});
        CommonDialog::SetChooser({});
        WorkspaceFixture::TearDown();
    }
    static fs::path download() { return DownloadFolder; }
    // Every file below the folder, as paths inside it.
    static std::set<std::string> filesBelow(const fs::path& folder) {
        std::set<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) out.insert(it->path().lexically_relative(folder).generic_string());
        return out;
    }
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; i < W().lstFiles.listCount(); ++i) out.push_back(W().lstFiles.list(i));
        return out;
    }
    // Unit 6 of parcel 00101 (no document, no address) gets a picture in the editor; the package
    // is then saved. The frazionamento of unit 3 stays pending.
    void addPictureAndSave(const std::vector<std::string>& moreBoxes = {}) {
        addPicture("scelta.jpg", "Cantina");
        // A box the document's way asks for means the server has not taken it.
        save(moreBoxes, packagesave::TestoCompletato(1, moreBoxes.empty() ? 1 : 0, moreBoxes.empty() ? 0 : 1));
    }
    // In the editor of unit 6: a picture chosen from `file` with that description, confirmed.
    void addPicture(const std::string& file, const std::string& description) {
        std::ofstream(dir.path() / file, std::ios::binary) << kPicture;
        CommonDialog::SetChooser([=, this](const CommonDialog::Request&) { return (dir.path() / file).string(); });
        select("U" + local("SELECT PKID_UIU FROM UIU WHERE UNIMM=6"));
        modal.expect<frmInsUIU>([=, this](frmInsUIU& f) {
            f.txtMillesimi.setText("0");
            modal.expect<frmInput>([=](frmInput& in) {
                in.txtInserito.setText(description);
                in.cmdOk.click();
            });
            f.cmdAddFoto_Click();
            f.cmdSave_Click();
        });
        W().cmdModifica.click();
    }
    // `completed`: the box that ends a save the server took (none when nothing was marked).
    void save(const std::vector<std::string>& moreBoxes = {}, const std::string& completed = "") {
        // The frazionamento of unit 3 stays pending: the save names the mother still valid.
        boxes.expectMessage(std::string(packagesave::kMadri) + frmFltUIU::kMadriValide + "101 (3)");
        for (const std::string& b : moreBoxes) boxes.expectMessage(b);
        if (!completed.empty()) boxes.expectMessage(completed);
        W().cmdSave.click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(0u, modal.pending());
    }
    // "Vedi" on the picture in the editor of unit 6 (its key is the server's new one after a save).
    void view() {
        select("U" + local("SELECT PKID_UIU FROM UIU WHERE UNIMM=6"));
        modal.expect<frmInsUIU>([](frmInsUIU& f) {
            ASSERT_EQ(1, f.lstDocumenti.listCount());
            EXPECT_EQ("Cantina\t580_6_1.JPG", f.lstDocumenti.list(0));
            f.lstDocumenti.setListIndex(0);
            f.cmdLoadFoto_Click();
            f.cmdAnnulla_Click();
        });
        W().cmdModifica.click();
    }
    static std::string held() { return testing_support::readFile(server->filesDir() / "580_6_1.JPG"); }
    // The upload's refusal: the status, what the refusal means, and the server's own text.
    static std::string refusal() {
        return std::string("re:^") + documents::kNonInviati + "\r012580_6_1\\.JPG\r.*409.*\rIl server ha gi\xC3\xA0 un "
               "altro file con lo stesso nome.*\rRisposta del server: .*another file";
    }
    std::vector<std::string> opened;
};

TEST_F(DocumentQueueTest, AnArchiveWithFoldersIsListedWholeAndKeptOutOfTheProgramsFolders) {
    corr();  // parcel 00101: the frazionamento VA0012400 is pending
    ASSERT_EQ(601, W().IdTrasfCorrente);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"tav.pdf", "pdf"},           {"scan/p1.tif", "p1"},    {"scan/deep/p2.tif", "p2"},
        {"current/U101_1.JPG", "c"},  {"Upload/012x.JPG", "u"}, {"load", "l"}};
    int error = 0;
    zip_t* z = zip_open((server->filesDir() / "VA0012400.ZIP").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, z);
    for (const auto& [name, data] : entries)
        ASSERT_GE(zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), 0), 0) << name;
    ASSERT_EQ(0, zip_close(z));
    std::ofstream(documents::Upload() / "012999_1_1.JPG") << "waiting";
    const std::set<std::string> current0 = filesBelow(documents::Current()), upload0 = filesBelow(documents::Upload());

    // "Carica documentazione" from the transformation's menu; "Apri" from the file menu.
    forms::PopupMenu::SetRunner(
        [](const forms::PopupMenu& m, const QPoint&) { return m.name() == "MNU_LAVORAZIONE" ? 1 : 0; });
    W().lblOperazione_Click();
    const std::vector<std::string> all = {"_Upload/012x.JPG", "_current/U101_1.JPG", "_load", "scan/deep/p2.tif",
                                          "scan/p1.tif", "tav.pdf"};
    EXPECT_EQ(all, listed());
    EXPECT_EQ(current0, filesBelow(documents::Current()));
    EXPECT_EQ(upload0, filesBelow(documents::Upload()));
    // A file in a folder opens from the file menu.
    W().lstFiles.setListIndex(3);
    uiudocs::lstFiles_MouseDown(W(), 2);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("p2", testing_support::readFile(opened[0]));
    EXPECT_EQ(download() / "scan" / "deep" / "p2.tif", fs::path(opened[0]));

    // A parcel without a transformation leaves only the program's folders.
    corr("00102");
    EXPECT_TRUE(listed().empty());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(download())) left.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"current", "load", "upload"}), left);
    EXPECT_EQ(upload0, filesBelow(documents::Upload()));
}

TEST_F(DocumentQueueTest, ASavedPictureReachesTheServerAndAnotherViewFetchesItFromThere) {
    corr();
    addPictureAndSave();
    EXPECT_EQ(kPicture, held());
    EXPECT_TRUE(documents::Coda().empty());
    EXPECT_TRUE(fs::exists(documents::Upload() / mdbUtil::WarningFileName)) << "the folder's own file stays";
    EXPECT_TRUE(fs::is_empty(documents::Current()));
    // Nothing of this run holds the file any more: "Vedi" asks the server.
    server->resetLog();
    view();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(kPicture, testing_support::readFile(opened[0]));
    EXPECT_EQ(1u, requestsWith("filename=580_6_1.JPG").size());
}

TEST_F(DocumentQueueTest, ARefusedUploadKeepsTheFileSaysSoAndTheNextSaveSendsIt) {
    corr();
    // The server holds other bytes under that name: it never replaces them.
    std::ofstream(server->filesDir() / "580_6_1.JPG") << "another";
    addPictureAndSave({refusal()});
    EXPECT_EQ("another", held());
    EXPECT_EQ(kPicture, testing_support::readFile(documents::Upload() / "012580_6_1.JPG"));
    // Until it is sent, "Vedi" takes the waiting copy.
    server->resetLog();
    view();
    EXPECT_EQ(kPicture, testing_support::readFile(documents::Current() / "580_6_1.JPG"));
    EXPECT_TRUE(requestsWith("qlxJsDWN").empty());
    // The conflict cleared, a save with nothing else to send sends it.
    fs::remove(server->filesDir() / "580_6_1.JPG");
    save();
    EXPECT_EQ(kPicture, held());
    EXPECT_TRUE(documents::Coda().empty());
    EXPECT_FALSE(fs::exists(frmFltUIU::DocumentiInAttesa() / "012580_6_1.JPG")) << "no copy waits any more";
}

// A picture left waiting goes with the next save's own: the box counts both.
TEST_F(DocumentQueueTest, TheBoxCountsEveryDocumentTheSaveSent) {
    corr();
    std::ofstream(server->filesDir() / "580_6_1.JPG") << "another";
    addPictureAndSave({refusal()});
    fs::remove(server->filesDir() / "580_6_1.JPG");
    addPicture("seconda.jpg", "Soffitta");
    save({}, packagesave::TestoCompletato(1, 2, 0));
    EXPECT_EQ(kPicture, held());
    EXPECT_EQ(kPicture, testing_support::readFile(server->filesDir() / "581_6_2.JPG"));
    EXPECT_TRUE(documents::Coda().empty());
}

TEST_F(DocumentQueueTest, AFailedMoveAndARefusedUploadKeepTheFileUnderItsNewNameForTheNextSave) {
    corr();
    std::ofstream(server->filesDir() / "580_6_1.JPG") << "another";
    // upload/ cannot take the file: a plain file stands where the folder should be.
    fs::remove_all(documents::Upload());
    std::ofstream(documents::Upload()) << "not a folder";
    addPictureAndSave({std::string(frmFltUIU::kDocumentoNonSpostato) + "106_1.JPG (580_6_1.JPG)", refusal()});
    // The rows name 580_6_1.JPG and so does the file, kept through the reload: "Vedi" opens it.
    EXPECT_EQ("1|580_6_1.JPG", local("SELECT PROG_IMM, NOMEFILE FROM IMMUIU WHERE UNIMM=6"));
    EXPECT_EQ(std::set<std::string>{"580_6_1.JPG"}, filesBelow(documents::Current()));
    EXPECT_EQ(kPicture, testing_support::readFile(frmFltUIU::DocumentiInAttesa() / "012580_6_1.JPG"));
    server->resetLog();
    view();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(documents::Current() / "580_6_1.JPG", fs::path(opened[0]));
    EXPECT_TRUE(requestsWith("qlxJsDWN").empty());
    // Both put right, the next save moves it and sends it.
    fs::remove(documents::Upload());
    fs::remove(server->filesDir() / "580_6_1.JPG");
    save();
    EXPECT_EQ(kPicture, held());
    EXPECT_TRUE(documents::Coda().empty());
    EXPECT_TRUE(filesBelow(documents::Current()).empty());
    EXPECT_FALSE(fs::exists(frmFltUIU::DocumentiInAttesa() / "012580_6_1.JPG"));
}

// A document the server did not take outlives the run: its copy waits outside the temp folder,
// the next run's first load sends it (and keeps it while the server still refuses), and "Vedi"
// finds it meanwhile.
TEST_F(DocumentQueueTest, AWaitingDocumentReachesTheServerAtALaterRun) {
    const fs::path kept = frmFltUIU::DocumentiInAttesa() / "012580_6_1.JPG";
    corr();
    std::ofstream(server->filesDir() / "580_6_1.JPG") << "another";
    addPictureAndSave({refusal()});
    EXPECT_EQ(kPicture, testing_support::readFile(kept));
    EXPECT_EQ(kPicture, testing_support::readFile(documents::Upload() / "012580_6_1.JPG"));
    // A run that ends as a kill ends it: the temp folder's documents and the run's state are gone.
    auto restart = [] {
        W().DbUiu.close();
        W().DbUiuAperto = 0;
        W().unload();
        fs::remove(pkg());
        // The start empties the temp folder and makes its work folders again.
        for (const fs::path& folder : {documents::Current(), documents::Upload()}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        ParticellaCorrente = {};
        W().load();
        W().ApriDbUiu();
        ASSERT_EQ(1, W().DbUiuAperto);
    };
    restart();
    // Still refused: said at the first load, and kept for the run after.
    boxes.expectMessage(refusal());
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("another", held());
    EXPECT_TRUE(fs::exists(kept));
    server->resetLog();
    view();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(kPicture, testing_support::readFile(opened[0]));
    EXPECT_TRUE(requestsWith("qlxJsDWN").empty()) << "the waiting copy opens, not the server's file";
    corr("00102");  // a later load of the same run sends nothing
    EXPECT_EQ(0, boxes.pending());

    restart();
    fs::remove(server->filesDir() / "580_6_1.JPG");
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(kPicture, held());
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(documents::Coda().empty());
    server->resetLog();
    restart();
    corr();
    EXPECT_TRUE(requestsWith("qlxJsFOT").empty()) << "nothing waits any more";
}

// A waiting document whose copy outside the temp folder cannot be made is said, not lost in
// silence: it still waits in upload/ for this run.
TEST_F(DocumentQueueTest, AWaitingDocumentThatCannotBeKeptIsSaid) {
    corr();
    std::ofstream(server->filesDir() / "580_6_1.JPG") << "another";
    fs::create_directories(frmFltUIU::DocumentiInAttesa().parent_path());
    std::ofstream(frmFltUIU::DocumentiInAttesa()) << "a file where the folder would be";
    addPictureAndSave({refusal(), std::string("re:^") + frmFltUIU::kAttesaNonConservata + "\r012580_6_1\\.JPG\r"});
    EXPECT_EQ(kPicture, testing_support::readFile(documents::Upload() / "012580_6_1.JPG"));
}

// A session the server ended meanwhile (a long pause) is opened anew for the upload and for
// "Vedi" as for the save itself: the picture reaches the server and comes back.
TEST_F(DocumentQueueTest, UploadAndViewSignInAgainAfterTheServerEndedTheSession) {
    CurrentPassword = "demo";
    UserRole = 1;
    corr();
    std::ofstream(server->filesDir() / "580_6_1.JPG") << "another";
    addPictureAndSave({refusal()});
    fs::remove(server->filesDir() / "580_6_1.JPG");
    server->endSessions();
    EXPECT_TRUE(documents::InviaCoda(documents::Coda()).empty());
    EXPECT_EQ(kPicture, held());
    fs::remove_all(documents::Current());
    fs::create_directory(documents::Current());
    server->endSessions();
    view();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(kPicture, testing_support::readFile(opened[0]));
}

}  // namespace
