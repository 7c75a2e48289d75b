#pragma once
// Windowed access to a vector layer file: reads go through a 10,000-byte copy of the file, so a
// scan reads the file in blocks and a skip inside the window reads nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

class CBufferedFile {
public:
    static constexpr std::uint32_t kWindowSize = 10000;

    CBufferedFile() = default;
    virtual ~CBufferedFile();
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    // Opens for reading and writing ("r+b": the file must exist) and fills the window at 0.
    const char* Open(const std::filesystem::path& path);
    bool IsOpen() const { return stream_ != nullptr; }
    // The descriptor of the open file, -1 when closed.
    int Descriptor() const { return stream_ ? fileno(stream_) : -1; }
    void Close();

    // The window from `offset` on. Moving forward through the file is served from the block last
    // read when it holds the window; `fresh` always reads the file again.
    const char* FillWindow(std::uint32_t offset, bool fresh = true);
    // Copies up to n bytes; "EOF reached" when the file ended first (count tells how many came).
    const char* Read(std::uint32_t n, void* destination, std::uint32_t& count);
    // Copies up to n bytes from `offset` straight from the file, leaving the window and the
    // position as they are; "EOF reached" when the file ended first.
    const char* ReadAt(std::uint32_t offset, std::uint32_t n, void* destination, std::uint32_t& count);
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    const char* Seek(int origin, std::int64_t offset);
    const char* Tell(std::uint32_t& offset) const;
    // Writes at the current position; the window then follows the written bytes.
    const char* Write(std::uint32_t n, const void* data, std::uint32_t* count);
    // Cuts the file back to `length` bytes and puts the window there.
    const char* Truncate(std::uint32_t length);
    // Bytes in the file, as last measured (at open, after writes, by Remeasure).
    std::uint64_t FileSize() const { return fileSize_; }
    // Measures the file again and forgets the block read, for a file another stream has changed.
    void Remeasure();

private:
    void measure();

    // The file is read in blocks of 64 KiB; the window is a view of 10,000 bytes into the block.
    static constexpr std::uint32_t kBlockSize = 65536;
    std::unique_ptr<std::uint8_t[]> block_ = std::make_unique<std::uint8_t[]>(kBlockSize);
    std::uint32_t blockPosition_ = 0;
    std::uint32_t blockLength_ = 0;
    bool blockValid_ = false;
    const std::uint8_t* window_ = block_.get();
    std::uint32_t windowPosition_ = 0;
    std::uint32_t windowLength_ = 0;
    std::uint32_t cursor_ = 0;
    bool endReached_ = false;
    std::FILE* stream_ = nullptr;
    std::uint64_t fileSize_ = 0;
};
