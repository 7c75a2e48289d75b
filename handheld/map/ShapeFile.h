#pragma once
// The open vector layer file of one layer: scans its records by bounding box, appends records and
// marks them deleted. Beside it, the layer properties file names the attributes. The boxes of the
// records are indexed in memory when the file is opened and kept in step with appends and
// deletions, so a scan by box reads only the records whose boxes meet it, in file order. Layers
// that open the same file stay in step: a change through one is seen by the others at their next
// read, and a change by another program (a new size or modification time) at their next rewind.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handheld/map/BufferedFile.h"
#include "handheld/map/ShapeIndex.h"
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

    // Without the index every scan reads the whole file, record after record; it finds the same
    // records. On by default.
    void SetIndexed(bool indexed);
    bool Indexed() const { return indexed_; }
    // Records read from the file since it was opened (by either way of scanning).
    std::uint64_t RecordsRead() const { return recordsRead_; }

private:
    bool scanFile(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset);
    bool scanIndex(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset);
    void buildIndex();
    // Points `record` at the bytes of entry i, reading it with the entries after it that lie
    // close by in one read. False when the file ends first.
    bool readEntry(std::uint32_t i, const std::uint8_t*& record);
    bool reserve(std::uint32_t size);
    void forgetReads();
    // Takes in changes made through other shape files on this file (and, with `checkStamp`, by
    // anyone else): the size is measured again and the index is built anew at the next scan.
    void sync(bool checkStamp);
    // After a write through this shape file: the others are told, and the new stamp is kept.
    void noteChange();

    struct Stamp {
        std::uint64_t size = 0;
        std::int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;

    CBufferedFile file_;
    // Changes made through any shape file open on this file in this program.
    std::shared_ptr<std::atomic<std::uint64_t>> changes_;
    std::uint64_t seenChanges_ = 0;
    Stamp stamp_;
    bool rewound_ = true;
    bool indexed_ = true;
    bool windowAtStart_ = true;  // false: a rewind is still to move the file window back to 0
    bool indexValid_ = false;
    // Whether the indexed records end exactly at the end of the file, so an appended record can
    // join the index without scanning again.
    bool indexReachesEnd_ = false;
    CShapeIndex index_;
    std::uint32_t cursor_ = 0;  // the next entry of the index to consider
    std::vector<std::uint32_t> candidates_;
    std::size_t candidatePos_ = 0;
    bool candidatesValid_ = false;
    ShapeRecord::Box candidateBox_;
    // The bytes of entries [runFirst_, runEnd_) of the index, read in one go.
    std::uint32_t runFirst_ = 0, runEnd_ = 0, runOffset_ = 0;
    std::uint64_t recordsRead_ = 0;
    std::string fieldNames_;
    std::uint32_t recordCapacity_ = 0;
    std::unique_ptr<std::uint8_t[]> recordBuffer_;
};
