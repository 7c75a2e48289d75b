#pragma once
// The "Calibration" dialog of the "Compass Calib" command: starts and ends the compass driver's
// calibration mode and shows the current heading twice a second.
#include <QDialog>
#include <QTimer>

class CCompass;
class QLabel;
class QLineEdit;
class QPushButton;

class CCompassCalibrationDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 135, IDC_START = 1002, IDC_STOP = 1013, IDC_HEADING = 1015 };
    static constexpr int kTimerId = 2;
    static constexpr int kTimerPeriodMs = 500;

    CCompassCalibrationDlg(CCompass* compass, QWidget* parent = nullptr);
    ~CCompassCalibrationDlg() override;

    // The dialog's initialisation: the edit shows the heading member, and the timer starts.
    // Runs once, when the dialog is first shown, or when a caller runs it itself.
    bool OnInitDialog();
    void OnTimer();
    void OnStartCalibration();
    void OnStopCalibration();
    // Writes the members into the controls.
    void UpdateData();

    // Ends the dialog; a calibration still running is ended first.
    void done(int result) override;

    double m_heading = 0;
    QTimer m_timer;

    QPushButton* btnStart;
    QPushButton* btnStop;
    QLineEdit* txtHeading;

    // The heading as the edit shows it: up to 15 significant digits.
    static QString HeadingText(double heading);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CCompass* m_pCompass;
    bool m_initialised = false;
};
