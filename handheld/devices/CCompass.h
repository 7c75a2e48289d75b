#pragma once
// The handheld's electronic compass through its driver library "COMPASS.dll": the heading in
// degrees for the map's needle and the photo info file, and the driver's calibration mode.
#include <cstdint>
#include <memory>

#include "handheld/devices/DeviceModules.h"

class CCompass {
public:
    // Loads and checks the driver; failures are reported in message boxes and leave no driver.
    CCompass();
    ~CCompass();
    CCompass(const CCompass&) = delete;
    CCompass& operator=(const CCompass&) = delete;

    // Degrees, or -1.0 without a usable driver.
    double GetHeading();
    bool EnterCalibration();
    bool ExitCalibration();

private:
    using DriverCall = std::int32_t (*)();
    void Release();

    std::unique_ptr<devices::Module> m_module;
    DriverCall m_pfnInit = nullptr;
    DriverCall m_pfnGetData = nullptr;
    DriverCall m_pfnEnterCalibration = nullptr;
    DriverCall m_pfnExitCalibration = nullptr;
};
