/*
 * Collects the vertices of one shape with their bounding box and turns them into a shape record on
 * request. The finished record is kept in encoded_, and a new vertex drops it, so a record never
 * lags behind the vertices.
 */
#include "handheld/map/DrawnGeometry.h"

#include <algorithm>

#include "handheld/map/ShapeRecord.h"

void CDrawnGeometry::dropEncoded() {
    encoded_.clear();
    rebuild_ = false;
}

void CDrawnGeometry::AddVertex(double x, double y) {
    dropEncoded();
    // Going back to a count of 0 makes the new vertex overwrite the old one and also restarts the
    // bounding box below.
    if (type_ == 1 && vertexCount_ != 0) --vertexCount_;
    if (vertexCount_ == vertexCapacity_) {
        std::unique_ptr<double[]> grown(new double[2 * std::size_t(vertexCapacity_ + 10)]);
        if (vertexCount_) std::copy(vertices_.get(), vertices_.get() + 2 * vertexCount_, grown.get());
        vertices_ = std::move(grown);
        vertexCapacity_ += 10;
    }
    vertices_[2 * vertexCount_] = x;
    vertices_[2 * vertexCount_ + 1] = y;
    if (vertexCount_ == 0) {
        xmin_ = xmax_ = x;
        ymin_ = ymax_ = y;
    } else {
        if (x < xmin_) xmin_ = x;
        if (y < ymin_) ymin_ = y;
        if (x > xmax_) xmax_ = x;
        if (y > ymax_) ymax_ = y;
    }
    ++vertexCount_;
}

const std::uint8_t* CDrawnGeometry::Encode(bool validate, const std::vector<std::string>& values) {
    // A validated record may hold a closing vertex and the values of that one call, so rebuild_
    // makes the next call of either kind build a new one.
    if (validate || rebuild_) dropEncoded();
    if (!encoded_.empty()) return encoded_.data();
    if (validate) rebuild_ = true;
    int closing = 0;
    if (validate) {
        const int n = vertexCount_;
        switch (type_) {
        case 1: if (n < 1) return nullptr; break;
        case 2: if (n < 2) return nullptr; break;
        case 3:
            if (n < 3) return nullptr;
            // A polygon must end where it starts. Three different vertices get a closing one and
            // pass with 4 points; three vertices whose last equals the first need none and are
            // refused with 3.
            if (vertices_[0] != vertices_[2 * (n - 1)] || vertices_[1] != vertices_[2 * (n - 1) + 1]) closing = 1;
            if (n + closing < 4) return nullptr;
            break;
        default: break;
        }
    }
    // Without values the record carries one empty text.
    std::vector<ShapeRecord::AttributeValue> attributes(values.empty() ? 1 : values.size());
    for (std::size_t i = 0; i < values.size(); ++i) attributes[i].text = values[i];
    const std::uint32_t points = std::uint32_t(vertexCount_ + closing);
    std::vector<double> xy(vertices_.get(), vertices_.get() + 2 * std::size_t(vertexCount_));
    // The closing vertex goes into the copy only, so drawing can go on from the last real vertex.
    // It repeats the first one, so the bounding box still holds.
    if (closing) {
        xy.push_back(vertices_[0]);
        xy.push_back(vertices_[1]);
    }
    encoded_.clear();
    if (!ShapeRecord::AppendRecord(encoded_, type_, {xmin_, ymin_, xmax_, ymax_}, {0}, xy.data(), points, attributes)) {
        encoded_.clear();
        return nullptr;
    }
    return encoded_.data();
}
