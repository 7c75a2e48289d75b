/*
 * Binds the compass driver's four entry points at construction and turns its raw readings into
 * degrees. A failed load, lookup or init ends without a module, so m_module alone tells the other
 * methods whether the driver can be called.
 */
#include "handheld/devices/CCompass.h"

#include "platform/prompt/Prompter.h"

CCompass::CCompass() {
    m_module = devices::loadModule("COMPASS.dll");
    if (!m_module) {
        prompt::MsgBox("COMPASS.dll load failed!!");
        return;
    }
    m_pfnInit = reinterpret_cast<DriverCall>(m_module->symbol("I2C_Init"));
    m_pfnGetData = reinterpret_cast<DriverCall>(m_module->symbol("I2C_GetData"));
    m_pfnEnterCalibration = reinterpret_cast<DriverCall>(m_module->symbol("I2C_EnterCalibrationMode"));
    m_pfnExitCalibration = reinterpret_cast<DriverCall>(m_module->symbol("I2C_ExitCalibrationMode"));
    if (!m_pfnInit || !m_pfnGetData || !m_pfnEnterCalibration || !m_pfnExitCalibration) {
        prompt::MsgBox("COMPASS.dll required functions not found!!");
        Release();
        return;
    }
    if (m_pfnInit() == 0) {
        prompt::MsgBox("COMPASS.dll init failed!!");
        Release();
    }
}

CCompass::~CCompass() { Release(); }

void CCompass::Release() {
    // The pointers lead into the module, so they are cleared before it is let go.
    m_pfnInit = m_pfnGetData = m_pfnEnterCalibration = m_pfnExitCalibration = nullptr;
    m_module.reset();
}

double CCompass::GetHeading() {
    if (!m_module) return -1.0;
    // The driver counts in tenths and in the opposite sense: raw 900 is 90.0 and gives 270. A raw
    // 0 stays 0 instead of becoming 360.
    double h = static_cast<double>(m_pfnGetData()) * 0.1;
    return h > 0 ? 360 - h : h;
}

bool CCompass::EnterCalibration() { return m_module && m_pfnEnterCalibration() != 0; }

bool CCompass::ExitCalibration() { return m_module && m_pfnExitCalibration() != 0; }
