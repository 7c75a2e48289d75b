/*
 * Finds the records whose boxes meet a query box without testing them all, by sorting the boxes
 * into a uniform grid of cells. Entries are kept in the order they are appended, and a record is
 * named by its position there. The grid is built at the first query; entries appended later form a
 * tail that is tested one by one until it is long enough for a rebuild. Boxes that suit no small
 * range of cells go to a separate list tested at each query. Results come out in ascending
 * position, whichever way they were found.
 */
#include "handheld/map/ShapeIndex.h"

#include <algorithm>
#include <cmath>

namespace {
// About two records to a cell; a record over more cells than this is tested on its own.
constexpr double kRecordsPerCell = 2.0;
constexpr std::int64_t kMaxCellsPerRecord = 16;
constexpr std::int64_t kMaxCells = std::int64_t(1) << 22;

// A box with NaN, an infinity or swapped edges would distort the grid's extent or cover no cells,
// so it is kept out of both.
bool regular(const ShapeRecord::Box& b) {
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) && std::isfinite(b.ymax) &&
           b.xmin <= b.xmax && b.ymin <= b.ymax;
}
}  // namespace

void CShapeIndex::Clear() {
    entries_.clear();
    gridded_ = 0;
    gridBuilt_ = false;
    cellStart_.clear();
    cellItems_.clear();
    loose_.clear();
}

void CShapeIndex::Append(const Entry& entry) { entries_.push_back(entry); }

// The binary search needs entries appended in ascending offset. The box stays in the grid, so
// queries still return the entry and the caller has to check its type.
bool CShapeIndex::MarkDeleted(std::uint32_t offset) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), offset,
                               [](const Entry& e, std::uint32_t o) { return e.offset < o; });
    if (it == entries_.end() || it->offset != offset) return false;
    it->type = ShapeRecord::kDeleted;
    return true;
}

namespace {
// The cell of a scaled coordinate, clamped to the grid; an infinite coordinate on a grid one cell
// wide (scale 0) gives NaN, which is that one cell.
std::int64_t clampedCell(double scaled, std::int64_t cells) {
    const double i = std::floor(scaled);
    // Clamping comes before the conversion because an infinite or huge double does not fit an
    // integer.
    return std::isnan(i) ? 0 : std::int64_t(std::clamp(i, 0.0, double(cells - 1)));
}
}  // namespace

// Cell numbers are monotonic in the coordinate and clamped to the grid, so two boxes that meet
// always share a cell.
std::int64_t CShapeIndex::cellX(double x) const { return clampedCell((x - x0_) * inverseWidth_, columns_); }

std::int64_t CShapeIndex::cellY(double y) const { return clampedCell((y - y0_) * inverseHeight_, rows_); }

CShapeIndex::CellRange CShapeIndex::cellsOf(const ShapeRecord::Box& b) const {
    return {cellX(b.xmin), cellY(b.ymin), cellX(b.xmax), cellY(b.ymax)};
}

void CShapeIndex::buildGrid() {
    gridBuilt_ = true;
    gridded_ = std::uint32_t(entries_.size());
    cellStart_.clear();
    cellItems_.clear();
    loose_.clear();
    double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    std::size_t count = 0;
    for (const Entry& e : entries_) {
        if (!regular(e.box)) continue;
        xmin = std::min(xmin, e.box.xmin), ymin = std::min(ymin, e.box.ymin);
        xmax = std::max(xmax, e.box.xmax), ymax = std::max(ymax, e.box.ymax);
        ++count;
    }
    const double width = xmax - xmin, height = ymax - ymin;
    // The width of finite boxes can still overflow to infinity. Zero columns then tell Query to
    // scan all the entries.
    if (count == 0 || !std::isfinite(width) || !std::isfinite(height)) {
        columns_ = rows_ = 0;
        for (std::uint32_t i = 0; i < gridded_; ++i) loose_.push_back(i);
        return;
    }
    // For example, 1000 boxes over 400 x 100 units ask for 500 cells: the side is sqrt(80), about
    // 8.94, which gives 45 columns and 12 rows, 540 cells after rounding up.
    const double cells = std::clamp(double(count) / kRecordsPerCell, 1.0, double(kMaxCells));
    if (width > 0 && height > 0) {
        const double side = std::sqrt(width * height / cells);
        columns_ = std::int64_t(std::clamp(std::ceil(width / side), 1.0, cells));
        rows_ = std::int64_t(std::clamp(std::ceil(height / side), 1.0, cells));
        while (columns_ * rows_ > kMaxCells) (columns_ > rows_ ? columns_ : rows_) /= 2;
    } else {
        columns_ = width > 0 ? std::int64_t(cells) : 1;
        rows_ = height > 0 ? std::int64_t(cells) : 1;
    }
    x0_ = xmin;
    y0_ = ymin;
    // The largest coordinate scales to exactly columns_, one past the last cell, and is clamped
    // back into it.
    inverseWidth_ = width > 0 ? double(columns_) / width : 0;
    inverseHeight_ = height > 0 ? double(rows_) / height : 0;

    const std::size_t cellCount = std::size_t(columns_ * rows_);
    cellStart_.assign(cellCount + 1, 0);
    auto forEachCell = [&](const CellRange& r, auto&& f) {
        for (std::int64_t y = r.y0; y <= r.y1; ++y)
            for (std::int64_t x = r.x0; x <= r.x1; ++x) f(std::size_t(y * columns_ + x));
    };
    // Both passes below must decide alike, or the fill would overrun the counted slots.
    auto gridded = [&](const Entry& e, CellRange& r) {
        if (!regular(e.box)) return false;
        r = cellsOf(e.box);
        return (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) <= kMaxCellsPerRecord;
    };
    CellRange r{};
    for (std::uint32_t i = 0; i < gridded_; ++i) {
        if (gridded(entries_[i], r))
            forEachCell(r, [&](std::size_t c) { ++cellStart_[c + 1]; });
        else
            loose_.push_back(i);
    }
    // Counts were stored one place up, so the running sum gives each cell's start: counts 2, 0, 3
    // become 0, 2, 2, 5.
    for (std::size_t c = 0; c < cellCount; ++c) cellStart_[c + 1] += cellStart_[c];
    cellItems_.resize(cellStart_[cellCount]);
    // A moving write position for each cell, copied so that cellStart_ keeps the starts.
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::uint32_t i = 0; i < gridded_; ++i)
        if (gridded(entries_[i], r)) forEachCell(r, [&](std::size_t c) { cellItems_[fill[c]++] = i; });
}

void CShapeIndex::scanAll(const ShapeRecord::Box& box, std::vector<std::uint32_t>& out) const {
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
        if (BoxesOverlap(&box, entries_[i].box)) out.push_back(i);
}

void CShapeIndex::Query(const ShapeRecord::Box& box, std::vector<std::uint32_t>& out) {
    out.clear();
    const std::size_t tail = entries_.size() - gridded_;
    // With 40000 entries the tail may reach 10000 before a rebuild; below 16384 entries the limit
    // stays at 4096.
    if (!gridBuilt_ || tail > std::max<std::size_t>(4096, entries_.size() / 4)) buildGrid();
    if (std::isnan(box.xmin) || std::isnan(box.ymin) || std::isnan(box.xmax) || std::isnan(box.ymax) ||
        columns_ == 0) {
        scanAll(box, out);
        return;
    }
    const CellRange q = cellsOf(box);
    // With 1000 entries, a query over more than 250 cells scans them all.
    const std::int64_t visited = (q.x1 - q.x0 + 1) * (q.y1 - q.y0 + 1);
    // A query over much of the grid reads the entries in order instead.
    if (double(visited) * kRecordsPerCell * 2 > double(entries_.size())) {
        scanAll(box, out);
        return;
    }
    for (std::int64_t y = q.y0; y <= q.y1; ++y)
        for (std::int64_t x = q.x0; x <= q.x1; ++x) {
            const std::size_t c = std::size_t(y * columns_ + x);
            for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
                const std::uint32_t i = cellItems_[k];
                const Entry& e = entries_[i];
                // A record over several cells is taken in the first cell it shares with the query.
                if (x != std::max(q.x0, cellX(e.box.xmin)) || y != std::max(q.y0, cellY(e.box.ymin))) continue;
                if (BoxesOverlap(&box, e.box)) out.push_back(i);
            }
        }
    for (std::uint32_t i : loose_)
        if (BoxesOverlap(&box, entries_[i].box)) out.push_back(i);
    for (std::uint32_t i = gridded_; i < entries_.size(); ++i)
        if (BoxesOverlap(&box, entries_[i].box)) out.push_back(i);
    // The cells, the loose list and the tail each add their own run; CShapeFile searches the
    // result by position and reads it in file order, so it must be sorted.
    std::sort(out.begin(), out.end());
}
