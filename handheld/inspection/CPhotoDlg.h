#pragma once
// "Photo": the current parcel's field photos of this package; "New" takes one with the camera and
// writes its photo info file, "Delete" removes a photo with its info file, a double tap opens a photo.
#include <filesystem>
#include <functional>
#include <string>

#include "handheld/framework/MfcDialog.h"

class CMapEngine;
struct sqlite3;

namespace camera {
class CameraLibrary;
}

class CPhotoDlg : public mfc::CDialog {
public:
    enum { IDD = 136, IDC_SETUP = 136, IDC_EXIT = 1002, IDC_DELETE = 1018, IDC_NEW = 1019 };

    // heading: the compass heading in degrees, -1.0 without a compass; db: the package's comune
    // database, which records the photos the package took (PackagePhotos).
    CPhotoDlg(std::string codAgronomo, std::filesystem::path photoFolder, std::string photoPrefix,
              std::function<double()> heading, CMapEngine& engine, sqlite3* db,
              std::filesystem::path programFolder = {});

    bool OnInitDialog() override;
    void OnNew();
    void OnDelete();
    void OnDblClkList();
    void OnSetup();
    void OnExit() { OnCancel(); }
    void OpenPhoto(const std::string& name);
    static std::string ScrambleLine(const std::string& line);

    CMapEngine* m_pEngine;
    sqlite3* m_db;
    std::function<double()> m_heading;
    std::string m_strPhotoPrefix;
    std::string m_strCodAgronomo;
    std::filesystem::path m_strPhotoFolder;
    mfc::ListBox m_list;
    forms::CommandButton m_buttonSetup;
    forms::CommandButton m_buttonNew;
    forms::CommandButton m_buttonDelete;
    forms::CommandButton m_buttonExit;

    // The platform seams; tests replace them.
    std::function<camera::CameraLibrary*()> loadCamera;
    // Shows the photo with the desktop's viewer; false when there is none.
    std::function<bool(const std::filesystem::path& file)> openFile;
    // Runs the camera's set-up program and waits for it; false when it cannot be started.
    std::function<bool(const std::filesystem::path& program)> runSetup;
    std::function<std::string()> now;  // YYYYMMDDHHNNSS

private:
    // The camera's start, picture and release; true when the library wrote the photo.
    bool takePicture(camera::CameraLibrary& lib, const std::filesystem::path& photo);
    std::filesystem::path programFolder_;
};
