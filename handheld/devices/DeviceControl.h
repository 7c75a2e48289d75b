#pragma once
// Devices of the handheld that take control requests, opened by name ("DMD1:").
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace devices {

// The request that powers the GPS receiver on, sent to "DMD1:" with 3 zero bytes.
constexpr std::uint32_t kGpsPowerOnRequest = 0x80002428;

class ControlDevice {
public:
    virtual ~ControlDevice() = default;
    // Sends a control request; `out` may be filled. True when the device accepted it.
    virtual bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
};

// Opens the named device for reading and writing, not shared; nothing when there is no such device.
// "DMD1:" is built in: the receiver on this platform is powered with the machine, so the device
// accepts the power-on request and nothing else.
std::unique_ptr<ControlDevice> openControlDevice(std::string_view name);

// Replaces how devices are opened (tests); an empty opener restores the built-in devices.
using ControlDeviceOpener = std::function<std::unique_ptr<ControlDevice>(std::string_view name)>;
ControlDeviceOpener setControlDeviceOpener(ControlDeviceOpener opener);

}  // namespace devices
