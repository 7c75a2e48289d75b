#pragma once
// Attribute search on a vector layer of the map engine: up to five conditions on the fields of one
// layer, the first matching live record in file order highlighted, and "search next" after it.
// The engine keeps one for its Search and SearchNext; a test may run one of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CMapEngine;
class CShapeFile;

struct SearchCondition {
    std::int32_t field = 0;
    std::string text;
    bool entireField = true;
};

class CMapSearch {
public:
    explicit CMapSearch(CMapEngine& engine) : engine_(engine) {}

    // Starts a new search; the result is the engine's highlighted shape (none when nothing matched).
    void Search(int layerIndex, const std::vector<SearchCondition>& conditions);
    void SearchNext();

    struct Found {
        std::vector<std::uint8_t> record;
        int index;
        std::uint32_t offset;
    };
    static std::optional<Found> FindRecord(CShapeFile& file, int firstIndex, const std::vector<SearchCondition>& conditions);
    static bool MatchRecord(const std::uint8_t* record, const std::vector<SearchCondition>& conditions);

    int LastHitIndex() const { return lastHit_; }

private:
    void hilite(const Found& f);
    CMapEngine& engine_;
    int layer_ = -1;
    std::vector<SearchCondition> conditions_;
    int lastHit_ = -1;
};

// The layer named "Particelle" (without case), the last one of that name; -1 when none.
int FindParcelLayer(const CMapEngine& engine);
