/*
 * Keeps the capture settings, writes RGB pictures as JPEG files through libjpeg, and supplies the
 * camera library that the rest of the run uses. SharedLibrary picks the library from the
 * environment on first need and keeps it. The simulated camera follows the call order of a real
 * one: SCC_InitUserBitmap, then a capture export, then SCC_CompressUserBitmap, which draws a test
 * picture and passes it to WriteJpeg. The source and device settings sit behind one mutex, so they
 * can be changed and read from different threads.
 */
#include "handheld/devices/Camera.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>

#include <jpeglib.h>

#include "platform/process/Process.h"

namespace camera {

namespace {

bool cameraIs(const char* kind) {
    // An unset variable matches no kind, not even "none", so SharedLibrary then goes on to
    // GStreamer.
    const char* v = std::getenv("PELANDRA_CAMERA");
    return v && std::strcmp(v, kind) == 0;
}

struct CaptureSettings {
    std::mutex mutex;
    std::string source, device;
};

CaptureSettings& settings() {
    static CaptureSettings s;
    return s;
}

std::string setting(const char* variable, std::string CaptureSettings::*field, const char* fallback) {
    // A variable that is set but empty counts as unset, so the stored value or the fallback still
    // applies.
    if (const char* env = std::getenv(variable); env && *env) return env;
    std::lock_guard lock(settings().mutex);
    // The reference stays valid because the lock is held until the result has been copied out.
    const std::string& value = settings().*field;
    return value.empty() ? fallback : value;
}

struct JpegError {
    // Must stay the first member: onJpegError gets a pointer to this part and casts it to the
    // whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, and its default handler ends the process. The jump
// goes back to the setjmp in compressRows, which then reports failure.
void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// No C++ objects with destructors on this frame: longjmp leaves it.
bool compressRows(FILE* out, const unsigned char* rgb, int width, int height) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The cast to size_t comes first so that the offset is not computed in int.
        // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

constexpr int kWidth = 160, kHeight = 120;

}  // namespace

bool WriteJpeg(const std::filesystem::path& path, const std::vector<unsigned char>& rgb, int width, int height) {
    // compressRows reads width * height * 3 bytes without checking, so a picture of another size
    // has to be refused here.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = compressRows(out, rgb.data(), width, height);
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. A
    // file that failed is removed rather than left half written.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

SimulatedCamera::SimulatedCamera(bool dma) : dma_(dma) {}

bool SimulatedCamera::HasExport(const std::string& name) const {
    if (missing.count(name)) return false;
    if (!dma_ && (name == "SCC_InitDMA" || name == "SCC_RealTimeCamera_DMA" || name == "SCC_ReleaseDMA")) return false;
    return name.rfind("SCC_", 0) == 0;
}

// Every call is recorded, even one that then fails, so tests can check the whole sequence. A
// result of 0 is failure: a missing or failing export, or a step taken before the one it needs.
int SimulatedCamera::Call(const std::string& name, const std::filesystem::path& path) {
    calls.push_back(name);
    if (!HasExport(name) || failing.count(name)) return 0;
    if (name == "SCC_InitUserBitmap") buffer_ = true;
    // The picture goes with its buffer, so compressing after the release fails.
    if (name == "SCC_ReleaseUserBitmap") buffer_ = picture_ = false;
    if (name == "SCC_RealTimeCamera" || name == "SCC_RealTimeCamera_DMA") {
        if (!buffer_) return 0;
        picture_ = true;
    }
    if (name == "SCC_CompressUserBitmap") {
        if (!picture_) return 0;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                // Red grows to the right and green downward, over constant blue: x = 80 gives 80 *
                // 255 / 160 = 127.
                p[0] = static_cast<unsigned char>(x * 255 / kWidth);
                p[1] = static_cast<unsigned char>(y * 255 / kHeight);
                p[2] = 128;
            }
        return WriteJpeg(path, rgb, kWidth, kHeight) ? 1 : 0;
    }
    return 1;
}

std::string captureSource() { return setting("PELANDRA_CAMERA_SOURCE", &CaptureSettings::source, "v4l2src"); }
std::string captureDevice() { return setting("PELANDRA_CAMERA_DEVICE", &CaptureSettings::device, "/dev/video0"); }

void setCaptureSource(const std::string& element) {
    std::lock_guard lock(settings().mutex);
    settings().source = element;
}

void setCaptureDevice(const std::string& path) {
    std::lock_guard lock(settings().mutex);
    settings().device = path;
}

CameraLibrary* SharedLibrary() {
    static std::unique_ptr<CameraLibrary> library;
    // A failed load leaves the pointer null, so the next call tries again; once loaded, a later
    // change of the variable has no effect.
    if (!library && !cameraIs("none")) {
        if (cameraIs("simulated"))
            library = std::make_unique<SimulatedCamera>();
        else
            library = GStreamerCamera::Load();
    }
    return library.get();
}

bool RunSetupProgram(const std::filesystem::path& program) { return process::Run(program.string(), {}) != -1; }

}  // namespace camera
