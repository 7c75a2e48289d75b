#pragma once
// The coordinate-conversion library of the handheld ("VEVORARI.dll") and its one export,
// convertfunc: degree/minute texts in, Gauss-Boaga easting and northing texts out. This one
// projects with the handheld's own transverse Mercator (GaussBoagaMath.h), without a datum shift.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "handheld/devices/DeviceModules.h"

namespace devices::coordinate_library {

constexpr std::size_t kTextSize = 64;      // characters of each text buffer, terminating zero included
constexpr std::size_t kWorkAreaSize = 512;  // bytes of scratch space

// convertfunc(longitude text, latitude text, X text, Y text, work area, zone flag 0 west / 1 east):
// 0 when X and Y were filled, another value on failure (also for a position outside the zone).
using ConvertFunc = std::int32_t (*)(char16_t* longitudeText, char16_t* latitudeText, char16_t* xText,
                                     char16_t* yText, void* workArea, std::int16_t zoneFlag);

std::int32_t convertfunc(char16_t* longitudeText, char16_t* latitudeText, char16_t* xText, char16_t* yText,
                         void* workArea, std::int16_t zoneFlag);

// The library with its export "convertfunc".
std::unique_ptr<Module> module();

// Decimal degrees as the library takes them: the whole degrees (truncated toward zero, at least
// `degreeDigits` digits), "°", the minutes with four decimals padded with zeros to seven characters,
// "'" and the hemisphere letter, e.g. "009°15.0000'E". Minutes that round to 60 carry into the degrees.
// Empty for a value that is not a number or lies beyond ±360 degrees.
std::u16string degreeMinuteText(double degrees, int degreeDigits, char16_t hemisphere);

// The decimal degrees of such a text; nothing when it is not one.
std::optional<double> parseDegreeMinuteText(std::u16string_view text);

}  // namespace devices::coordinate_library
