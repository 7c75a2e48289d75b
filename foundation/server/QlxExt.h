#pragma once
// The hidden map control whose handle the remote block reads take, and its mode.
#include <cstdint>

namespace QlxExt {

// The map control, as far as the block reads use it: its mode (member 36) and its handle
// (member 164).
class Qlxocx {
public:
    Qlxocx();
    virtual ~Qlxocx();
    Qlxocx(const Qlxocx&) = delete;
    Qlxocx& operator=(const Qlxocx&) = delete;

    // Member 36: sets the mode; the control may change the number it receives.
    virtual void SetMode(std::int32_t& mode);
    // Member 164: the handle, distinct for each control of the run.
    virtual std::int32_t Handle() const { return handle_; }
    std::int32_t Mode() const { return mode_; }

private:
    std::int32_t mode_ = 0;
    std::int32_t handle_;
};

// The control set by the version strip when it loads (not owned; held until replaced).
void SetMapControl(Qlxocx* control);
Qlxocx* MapControl();
// The mode last set through SetMapMode; 0 at start.
std::int32_t MapMode();
// Sets the control's mode, keeps the number as the control left it, and returns the mode of
// before the call. Without a control the mode is kept as given.
std::int32_t SetMapMode(std::int32_t mode);
// Member 164 of the control; 0 without one.
std::int32_t MapHandle();

// Degrees to radians in place, with pi taken as 3.14159265 (the tables of FastTrigon match it).
void DegToRad(double& value);

}  // namespace QlxExt
