#include "handheld/map/DrawnGeometry.h"

#include <algorithm>
#include <cstring>

#include "handheld/map/ShapeRecord.h"

void CDrawnGeometry::dropEncoded() {
    encoded_.reset();
    rebuild_ = false;
}

void CDrawnGeometry::AddVertex(double x, double y) {
    dropEncoded();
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
    if (validate || rebuild_) dropEncoded();
    if (encoded_) return encoded_.get();
    if (validate) rebuild_ = true;
    int closing = 0;
    if (validate) {
        const int n = vertexCount_;
        switch (type_) {
        case 1: if (n < 1) return nullptr; break;
        case 2: if (n < 2) return nullptr; break;
        case 3:
            if (n < 3) return nullptr;
            if (vertices_[0] != vertices_[2 * (n - 1)] || vertices_[1] != vertices_[2 * (n - 1) + 1]) closing = 1;
            if (n + closing < 4) return nullptr;
            break;
        default: break;
        }
    }
    std::size_t attributeBytes = values.empty() ? 3 : 0;
    for (const auto& v : values) {
        if (v.size() + 1 > 32767) return nullptr;  // the tag is a 16-bit count
        attributeBytes += v.size() + 3;
    }
    const std::uint32_t points = std::uint32_t(vertexCount_ + closing);
    const std::size_t size = 60 + 16 * std::size_t(points) + attributeBytes;
    if (size > UINT32_MAX) return nullptr;
    std::unique_ptr<std::uint8_t[]> r(new std::uint8_t[size]);
    std::uint8_t* p = r.get();
    using namespace ShapeRecord;
    WriteU32(p, std::uint32_t(size));
    WriteI32(p + 4, type_);
    WriteF64(p + 8, xmin_);
    WriteF64(p + 16, ymin_);
    WriteF64(p + 24, xmax_);
    WriteF64(p + 32, ymax_);
    WriteU32(p + 40, 1);
    WriteU32(p + 44, 1);
    WriteU32(p + 48, points);
    WriteU32(p + 52, 0);
    WriteI32(p + 56, 0);
    p += 60;
    for (int i = 0; i < vertexCount_; ++i, p += 16) {
        WriteF64(p, vertices_[2 * i]);
        WriteF64(p + 8, vertices_[2 * i + 1]);
    }
    if (closing) {
        WriteF64(p, vertices_[0]);
        WriteF64(p + 8, vertices_[1]);
        p += 16;
    }
    if (values.empty()) {
        WriteI16(p, 1);
        p[2] = 0;
    } else {
        for (const auto& v : values) {
            WriteI16(p, std::int16_t(v.size() + 1));
            if (!v.empty()) std::memcpy(p + 2, v.data(), v.size());
            p[2 + v.size()] = 0;
            p += v.size() + 3;
        }
    }
    encoded_ = std::move(r);
    return encoded_.get();
}
