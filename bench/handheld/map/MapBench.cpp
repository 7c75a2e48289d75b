// Speed of the map engine against plain baselines: the bounding-box scan of a large layer file
// against reading the same file, the vector redraw against QPainter drawing the same polygons
// from memory, and the tile decoding against djpeg on the same tiles.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <jpeglib.h>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/RasterLayer.h"
#include "handheld/map/ShapeFile.h"
#include "platform/prompt/Prompter.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

class SilentPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

fs::path folder() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "map-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

void put(std::string& b, const void* p, std::size_t n) { b.append(static_cast<const char*>(p), n); }
template <class T>
void put(std::string& b, T v) {
    put(b, &v, sizeof v);  // the bench host is little-endian, as the format
}

using Ring = std::vector<std::pair<double, double>>;

// A polygon record: an irregular ring of `n` points around (cx, cy).
std::string polygon(double cx, double cy, double radius, int n, std::mt19937& rng, Ring* ring = nullptr) {
    std::uniform_real_distribution<double> jitter(0.6, 1.0);
    Ring pts;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n, r = radius * jitter(rng);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    pts.push_back(pts.front());
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    for (auto [x, y] : pts) xmin = std::min(xmin, x), ymin = std::min(ymin, y), xmax = std::max(xmax, x), ymax = std::max(ymax, y);
    std::string b;
    put<std::uint32_t>(b, 0);
    put<std::int32_t>(b, 3);
    for (double v : {xmin, ymin, xmax, ymax}) put(b, v);
    put<std::uint32_t>(b, 1);
    put<std::uint32_t>(b, 1);
    put<std::uint32_t>(b, std::uint32_t(pts.size()));
    put<std::uint32_t>(b, 0);
    put<std::int32_t>(b, 0);
    for (auto [x, y] : pts) put(b, x), put(b, y);
    const char id[] = "A12300045";
    put<std::int16_t>(b, std::int16_t(sizeof id));
    put(b, id, sizeof id);
    std::uint32_t size = std::uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    if (ring) *ring = pts;
    return b;
}

// 200,000 parcels on a 500 x 400 grid of 20-unit cells.
const fs::path& bigLayer() {
    static const fs::path p = [] {
        fs::path path = folder() / "big.tarvo";
        std::ofstream f(path, std::ios::binary);
        std::mt19937 rng(1);
        for (int i = 0; i < 200000; ++i) f << polygon(1500000 + (i % 500) * 20.0, 4500000 + (i / 500) * 20.0, 9, 9, rng);
        return path;
    }();
    return p;
}

void BM_PlainReadOfLayerFile(benchmark::State& state) {
    const fs::path& p = bigLayer();
    std::vector<char> buf(65536);
    for (auto _ : state) {
        std::FILE* f = std::fopen(p.c_str(), "rb");
        std::size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(p)));
}

void BM_BoxScanOfLayerFile(benchmark::State& state) {
    const fs::path& p = bigLayer();
    CShapeFile file(p.parent_path(), p.filename().string());
    // A 240 x 320 view at 1 unit per pixel in the middle of the layer; range(0) = 1: no box at all.
    const ShapeRecord::Box view{1505000, 4504000, 1505240, 4504320};
    const ShapeRecord::Box* box = state.range(0) ? nullptr : &view;
    std::size_t found = 0;
    for (auto _ : state) {
        file.Rewind();
        const std::uint8_t* r;
        found = 0;
        while (file.ReadNextShape(box, r, nullptr)) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.counters["records"] = double(found);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(p)));
}

// 2,000 parcels inside a 240 x 320 view at 2 units per pixel (scale 0.5), plus as many outside it;
// the same polygons in screen pixels for QPainter. Four orthophoto tiles meet at the view's centre.
struct VectorScene {
    fs::path dir = folder() / "scene";
    std::vector<QPolygon> screenPolygons;
    VectorScene() {
        fs::create_directories(dir);
        std::ofstream f(dir / "particelle.tarvo", std::ios::binary);
        std::mt19937 rng(2);
        for (int i = 0; i < 4000; ++i) {
            const bool inside = i % 2 == 0;
            const int cell = i / 2;
            double cx = 1500000 + (cell % 40) * 12.0 + 6, cy = 4500000 + (cell / 40) * 12.8 + 6.4;
            if (!inside) cx += 10000;
            Ring ring;
            f << polygon(cx, cy, 5.8, 12, rng, &ring);
            if (inside) {
                QPolygon poly;
                for (auto [x, y] : ring) {
                    double sx = (x - 1500240) * 0.5 + 120, sy = 160 - (y - 4500320) * 0.5;
                    poly << QPoint(int(sx + 0.5), int(sy + 0.5));
                }
                screenPolygons.push_back(poly);
            }
        }
        std::ofstream(dir / "default.tarvo_project", std::ios::binary)
            << "1500000|4500000|1500480|4500640\r\n"
               "0|foto|tarvo.tarvo_union|0.0|0.0|0 0 0\r\n"
               "3|particelle|particelle.tarvo|0.3|0.0|0 255 0\r\n";
        std::ofstream(dir / "tarvo.tarvo_union", std::ios::binary)
            << "2|2|1499216|4499296|1024|1024|1\r\n1|1|1499216|4499296|1024|1024|16\r\n";
        for (int k = 0; k < 4; ++k) writeTile(dir / ("tarvo_" + std::to_string(k) + ".tarvo_jpeg"), k);
    }
    static void writeTile(const fs::path& p, int seed) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        std::FILE* out = std::fopen(p.c_str(), "wb");
        jpeg_stdio_dest(&c, out);
        c.image_width = c.image_height = 1024;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 75, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::mt19937 rng{unsigned(seed)};
        std::vector<unsigned char> row(1024 * 3);
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                int n = int(rng() % 40);
                row[3 * x] = (unsigned char)(90 + 40 * std::sin(x / 37.0) + n);
                row[3 * x + 1] = (unsigned char)(110 + 40 * std::cos(y / 23.0) + n);
                row[3 * x + 2] = (unsigned char)(70 + ((x ^ y) & 31) + n);
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(out);
    }
};

VectorScene& scene() {
    static VectorScene s;
    return s;
}

// range(0): 0 vector layer only, 1 vector layer over the orthophoto.
void BM_EngineFullRedraw(benchmark::State& state) {
    CMapEngine engine;
    engine.SetProjectFolder(scene().dir);
    engine.LoadProject("default.tarvo_project");
    engine.SetClientSize(240, 320);
    engine.ZoomToExtent(1500000, 4500000, 1500480, 4500640);
    engine.Layer(0)->SetVisible(state.range(0) == 1);
    QImage window(240, 320, QImage::Format_RGB32);
    DeviceContext dc(window);
    for (auto _ : state) {
        engine.InvalidateLayers();
        engine.Redraw(dc, 0, 0, false);
    }
    state.counters["scale"] = engine.Scale();
}

void BM_QPainterPolygonsFromMemory(benchmark::State& state) {
    QImage image(240, 320, QImage::Format_RGB32);
    const auto& polys = scene().screenPolygons;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QColor(0, 255, 0), 0));
        for (const QPolygon& poly : polys) p.drawPolyline(poly);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["polygons"] = double(polys.size());
}

// The tiles alone: the raster layer drawing a 240 x 320 view centred where the four tiles meet, so
// every tile is decoded whole at 1/v.
void BM_RasterLayerDecode(benchmark::State& state) {
    const double v = double(state.range(0));
    CMapEngine engine;
    engine.SetProjectFolder(scene().dir);
    engine.LoadProject("default.tarvo_project");
    engine.Layer(1)->SetVisible(false);
    engine.SetClientSize(240, 320);
    engine.ZoomToExtent(1500240 - 120 * v, 4500320 - 160 * v, 1500240 + 120 * v, 4500320 + 160 * v);
    QImage window(240, 320, QImage::Format_RGB32);
    DeviceContext dc(window);
    CRasterLayer& raster = *engine.Layer(0)->GetRasterLayer();
    for (auto _ : state) {
        engine.InvalidateLayers();
        engine.Redraw(dc, 0, 0, false);
    }
    state.counters["tiles_per_redraw"] = double(raster.TilesDrawn()) / double(state.iterations());
}

// What djpeg does in-process, without writing its output: the lower bound for decoding.
void BM_LibjpegDecodeSameTiles(benchmark::State& state) {
    std::vector<unsigned char> rows;
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) {
            std::FILE* in = std::fopen((scene().dir / ("tarvo_" + std::to_string(k) + ".tarvo_jpeg")).c_str(), "rb");
            jpeg_decompress_struct c{};
            jpeg_error_mgr err{};
            c.err = jpeg_std_error(&err);
            jpeg_create_decompress(&c);
            jpeg_stdio_src(&c, in);
            jpeg_read_header(&c, TRUE);
            c.scale_denom = unsigned(state.range(0));
            jpeg_start_decompress(&c);
            rows.resize(std::size_t(c.output_width) * 3 * c.output_height);
            while (c.output_scanline < c.output_height) {
                JSAMPROW r = rows.data() + std::size_t(c.output_scanline) * c.output_width * 3;
                jpeg_read_scanlines(&c, &r, 1);
            }
            jpeg_finish_decompress(&c);
            jpeg_destroy_decompress(&c);
            std::fclose(in);
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_DjpegScaleSameTiles(benchmark::State& state) {
    const std::string scale = "1/" + std::to_string(state.range(0));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 4; ++k) {
            std::string tile = (scene().dir / ("tarvo_" + std::to_string(k) + ".tarvo_jpeg")).string();
            const char* argv[] = {"djpeg", "-scale", scale.c_str(), "-outfile", "/dev/null", tile.c_str(), nullptr};
            pid_t pid;
            if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
                state.SkipWithError("djpeg is not available");
                return;
            }
            int status;
            waitpid(pid, &status, 0);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(BM_PlainReadOfLayerFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxScanOfLayerFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPolygonsFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterLayerDecode)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecodeSameTiles)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DjpegScaleSameTiles)->Arg(1)->Arg(2)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SilentPrompter silent;
    prompt::install(&silent);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
