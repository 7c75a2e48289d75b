#pragma once
// The open vector layer file of one layer: scans its records by bounding box, appends records and
// marks them deleted. Beside it, the layer properties file names the attributes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "handheld/map/BufferedFile.h"
#include "handheld/map/ShapeRecord.h"

class CShapeFile {
public:
    // Opens folder / fileName for reading and writing, and reads the names line of
    // fileName + "_props". An open failure (or a name that is not a plain file name) shows
    // "Error opening file" and leaves the shape file closed.
    CShapeFile(const std::filesystem::path& folder, const std::string& fileName);
    virtual ~CShapeFile() = default;
    CShapeFile(const CShapeFile&) = delete;
    CShapeFile& operator=(const CShapeFile&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& FieldNames() const { return fieldNames_; }

    void Rewind();
    // The next live, well-formed record whose box meets `box` (every one when null). The record
    // stays valid until the next call or the file's end of life.
    bool ReadNextShape(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset);
    // Writes the record at the end of the file, all or nothing: a failed write shows "IO error"
    // and cuts the file back to what it was. Returns the error text or nullptr.
    const char* AppendShape(const std::uint8_t* record);
    // Marks the record at `offset` deleted by rewriting its type; only its 40 header bytes are
    // written. Returns the error text or nullptr (also when there is no record at the offset).
    const char* DeleteShape(std::uint32_t offset);

private:
    CBufferedFile file_;
    bool rewound_ = true;
    std::string fieldNames_;
    std::uint32_t recordCapacity_ = 0;
    std::unique_ptr<std::uint8_t[]> recordBuffer_;
};
