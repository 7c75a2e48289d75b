/*
 * Serves reads from a window of the file that points into a larger block, which is read with
 * pread. Read moves a cursor through the window and calls FillWindow when it runs out, and
 * FillWindow reads the file only when the block does not hold the new window. Write and Truncate
 * work on the file itself, so both drop the block and fill the window again. The methods report
 * failure as an error text and success as nullptr.
 */
#include "handheld/map/BufferedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "handheld/framework/StdioFile.h"

CBufferedFile::~CBufferedFile() { Close(); }

// When the stream is closed or fstat fails, the size keeps its last value.
void CBufferedFile::measure() {
    struct stat st {};
    if (stream_ && fstat(fileno(stream_), &st) == 0) fileSize_ = std::uint64_t(st.st_size);
}

// The current window keeps its bytes; the file is read again at the next window fill.
void CBufferedFile::Remeasure() {
    measure();
    blockValid_ = false;
}

const char* CBufferedFile::Open(const std::filesystem::path& path) {
    Close();
    const char* err = stdio_file::OpenFile(path, stdio_file::OpenMode::ReadWrite, stream_);
    endReached_ = false;
    if (stream_) {
        // Reads go through the window anyway; unbuffered, a failed write leaves nothing pending.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        measure();
        // This must be a fresh fill: Close leaves blockValid_ as it was, so the block may still
        // hold bytes of the file opened before.
        FillWindow(0);
    }
    return err;
}

void CBufferedFile::Close() {
    if (stream_) stdio_file::CloseFile(stream_);
    stream_ = nullptr;
    windowPosition_ = windowLength_ = cursor_ = 0;
}

const char* CBufferedFile::FillWindow(std::uint32_t offset, bool fresh) {
    windowPosition_ = offset;
    cursor_ = 0;
    endReached_ = false;
    windowLength_ = 0;
    window_ = block_.get();
    if (!stream_) {
        // Marks the end so that the loop in Read stops on a closed file instead of asking for
        // windows forever.
        endReached_ = true;
        return stdio_file::kErrIo;
    }
    // Added in 64 bits, because a block near the top of the 32-bit range can end beyond it.
    const std::uint64_t blockEnd = std::uint64_t(blockPosition_) + blockLength_;
    // A block shorter than asked for ended at the end of the file, so a short window at its tail
    // is complete too.
    const bool blockAtEnd = blockLength_ < kBlockSize;
    // A scan from 0 takes the windows at 0, 10000 and so on up to 50000 from one full block. The
    // window at 60000 would need bytes up to 70000, past 65536, so a new block is read from 60000.
    const bool covered = blockValid_ && !fresh && offset >= blockPosition_ &&
                         (std::uint64_t(offset) + kWindowSize <= blockEnd || (blockAtEnd && offset <= blockEnd));
    const char* err = nullptr;
    if (!covered) {
        // The stream is unbuffered, so a positioned read sees exactly what the stream would.
        std::size_t count = 0;
        // pread may deliver less than asked, so the loop goes on until the block is full, the file
        // ends or an error comes.
        while (count < kBlockSize) {
            ssize_t n = pread(fileno(stream_), block_.get() + count, kBlockSize - count, off_t(offset) + off_t(count));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = stdio_file::kErrIo;
            if (n <= 0) break;
            count += std::size_t(n);
        }
        blockPosition_ = offset;
        blockLength_ = std::uint32_t(count);
        // After an error the bytes that did arrive still serve this window, but no later window is
        // taken from the block.
        blockValid_ = err == nullptr;
    }
    const std::uint32_t available = blockPosition_ + blockLength_ - offset;
    window_ = block_.get() + (offset - blockPosition_);
    windowLength_ = std::min(available, kWindowSize);
    // With exactly 10000 bytes left the window is full and the end is not yet known; the next fill
    // gives an empty window and sets the mark.
    endReached_ = windowLength_ < kWindowSize;
    return err;
}

const char* CBufferedFile::Read(std::uint32_t n, void* destination, std::uint32_t& count) {
    count = 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    while (count < n) {
        // Tested again after each fill, since the new window can be empty when the file ends on a
        // window boundary.
        while (cursor_ >= windowLength_) {
            if (endReached_) return stdio_file::kErrEof;
            FillWindow(windowPosition_ + windowLength_, false);
        }
        std::uint32_t take = std::min(n - count, windowLength_ - cursor_);
        std::memcpy(out + count, window_ + cursor_, take);
        cursor_ += take;
        count += take;
    }
    return nullptr;
}

const char* CBufferedFile::ReadAt(std::uint32_t offset, std::uint32_t n, void* destination, std::uint32_t& count) {
    count = 0;
    if (!stream_) return stdio_file::kErrIo;
    auto* out = static_cast<std::uint8_t*>(destination);
    while (count < n) {
        ssize_t got = pread(fileno(stream_), out + count, n - count, off_t(offset) + off_t(count));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return stdio_file::kErrIo;
        if (got == 0) return stdio_file::kErrEof;
        count += std::uint32_t(got);
    }
    return nullptr;
}

const char* CBufferedFile::Seek(int origin, std::int64_t offset) {
    if (origin == 0) {
        FillWindow(std::uint32_t(std::clamp<std::int64_t>(offset, 0, UINT32_MAX)));
    } else if (origin == 1) {
        // Counted from the start of the window. With the window at 10000 and the cursor at 50, an
        // offset of -100 gives -50, outside the window, so a window is filled from 9950, out of
        // the block if it reaches back that far.
        std::int64_t target = std::int64_t(cursor_) + offset;
        if (target >= 0 && target < std::int64_t(windowLength_))
            cursor_ = std::uint32_t(target);
        else
            FillWindow(std::uint32_t(std::clamp<std::int64_t>(windowPosition_ + target, 0, UINT32_MAX)), false);
    } else if (origin == 2) {
        std::int64_t position = 0;
        // If either call fails, the window and the cursor stay where they were.
        if (stream_ && !stdio_file::SeekFile(stream_, 2, offset) && !stdio_file::TellFile(stream_, position))
            FillWindow(std::uint32_t(std::clamp<std::int64_t>(position, 0, UINT32_MAX)));
    }
    return nullptr;
}

const char* CBufferedFile::Tell(std::uint32_t& offset) const {
    offset = windowPosition_ + cursor_;
    return nullptr;
}

const char* CBufferedFile::Write(std::uint32_t n, const void* data, std::uint32_t* count) {
    if (count) *count = 0;
    if (!stream_) return stdio_file::kErrIo;
    // Reads never move the stream's own position, so it has to be set to the cursor before each
    // write.
    const char* err = stdio_file::SeekFile(stream_, 0, windowPosition_ + cursor_);
    std::size_t written = 0;
    if (!err) err = stdio_file::WriteBytes(stream_, n, data, &written);
    // Clears the stream's error flag, so one failed write does not mark the stream as failed for
    // later calls.
    if (err) std::clearerr(stream_);
    blockValid_ = false;
    // Set on failure too, so the caller can see how much of the data was written.
    if (count) *count = std::uint32_t(written);
    std::int64_t position = windowPosition_ + cursor_ + std::int64_t(written);
    stdio_file::TellFile(stream_, position);
    measure();
    FillWindow(std::uint32_t(std::clamp<std::int64_t>(position, 0, UINT32_MAX)));
    return err;
}

// The window moves to `length` even when the cut fails, and the error is still returned.
const char* CBufferedFile::Truncate(std::uint32_t length) {
    if (!stream_) return stdio_file::kErrIo;
    std::fflush(stream_);
    const char* err = ftruncate(fileno(stream_), off_t(length)) == 0 ? nullptr : stdio_file::kErrIo;
    blockValid_ = false;
    measure();
    FillWindow(length);
    return err;
}
