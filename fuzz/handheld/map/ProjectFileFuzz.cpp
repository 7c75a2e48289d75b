// Map project files come from the package: loading one must never crash or hang, whatever its lines.
#include <cstddef>
#include <cstdint>

#include "fuzz/handheld/map/FuzzSupport.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"

// Loads the input as a map project through a new engine, sets the view and client size, then asks
// each layer whether it can be drawn and for its field names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = mapfuzz::scratch();
    // The static initialiser runs once per process, so these two companion files stay the same
    // between inputs and only the project file is rewritten.
    static const bool ready = [&] {
        fuzzing::writeFile(dir / "Fogli.tarvo", "");
        const char index[] = "2|2|0|0|64|64|1\r\n1|1|0|0|64|64|16\r\n";
        fuzzing::writeFile(dir / "tarvo.tarvo_union", index);
        return true;
    }();
    (void)ready;
    fuzzing::writeFile(dir / "default.tarvo_project", data, size);
    CMapEngine engine;
    engine.SetProjectFolder(dir);
    engine.LoadProject("default.tarvo_project");
    engine.SetDefaultView();
    engine.SetClientSize(240, 320);
    for (int i = 0; i < engine.LayerCount(); ++i) {
        (void)engine.IsLayerDrawable(i);
        (void)engine.Layer(i)->GetFieldNames();
    }
    double x = 1, y = 1;
    engine.MapToScreen(x, y);
    engine.ScreenToMap(x, y);
    return 0;
}
