// Vector layer files come from the package: scanning, identifying and drawing their records must
// never crash, hang or read outside a record.
#include <cstddef>
#include <cstdint>

#include "fuzz/handheld/map/FuzzSupport.h"
#include "handheld/map/ShapeFile.h"

// Stores the input as a layer file and walks its records twice, first with a null box and then
// with a fixed one, reading the points of each part and the attribute texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = mapfuzz::scratch();
    fuzzing::writeFile(dir / "layer.tarvo", data, size);
    CShapeFile file(dir, "layer.tarvo");
    const ShapeRecord::Box box{-100, -100, 100, 100};
    for (const ShapeRecord::Box* b : {static_cast<const ShapeRecord::Box*>(nullptr), &box}) {
        // Both passes share one file object, so without this the second would start where the
        // first stopped.
        file.Rewind();
        const std::uint8_t* r = nullptr;
        std::uint32_t offset = 0;
        std::size_t total = 0;
        while (file.ReadNextShape(b, r, &offset)) {
            for (std::uint32_t k = 0; k < ShapeRecord::PartCount(r); ++k) {
                std::uint32_t first = 0, end = 0;
                ShapeRecord::PartRange(r, k, first, end);
                const std::uint8_t *g, *p, *pt, *a;
                ShapeRecord::LocateArrays(r, g, p, pt, a);
                // The range is half-open: first 2 and end 5 read points 2, 3 and 4, and equal
                // bounds read none.
                for (std::uint32_t i = first; i < end; ++i) {
                    double x, y;
                    ShapeRecord::PointAt(pt, i, x, y);
                    total += x > y;
                }
            }
            ShapeRecord::ForEachAttribute(r, [&](const std::string& t) { total += t.size(); });
        }
        (void)total;
    }
    return 0;
}
