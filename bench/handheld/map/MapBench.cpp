// Speed of the map engine against plain baselines in the same process: the redraw of a 240 x 320
// view over layers of 50,000 to 800,000 polygons against QPainter drawing the same records from
// memory, the device context's clear of the view against QImage::fill, the redraw of 2,000
// polygons over the orthophoto (first and after a pan at the same scale) and alone against QPainter,
// the tile decoding against libjpeg-turbo decoding the same tiles at the same scale, and the
// refusal of a tile whose header claims far more than the tile index. The ratios are taken from
// the medians of several runs: bench_handheld_map --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

constexpr double kX0 = 1500000, kY0 = 4500000;
// The view of the layer benchmarks: 240 x 320 map units around column 250, row 50 of the grid.
const ShapeRecord::Box kView{kX0 + 4880, kY0 + 840, kX0 + 5120, kY0 + 1160};

// n parcels on a grid of 500 columns of 20-unit cells: the first n of one sequence, so every
// layer holds the same parcels around the view. Beside it a project naming it alone.
const std::string& layerOf(int n) {
    static std::map<int, std::string> names;
    std::string& name = names[n];
    if (name.empty()) {
        name = "layer" + std::to_string(n);
        std::ofstream f(folder() / (name + ".tarvo"), std::ios::binary);
        std::mt19937 rng(1);
        for (int i = 0; i < n; ++i) f << polygon(kX0 + (i % 500) * 20.0, kY0 + (i / 500) * 20.0, 9, 9, rng);
        std::ofstream(folder() / (name + ".tarvo_project"), std::ios::binary)
            << "1500000|4500000|1510000|4510000\r\n3|particelle|" << name << ".tarvo|0|0|0 255 0\r\n";
    }
    return name;
}

const fs::path bigLayer() { return folder() / (layerOf(200000) + ".tarvo"); }

// A redraw of the view over a layer of range(0) polygons.
void BM_EngineRedrawOfLayer(benchmark::State& state) {
    const std::string& name = layerOf(int(state.range(0)));
    CMapEngine engine;
    engine.SetProjectFolder(folder());
    engine.LoadProject(name + ".tarvo_project");
    engine.SetClientSize(240, 320);
    engine.ZoomToExtent(kView.xmin, kView.ymin, kView.xmax, kView.ymax);
    QImage window(240, 320, QImage::Format_RGB32);
    DeviceContext dc(window);
    CShapeFile& file = *engine.Layer(0)->GetShapeFile();
    const std::uint64_t before = file.RecordsRead();
    for (auto _ : state) {
        engine.InvalidateLayers();
        engine.Redraw(dc, 0, 0, false);
    }
    state.counters["records_read"] = double(file.RecordsRead() - before) / double(state.iterations());
}

// The baseline: the same records, held in memory, drawn by QPainter at the same transform: a
// white buffer, each part of each record as a polyline of its rounded screen points in a one-pixel
// pen, the buffer copied to the window.
void BM_SameRecordsDrawnFromMemory(benchmark::State& state) {
    const std::string& name = layerOf(int(state.range(0)));
    std::vector<std::vector<std::uint8_t>> records;
    {
        CShapeFile file(folder(), name + ".tarvo");
        const std::uint8_t* r = nullptr;
        while (file.ReadNextShape(&kView, r, nullptr)) records.emplace_back(r, r + ShapeRecord::Size(r));
    }
    const MapTransform transform{(kView.xmin + kView.xmax) / 2, (kView.ymin + kView.ymax) / 2, 1.0, 240, 320};
    QImage window(240, 320, QImage::Format_RGB32);
    QImage back(240, 320, QImage::Format_RGB32);
    QPolygon poly;
    for (auto _ : state) {
        back.fill(Qt::white);
        QPainter p(&back);
        p.setPen(QPen(QColor(0, 255, 0), 0));
        for (const auto& record : records) {
            const std::uint8_t *groups, *parts, *points, *attributes;
            ShapeRecord::LocateArrays(record.data(), groups, parts, points, attributes);
            for (std::uint32_t k = 0; k < ShapeRecord::PartCount(record.data()); ++k) {
                std::uint32_t first, end;
                ShapeRecord::PartRange(record.data(), k, first, end);
                poly.resize(0);
                for (std::uint32_t i = first; i < end; ++i) {
                    double x, y;
                    ShapeRecord::PointAt(points, i, x, y);
                    transform.MapToScreen(x, y);
                    poly << QPoint(MapTransform::RoundPixel(x), MapTransform::RoundPixel(y));
                }
                p.drawPolyline(poly);
            }
        }
        p.end();
        std::memcpy(window.bits(), back.constBits(), std::size_t(back.sizeInBytes()));
        benchmark::DoNotOptimize(window.constBits());
    }
    state.counters["records"] = double(records.size());
}

// A 240 x 320 clear: the device context's filled rectangle (range(0) = 0) and fill (1) against
// QImage::fill (2) of the same image.
void BM_ClearOfView(benchmark::State& state) {
    QImage image(240, 320, QImage::Format_RGB32);
    DeviceContext dc(image);
    dc.SelectPen(kWhite);
    dc.SelectBrush(kWhite);
    for (auto _ : state) {
        if (state.range(0) == 0)
            dc.Rectangle(0, 0, 240, 320);
        else if (state.range(0) == 1)
            dc.FillRect(0, 0, 240, 320, kWhite);
        else
            image.fill(Qt::white);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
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
    static void writeTile(const fs::path& p, int seed, int size = 1024) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        std::FILE* out = std::fopen(p.c_str(), "wb");
        jpeg_stdio_dest(&c, out);
        c.image_width = c.image_height = JDIMENSION(size);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 75, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::mt19937 rng{unsigned(seed)};
        std::vector<unsigned char> row(std::size_t(size) * 3);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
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

// range(0): 0 the vector layer alone, 1 over the orthophoto as at the first redraw (no tile
// decoded yet), 2 over the orthophoto after a pan at the same scale. Each redraw follows a pan.
void BM_EngineFullRedraw(benchmark::State& state) {
    CMapEngine engine;
    engine.SetProjectFolder(scene().dir);
    engine.LoadProject("default.tarvo_project");
    engine.SetClientSize(240, 320);
    engine.ZoomToExtent(1500000, 4500000, 1500480, 4500640);
    engine.Layer(0)->SetVisible(state.range(0) != 0);
    CTileCache& cache = engine.Layer(0)->GetRasterLayer()->TileCache();
    QImage window(240, 320, QImage::Format_RGB32);
    DeviceContext dc(window);
    engine.Redraw(dc, 0, 0, false);
    int k = 0;
    for (auto _ : state) {
        engine.Pan(++k % 2 ? 4 : -4, 0);
        if (state.range(0) == 1) cache.Clear();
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
// every tile is decoded whole at 1/v, with an empty cache each time.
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
        raster.TileCache().Clear();  // every tile decoded, as at the first redraw
        engine.InvalidateLayers();
        engine.Redraw(dc, 0, 0, false);
    }
    state.counters["tiles_per_redraw"] = double(raster.TilesDrawn()) / double(state.iterations());
}

// The baseline: libjpeg-turbo decoding the same four tiles at the same scale into one buffer.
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

// A 64 x 64 tile whose header claims 30000 x 30000: refused before decoding. The growth of the
// process's peak memory over the run is reported.
void BM_OversizedHeaderTile(benchmark::State& state) {
    const fs::path dir = folder() / "oversized";
    fs::create_directories(dir);
    VectorScene::writeTile(dir / "tarvo_0.tarvo_jpeg", 7, 64);
    {
        std::fstream f(dir / "tarvo_0.tarvo_jpeg", std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const std::size_t sof = bytes.find("\xFF\xC0");
        const unsigned char size[4] = {0x75, 0x30, 0x75, 0x30};  // 30000, 30000
        f.seekp(std::streamoff(sof + 5));
        f.write(reinterpret_cast<const char*>(size), 4);
    }
    std::ofstream(dir / "tarvo.tarvo_union", std::ios::binary) << "1|1|0|0|64|64|1\r\n";
    std::ofstream(dir / "p", std::ios::binary) << "0|0|64|64\r\n0|foto|tarvo.tarvo_union|0|0|0 0 0\r\n";
    CMapEngine engine;
    engine.SetProjectFolder(dir);
    engine.LoadProject("p");
    engine.SetClientSize(240, 320);
    engine.ZoomToExtent(32 - 120, 32 - 160, 32 + 120, 32 + 160);
    QImage window(240, 320, QImage::Format_RGB32);
    DeviceContext dc(window);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        engine.InvalidateLayers();
        engine.Redraw(dc, 0, 0, false);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const CRasterLayer& raster = *engine.Layer(0)->GetRasterLayer();
    state.counters["tiles_opened"] = raster.TilesOpened();
    state.counters["tiles_drawn"] = raster.TilesDrawn();
    state.counters["peak_growth_kB"] = double(after.ru_maxrss - before.ru_maxrss);
}

}  // namespace

BENCHMARK(BM_PlainReadOfLayerFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxScanOfLayerFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRedrawOfLayer)->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameRecordsDrawnFromMemory)->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterPolygonsFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearOfView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFullRedraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterLayerDecode)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecodeSameTiles)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OversizedHeaderTile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Keep freed memory on the heap: otherwise whether a redraw's large blocks (a decoded tile, a
    // baseline's buffer) come from fresh pages depends on the largest block freed before (the index of the biggest layer
    // resets the allocator's threshold), which would time the allocator, not the drawing.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SilentPrompter silent;
    prompt::install(&silent);
    benchmark::Initialize(&argc, argv);
    // The layer files are written before any timing and on disk before it starts.
    for (int n : {50000, 200000, 800000}) layerOf(n);
    ::sync();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
