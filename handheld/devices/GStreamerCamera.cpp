// The camera library on the video capture device, through GStreamer (see GStreamerCamera in
// Camera.h). One frame of the capture source is encoded by jpegenc and kept until it is written.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <gst/gst.h>

#include "handheld/devices/Camera.h"
#include "platform/core/FileReplacement.h"

namespace camera {

namespace {

// Frames taken before the one that is kept: a camera's first frames are often dark.
constexpr int kSettleFrames = 4;
// A capture that gives no frame in this time has failed.
constexpr auto kCaptureLimit = std::chrono::seconds(10);

// Exports without a step of their own in Call, such as SCC_InitLCD, simply succeed. The DMA names
// are absent, so HasExport turns them down.
const char* const kExports[] = {"SCC_InitACEX",           "SCC_InitLCD",           "SCC_InitCamera",
                                "SCC_InitUserBitmap",     "SCC_AllocRGB_BitmapMemory", "SCC_RealTimeCamera",
                                "SCC_CompressUserBitmap", "SCC_FreeRGB_BitmapMemory", "SCC_ReleaseUserBitmap",
                                "SCC_ReleaseACEX",        "SCC_ReleaseLCD"};

void warn(const std::string& text) { std::fprintf(stderr, "camera: %s\n", text.c_str()); }

// Element names are plain factory names; anything else is no element.
bool plainElementName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

bool hasFactory(const std::string& name) {
    // The name comes from a setting or the environment, so its form is checked before GStreamer
    // sees it.
    if (!plainElementName(name)) return false;
    GstElementFactory* f = gst_element_factory_find(name.c_str());
    if (!f) return false;
    // gst_element_factory_find hands over a reference; only the factory's existence matters here.
    gst_object_unref(f);
    return true;
}

bool hasDeviceProperty(GstElement* element) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device") != nullptr;
}

// The source element with its device set where it takes one; null when it cannot be made.
GstElement* makeSource() {
    const std::string name = captureSource();
    if (!plainElementName(name)) return nullptr;
    // The new element has a floating reference: the bin it is added to takes it over, or the
    // caller has to release it.
    GstElement* src = gst_element_factory_make(name.c_str(), nullptr);
    if (src && hasDeviceProperty(src)) g_object_set(src, "device", captureDevice().c_str(), nullptr);
    return src;
}

// Takes the messages on the bus; true, with the error reported, when one was an error.
bool busError(GstBus* bus) {
    // Does not wait. Messages of other types ahead of the error are discarded, which also keeps
    // the bus from filling up.
    GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!msg) return false;
    GError* err = nullptr;
    // The parsed error is a copy that must be freed here, apart from the message.
    gst_message_parse_error(msg, &err, nullptr);
    warn(std::string("capture failed: ") + (err ? err->message : "unknown error"));
    if (err) g_error_free(err);
    gst_message_unref(msg);
    return true;
}

}  // namespace

struct GStreamerCamera::Pipeline {
    // The one reference held here; dropPipeline gives it back.
    GstElement* bin = nullptr;
    GstElement* sink = nullptr;  // owned by bin
};

std::unique_ptr<GStreamerCamera> GStreamerCamera::Load() {
    // Runs once per process, and its result is remembered, so a failed start is not tried again.
    static const bool initialised = [] {
        GError* err = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) warn(std::string("GStreamer cannot start: ") + (err ? err->message : "unknown error"));
        if (err) g_error_free(err);
        return ok;
    }();
    if (!initialised) return nullptr;
    // Checking the elements now makes a missing plugin show up as a missing library instead of a
    // failed photo later.
    for (const std::string& name : {captureSource(), std::string("videoconvert"), std::string("jpegenc"),
                                    std::string("appsink")})
        if (!hasFactory(name)) {
            warn("no GStreamer element \"" + name + "\"");
            return nullptr;
        }
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<GStreamerCamera>(new GStreamerCamera());
}

// Defined here because Pipeline is a complete type only in this file, and unique_ptr needs that to
// delete it.
GStreamerCamera::~GStreamerCamera() { dropPipeline(); }

bool GStreamerCamera::HasExport(const std::string& name) const {
    for (const char* e : kExports)
        if (name == e) return true;
    return false;
}

// Makes a source element only to learn whether it takes a device, then tries to open that device.
// When the element itself cannot be made, its name is returned in place of a device path.
std::string GStreamerCamera::UnavailableDevice() {
    GstElement* src = makeSource();
    if (!src) return captureSource();
    std::string missing;
    if (hasDeviceProperty(src)) {
        const std::string device = captureDevice();
        // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor
        // out of programs started meanwhile.
        const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            missing = device;
        else
            ::close(fd);
    }
    gst_object_unref(src);
    return missing;
}

// The steps depend on each other: a capture needs the pipeline from SCC_InitACEX and the flag from
// SCC_InitUserBitmap, and compressing needs the JPEG of a successful capture. The path matters
// only to SCC_CompressUserBitmap.
int GStreamerCamera::Call(const std::string& name, const std::filesystem::path& path) {
    if (!HasExport(name)) return 0;
    if (name == "SCC_InitACEX") return buildPipeline() ? 1 : 0;
    if (name == "SCC_InitUserBitmap") {
        buffer_ = true;
        return 1;
    }
    if (name == "SCC_RealTimeCamera") return buffer_ && capture() ? 1 : 0;
    if (name == "SCC_CompressUserBitmap") {
        if (jpeg_.empty() || path.empty()) return 0;
        if (!core::replaceFile(path, jpeg_)) return 0;
        return 1;
    }
    if (name == "SCC_ReleaseUserBitmap") {
        buffer_ = false;
        jpeg_.clear();
    }
    if (name == "SCC_ReleaseACEX") dropPipeline();
    return 1;
}

bool GStreamerCamera::buildPipeline() {
    // A repeated SCC_InitACEX starts afresh, which also picks up a changed source or device.
    dropPipeline();
    GstElement* src = makeSource();
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* encode = gst_element_factory_make("jpegenc", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!src || !convert || !encode || !sink) {
        for (GstElement* e : {src, convert, encode, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        warn("the capture pipeline cannot be made");
        return false;
    }
    // The source ends the stream by itself after 4 + 1 = 5 frames, as many as capture pulls.
    g_object_set(src, "num-buffers", kSettleFrames + 1, nullptr);
    // Without sync, frames are handed over as they come instead of by their timestamps. The queue
    // holds two; the sink then makes the pipeline wait until capture pulls one.
    g_object_set(sink, "sync", FALSE, "max-buffers", 2u, nullptr);
    auto p = std::make_unique<Pipeline>();
    p->bin = gst_pipeline_new("camera");
    p->sink = sink;
    // From here the bin owns the elements, and the sink pointer in Pipeline is only borrowed.
    gst_bin_add_many(GST_BIN(p->bin), src, convert, encode, sink, nullptr);
    // Stored before linking, so that dropPipeline can clean up when the link fails.
    pipeline_ = std::move(p);
    if (!gst_element_link_many(src, convert, encode, sink, nullptr)) {
        warn("the capture elements cannot be linked");
        dropPipeline();
        return false;
    }
    return true;
}

// Runs the pipeline until five frames have come, the stream ends, an error is reported or the time
// is up, then stops it. jpeg_ holds the picture only when the result is true.
bool GStreamerCamera::capture() {
    // Cleared first, so a failed capture cannot leave an earlier photo to be written.
    jpeg_.clear();
    if (!pipeline_) return false;
    GstElement* bin = pipeline_->bin;
    GstBus* bus = gst_element_get_bus(bin);
    // The change may still be in progress when this returns; only an outright failure counts, and
    // later trouble arrives on the bus.
    bool ok = gst_element_set_state(bin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (!ok) busError(bus);
    const auto deadline = std::chrono::steady_clock::now() + kCaptureLimit;
    int frames = 0;
    // Frames 0 to 4 are pulled and each replaces the one before, so the fifth remains. When the
    // stream ends early, the last frame that came is used.
    while (ok && frames <= kSettleFrames) {
        GstSample* sample = nullptr;
        // Waits at most 100 ms, so that the end of the stream, errors and the deadline are looked
        // at regularly while no frame arrives.
        g_signal_emit_by_name(pipeline_->sink, "try-pull-sample", static_cast<GstClockTime>(100 * GST_MSECOND),
                              &sample);
        if (sample) {
            ++frames;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // Copied because the mapped memory belongs to the buffer and is gone after the
                // unmap.
                jpeg_.assign(reinterpret_cast<const char*>(map.data), map.size);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            continue;
        }
        gboolean eos = FALSE;
        // An empty pull means either a timeout or the end of the stream; this property tells them
        // apart. The end is no error in itself, as the JPEG check below decides.
        g_object_get(pipeline_->sink, "eos", &eos, nullptr);
        if (eos) break;
        if (busError(bus)) {
            ok = false;
        } else if (std::chrono::steady_clock::now() > deadline) {
            warn("the capture source gave no picture in time");
            ok = false;
        }
    }
    // The device is closed as soon as the frame is there.
    gst_element_set_state(bin, GST_STATE_NULL);
    // gst_element_get_bus returned a reference of its own.
    gst_object_unref(bus);
    // Only a whole JPEG counts: it starts with SOI and ends with EOI.
    if (ok && !(jpeg_.size() >= 4 && jpeg_.compare(0, 2, "\xFF\xD8") == 0 &&
                jpeg_.compare(jpeg_.size() - 2, 2, "\xFF\xD9") == 0)) {
        if (frames > 0) warn("the capture gave no JPEG picture");
        ok = false;
    }
    if (!ok) jpeg_.clear();
    return ok;
}

void GStreamerCamera::dropPipeline() {
    if (!pipeline_) return;
    // An element must be back in the NULL state before its last reference goes. Releasing the bin
    // then releases the elements in it, the sink included.
    gst_element_set_state(pipeline_->bin, GST_STATE_NULL);
    gst_object_unref(pipeline_->bin);
    pipeline_.reset();
}

}  // namespace camera
