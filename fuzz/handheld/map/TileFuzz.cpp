// The tile index file and the orthophoto tiles come from the package: drawing the background from
// any index (TILE_INDEX) or any tile bytes (otherwise) must never crash or hang.
#include <cstddef>
#include <cstdint>

#include <QImage>

#include "fuzz/handheld/map/FuzzSupport.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = mapfuzz::scratch();
    const char project[] = "0|0|64|64\n0|foto|tarvo.tarvo_union|0|0|0 0 0\n";
    fuzzing::writeFile(dir / "default.tarvo_project", project);
#ifdef TILE_INDEX
    fuzzing::writeFile(dir / "tarvo.tarvo_union", data, size);
#else
    // Tiles of 64 x 64 pixels, as the seeds are: a tile of another size is refused before it is
    // decoded, and a large input only costs time.
    if (size > 4096) return 0;
    const char index[] = "2|2|0|0|64|64|1\r\n1|1|0|0|64|64|16\r\n";
    fuzzing::writeFile(dir / "tarvo.tarvo_union", index);
    fuzzing::writeFile(dir / "tarvo_0.tarvo_jpeg", data, size);
    fuzzing::writeFile(dir / "tarvo_1_0.tarvo_jpeg", data, size);
#endif
    CMapEngine engine;
    engine.SetProjectFolder(dir);
    engine.LoadProject("default.tarvo_project");
    engine.SetClientSize(64, 64);
    QImage window(64, 64, QImage::Format_RGB32);
    DeviceContext dc(window);
    for (double extent : {64.0, 128.0, 1024.0}) {
        engine.ZoomToExtent(0, 0, extent, extent);
        engine.Redraw(dc, 0, 0, false);
    }
    return 0;
}
