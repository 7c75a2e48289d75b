// Setting the current parcel by a map point, on a comune of 5,000 parcels with a 50,000-shape
// parcel layer, against what it cannot do without: drawing that one parcel's record (held in
// memory) at the view the command ends on, plus the parcel's database look-up. A raw scan of the
// layer file to the shape is kept for comparison with the former whole-file scans.
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "handheld/app/CMapWnd.h"
#include "handheld/app/CommandIds.h"
#include "handheld/inspection/ParcelWork.h"
#include "handheld/map/DrawnGeometry.h"
#include "handheld/map/MapDrawContext.h"
#include "handheld/map/ShapeRecord.h"
#include "handheld/package/HandheldSchema.h"
#include "handheld/package/HandheldSql.h"
#include "platform/prompt/Prompter.h"

namespace {

namespace fs = std::filesystem;

class QuietPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

constexpr int kColumns = 250, kRows = 200;  // 50,000 shapes of 10 x 10 m
constexpr int kParcels = 5000;
constexpr double kX0 = 1500000, kY0 = 4980000;

std::string idOf(int i) { return "A123" + std::to_string(1000000 + i).substr(1) + "_"; }

struct Fixture {
    fs::path dir;
    Fixture() {
        dir = fs::temp_directory_path() / ("bench_current_parcel_" + std::to_string(::getpid()));
        fs::create_directories(dir / "PHOTO");
        std::ofstream layer(dir / "particelle.tarvo", std::ios::binary);
        for (int i = 0; i < kColumns * kRows; ++i) {
            const double x = kX0 + (i % kColumns) * 10, y = kY0 + (i / kColumns) * 10;
            CDrawnGeometry g(3);
            for (auto [px, py] : {std::pair{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}}) g.AddVertex(px, py);
            // The parcels of the database are the last ones of the file.
            const std::uint8_t* r = g.Encode(true, {idOf(kColumns * kRows - 1 - i), "1"});
            layer.write(reinterpret_cast<const char*>(r), ShapeRecord::Size(r));
        }
        layer.close();
        std::ofstream(dir / "particelle.tarvo_props") << "ID_PART|FOGLIO|\r\n";
        std::ofstream(dir / "default.tarvo_project")
            << "1500000|4980000|1502500|4982000\r\n3|Particelle|particelle.tarvo|0|0|255 0 0\r\n";
        sqlite3* db = HandheldSql::Open(dir / "db_comu.db", HandheldSql::OpenMode::Create);
        for (const char* create : HandheldSchema::ComuneDbTables()) HandheldSql::Execute(db, create);
        HandheldSql::Execute(db, "BEGIN");
        for (int i = 0; i < kParcels; ++i)
            HandheldSql::Execute(db, "INSERT INTO PART_DICH VALUES (?,'A123','001','002',NULL,1,?,NULL,0,0,'A',1,1,'N',NULL)",
                                 {idOf(i), std::to_string(i)});
        HandheldSql::Execute(db, "COMMIT");
        HandheldSql::Close(db);
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture* g_fixture = nullptr;

// The last shape of the file, whose ID_PART is parcel 0.
constexpr double kPointX = kX0 + (kColumns - 1) * 10 + 5, kPointY = kY0 + (kRows - 1) * 10 + 5;

// The comune database and the map window on it, drawn once.
struct OpenMap {
    sqlite3* db = HandheldSql::Open(g_fixture->dir / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    CMapWnd wnd{MapContext{db, g_fixture->dir, g_fixture->dir / "PHOTO", "AG1"}};
    OpenMap() {
        wnd.resize(240, 294);
        wnd.Create();
        wnd.RedrawMap();
    }
    ~OpenMap() { HandheldSql::Close(db); }
};

void BM_CurrentParcelByPoint(benchmark::State& state) {
    OpenMap map;
    CMapWnd& wnd = map.wnd;
    for (auto _ : state) {
        wnd.m_engine.SetCursorPosition(kPointX, kPointY);
        wnd.OnCommand(cmd::CurrentParcelByPoint);  // identify, zoom, redraw, parcel lookup
        if (wnd.m_strIdPart != idOf(0)) state.SkipWithError("parcel not found");
    }
}
BENCHMARK(BM_CurrentParcelByPoint)->Unit(benchmark::kMillisecond);

// The baseline: the parcel's record from memory drawn into a back buffer of the window's size
// at the transform the command leaves, copied to the window, and the parcel looked up.
void BM_OneRecordDrawnAndLookedUp(benchmark::State& state) {
    OpenMap map;
    CMapWnd& wnd = map.wnd;
    sqlite3* db = map.db;
    wnd.m_engine.SetCursorPosition(kPointX, kPointY);
    wnd.OnCommand(cmd::CurrentParcelByPoint);
    const std::vector<std::uint8_t> record = wnd.m_engine.HilitedRecord();
    const MapTransform transform = wnd.m_engine.Transform();
    if (record.empty()) state.SkipWithError("parcel not found");
    QImage window(transform.width, transform.height, QImage::Format_RGB32);
    DeviceContext dc(window);
    QImage back(transform.width, transform.height, QImage::Format_RGB32);
    for (auto _ : state) {
        DeviceContext backDc(back);
        backDc.SelectPen(kWhite);
        backDc.SelectBrush(kWhite);
        backDc.Rectangle(0, 0, transform.width, transform.height);
        backDc.SelectPen(kBlack);
        const MapDrawContext context{&backDc, transform, {}};
        context.DrawShape(record.data());
        dc.BitBlt(0, 0, transform.width, transform.height, back, 0, 0);
        if (!ParcelWork::Lookup(db, idOf(0))) state.SkipWithError("no parcel row");
    }
}
BENCHMARK(BM_OneRecordDrawnAndLookedUp)->Unit(benchmark::kMillisecond);

void BM_RawBoundingBoxScan(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(g_fixture->dir / "particelle.tarvo", std::ios::binary);
        std::vector<std::uint8_t> rec;
        std::uint8_t head[8];
        bool found = false;
        while (!found && in.read(reinterpret_cast<char*>(head), 8)) {
            const std::uint32_t size = ShapeRecord::ReadU32(head);
            rec.resize(size);
            std::copy(head, head + 8, rec.begin());
            in.read(reinterpret_cast<char*>(rec.data() + 8), size - 8);
            const auto b = ShapeRecord::Bounds(rec.data());
            found = ShapeRecord::Type(rec.data()) != 999 && b.xmin <= kPointX && kPointX <= b.xmax &&
                    b.ymin <= kPointY && kPointY <= b.ymax;
        }
        if (!found) state.SkipWithError("no shape at the point");
        benchmark::DoNotOptimize(rec.data());
    }
}
BENCHMARK(BM_RawBoundingBoxScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Keep freed memory on the heap, so a large block freed and taken again does not time the first
    // touch of pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietPrompter quiet;
    prompt::ScopedPrompter scoped(quiet);
    Fixture fixture;
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
