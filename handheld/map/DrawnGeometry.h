#pragma once
// The shape being drawn on a vector layer, and its encoding into a shape record (no Qt: the
// stand-in server writes its layer replies with the same encoder).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDrawnGeometry {
public:
    explicit CDrawnGeometry(std::int32_t type) : type_(type) {}
    virtual ~CDrawnGeometry() = default;

    std::int32_t Type() const { return type_; }
    int VertexCount() const { return vertexCount_; }

    // The map cursor becomes the next vertex; a point keeps only its newest vertex.
    void AddVertex(double x, double y);
    // The record of the geometry, or nullptr when validation refuses it (or a value is longer than
    // a record's text field can hold). `values` are texts in the narrow encoding. The record stays
    // owned by the geometry until the next vertex, the next rebuilding encoding or its end of life.
    const std::uint8_t* Encode(bool validate, const std::vector<std::string>& values = {});

private:
    void dropEncoded();

    std::int32_t type_;
    std::vector<std::uint8_t> encoded_;  // empty when none
    bool rebuild_ = false;
    int vertexCount_ = 0;
    int vertexCapacity_ = 0;
    std::unique_ptr<double[]> vertices_;  // x, y pairs
    double xmin_ = 0, ymin_ = 0, xmax_ = 0, ymax_ = 0;
};
