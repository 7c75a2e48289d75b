#pragma once
// A compass driver without a compass, for tests and the demo: the four exports of the device's
// driver with results that can be set. Until a reading is set it turns slowly and steadily, one
// turn a minute, so that the demo's needle is seen to work.
#include <cstdint>
#include <memory>
#include <string>

#include "handheld/devices/DeviceModules.h"

namespace devices::simulated_compass {

// The driver as a library: I2C_Init, I2C_GetData, I2C_EnterCalibrationMode, I2C_ExitCalibrationMode.
std::unique_ptr<Module> module();

// Back to a still compass: reading 0, every call succeeds, all exports there, not calibrating.
void reset();
// A fixed reading: the compass stops turning.
void setReading(std::int32_t tenthsOfDegree);
// Turns from the current reading by this many tenths of a degree a second (negative: the other way).
void setTurning(double tenthsPerSecond);
void setInitResult(std::int32_t result);
void setEnterCalibrationResult(std::int32_t result);
void setExitCalibrationResult(std::int32_t result);
// The next modules made lack this export.
void removeExport(const std::string& name);

// True between an accepted enter and an accepted exit of calibration mode.
bool calibrating();
int exitCalibrationCalls();

}  // namespace devices::simulated_compass
