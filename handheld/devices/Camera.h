#pragma once
// The device's camera library and camera set-up program.
//
// The library of a run is chosen by PELANDRA_CAMERA: unset, the video capture device through
// GStreamer (GStreamerCamera); "simulated", a camera whose generated picture is written as a real
// JPEG file (tests and the demo); "none", no camera (the library cannot be loaded).
//
// The capture device is a setting with environment overrides, as the serial ports are:
//   source  PELANDRA_CAMERA_SOURCE, else setCaptureSource(), else "v4l2src"   (a GStreamer element)
//   device  PELANDRA_CAMERA_DEVICE, else setCaptureDevice(), else "/dev/video0"
// A source without a "device" property (videotestsrc in tests) needs no device.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace camera {

// The library's exports, looked up by name; every result is non-zero on success.
class CameraLibrary {
public:
    virtual ~CameraLibrary() = default;
    virtual bool HasExport(const std::string& name) const = 0;
    // Calls an export with its zero arguments; SCC_CompressUserBitmap takes the photo's path.
    virtual int Call(const std::string& name, const std::filesystem::path& path = {}) = 0;
    // The device this library cannot open now, empty when the camera can be used.
    virtual std::string UnavailableDevice() { return {}; }
};

// The capture device through GStreamer: source ! videoconvert ! jpegenc ! appsink. "New" takes a
// picture as the library's steps do: SCC_InitACEX builds the pipeline, SCC_RealTimeCamera runs it
// and keeps one frame's JPEG (after a few frames that let the exposure settle), SCC_CompressUserBitmap
// writes that JPEG to the photo's path, the release steps drop the frame and the pipeline. There is no
// DMA variant. Only the interface thread uses it.
class GStreamerCamera : public CameraLibrary {
public:
    // Null when GStreamer or one of the elements cannot be loaded (the reason goes to stderr).
    static std::unique_ptr<GStreamerCamera> Load();
    ~GStreamerCamera() override;
    bool HasExport(const std::string& name) const override;
    int Call(const std::string& name, const std::filesystem::path& path = {}) override;
    std::string UnavailableDevice() override;

private:
    GStreamerCamera() = default;
    bool buildPipeline();
    bool capture();
    void dropPipeline();

    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
    bool buffer_ = false;
    std::string jpeg_;
};

std::string captureSource();
std::string captureDevice();
// An empty text puts the default back.
void setCaptureSource(const std::string& element);
void setCaptureDevice(const std::string& path);

// A camera that takes a generated picture. Tests choose exports that fail or are missing.
class SimulatedCamera : public CameraLibrary {
public:
    explicit SimulatedCamera(bool dma = true);
    bool HasExport(const std::string& name) const override;
    int Call(const std::string& name, const std::filesystem::path& path = {}) override;

    std::set<std::string> failing;
    std::set<std::string> missing;
    std::vector<std::string> calls;

private:
    bool dma_;
    bool buffer_ = false;
    bool picture_ = false;
};

// The library of this run: loaded once, then kept; null while it cannot be loaded.
CameraLibrary* SharedLibrary();

// The set-up program's file name in the program folder.
inline constexpr const char* kSetupProgram = "CAMSETUP.exe";
// Starts the set-up program (no arguments) and waits for its end; false when it cannot be started.
bool RunSetupProgram(const std::filesystem::path& program);

// Writes an RGB picture (3 bytes a pixel, top row first) as a JPEG file; false on failure.
bool WriteJpeg(const std::filesystem::path& path, const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace camera
