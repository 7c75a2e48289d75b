#include "handheld/map/ShapeFile.h"

#include <cstring>
#include <new>

#include "handheld/framework/StdioFile.h"
#include "platform/core/PlainName.h"
#include "platform/prompt/Prompter.h"

CShapeFile::CShapeFile(const std::filesystem::path& folder, const std::string& fileName) {
    const char* err = core::IsPlainName(fileName) ? file_.Open(folder / fileName) : stdio_file::kErrOpen;
    if (err || !file_.IsOpen()) {
        file_.Close();
        prompt::MsgBox(err ? err : stdio_file::kErrOpen);
        return;
    }
    std::FILE* props = nullptr;
    if (!stdio_file::OpenFile(folder / (fileName + "_props"), stdio_file::OpenMode::Read, props)) {
        bool eof = false;
        fieldNames_ = stdio_file::ReadLine(props, eof);
        stdio_file::CloseFile(props);
    }
}

void CShapeFile::Rewind() {
    if (!rewound_) {
        if (file_.IsOpen()) file_.Seek(0, 0);
        rewound_ = true;
    }
}

bool CShapeFile::ReadNextShape(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset) {
    rewound_ = false;
    if (!file_.IsOpen()) return false;
    std::uint8_t header[ShapeRecord::kHeaderSize];
    for (;;) {
        std::uint32_t at = 0, count = 0;
        file_.Tell(at);
        if (file_.Read(ShapeRecord::kHeaderSize, header, count) || count < ShapeRecord::kHeaderSize) return false;
        const std::uint32_t size = ShapeRecord::Size(header);
        // A size below the smallest record cannot lead to the next one, and a record reaching past
        // the end of the file is cut short: either way the scan ends here.
        if (size < ShapeRecord::kMinSize || std::uint64_t(at) + size > file_.FileSize()) return false;
        const std::int32_t type = ShapeRecord::Type(header);
        const ShapeRecord::Box bounds = ShapeRecord::Bounds(header);
        if (type == ShapeRecord::kDeleted || !BoxesOverlap(box, bounds)) {
            file_.Seek(1, std::int64_t(size) - ShapeRecord::kHeaderSize);
            continue;
        }
        if (size > recordCapacity_) {
            recordBuffer_.reset(new (std::nothrow) std::uint8_t[size]);
            recordCapacity_ = recordBuffer_ ? size : 0;
            if (!recordBuffer_) {
                prompt::MsgBox("WARNING: Could not allocate enought memory for a shape.");
                file_.Seek(1, std::int64_t(size) - ShapeRecord::kHeaderSize);
                continue;
            }
        }
        std::memcpy(recordBuffer_.get(), header, ShapeRecord::kHeaderSize);
        const std::uint32_t rest = size - ShapeRecord::kHeaderSize;
        if (file_.Read(rest, recordBuffer_.get() + ShapeRecord::kHeaderSize, count) || count < rest) return false;
        if (!ShapeRecord::IsWellFormed(recordBuffer_.get(), size)) continue;  // corrupt tables: skipped
        record = recordBuffer_.get();
        if (offset) *offset = at;
        return true;
    }
}

const char* CShapeFile::AppendShape(const std::uint8_t* record) {
    rewound_ = false;
    if (!file_.IsOpen()) return nullptr;
    const std::uint32_t size = ShapeRecord::Size(record);
    const std::uint64_t oldEnd = file_.FileSize();
    const char* err = oldEnd + size > UINT32_MAX ? stdio_file::kErrIo : nullptr;
    std::uint32_t written = 0;
    if (!err) {
        file_.Seek(2, 0);
        err = file_.Write(size, record, &written);
    }
    if (err) {
        file_.Truncate(std::uint32_t(oldEnd));
        prompt::MsgBox(err);
    }
    return err;
}

const char* CShapeFile::DeleteShape(std::uint32_t offset) {
    rewound_ = false;
    if (!file_.IsOpen()) return stdio_file::kErrIo;
    std::uint8_t header[ShapeRecord::kHeaderSize];
    std::uint32_t count = 0;
    file_.Seek(0, offset);
    if (file_.Read(ShapeRecord::kHeaderSize, header, count)) return stdio_file::kErrEof;
    const std::uint32_t size = ShapeRecord::Size(header);
    if (size < ShapeRecord::kMinSize || std::uint64_t(offset) + size > file_.FileSize()) return stdio_file::kErrIo;
    ShapeRecord::WriteI32(header + 4, ShapeRecord::kDeleted);
    file_.Seek(0, offset);
    return file_.Write(ShapeRecord::kHeaderSize, header, nullptr);
}
