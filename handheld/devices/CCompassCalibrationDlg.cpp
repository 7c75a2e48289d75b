/*
 * Lets the user start and stop the compass driver's calibration while a timer keeps the current
 * heading on screen. The first showing runs OnInitDialog, which starts the timer; each tick reads
 * the compass into m_heading, and UpdateData copies that to the edit. The two buttons also carry
 * the state: btnStop is enabled just while a calibration is running, and done relies on that. The
 * compass is borrowed and used without a null check, so it must exist and outlive the dialog.
 */
#include "handheld/devices/CCompassCalibrationDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

#include "handheld/devices/CCompass.h"
#include "platform/forms/Dispatch.h"
#include "platform/prompt/Prompter.h"

CCompassCalibrationDlg::CCompassCalibrationDlg(CCompass* compass, QWidget* parent)
    : QDialog(parent), m_pCompass(compass) {
    setWindowTitle(QStringLiteral("Calibration"));
    resize(236, 240);  // the handheld's screen is 240 pixels wide
    auto* layout = new QVBoxLayout(this);
    // The degree sign is written as its two UTF-8 bytes, hence fromUtf8 here where the plain ASCII
    // texts use QStringLiteral.
    auto* instruction = new QLabel(QString::fromUtf8(
        "Premere \"Avvia calibrazione\", ruotare il terminale di 360\xC2\xB0 mantenendolo in posizione "
        "verticale e al termine premere \"Arresta calibrazione\". L'operazione deve durare al massimo 20 "
        "secondi."));
    instruction->setWordWrap(true);
    layout->addWidget(instruction);
    btnStart = new QPushButton(QStringLiteral("Avvia calibrazione"));
    btnStop = new QPushButton(QStringLiteral("Arresta calibrazione"));
    btnStop->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise start or stop a
    // calibration.
    btnStart->setAutoDefault(false);
    btnStop->setAutoDefault(false);
    layout->addWidget(btnStart);
    layout->addWidget(btnStop);
    layout->addWidget(new QLabel(QStringLiteral("Valore corrente:")));
    txtHeading = new QLineEdit;
    txtHeading->setReadOnly(true);
    layout->addWidget(txtHeading);

    m_timer.setInterval(kTimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { forms::dispatch([&] { OnTimer(); }); });
    connect(btnStart, &QPushButton::clicked, this, [this] { forms::dispatch([&] { OnStartCalibration(); }); });
    connect(btnStop, &QPushButton::clicked, this, [this] { forms::dispatch([&] { OnStopCalibration(); }); });
}

CCompassCalibrationDlg::~CCompassCalibrationDlg() = default;

QString CCompassCalibrationDlg::HeadingText(double heading) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is a point. Fifteen digits hide binary
    // rounding: raw 1234 becomes 360 - 123.4 and shows as "236.6". The result has no terminating
    // zero, so its length is passed on.
    auto res = std::to_chars(buffer, buffer + sizeof buffer, heading, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, int(res.ptr - buffer));
}

void CCompassCalibrationDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

bool CCompassCalibrationDlg::OnInitDialog() {
    // Set here and not in showEvent, so that a caller who has run this first keeps the showing
    // from running it again.
    m_initialised = true;
    UpdateData();
    m_timer.start();
    return true;
}

void CCompassCalibrationDlg::UpdateData() { txtHeading->setText(HeadingText(m_heading)); }

void CCompassCalibrationDlg::OnTimer() {
    m_heading = m_pCompass->GetHeading();
    UpdateData();
}

void CCompassCalibrationDlg::OnStartCalibration() {
    // The buttons change over only once the driver has accepted; after a failure Start stays
    // available.
    if (m_pCompass->EnterCalibration()) {
        btnStop->setEnabled(true);
        btnStart->setEnabled(false);
    } else {
        prompt::MsgBox("Failed!!");
    }
}

void CCompassCalibrationDlg::OnStopCalibration() {
    // The buttons go back even when the driver refuses, so the user can start again and done does
    // not try a second stop.
    if (!m_pCompass->ExitCalibration()) prompt::MsgBox("Failed!!");
    btnStop->setEnabled(false);
    btnStart->setEnabled(true);
}

void CCompassCalibrationDlg::done(int result) {
    // Left in calibration mode, the driver would give wrong headings until the next start.
    if (btnStop->isEnabled()) OnStopCalibration();
    m_timer.stop();
    QDialog::done(result);
}
