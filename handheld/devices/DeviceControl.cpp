/*
 * Opens control devices by name, through a replaceable opener or the built-in power device. The
 * opener is shared state under a mutex, and openControlDevice uses a copy of it.
 */
#include "handheld/devices/DeviceControl.h"

#include <algorithm>
#include <mutex>

namespace devices {

namespace {

class PowerDevice : public ControlDevice {
public:
    bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        // More than 3 input bytes are accepted and their values are not looked at. The output is
        // cleared only for an accepted request.
        if (code != kGpsPowerOnRequest || in.size() < 3) return false;
        std::fill(out.begin(), out.end(), std::uint8_t(0));
        return true;
    }
};

bool sameName(std::string_view a, std::string_view b) {
    // With both end iterators given, names of different length are unequal. Only ASCII letters are
    // folded.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
        return up(x) == up(y);
    });
}

std::mutex openerMutex;
ControlDeviceOpener& opener() {
    static ControlDeviceOpener o;
    return o;
}

}  // namespace

std::unique_ptr<ControlDevice> openControlDevice(std::string_view name) {
    ControlDeviceOpener custom;
    {
        std::lock_guard lock(openerMutex);
        // Copied so that it runs without the lock; an opener that itself opens or replaces devices
        // would otherwise deadlock.
        custom = opener();
    }
    if (custom) return custom(name);
    if (sameName(name, "DMD1:")) return std::make_unique<PowerDevice>();
    return nullptr;
}

ControlDeviceOpener setControlDeviceOpener(ControlDeviceOpener o) {
    std::lock_guard lock(openerMutex);
    // After the swap the parameter holds the previous opener, which the caller can keep and put
    // back later.
    std::swap(opener(), o);
    return o;
}

}  // namespace devices
