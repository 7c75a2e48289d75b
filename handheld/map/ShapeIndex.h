#pragma once
// The bounding boxes of a vector layer file's records, kept in memory in file order, with a grid
// over them so a box query visits only the records near it. The file stays the only copy of the
// records; the index says where each one lies. Use: Append each record as the file is scanned or
// written, MarkDeleted when one is deleted, Query for the records whose boxes meet a box.
#include <cstdint>
#include <vector>

#include "handheld/map/ShapeRecord.h"

class CShapeIndex {
public:
    struct Entry {
        std::uint32_t offset = 0, size = 0;
        std::int32_t type = 0;
        ShapeRecord::Box box;
    };

    void Clear();
    // Adds the record that follows the last one in the file.
    void Append(const Entry& entry);
    // Marks the record starting at `offset` deleted; false when no record starts there.
    bool MarkDeleted(std::uint32_t offset);
    const std::vector<Entry>& Entries() const { return entries_; }

    // Replaces `out` with the positions in Entries() of the records whose boxes meet `box`, in
    // file order: exactly those BoxesOverlap accepts.
    void Query(const ShapeRecord::Box& box, std::vector<std::uint32_t>& out);

private:
    struct CellRange {
        std::int64_t x0, y0, x1, y1;
    };
    void buildGrid();
    std::int64_t cellX(double x) const;
    std::int64_t cellY(double y) const;
    CellRange cellsOf(const ShapeRecord::Box& b) const;
    void scanAll(const ShapeRecord::Box& box, std::vector<std::uint32_t>& out) const;

    std::vector<Entry> entries_;
    // The grid covers entries_[0, gridded_); later appends are tested one by one until they are
    // enough to make rebuilding worth it.
    std::uint32_t gridded_ = 0;
    bool gridBuilt_ = false;
    double x0_ = 0, y0_ = 0, inverseWidth_ = 0, inverseHeight_ = 0;
    std::int64_t columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> cellStart_;  // columns_ * rows_ + 1 starts into cellItems_
    std::vector<std::uint32_t> cellItems_;
    // Records the grid does not hold: boxes that are not finite or inverted, and boxes over many cells.
    std::vector<std::uint32_t> loose_;
};
