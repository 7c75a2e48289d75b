#include "editor/dialogs/frmDataOra.h"

#include <cmath>
#include <cstdint>

#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"

namespace {

const char* const kMonths[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                               "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};

std::string padded(std::int64_t n, std::size_t digits) {
    std::string s = std::to_string(n < 0 ? -n : n);
    while (s.size() < digits) s.insert(0, "0");
    return n < 0 ? "-" + s : s;
}

// The whole part of a number; a value out of any date's range counts as 0.
std::int64_t whole(double v) { return std::fabs(v) < 1e15 ? static_cast<std::int64_t>(std::trunc(v)) : 0; }

// The leading number of a text's characters [from, from + count), 0 when there is none.
std::int64_t numberAt(const std::string& text, std::size_t from, std::size_t count) {
    if (from >= text.size()) return 0;
    return whole(core::leadingNumber(text.substr(from, count)));
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A number format of `digits` zeros: the text's value with at least that many digits.
std::string format0(const std::string& text, std::size_t digits) {
    return padded(whole(core::leadingNumber(trimmed(text))), digits);
}

}  // namespace

frmDataOra::frmDataOra() : Form("frmDataOra", {.caption = "Data e ora", .at = {0, 0, 5640, 1980}}) {
    forms::fixedDialog(*this, false);
    Command1.Click = [this] { ok(); };
    Command2.Click = [this] { hide(); };
    Combo3.LostFocus = [this] { NormaliseYear(); };
}

void frmDataOra::onLoad() {
    SetDefault("");
    Valore.clear();
    forms::placeAtCursor(*this);
}

void frmDataOra::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    // There is no close box; a close from outside counts as Annulla.
    if (cause == forms::UnloadMode::FormControlMenu) {
        cancel = true;
        hide();
    }
}

void frmDataOra::SetDefault(std::string stamp) {
    if (stamp.empty()) {
        Combo1.clear(), Combo2.clear(), Combo3.clear(), Combo4.clear(), Combo5.clear();
        for (int d = 1; d <= 31; ++d) Combo1.addItem(padded(d, 2));
        for (int m = 1; m <= 12; ++m) Combo2.addItem(padded(m, 2) + " - " + kMonths[m - 1]);
        for (int y = 1999; y <= 2020; ++y) Combo3.addItem(std::to_string(y));
        Combo3.addItem("9999");
        for (int h = 0; h <= 23; ++h) Combo4.addItem(padded(h, 2));
        for (int n = 0; n <= 59; ++n) Combo5.addItem(padded(n, 2));
        Combo1.setListIndex(0), Combo2.setListIndex(0), Combo3.setListIndex(0);
        Combo4.setListIndex(12), Combo5.setListIndex(0);
        return;
    }
    Combo1.setListIndex(0), Combo2.setListIndex(0), Combo3.setListIndex(0);
    Combo4.setListIndex(12), Combo5.setListIndex(0);
    // A value without an entry in its list leaves that list at its first choice.
    auto pick = [](forms::ComboBox& c, std::int64_t index) {
        if (index >= 0 && index < c.listCount()) c.setListIndex(static_cast<int>(index));
    };
    if (const auto d = numberAt(stamp, 6, 2); d > 1) pick(Combo1, d - 1);
    if (const auto m = numberAt(stamp, 4, 2); m > 1) pick(Combo2, m - 1);
    if (numberAt(stamp, 0, 4) > 0) Combo3.setText(stamp.substr(0, 4));
    if (const auto h = numberAt(stamp, 8, 2); h >= 0) pick(Combo4, h);
    if (const auto n = numberAt(stamp, 10, 2); n >= 0) pick(Combo5, n);
}

bool frmDataOra::NormaliseYear() {
    double v = 0;
    try {
        v = core::leadingNumber(Combo3.text());
    } catch (const core::RuntimeError& e) {
        if (e.code() != core::ErrorCode::Overflow) throw;
        prompt::MsgBox("Anno non valido.", prompt::Exclamation);
        if (visible() && Combo3.enabled()) Combo3.setFocus();
        return false;
    }
    std::string text = std::to_string(whole(v));
    if (text.size() > 4) text.resize(4);
    while (text.size() < 4) text.insert(0, "0");
    Combo3.setText(text);
    return true;
}

void frmDataOra::ok() {
    if (!NormaliseYear()) return;  // also when the focus is still in the year box
    Valore = format0(Combo3.text(), 4) + format0(Combo2.text().substr(0, 2), 2) + format0(Combo1.text(), 2) +
             format0(Combo4.text(), 2) + format0(Combo5.text(), 2) + "00";
    hide();
}
