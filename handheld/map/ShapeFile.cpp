#include "handheld/map/ShapeFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "handheld/framework/StdioFile.h"
#include "handheld/map/LayerText.h"
#include "platform/core/PlainName.h"
#include "platform/prompt/Prompter.h"

namespace {
// Records that lie this close together are read in one go, up to a run of this many bytes.
constexpr std::uint32_t kRunGap = 4096;
constexpr std::uint32_t kRunBytes = 65536;
constexpr const char* kNoMemory = "WARNING: Could not allocate enought memory for a shape.";

// The change count of each file open as a shape file, by device and inode, shared by every shape
// file open on it.
std::shared_ptr<std::atomic<std::uint64_t>> changeCountOf(int descriptor) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return std::make_shared<std::atomic<std::uint64_t>>(0);
    static std::mutex lock;
    static std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<std::atomic<std::uint64_t>>> counts;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = counts.begin(); it != counts.end();) it = it->second.expired() ? counts.erase(it) : std::next(it);
    auto& slot = counts[{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}];
    auto count = slot.lock();
    if (!count) slot = count = std::make_shared<std::atomic<std::uint64_t>>(0);
    return count;
}
}  // namespace

CShapeFile::CShapeFile(const std::filesystem::path& folder, const std::string& fileName) {
    const char* err = core::IsPlainName(fileName) ? file_.Open(folder / fileName) : stdio_file::kErrOpen;
    if (err || !file_.IsOpen()) {
        file_.Close();
        prompt::MsgBox(core::IsPlainName(fileName) ? stdio_file::OpenFailure(err, folder / fileName)
                                                   : std::string(stdio_file::kErrOpen));
        return;
    }
    std::FILE* props = nullptr;
    const std::filesystem::path propsPath = folder / (fileName + "_props");
    if (!stdio_file::OpenFile(propsPath, stdio_file::OpenMode::Read, props)) {
        bool eof = false;
        fieldNames_ = ShapeRecord::LayerText(stdio_file::ReadLine(props, eof));
        stdio_file::CloseFile(props);
    } else if (const std::string why = stdio_file::NotARegularFile(propsPath); !why.empty()) {
        // A missing properties file leaves the names empty without a word; one that is there but
        // cannot be read is named.
        prompt::MsgBox(stdio_file::OpenFailure(stdio_file::kErrOpen, propsPath));
    }
    changes_ = changeCountOf(file_.Descriptor());
    seenChanges_ = changes_->load();
    stamp_ = stamp();
    buildIndex();
}

CShapeFile::Stamp CShapeFile::stamp() const {
    struct stat st {};
    if (!file_.IsOpen() || fstat(file_.Descriptor(), &st) != 0) return {};
    return {std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

void CShapeFile::sync(bool checkStamp) {
    if (!file_.IsOpen()) return;
    bool changed = changes_->load() != seenChanges_;
    Stamp now;
    if (checkStamp || changed) {
        now = stamp();
        changed = changed || !(now == stamp_);
    }
    if (!changed) return;
    seenChanges_ = changes_->load();
    stamp_ = now;
    file_.Remeasure();
    indexValid_ = false;
    forgetReads();
}

void CShapeFile::noteChange() {
    seenChanges_ = ++*changes_;
    stamp_ = stamp();
}

void CShapeFile::SetIndexed(bool indexed) {
    indexed_ = indexed;
    rewound_ = false;
    Rewind();
}

void CShapeFile::Rewind() {
    sync(true);
    if (!rewound_) {
        // The indexed scan reads by offset; the file scan goes back to the start when it runs.
        if (indexed_)
            windowAtStart_ = false;
        else if (file_.IsOpen())
            file_.Seek(0, 0);
        rewound_ = true;
    }
    cursor_ = 0;
    candidatePos_ = 0;
}

void CShapeFile::forgetReads() {
    runFirst_ = runEnd_ = 0;
    candidatesValid_ = false;
}

void CShapeFile::buildIndex() {
    index_.Clear();
    forgetReads();
    indexValid_ = true;
    indexReachesEnd_ = false;
    if (!file_.IsOpen()) return;
    // The same walk as a scan of the file: it ends where a scan would end.
    file_.Seek(0, 0);
    std::uint8_t header[ShapeRecord::kHeaderSize];
    for (;;) {
        std::uint32_t at = 0, count = 0;
        file_.Tell(at);
        if (file_.Read(ShapeRecord::kHeaderSize, header, count) || count < ShapeRecord::kHeaderSize) {
            indexReachesEnd_ = count == 0 && at == file_.FileSize();
            break;
        }
        const std::uint32_t size = ShapeRecord::Size(header);
        if (size < ShapeRecord::kMinSize || std::uint64_t(at) + size > file_.FileSize()) break;
        index_.Append({at, size, ShapeRecord::Type(header), ShapeRecord::Bounds(header)});
        file_.Seek(1, std::int64_t(size) - ShapeRecord::kHeaderSize);
    }
    file_.Seek(0, 0);
}

bool CShapeFile::ReadNextShape(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset) {
    rewound_ = false;
    if (!file_.IsOpen()) return false;
    sync(false);
    return indexed_ ? scanIndex(box, record, offset) : scanFile(box, record, offset);
}

bool CShapeFile::reserve(std::uint32_t size) {
    if (size <= recordCapacity_) return true;
    recordBuffer_.reset(new (std::nothrow) std::uint8_t[size]);
    recordCapacity_ = recordBuffer_ ? size : 0;
    runFirst_ = runEnd_ = 0;
    return recordBuffer_ != nullptr;
}

bool CShapeFile::readEntry(std::uint32_t i, const std::uint8_t*& record) {
    const auto& entries = index_.Entries();
    if (i < runFirst_ || i >= runEnd_) {
        // A run of the records to be read next, as far as they lie close by.
        std::uint32_t end = i + 1;
        std::uint64_t last = std::uint64_t(entries[i].offset) + entries[i].size;
        for (std::size_t k = candidatePos_;; ++k) {
            std::uint32_t next = end;
            if (candidatesValid_) {
                if (k >= candidates_.size()) break;
                next = candidates_[k];
            } else if (next >= entries.size()) {
                break;
            }
            const std::uint64_t nextEnd = std::uint64_t(entries[next].offset) + entries[next].size;
            if (entries[next].offset > last + kRunGap || nextEnd - entries[i].offset > kRunBytes) break;
            end = next + 1;
            last = nextEnd;
        }
        std::uint32_t bytes = std::uint32_t(last - entries[i].offset);
        if (bytes > recordCapacity_ && !reserve(std::max(bytes, kRunBytes)) && !reserve(bytes)) {
            // No memory for the run: the record alone, which fits.
            if (!reserve(entries[i].size)) return false;
            end = i + 1;
            bytes = entries[i].size;
        }
        std::uint32_t count = 0;
        if (file_.ReadAt(entries[i].offset, bytes, recordBuffer_.get(), count) || count < bytes) {
            runFirst_ = runEnd_ = 0;
            return false;
        }
        runFirst_ = i;
        runEnd_ = end;
        runOffset_ = entries[i].offset;
    }
    record = recordBuffer_.get() + (entries[i].offset - runOffset_);
    return true;
}

bool CShapeFile::scanIndex(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset) {
    if (!indexValid_) buildIndex();
    const auto& entries = index_.Entries();
    if (box) {
        if (!candidatesValid_ || std::memcmp(&candidateBox_, box, sizeof candidateBox_) != 0) {
            index_.Query(*box, candidates_);
            candidateBox_ = *box;
            candidatesValid_ = true;
            runFirst_ = runEnd_ = 0;
            candidatePos_ = std::size_t(std::lower_bound(candidates_.begin(), candidates_.end(), cursor_) - candidates_.begin());
        }
    } else if (candidatesValid_) {
        candidatesValid_ = false;  // a scan of every record reads runs of neighbours
        runFirst_ = runEnd_ = 0;
    }
    for (;;) {
        std::uint32_t i;
        if (box) {
            if (candidatePos_ >= candidates_.size()) {
                cursor_ = std::uint32_t(entries.size());
                return false;
            }
            i = candidates_[candidatePos_++];
        } else {
            if (cursor_ >= entries.size()) return false;
            i = cursor_;
        }
        cursor_ = i + 1;
        const CShapeIndex::Entry& e = entries[i];
        if (e.type == ShapeRecord::kDeleted) continue;
        if (e.size > recordCapacity_ && !reserve(e.size)) {
            prompt::MsgBox(kNoMemory);
            continue;
        }
        if (!readEntry(i, record)) return false;
        ++recordsRead_;
        if (!ShapeRecord::IsWellFormed(record, e.size)) continue;  // corrupt tables: skipped
        if (offset) *offset = e.offset;
        return true;
    }
}

bool CShapeFile::scanFile(const ShapeRecord::Box* box, const std::uint8_t*& record, std::uint32_t* offset) {
    runFirst_ = runEnd_ = 0;  // the record buffer is used one record at a time here
    if (!windowAtStart_) {
        file_.Seek(0, 0);
        windowAtStart_ = true;
    }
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
        if (!reserve(size)) {
            prompt::MsgBox(kNoMemory);
            file_.Seek(1, std::int64_t(size) - ShapeRecord::kHeaderSize);
            continue;
        }
        std::memcpy(recordBuffer_.get(), header, ShapeRecord::kHeaderSize);
        const std::uint32_t rest = size - ShapeRecord::kHeaderSize;
        if (file_.Read(rest, recordBuffer_.get() + ShapeRecord::kHeaderSize, count) || count < rest) return false;
        ++recordsRead_;
        if (!ShapeRecord::IsWellFormed(recordBuffer_.get(), size)) continue;  // corrupt tables: skipped
        record = recordBuffer_.get();
        if (offset) *offset = at;
        return true;
    }
}

const char* CShapeFile::AppendShape(const std::uint8_t* record) {
    rewound_ = false;
    if (!file_.IsOpen()) return nullptr;
    sync(true);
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
        noteChange();
        prompt::MsgBox(err);
        forgetReads();
        return err;
    }
    noteChange();
    forgetReads();
    if (indexValid_ && indexReachesEnd_ && size >= ShapeRecord::kMinSize && file_.FileSize() == oldEnd + size)
        index_.Append({std::uint32_t(oldEnd), size, ShapeRecord::Type(record), ShapeRecord::Bounds(record)});
    else
        indexValid_ = false;  // what a scan finds after this record is only known by scanning again
    // Like the file position: after the new record, so a scan goes on only after a rewind.
    cursor_ = indexValid_ ? std::uint32_t(index_.Entries().size()) : UINT32_MAX;
    return nullptr;
}

const char* CShapeFile::DeleteShape(std::uint32_t offset) {
    rewound_ = false;
    if (!file_.IsOpen()) return stdio_file::kErrIo;
    sync(true);
    std::uint8_t header[ShapeRecord::kHeaderSize];
    std::uint32_t count = 0;
    file_.Seek(0, offset);
    if (file_.Read(ShapeRecord::kHeaderSize, header, count)) return stdio_file::kErrEof;
    const std::uint32_t size = ShapeRecord::Size(header);
    if (size < ShapeRecord::kMinSize || std::uint64_t(offset) + size > file_.FileSize()) return stdio_file::kErrIo;
    ShapeRecord::WriteI32(header + 4, ShapeRecord::kDeleted);
    file_.Seek(0, offset);
    const char* err = file_.Write(ShapeRecord::kHeaderSize, header, nullptr);
    noteChange();
    runFirst_ = runEnd_ = 0;
    // A write at a record's start changes only its type; anything else is found by scanning again.
    if (err || !index_.MarkDeleted(offset)) indexValid_ = false;
    return err;
}
