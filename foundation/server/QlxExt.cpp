/*
 * Keeps one process-wide map control pointer and the last mode set, from which callers get the
 * control's handle and swap modes.
 */
#include "foundation/server/QlxExt.h"

namespace QlxExt {

namespace {

struct State {
    Qlxocx* control = nullptr;
    std::int32_t mode = 0;
};

State& st() {
    static State s;
    return s;
}

// Counts up before returning, so the first handle is 0x4C01 and 0 stays free to mean no control.
std::int32_t nextHandle() {
    static std::int32_t last = 0x4C00;
    return ++last;
}

}  // namespace

Qlxocx::Qlxocx() : handle_(nextHandle()) {}

Qlxocx::~Qlxocx() {
    // Only the registered control clears the pointer; destroying another leaves it in place.
    if (st().control == this) st().control = nullptr;
}

void Qlxocx::SetMode(std::int32_t& mode) { mode_ = mode; }

void SetMapControl(Qlxocx* control) { st().control = control; }
Qlxocx* MapControl() { return st().control; }
std::int32_t MapMode() { return st().mode; }

std::int32_t SetMapMode(std::int32_t mode) {
    State& s = st();
    std::int32_t previous = s.mode;
    // The control may change the number through the reference, so the mode is stored after this
    // call.
    if (s.control) s.control->SetMode(mode);
    s.mode = mode;
    return previous;
}

std::int32_t MapHandle() { return st().control ? st().control->Handle() : 0; }

void DegToRad(double& value) { value = value * 3.14159265 / 180; }

}  // namespace QlxExt
