/*
 * Finds records of a vector layer by their attribute texts and has the engine highlight the hit.
 * Search stores the layer and the conditions, and SearchNext goes on from them and from the index
 * of the last hit. Both use FindRecord, which walks the file and asks MatchRecord about each
 * record.
 */
#include "handheld/map/MapSearch.h"

#include <QString>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "handheld/map/ShapeFile.h"
#include "handheld/map/ShapeRecord.h"

namespace {
QString upper(const std::string& s) { return QString::fromStdString(s).toUpper(); }
}  // namespace

// All conditions must hold, so an empty list matches every record. Fields count from 0, and a
// record without the wanted field does not match. Both sides are put in upper case, so case is
// ignored.
bool CMapSearch::MatchRecord(const std::uint8_t* record, const std::vector<SearchCondition>& conditions) {
    for (const auto& c : conditions) {
        const QString target = upper(c.text);
        std::optional<QString> value;
        int n = 0;
        ShapeRecord::ForEachAttribute(record, [&](const std::string& text) {
            if (n++ == c.field) value = upper(text);
        });
        if (!value) return false;
        if (c.entireField ? *value != target : !value->contains(target)) return false;
    }
    return true;
}

// The index counts the records read since Rewind, so a continued search reads the file from its
// start and skips those before firstIndex.
std::optional<CMapSearch::Found> CMapSearch::FindRecord(CShapeFile& file, int firstIndex,
                                                        const std::vector<SearchCondition>& conditions) {
    file.Rewind();
    const std::uint8_t* record = nullptr;
    std::uint32_t offset = 0;
    for (int index = 0; file.ReadNextShape(nullptr, record, &offset); ++index) {
        if (index >= firstIndex && MatchRecord(record, conditions))
            return Found{std::vector<std::uint8_t>(record, record + ShapeRecord::Size(record)), index, offset};
    }
    return std::nullopt;
}

void CMapSearch::hilite(const Found& f) {
    lastHit_ = f.index;
    engine_.SetHilite(engine_.Layer(layer_), f.record.data(), f.offset);
}

void CMapSearch::Search(int layerIndex, const std::vector<SearchCondition>& conditions) {
    engine_.ClearHilite();
    // Stored before the search, because hilite looks the layer up by layer_.
    layer_ = layerIndex;
    lastHit_ = -1;
    conditions_.assign(conditions.begin(), conditions.begin() + std::min<std::size_t>(conditions.size(), 5));
    CLayer* layer = engine_.Layer(layer_);
    if (layer && layer->GetShapeFile())
        if (auto f = FindRecord(*layer->GetShapeFile(), 0, conditions_)) hilite(*f);
}

void CMapSearch::SearchNext() {
    engine_.ClearHilite();
    CLayer* layer = engine_.Layer(layer_);
    // Without an earlier hit there is nothing to go on from. When no further match is found,
    // lastHit_ keeps its value, so another call searches the same rest again.
    if (!layer || !layer->GetShapeFile() || lastHit_ < 0) return;
    if (auto f = FindRecord(*layer->GetShapeFile(), lastHit_ + 1, conditions_)) hilite(*f);
}

void CMapEngine::Search(int layerIndex, const std::vector<SearchCondition>& conditions) {
    search_.Search(layerIndex, conditions);
}

void CMapEngine::SearchNext() { search_.SearchNext(); }

int FindParcelLayer(const CMapEngine& engine) {
    int found = -1;
    for (int i = 0; i < engine.LayerCount(); ++i)
        if (QString::fromStdString(engine.Layer(i)->Name()).compare("Particelle", Qt::CaseInsensitive) == 0) found = i;
    return found;
}
