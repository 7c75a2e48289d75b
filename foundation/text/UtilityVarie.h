#pragma once
// Small conversions used by every desktop form and service: numbers to text, timestamps,
// parcel and sheet texts, Null-safe reads, SQL literals and a few text-box aids.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Variant.h"

class QWidget;
class QLineEdit;
class QComboBox;

namespace UtilityVarie {

using core::Variant;

void SetTopMost(QWidget* window, std::int16_t flag);

// Number-to-text rule: locale-free, "." as decimal separator, no zero before the point.
// Null fails (invalid use of Null); a text without a number fails (type mismatch); Empty gives "0".
std::string ToText(const Variant& value);

// YYYYMMDDHHNNSS <-> DD/MM/YYYY HH:NN:SS by character positions.
std::string FormatDateTimeDMY(std::string_view stamp);
// The workstation's clock; ClockShiftSeconds moves it (tests step it back or forward).
inline long long ClockShiftSeconds = 0;
std::string GetNowStamp();
std::string ParseDateTimeDMY(std::string_view display);
// One second earlier, calendar-exact; a text that is no date and time fails (type mismatch).
std::string StampMinusOneSecond(std::string_view stamp);

std::string PadParcelNumber(std::string_view text);
// Trimmed, cut to `length`, then "0" put before it up to `length`.
std::string PadZeros(std::string_view text, std::int32_t length);
std::string StripZerosInPlace(std::string& text);
std::string StripLeadingZeros(std::string_view text);
std::string SubOrBlank(std::string_view text);
std::string FormatParcelSub(std::string_view parcel, std::string_view sub);
void SplitParcelSub(std::string_view text, std::string& parcel, std::string& sub);
std::string FormatSheetCode(std::int32_t foglio, std::string_view allegato, std::string_view sviluppo);
void SplitSheetCode(std::string_view text, std::int32_t& foglio, std::string& allegato, std::string& sviluppo);

std::int32_t NzLong(const Variant& value);
std::string NzText(const Variant& value);
double NzDouble(const Variant& value);

// Change handlers of text boxes.
void UpperCaseTextBox(QLineEdit& box);
void CommaToDotTextBox(QLineEdit& box);
void SelectComboByPrefix(QComboBox& combo, const std::string& text);

// Every occurrence of the character with code `code` (Windows-1252 / Latin-1 range) becomes a
// carriage return.
std::string ReplaceWithCR(std::string_view text, std::uint8_t code);
double MaxDouble(const double& a, const double& b);

std::string SqlText(const Variant& value);
std::string SqlValue(const Variant& value);
std::string SqlNumber(const Variant& value);
std::string SqlDate(const Variant& value);

// Shows a web page in the browser window that later calls reuse.
void OpenUrlInBrowser(const std::string& address);
// Replaces how pages are opened (tests); the opener returns false when the page could not be shown.
void SetUrlOpener(std::function<bool(const std::string&)> opener);

}  // namespace UtilityVarie
