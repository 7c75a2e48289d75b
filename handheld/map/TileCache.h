#pragma once
// Decoded orthophoto tiles kept between redraws, keyed by tile file and scale denominator and
// bounded in bytes; the least recently drawn tile goes first. An entry is only used while the tile
// file still has the size, time and identity it had when it was decoded, so a replaced tile is
// decoded again. Use: Find after opening the tile, Put after decoding it.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include <QImage>

class CTileCache {
public:
    // What identifies the bytes of a tile file, from fstat.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    static constexpr std::size_t kDefaultCapacity = std::size_t(24) << 20;  // six 1024 x 1024 tiles

    explicit CTileCache(std::size_t capacityBytes = kDefaultCapacity) : capacity_(capacityBytes) {}

    // The decoded image of the tile at this denominator, or null when absent or stale.
    const QImage* Find(const std::string& path, unsigned denominator, const Stamp& stamp);
    // Keeps the image, dropping the oldest entries to stay within the capacity; an image larger
    // than the capacity is not kept. Returns the kept image or null.
    const QImage* Put(const std::string& path, unsigned denominator, const Stamp& stamp, QImage image);
    // A capacity of 0 keeps nothing.
    void SetCapacity(std::size_t bytes);
    std::size_t Capacity() const { return capacity_; }
    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return entries_.size(); }
    void Clear();

private:
    struct Entry {
        std::string path;
        unsigned denominator;
        Stamp stamp;
        QImage image;
        std::size_t bytes;
    };
    void trimTo(std::size_t limit);

    std::size_t capacity_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first; a few entries, so a list is enough
};
