/*
 * Keeps decoded images in a list ordered by last use, with bytes_ holding the sum of the entries'
 * sizes. Find moves a hit to the front and Put inserts there, so trimTo evicts from the back. A
 * returned pointer lasts only until its entry is replaced, found stale or trimmed.
 */
#include "handheld/map/TileCache.h"

const QImage* CTileCache::Find(const std::string& path, unsigned denominator, const Stamp& stamp) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->denominator != denominator || it->path != path) continue;
        if (!(it->stamp == stamp)) {
            bytes_ -= it->bytes;
            entries_.erase(it);
            return nullptr;
        }
        // Splicing relinks the node without copying the image.
        entries_.splice(entries_.begin(), entries_, it);
        return &entries_.front().image;
    }
    return nullptr;
}

const QImage* CTileCache::Put(const std::string& path, unsigned denominator, const Stamp& stamp, QImage image) {
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->denominator == denominator && it->path == path) {
            bytes_ -= it->bytes;
            entries_.erase(it);
            break;
        }
    // Must precede the trim: capacity_ - bytes is unsigned and would wrap for an oversized image.
    if (bytes > capacity_ || image.isNull()) return nullptr;
    trimTo(capacity_ - bytes);
    entries_.push_front(Entry{path, denominator, stamp, std::move(image), bytes});
    bytes_ += bytes;
    return &entries_.front().image;
}

void CTileCache::SetCapacity(std::size_t bytes) {
    capacity_ = bytes;
    trimTo(capacity_);
}

void CTileCache::Clear() { trimTo(0); }

void CTileCache::trimTo(std::size_t limit) {
    while (bytes_ > limit && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}
