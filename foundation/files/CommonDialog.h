#pragma once
// The common file dialog control: set its properties, show the open or the save dialog, read the
// chosen file back. Showing goes through a replaceable chooser, so tests never open a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

class CommonDialog {
public:
    // Flag values.
    enum : std::int32_t {
        HideReadOnly = 0x4,
        NoChangeDir = 0x8,
        FileMustExist = 0x1000,
        Explorer = 0x80000,
    };
    static constexpr int CancelErrorNumber = 32755;

    std::string DialogTitle;
    bool CancelError = false;
    std::int32_t Flags = 0;
    std::string Filter;    // "description|pattern|description|pattern", patterns joined by ";"
    std::string InitDir;
    std::string FileName;  // in: proposed name; out: the full path chosen
    std::string FileTitle; // out: the chosen name without its folder

    // On a choice, FileName and FileTitle are set; on cancel they stay as they were and, with
    // CancelError, RuntimeError 32755 is raised. The open dialog accepts only existing files;
    // the save dialog accepts new names too.
    void ShowOpen();
    void ShowSave();

    struct Request {
        bool save = false;
        std::string title;
        std::string filter;
        std::string initDir;
        std::string fileName;
        std::int32_t flags = 0;
    };
    // The chosen path, or nothing when cancelled; may raise RuntimeError.
    using Chooser = std::function<std::optional<std::string>(const Request&)>;
    // Replaces the chooser (an empty one restores the Qt file dialogs) and returns the one before.
    static Chooser SetChooser(Chooser chooser);

    // The Qt file dialog the default chooser shows for a request, its texts in Italian.
    static std::unique_ptr<QFileDialog> QtDialog(const Request& r, QWidget* parent = nullptr);

    // The filter as the Qt file dialog takes it; patterns match names without regard to case.
    static std::string QtFilter(const std::string& filter);

private:
    void show(bool save);
};
