#pragma once
// The device's camera library and camera set-up program. This platform has neither: by default the
// library cannot be loaded and the set-up program cannot be started. PELANDRA_CAMERA=simulated
// selects a simulated camera whose picture is written as a real JPEG file.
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
};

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

// Starts the set-up program and waits for it; false when it cannot be started.
bool RunSetupProgram(const std::filesystem::path& programFolder);

// Writes an RGB picture (3 bytes a pixel, top row first) as a JPEG file; false on failure.
bool WriteJpeg(const std::filesystem::path& path, const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace camera
