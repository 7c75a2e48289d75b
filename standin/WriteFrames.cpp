/*
 * Reads a flat, ordered list of frames into row writes with one cursor, which moves on only when
 * the frame there has the expected key. The first mismatch or bad count fills `bad` and stops the
 * reading, so the row in progress is dropped and the rows before it are returned.
 */
#include "standin/WriteFrames.h"

namespace standin {

std::vector<Database::Write> readWrites(const std::vector<remote::wire::Frame>& frames, std::size_t first,
                                        std::string& bad) {
    std::vector<Database::Write> writes;
    bad.clear();
    std::size_t i = first;
    auto take = [&](const char* key, std::string& into) {
        if (i >= frames.size() || frames[i].key != key) {
            bad = std::string("expected ") + key;
            return false;
        }
        into = std::string(frames[i++].payload);
        return true;
    };
    while (i < frames.size() && bad.empty()) {
        Database::Write w;
        std::string id, shape, n, count;
        if (!take("table", w.table) || !take("operation", w.operation) || !take("id", id) ||
            !take("shapefile", shape) || !take("n", n) || !take("attributes", count))
            break;
        auto c = remote::wire::parseInt(count);
        if (!c || *c < 0 || *c > 10000) {
            bad = "attribute count";
            break;
        }
        for (std::int64_t k = 0; k < *c && bad.empty(); ++k) {
            std::string name, value;
            if (take("name", name) && take("value", value)) w.attributes.emplace_back(name, value);
        }
        // With a count of 2 but one pair, `bad` is already set; without testing it first, the
        // "where" that follows would be taken and the short row kept.
        if (!bad.empty() || !take("where", w.where)) break;
        writes.push_back(std::move(w));
    }
    return writes;
}

}  // namespace standin
