#pragma once
// The return window "Rientro dati PALMARE": the choice of the handheld's storage card, the
// handheld return (card to station, photos, work dates, pending upload database), the upload of
// pending upload databases to the server's return tables, the photo uploader, the receipts
// folder, and the receipt of one return (a PDF of its closed parcels, one bar code per municipality).
//
//     RientraDatiForm().show(forms::ShowMode::Modal);          // the menu's "Trasferici dati"
//     RientraDatiForm().cmdTrasf_Click();                      // "Recupera dati dal palmare"
//     std::int32_t left = RientraDatiForm().UploadPendingDatabases();  // databases still pending
//     RientraDatiForm().PrintReceipt(7, "VAR", pendingDb);     // from the upload, once per database
//
// While a return or an upload runs, the window's commands and its close are held back.
//
// The receipt is DataFolder/tmp/palmare/ricevuta<N>.pdf, or the first free ricevuta<N>_<k>.pdf;
// a copy under TempFolder named by the time is opened through the desktop's "open".
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/transfer/CardPhotos.h"
#include "exchange/returns/PhotoUploader.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/PictureBox.h"

class clsPdfWriter;

namespace localdb {
class Database;
class Recordset;
}
namespace ReturnUpload {
struct Phase;
}

class frmRientraDati : public forms::Form {
public:
    frmRientraDati();

    forms::Frame Frame1{*this, "Frame1", {.at = {120, 120, 7200, 1500}, .caption = "Palmare"}};
    forms::ComboBox cmbmemoria{*this, "cmbmemoria", {.at = {240, 420, 3840, 315}}};
    forms::CommandButton cmdTrasf{
        *this, "cmdTrasf", {.at = {4260, 360, 2760, 435}, .caption = "Recupera dati dal palmare"}};
    forms::CheckBox chkAggSW{
        *this,
        "chkAggSW",
        {.at = {240, 960, 3840, 285}, .caption = "Aggiorna il software sul palmare", .value = 1, .visible = false}};
    forms::Label lblcurrop{*this, "lblcurrop", {.at = {120, 1740, 7200, 360}, .foreColor = forms::vbRGB(0, 0, 128)}};
    forms::Label Label2{*this,
                        "Label2",
                        {.at = {120, 2160, 7200, 360},
                         .caption = "Attendere prego...",
                         .foreColor = forms::vbRGB(255, 0, 0),
                         .visible = false}};
    forms::CommandButton Command2{
        *this, "Command2", {.at = {120, 2700, 2880, 495}, .caption = "Chiudi scarichi precedenti"}};
    forms::CommandButton Command3{*this, "Command3", {.at = {3120, 2700, 2040, 495}, .caption = "Ricevute"}};
    forms::CommandButton Command1{*this, "Command1", {.at = {5280, 2700, 2040, 495}, .caption = "Chiudi"}};
    // The bar-code canvas, never shown on screen: printed on, saved and hidden again per municipality.
    forms::PictureBox Picture1{*this,
                               "Picture1",
                               {.left = 120,
                                .top = 3300,
                                .widthCm = 7.12,
                                .heightCm = 0.77,
                                .dotsPerInch = 300,
                                .fontName = forms::kCode39Font,
                                .fontSize = 18,
                                .persistent = true,
                                .visible = false}};

    // The number of the current handheld return (server sequence KEBOPALMC_SEQ).
    std::int32_t numrientro = 0;
    // The file name of the current return's pending upload database.
    std::string OwnPendingName() const { return std::to_string(numrientro) + "dbcomu.mdb"; }

    // The folder of the chosen card on the handheld (CardTransfer::CardRoot of the entry).
    std::string CardRoot() const;

    // "Recupera dati dal palmare": the whole handheld return, told in a closing box. Every copy
    // is checked; a failed copy or an unreadable returned database stops the return before the
    // pending upload database is made, and the card is left as it was. The photos move to the
    // upload folder only once the pending database holds their rows; what an earlier return of the
    // card brought (ReturnLedger) is not taken again, and the closing box says so.
    void cmdTrasf_Click();
    // "Chiudi scarichi precedenti": the upload on its own, then the photo uploader.
    void Command2_Click();
    // Sends the unsent rows of every pending upload database (DataFolder/tmp/palmare/toload/*.mdb),
    // after moving its photos to the upload folder and entering those moved in the ledger; writes
    // each one's receipt and deletes the databases sent whole with their receipt. The number that
    // stay. A database of another user's download (as the server's refusal names its owner) is set
    // aside for that user with its photos (HeldReturns) and not counted; when that fails its photos
    // leave the upload folder (HeldReturns::Withdraw). The ones set aside for CurrentUser are
    // taken back first. The ledger is an aid only: one that cannot be read or written stops nothing.
    std::int32_t UploadPendingDatabases();
    // Records the photos of one comune's photo folder in FOTO_RILE of the transit database, with
    // their sources in FOTO_ORIG, under names made of the comune, numrientro, "campo" and a count;
    // a photo an earlier return of the card took (ReturnLedger) is left out. The number of info
    // files left in place as damaged (a name out of the pattern, too few lines, values that are no
    // numbers, a name the upload folder holds already). With the card's comune database
    // `comuneDb`, only the package's photos are taken (PackagePhotoRule), the others counted in
    // earlierPhotos_, or in onServerPhotos_ where only the server's rows tell they came before.
    std::int32_t ImportFieldPhotos(localdb::Database& db, const std::string& folder, const std::string& comuneDb = {});
    // Moves the photos FOTO_ORIG of a pending upload database names to DataFolder/tmp/fotoc/upload/
    // (photo first, then its info file); what stands there already counts as moved, so a move cut
    // short is finished by the next call. A photo the upload folder refuses (read-only, full)
    // leaves the database (its FOTO_RILE row, unsent, and its FOTO_ORIG row) and the ledger, and a
    // copy of it held for its owner (HeldReturns) goes, so that the next return of the card takes
    // it again; it is added to `refused` with the reason. A photo there already that the folder
    // keeps (it takes no change) while it refuses its info file keeps its rows, and the info file
    // that stays in the station's photo folder is added to `behind`. The number of photos not in
    // the upload folder whole after it (those found in neither place, those refused, those behind).
    static std::int32_t MoveImportedPhotos(localdb::Database& db, std::vector<CardPhotos::Skipped>* refused = nullptr,
                                           std::vector<CardPhotos::Skipped>* behind = nullptr);
    // DATA_LAV of every row of PART_DICH, UTIL_RILE, FAG_RILE and NORME_RILE: the parcel's latest
    // photo, else the row's own date, else now.
    static void StampSurveyDates(localdb::Database& db);
    // Starts DataFolder/loadfoto with the argument ServerKebo + U+00DE + CurrentUser + U+00DE and
    // the password on its standard input, and waits while it sends (PhotoUploader::Run); the
    // closing box then says what still waits. False when it could not be started.
    bool StartPhotoUploader();
    // Whether a return or an upload is running.
    bool busy() const { return busy_; }
    // For tests: called with the name of each step a return or an upload reaches ("import",
    // "pending", "moving", "upload", "receipt"), so that a test can stop the program there.
    static inline std::function<void(const char*)> PhaseReached;

    // "Chiudi": unloads the window. "Ricevute": opens DataFolder/tmp/palmare through the desktop.
    void Command1_Click();
    void Command3_Click();

    // Writes the receipt of one pending upload database and opens a copy of it; true once the
    // receipt stands (a copy that did not open is told in a warning naming the receipt). A failure of the tables, the writer or the files ends with a message, leaves
    // no half-written receipt and gives false: the upload then keeps the database for a later run.
    // The receipt of the current return's card ends with a line on the photos an earlier return
    // of the card took already: their parcels are on that return's receipt, not on this one.
    bool PrintReceipt(std::int32_t DownloadNumber, std::string Province, localdb::Database& Db);
    // The warning for a receipt that stands but did not open: its file and the cause.
    static std::string ReceiptNotOpenedText(const std::string& fileName, const std::string& cause);
    // Draws one row (a heading row: Text1 beginning "Comune", the others empty), starting the page
    // before it when none is open and ending the page after it when it is full.
    void PrintReceiptLine(clsPdfWriter& Pdf, const std::string& Text1, const std::string& Text2,
                          const std::string& Text3, const std::string& Text4, const std::string& Text5);

    // The receipt's writer on a new file: A4 portrait in centimetres without margin, the title, and
    // the fonts "Fnt1" (Arial bold) and "Fnt2" (Arial).
    static void StartReceiptFile(clsPdfWriter& Pdf, const std::string& fileName);

    // Receipt state, shared by the two procedures above.
    std::int32_t ReceiptLineCount = 0;  // rows on the open page, headings included; 0: no page open
    float ReceiptY = 0;                 // cm from the bottom: baseline of the last row drawn
    std::int32_t BarcodeImageCount = 0;
    std::int32_t ReceiptDownloadNumber = 0;
    std::string ReceiptProvince;

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void resetMembers() override;

private:
    // The return's steps after the card choice and the return number; false with the step and
    // the reason of a failure.
    bool runReturn(std::string& step, std::string& why, std::int32_t& damagedPhotos);
    void showProgress(const std::string& text);
    void setBusy(bool on);
    // `notice` follows the text (the files the return left on the card, CardPhotos::Notice); then
    // the photos the upload folder refused and what the photo uploader left waiting, both
    // forgotten once shown. "senza avveritmenti" stands only under the information icon: with
    // failed receipts, damaged photo info files or a notice the box says "con avvertimenti".
    void showClosingBox(std::int32_t pending, std::int32_t damagedPhotos, std::int32_t repeatedPhotos = 0,
                        std::int32_t repeatedRows = 0, const std::string& notice = {});
    // Photos the upload folder refused since the last closing box (MoveImportedPhotos).
    std::vector<CardPhotos::Skipped> refusedPhotos_;
    // Rows the server refused since the last closing box, per pending database: how many and the
    // server's text of the first (or, with no row, why the database could not be set aside).
    struct RefusedRows {
        std::string database;
        std::int32_t rows = 0;
        std::string text;
    };
    std::vector<RefusedRows> refusedRows_;
    // Pending databases of another user's download set aside for that user since the last closing
    // box (HeldReturns): the owner and the download.
    struct HeldForOther {
        std::string owner;
        std::int32_t download = 0;
    };
    std::vector<HeldForOther> heldForOthers_;
    // Sets the closed pending database `path` aside for `owner`; false (told in the box) when it
    // could not, and it stays pending here.
    bool holdForOwner(const std::string& path, std::int32_t download, const std::string& owner);
    // Enters a pending database's photos in the ledger (ReturnLedger::Record); a failure is told
    // in the box and stops nothing.
    void recordInLedger(localdb::Database& pending);
    // Names the ledger in the box as not updated, for `why`.
    void noteLedgerNotUpdated(const std::string& why);
    // What the station did with its own aids (a ledger or a held folder set aside, a ledger not
    // updated) since the last box, each line after an empty one; forgotten once taken. `wentOn`
    // for the box of a return that went on past them.
    std::string AidNotices(bool wentOn);
    std::vector<std::string> aidNotices_;
    // The photos the upload folder refused since the last box (refusedPhotos_), as a box says
    // them; forgotten once taken.
    std::string RefusedPhotosNotice();
    // The values sent with a character the server does not take replaced: parcel (table.column).
    std::vector<std::string> replacedValues_;
    // The photo uploader's last run, until the closing box tells it.
    std::optional<PhotoUploader::Outcome> photoUpload_;
    // The photos of every pending upload database moved and entered in the ledger; before a return
    // reads a card, so that a return cut short is never taken twice. The photo files that still
    // wait in a station photo folder, by folder (one file each).
    std::map<std::string, std::string> settlePendingDatabases();
    bool busy_ = false;
    // The closing box's lines on the files the return left on the card.
    std::string cardNotice_;
    // Photos of the current return that an earlier return of the card brought already (the
    // ledger's), and the photos and rows the last upload found on the server already.
    std::int32_t repeatedPhotos_ = 0;
    std::int32_t twinPhotos_ = 0;  // a photo twice on this card: its second copy stays there
    // Photos of the current return's card that are an earlier package's (PackagePhotoRule).
    std::int32_t earlierPhotos_ = 0;
    // Photos of the current return's card left there because the server holds their rows while
    // nothing tells whose package they are (PackagePhotoRule::ByServer).
    std::int32_t onServerPhotos_ = 0;
    // The comuni of the current return whose list of the photos on the card at the send could not
    // be read (CardPhotoList::State::Damaged).
    std::vector<std::string> unreadPhotoLists_;
    // The package photos of the current return found without their info file, left in the photo folder.
    std::vector<CardPhotos::Skipped> photosWithoutInfo_;
    // The station folders the current return copied card databases into (CardDatabase::Told).
    std::vector<std::string> copiedFolders_;
    std::int32_t storedPhotos_ = 0;
    std::int32_t storedRows_ = 0;
    // Sent row `row` of `phase` the server held already: false when that cannot be settled yet (a
    // photo whose stored name is not known then leaves the upload folder, HeldReturns::Withdraw).
    bool settleStoredRow(localdb::Database& db, const ReturnUpload::Phase& phase, const localdb::Recordset& row);
    // The files of the photo `from` waiting in the upload folder renamed to `to`; false when a file
    // of another photo waits under that name or a rename failed.
    static bool renameWaitingPhoto(const std::string& from, const std::string& to);
    // Receipts the last upload could not make; their databases stay.
    std::int32_t receiptsFailed_ = 0;
    void startReceiptPage(clsPdfWriter& Pdf);
    void drawPageHeader(clsPdfWriter& Pdf);
    void drawPageFooter(clsPdfWriter& Pdf);
    void loadBarcode(clsPdfWriter& Pdf, const std::string& comune);
    bool barcodeLoaded_ = false;  // the newest bar code became an image of the writer
};

// The one return window of the run.
frmRientraDati& RientraDatiForm();
