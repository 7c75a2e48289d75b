/*
 * Converts values between database, screen and SQL forms: numbers, 14-digit time stamps, parcel
 * and sheet codes, and literals for statements. It also adjusts a few Qt widgets and opens
 * addresses in the browser. ToText, PadZeros and quoted are the common base of the number, parcel
 * and SQL functions. Null is treated by family: ToText raises, the Nz functions give 0 or "", the
 * Sql functions give NULL. Only the browser part keeps state between calls.
 */
#include "foundation/text/UtilityVarie.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <ctime>

#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace UtilityVarie {

namespace utf8 = core::utf8;
using core::ErrorCode;
using core::RuntimeError;

void SetTopMost(QWidget* window, std::int16_t flag) {
    if (!window) return;
    // Qt hides a window when its flags change, hence a show() after each change. With flag 0 the
    // window is put on top and released again, which brings it forward without pinning it there.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    if (flag == 0) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        window->show();
        window->raise();
    }
}

std::string ToText(const Variant& value) {
    switch (value.kind()) {
    case Variant::Kind::Null: throw RuntimeError(ErrorCode::InvalidUseOfNull);
    case Variant::Kind::Empty: return "0";
    case Variant::Kind::Boolean: return value.boolean() ? "-1" : "0";
    case Variant::Kind::Integer: return core::formatNumber(value.integer());
    case Variant::Kind::Double: return core::formatNumber(value.dbl());
    case Variant::Kind::Text: return core::formatNumber(value.toDouble());
    }
    return "0";
}

std::string FormatDateTimeDMY(std::string_view s) {
    // Positions count from 1 in a stamp of year, month, day, hour, minute and second: the day is
    // at 7, the month at 5, the year at 1.
    return utf8::mid(s, 7, 2) + "/" + utf8::mid(s, 5, 2) + "/" + utf8::mid(s, 1, 4) + " " + utf8::mid(s, 9, 2) + ":" +
           utf8::mid(s, 11, 2) + ":" + utf8::mid(s, 13, 2);
}

namespace {

std::string two(int v) {
    char b[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
    return b;
}

std::string stampOf(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    // The year is written as two halves to keep four digits: 805 gives "08" and "05".
    return two(y / 100) + two(y % 100) + two(static_cast<int>(mo)) + two(static_cast<int>(d)) + two(h) + two(mi) +
           two(s);
}

// Checks nothing; the caller must have verified the length and that the characters are digits.
int digitsAt(std::string_view s, std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

}  // namespace

std::string GetNowStamp() {
    // The shift is applied to the machine's clock before the conversion to local time.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(ClockShiftSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return stampOf(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                   tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string ParseDateTimeDMY(std::string_view s) {
    // The reverse of FormatDateTimeDMY. Separators are skipped by position and not checked.
    return utf8::mid(s, 7, 4) + utf8::mid(s, 4, 2) + utf8::mid(s, 1, 2) + utf8::mid(s, 12, 2) + utf8::mid(s, 15, 2) +
           utf8::mid(s, 18, 2);
}

std::string StampMinusOneSecond(std::string_view s) {
    using namespace std::chrono;
    // Length and digits are tested first because digitsAt relies on them.
    if (s.size() != 14) throw RuntimeError(ErrorCode::TypeMismatch);
    for (char c : s)
        if (c < '0' || c > '9') throw RuntimeError(ErrorCode::TypeMismatch);
    int y = digitsAt(s, 0, 4), mo = digitsAt(s, 4, 2), d = digitsAt(s, 6, 2);
    int h = digitsAt(s, 8, 2), mi = digitsAt(s, 10, 2), se = digitsAt(s, 12, 2);
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (y < 100 || !ymd.ok() || h > 23 || mi > 59 || se > 59) throw RuntimeError(ErrorCode::TypeMismatch);
    // Calendar arithmetic does the borrowing: midnight on the first of a month becomes 23:59:59 on
    // the last day of the month before. No time zone is involved, so clock changes play no part.
    sys_seconds t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} - seconds{1};
    // floor rounds towards the earlier day, so the remaining time of day is never negative, even
    // before 1970.
    sys_days day0 = floor<days>(t);
    year_month_day r{day0};
    // The subtraction can step from year 100 into 99, which the check on the input cannot see.
    if (static_cast<int>(r.year()) < 100) throw RuntimeError(ErrorCode::Overflow);
    hh_mm_ss<seconds> tod{t - day0};
    return stampOf(static_cast<int>(r.year()), static_cast<unsigned>(r.month()), static_cast<unsigned>(r.day()),
                   static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                   static_cast<int>(tod.seconds().count()));
}

std::string PadParcelNumber(std::string_view text) { return PadZeros(text, 5); }

// Gives exactly `length` characters after trimming: for 5, "42" becomes "00042" and "1234567" is
// cut to "12345". A negative length is accepted only with blank text.
std::string PadZeros(std::string_view text, std::int32_t length) {
    std::string t = utf8::trim(text);
    if (length < 0) {
        if (!t.empty()) throw RuntimeError(ErrorCode::InvalidProcedureCall);
        return t;
    }
    std::size_t n = static_cast<std::size_t>(length);
    // Counted in characters, not bytes, so accented text is padded correctly.
    std::size_t len = utf8::length(t);
    if (len > n) return utf8::left(t, n);
    return std::string(n - len, '0') + t;
}

std::string StripLeadingZeros(std::string_view text) {
    std::size_t b = text.find_first_not_of('0');
    // Text that is empty or all zeros gives "0", never an empty number.
    if (b == std::string_view::npos) return "0";
    return std::string(text.substr(b));
}

std::string StripZerosInPlace(std::string& text) {
    text = StripLeadingZeros(text);
    return text;
}

// A missing sub is written as one space, the same form SplitParcelSub gives.
std::string SubOrBlank(std::string_view text) {
    std::string t = utf8::trim(text);
    return t.empty() ? std::string(" ") : t;
}

// "00042" with a blank sub gives "42", with sub "a" it gives "42/a".
std::string FormatParcelSub(std::string_view parcel, std::string_view sub) {
    std::string s = utf8::trim(sub);
    std::string p = StripLeadingZeros(parcel);
    return s.empty() ? p : p + "/" + s;
}

void SplitParcelSub(std::string_view text, std::string& parcel, std::string& sub) {
    // Anything from "(" on is ignored: "42/a(x)" gives parcel "00042" and sub "a". The sub is not
    // trimmed, so a blank before "(" stays in it.
    std::string_view rest = text.substr(0, text.find('('));
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        parcel = PadZeros(rest, 5);
        sub = " ";
        return;
    }
    parcel = PadZeros(rest.substr(0, slash), 5);
    sub = std::string(rest.substr(slash + 1));
}

std::string FormatSheetCode(std::int32_t foglio, std::string_view allegato, std::string_view sviluppo) {
    std::string f = ToText(Variant(foglio));
    // The short form needs both parts to be "0"; 12 with "0" and "A" gives "12/0/A".
    if (allegato == "0" && sviluppo == "0") return f;
    return f + "/" + std::string(allegato) + "/" + std::string(sviluppo);
}

// Reads back what FormatSheetCode writes, filling absent parts with "0": "12/3" gives 12, "3" and
// "0". Text after a third slash is dropped.
void SplitSheetCode(std::string_view text, std::int32_t& foglio, std::string& allegato, std::string& sviluppo) {
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        foglio = core::toInt32(core::leadingNumber(text));
        allegato = "0";
        sviluppo = "0";
        return;
    }
    foglio = core::toInt32(core::leadingNumber(text.substr(0, slash)));
    std::string_view rest = text.substr(slash + 1);
    std::size_t next = rest.find('/');
    allegato = std::string(rest.substr(0, next));
    if (next == std::string_view::npos) {
        sviluppo = "0";
    } else {
        std::string_view third = rest.substr(next + 1);
        sviluppo = std::string(third.substr(0, third.find('/')));
    }
}

std::int32_t NzLong(const Variant& value) { return value.isNull() ? 0 : value.toLong(); }

std::string NzText(const Variant& value) { return value.isNull() ? std::string() : ToText(value); }

double NzDouble(const Variant& value) { return value.isNull() ? 0.0 : value.toDouble(); }

void UpperCaseTextBox(QLineEdit& box) {
    int caret = box.cursorPosition();
    QString upper = box.text().toUpper();
    // setText moves the caret to the end and clears the undo history, so it is called only on a
    // real change and the caret is put back.
    if (upper != box.text()) box.setText(upper);
    box.setCursorPosition(caret);
}

void CommaToDotTextBox(QLineEdit& box) {
    int caret = box.cursorPosition();
    if (caret <= 0) return;
    QString t = box.text();
    // Only the character just before the caret is looked at, so a comma is replaced as it is typed
    // while others stay.
    if (caret <= t.size() && t.at(caret - 1) == QLatin1Char(',')) {
        t[caret - 1] = QLatin1Char('.');
        box.setText(t);
        box.setCursorPosition(caret);
    }
}

void SelectComboByPrefix(QComboBox& combo, const std::string& text) {
    QString wanted = QString::fromStdString(text);
    // At least one character is compared, so empty text selects only an empty item; with 0 it
    // would match the first item. Without a match the selection stays.
    qsizetype n = std::max<qsizetype>(wanted.size(), 1);
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemText(i).left(n) == wanted) {
            combo.setCurrentIndex(i);
            return;
        }
    }
}

std::string ReplaceWithCR(std::string_view text, std::uint8_t code) {
    // Codes from 128 up take two bytes in UTF-8, 222 for example, so the search compares a
    // sequence and not a single byte.
    std::string from = utf8::fromUtf16(std::u16string(1, static_cast<char16_t>(code)));
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, from.size(), from) == 0) {
            out.push_back('\r');
            i += from.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

double MaxDouble(const double& a, const double& b) { return a > b ? a : b; }

namespace {
// Doubles each single quote inside the text: d'or becomes 'd''or'.
std::string quoted(std::string_view t) {
    std::string out = "'";
    for (char c : t) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
    return out;
}
}  // namespace

std::string SqlText(const Variant& value) {
    if (value.isNull()) return "NULL";
    std::string t = utf8::trim(value.toString());
    // Blank text becomes NULL as well, not an empty literal.
    return t.empty() ? std::string("NULL") : quoted(t);
}

std::string SqlValue(const Variant& value) { return value.isNull() ? std::string("NULL") : ToText(value); }

std::string SqlNumber(const Variant& value) {
    if (value.isNull()) return "NULL";
    // Works on the value's text through leadingNumber, where SqlValue converts by kind through
    // ToText.
    return core::formatNumber(core::leadingNumber(value.toString()));
}

std::string SqlDate(const Variant& value) {
    if (value.isNull()) return "NULL";
    std::string q = quoted(value.toString());  // quotes doubled, so a value cannot leave the literal
    // The mask matches the 14-digit stamps of GetNowStamp; the value is not compared with it here.
    return "TO_DATE(" + q + ",'YYYYMMDDHH24MISS')";
}

namespace {
std::function<bool(const std::string&)>& urlOpener() {
    // Built on first use and handed out by reference, so that SetUrlOpener can replace it.
    static std::function<bool(const std::string&)> opener = [](const std::string& address) {
        return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(address)));
    };
    return opener;
}
// True from one call of OpenUrlInBrowser to the next while the opener succeeds; it decides whether
// to beep.
bool browserHeld = false;
}  // namespace

void SetUrlOpener(std::function<bool(const std::string&)> opener) {
    urlOpener() = std::move(opener);
    browserHeld = false;
}

void OpenUrlInBrowser(const std::string& address) {
    if (!browserHeld) {
        // The first call beeps and later ones stay silent, until an opener failure or a new opener
        // resets the flag.
        browserHeld = true;
        prompt::Beep();
    }
    if (!urlOpener()(address)) {
        // The browser did not answer: a new one takes its place for the next call.
        browserHeld = false;
    }
}

}  // namespace UtilityVarie
