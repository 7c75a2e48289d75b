#include "handheld/inspection/CPhotoDlg.h"

#include <cmath>
#include <unistd.h>

#include <QDesktopServices>
#include <QListWidget>
#include <QUrl>

#include "handheld/devices/Camera.h"
#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/map/MapEngine.h"
#include "platform/core/FileReplacement.h"
#include "platform/forms/Dispatch.h"
#include "platform/prompt/Prompter.h"

using mfc::px;
namespace fs = std::filesystem;

CPhotoDlg::CPhotoDlg(std::string codAgronomo, fs::path photoFolder, std::string photoPrefix,
                     std::function<double()> heading, CMapEngine& engine, sqlite3* db, fs::path programFolder)
    : CDialog("CPhotoDlg", "Photo", 236, 250),
      m_pEngine(&engine),
      m_db(db),
      m_heading(std::move(heading)),
      m_strPhotoPrefix(std::move(photoPrefix)),
      m_strCodAgronomo(std::move(codAgronomo)),
      m_strPhotoFolder(FieldPhotos::ResolveFolder(photoFolder)),
      m_list(*this, "1016", px(4, 4, 228, 180), true),
      m_buttonSetup(*this, "136", {.at = px(4, 192, 54, 24), .caption = "Setup"}),
      m_buttonNew(*this, "1019", {.at = px(62, 192, 54, 24), .caption = "New"}),
      m_buttonDelete(*this, "1018", {.at = px(120, 192, 54, 24), .caption = "Delete"}),
      m_buttonExit(*this, "1002", {.at = px(178, 192, 54, 24), .caption = "Exit"}),
      loadCamera(camera::SharedLibrary),
      openFile([](const fs::path& file) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
      }),
      runSetup(camera::RunSetupProgram),
      now(FieldPhotos::NowStamp),
      programFolder_(std::move(programFolder)) {
    m_buttonSetup.Click = [this] { OnSetup(); };
    m_buttonNew.Click = [this] { OnNew(); };
    m_buttonDelete.Click = [this] { OnDelete(); };
    m_buttonExit.Click = [this] { OnExit(); };
    QObject::connect(&m_list.list(), &QListWidget::itemDoubleClicked, &m_list.list(),
                     [this] { forms::dispatch([&] { OnDblClkList(); }); });
}

std::string CPhotoDlg::ScrambleLine(const std::string& line) { return FieldPhotos::ScrambleLine(line); }

bool CPhotoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.resetContent();
    if (FieldPhotos::SafePrefix(m_strPhotoPrefix))
        for (const auto& stem : PackagePhotos::List(m_db, m_strPhotoFolder, m_strPhotoPrefix)) m_list.addString(stem);
    return true;
}

bool CPhotoDlg::takePicture(camera::CameraLibrary& lib, const fs::path& photo) {
    const bool dma = lib.HasExport("SCC_InitDMA");
    // A missing export is never called; it counts as a failed step.
    auto step = [&](const char* name, bool counts = true) {
        const bool ok = lib.HasExport(name) && (lib.Call(name) != 0 || !counts);
        if (!ok) prompt::MsgBox(std::string("Errore ") + name, prompt::Exclamation);
        return ok;
    };
    if (dma) step("SCC_InitDMA");
    step("SCC_InitACEX");
    step("SCC_InitLCD");
    step("SCC_InitCamera", false);
    // Without its buffers the camera must not run: the picture is not taken.
    bool ready = step("SCC_InitUserBitmap") && step("SCC_AllocRGB_BitmapMemory");
    if (ready) ready = step(dma ? "SCC_RealTimeCamera_DMA" : "SCC_RealTimeCamera");
    bool written = false;
    if (ready) {
        written = lib.HasExport("SCC_CompressUserBitmap") && lib.Call("SCC_CompressUserBitmap", photo) != 0;
        if (!written) prompt::MsgBox("Errore SCC_CompressUserBitmap", prompt::Exclamation);
    }
    step("SCC_FreeRGB_BitmapMemory");
    step("SCC_ReleaseUserBitmap");
    step("SCC_ReleaseACEX");
    step("SCC_ReleaseLCD");
    if (dma) step("SCC_ReleaseDMA");
    std::error_code ec;
    return written && fs::is_regular_file(photo, ec);
}

void CPhotoDlg::OnNew() {
    double x = 0, y = 0;
    m_pEngine->GetGpsPosition(x, y);
    const long heading10 = static_cast<long>(std::trunc(m_heading ? m_heading() * 10 : -10.0));
    if (x == 0 && y == 0 &&
        prompt::MsgBox("Dato GPS non disponibile. Vuoi proseguire?", prompt::YesNo | prompt::Exclamation, "Attenzione") !=
            prompt::Yes)
        return;
    std::error_code ec;
    if (!FieldPhotos::SafePrefix(m_strPhotoPrefix) || !fs::is_directory(m_strPhotoFolder, ec) ||
        ::access(m_strPhotoFolder.c_str(), W_OK | X_OK) != 0) {
        prompt::MsgBox("Impossibile scrivere nella cartella foto!", prompt::Critical, "Errore");
        return;
    }
    // The number comes first: with no free number no picture is taken.
    const int n = FieldPhotos::FreeNumber(m_strPhotoFolder, m_strPhotoPrefix);
    if (n == 0) {
        prompt::MsgBox("Nessun numero foto libero per questa particella!", prompt::Exclamation, "Attenzione");
        return;
    }
    camera::CameraLibrary* lib = loadCamera ? loadCamera() : nullptr;
    if (!lib) {
        prompt::MsgBox("Impossibile caricare SCC_DLL.dll!", prompt::Critical, "Errore");
        return;
    }
    if (const std::string device = lib->UnavailableDevice(); !device.empty()) {
        prompt::MsgBox("Impossibile caricare " + device + "!", prompt::Critical, "Errore");
        return;
    }
    const std::string stem = m_strPhotoPrefix + FieldPhotos::NumberText(n);
    const fs::path photo = m_strPhotoFolder / (stem + ".jpg");
    // Recorded before it is taken: no photo of this package is left out of its record.
    if (const std::string err = PackagePhotos::Record(m_db, stem); !err.empty()) {
        prompt::MsgBox("Impossibile registrare la foto nel database: " + err, prompt::Critical, "Errore");
        return;
    }
    // A photo the camera did not write is neither listed nor given an info file.
    if (!takePicture(*lib, photo)) {
        PackagePhotos::Forget(m_db, stem);
        return;
    }

    // An info file left without its photo is replaced, whatever the case of its name.
    if (auto old = FieldPhotos::FindNoCase(m_strPhotoFolder, stem + ".dat")) fs::remove(*old, ec);
    const fs::path info = m_strPhotoFolder / (stem + ".dat");
    const std::string text = FieldPhotos::InfoFileText(now(), x, y, heading10, m_strCodAgronomo);
    // The photo counts once both files are on the card for good: the library's photo synced, the
    // info file written whole under a hidden name, synced, renamed and its folder synced.
    if (!core::syncPath(photo) || !core::replaceFile(info, text)) {
        // Without its info file the photo would never reach the server: it is not kept, so the
        // parcel's closing asks for another.
        fs::remove(photo, ec);
        PackagePhotos::Forget(m_db, stem);
        prompt::MsgBox("Errore durante la scrittura del file info foto!\nLa foto non \xC3\xA8 stata salvata: scattarne un'altra.",
                       prompt::Critical, "Errore");
        return;
    }
    m_list.addString(stem);
    OpenPhoto(stem);
}

void CPhotoDlg::OnDelete() {
    const int sel = m_list.getCurSel();
    if (sel < 0) {
        prompt::MsgBox("Selezionare una foto!", prompt::Exclamation, "Attenzione");
        return;
    }
    const std::string stem = m_list.getText(sel);
    std::error_code ec;
    for (const char* ext : {".jpg", ".dat"})
        if (auto file = FieldPhotos::FindNoCase(m_strPhotoFolder, stem + ext)) fs::remove(*file, ec);
    // A record left behind names no file: it counts for nothing.
    PackagePhotos::Forget(m_db, stem);
    // Remove the row by its text: the list keeps the others in order.
    std::vector<std::string> keep;
    for (int i = 0; i < m_list.getCount(); ++i)
        if (i != sel) keep.push_back(m_list.getText(i));
    m_list.resetContent();
    for (const auto& k : keep) m_list.addString(k);
}

void CPhotoDlg::OnDblClkList() {
    const int sel = m_list.getCurSel();
    if (sel < 0) {
        prompt::MsgBox("Selezionare una foto!", prompt::Exclamation, "Attenzione");
        return;
    }
    OpenPhoto(m_list.getText(sel));
}

void CPhotoDlg::OpenPhoto(const std::string& name) {
    if (openFile && !openFile(m_strPhotoFolder / (name + ".jpg")))
        prompt::MsgBox("Impossibile aprire la foto " + name + ": nessun visualizzatore di immagini disponibile.",
                       prompt::Exclamation, "Errore");
}

void CPhotoDlg::OnSetup() {
    // The card's file names compare without case.
    const fs::path program =
        FieldPhotos::FindNoCase(programFolder_, camera::kSetupProgram).value_or(programFolder_ / camera::kSetupProgram);
    // Without a program folder nothing is looked for in the current folder.
    if (runSetup && (programFolder_.empty() || !runSetup(program)))
        prompt::MsgBox("Impossibile avviare " + program.string() + "!", prompt::Critical, "Errore");
}
