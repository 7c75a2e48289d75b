#pragma once
// The orthophoto background: a grid of JPEG tiles at two zoom levels, listed in a tile index file
// that stays open for the layer's life. Decoded tiles are kept in a small cache between redraws, so
// a pan at the same scale decodes only the tiles it uncovers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "handheld/map/MapTransform.h"
#include "handheld/map/TileCache.h"

class DeviceContext;
struct MapDrawContext;

// A growable byte buffer that collects the decoded rows of one tile.
class CByteBuffer {
public:
    static constexpr std::int32_t kGrowthStep = 230400;
    CByteBuffer() = default;
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // False when the buffer could not grow; nothing is appended then.
    bool Append(const void* data, std::int32_t n);
    bool Grow();
    // Grows at once to the smallest whole number of steps that holds n bytes in all.
    bool Reserve(std::int64_t n);
    // Empties the buffer and keeps its memory for the next tile.
    void Clear() { used_ = 0; }
    const std::uint8_t* Data() const { return data_; }
    std::int32_t Used() const { return used_; }
    std::int32_t Capacity() const { return capacity_; }
    void Free();

private:
    std::int32_t capacity_ = 0;
    std::int32_t growthStep_ = kGrowthStep;
    std::int32_t used_ = 0;
    std::uint8_t* data_ = nullptr;
};

// The image section of a bottom-up 24-bit device-independent bitmap: rows of rowLength pixels of
// blue, green, red, the bottom row first.
struct DibSection {
    std::int32_t headerSize = 40;
    std::int32_t width = 0;  // the row length
    std::int32_t height = 0;
    std::int16_t planes = 1;
    std::int16_t bitCount = 24;
    std::int32_t compression = 0;  // RGB
    std::int32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 3780, yPelsPerMeter = 3780;
    std::int32_t clrUsed = 0, clrImportant = 0;
    std::unique_ptr<std::uint8_t[]> bits;
    std::size_t bitsCapacity = 0;  // bytes allocated for the pixels
};

class CDibBitmap {
public:
    CDibBitmap() = default;
    virtual ~CDibBitmap() = default;

    // A new section holding the top-down RGB rows (3 bytes a pixel, no padding), or null. The
    // pixel memory of `reuse` is taken over when it is large enough.
    static std::unique_ptr<DibSection> CreateBitmapFromRgb(const std::uint8_t* rows, int width, int height,
                                                           std::unique_ptr<DibSection> reuse = nullptr);
    bool Create(int width, int height, std::unique_ptr<DibSection> reuse = nullptr);
    bool LoadRgb(const std::uint8_t* rows, int width, int height, std::unique_ptr<DibSection> reuse = nullptr);
    std::unique_ptr<DibSection> Release() { return std::move(bitmap_); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int RowLength() const { return rowLength_; }
    std::uint8_t* Pixels() const { return bitmap_ ? bitmap_->bits.get() : nullptr; }

private:
    std::int32_t width_ = 0, height_ = 0, rowLength_ = 0;
    std::unique_ptr<DibSection> bitmap_;
};

// Copies w x h pixels of the section, from its top-left corner, to (x, y) of the device context.
void BlitDib(DeviceContext& dc, int x, int y, int w, int h, const DibSection& dib, int imageWidth, int imageHeight);

// Whether a grid of columns x rows tiles, each tileWidth x tileHeight map units, fits the view: every
// tile at least one screen pixel on each side and no more tiles than the view's size holds. The
// layer draws nothing of a grid that does not fit, before visiting any tile.
bool TileGridFitsView(const MapTransform& view, double tileWidth, double tileHeight, std::int64_t columns,
                      std::int64_t rows);

class CRasterLayer {
public:
    // The most pixels a tile may have on a side (the station writes 1024 x 1024 tiles); a tile
    // whose JPEG header gives more is refused before it is decoded, whatever the index says.
    static constexpr std::uint32_t kMaxTileSide = 4096;

    // Opens folder / fileName for reading; a failure (or a name that is not a plain file name)
    // shows "Error opening file".
    CRasterLayer(const std::filesystem::path& folder, const std::string& fileName);
    virtual ~CRasterLayer();
    CRasterLayer(const CRasterLayer&) = delete;
    CRasterLayer& operator=(const CRasterLayer&) = delete;

    bool IsOpen() const { return index_ != nullptr; }
    const std::string& Base() const { return base_; }

    // Draws the tiles that meet the view box into the context's target at `unitsPerPixel`, the
    // snapped map units per screen pixel.
    void Draw(const MapDrawContext& context, double xmin, double ymin, double xmax, double ymax,
              double unitsPerPixel);

    // Tiles opened, decoded and drawn since the layer was made; a tile found in the cache is opened
    // (to check it is unchanged) and drawn, not decoded.
    int TilesOpened() const { return tilesOpened_; }
    int TilesDecoded() const { return tilesDecoded_; }
    int TilesDrawn() const { return tilesDrawn_; }
    CTileCache& TileCache() { return cache_; }

    // A tile that is there but is no regular file (a FIFO, a folder, a device) is drawn as a missing
    // one; the first of the layer's life is kept as the box text naming it (OpenFailure), for the
    // window to show once the drawing has ended. The text once, then empty.
    std::string TakeTileRefusal() { return std::exchange(tileRefusal_, std::string()); }

private:
    void drawTile(const MapDrawContext& context, const std::filesystem::path& path, int left, int top,
                  int copyWidth, int copyHeight, unsigned denominator, std::int32_t tileWidth,
                  std::int32_t tileHeight);

    std::FILE* index_ = nullptr;
    std::filesystem::path folder_;
    std::string base_;
    int tilesOpened_ = 0;
    int tilesDecoded_ = 0;
    int tilesDrawn_ = 0;
    bool tileRefused_ = false;
    std::string tileRefusal_;
    CTileCache cache_;
};
