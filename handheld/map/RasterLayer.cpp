/*
 * Draws an orthophoto background from JPEG tiles that a text index describes. Draw picks one of
 * two tile levels, reads its grid from the index and visits the tiles near the view box. For each
 * overlapping tile drawTile opens the file, takes the picture from the cache or decodes it, and
 * copies it to the target. Tiles are reduced while decoding and then copied pixel for pixel. A
 * growing byte buffer and a bottom-up RGB bitmap with its own copy routine stand beside this.
 */
#include "handheld/map/RasterLayer.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <jpeglib.h>

#include "handheld/framework/DeviceContext.h"
#include "handheld/framework/StdioFile.h"
#include "handheld/framework/Util.h"
#include "handheld/map/MapDrawContext.h"
#include "handheld/map/ShapeRecord.h"
#include "platform/core/PlainName.h"
#include "platform/prompt/Prompter.h"

// ---- CByteBuffer ----

CByteBuffer::~CByteBuffer() { Free(); }

void CByteBuffer::Free() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = used_ = 0;
}

// realloc leaves the old block in place when it fails, so data_ is replaced only after success and
// the contents survive. The first test keeps the new capacity within 32 bits.
bool CByteBuffer::Grow() {
    if (capacity_ > INT32_MAX - growthStep_) return false;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, std::size_t(capacity_ + growthStep_)));
    if (!grown) return false;
    data_ = grown;
    capacity_ += growthStep_;
    return true;
}

bool CByteBuffer::Reserve(std::int64_t n) {
    if (n <= capacity_) return true;
    // Rounds up to whole steps: with a growthStep_ of 1000, n 2500 reserves 3000.
    const std::int64_t steps = (n + growthStep_ - 1) / growthStep_;
    if (n < 0 || steps * growthStep_ > INT32_MAX) return false;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, std::size_t(steps * growthStep_)));
    if (!grown) return false;
    data_ = grown;
    capacity_ = std::int32_t(steps * growthStep_);
    return true;
}

// When growing fails, the stored bytes and used_ are unchanged, though capacity_ may already be
// larger. With n 0 the copy is skipped, since data_ may still be null.
bool CByteBuffer::Append(const void* data, std::int32_t n) {
    if (n < 0) return false;
    while (capacity_ - used_ < n)
        if (!Grow()) return false;
    if (n) std::memcpy(data_ + used_, data, std::size_t(n));
    used_ += n;
    return true;
}

// ---- CDibBitmap ----

bool CDibBitmap::Create(int width, int height, std::unique_ptr<DibSection> reuse) {
    bitmap_.reset();
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return false;
    width_ = width;
    height_ = height;
    // Rows are padded to a multiple of four pixels: width 5 gives 8, which is 24 bytes. width_
    // keeps the real width.
    rowLength_ = (width + 3) / 4 * 4;
    auto dib = std::make_unique<DibSection>();
    dib->width = rowLength_;
    dib->height = height;
    dib->sizeImage = rowLength_ * height * 3;
    // A buffer that is large enough is taken over with its full capacity, so it can serve a larger
    // picture later. Its old bytes are not cleared; one that is too small is released on return.
    if (reuse && reuse->bitsCapacity >= std::size_t(dib->sizeImage)) {
        dib->bits = std::move(reuse->bits);
        dib->bitsCapacity = reuse->bitsCapacity;
    } else {
        dib->bits.reset(new (std::nothrow) std::uint8_t[std::size_t(dib->sizeImage)]);
        if (!dib->bits) return false;
        dib->bitsCapacity = std::size_t(dib->sizeImage);
    }
    bitmap_ = std::move(dib);
    return true;
}

// The input is packed RGB from the top row down; the bitmap holds BGR from the bottom row up. With
// height 10, input row 0 goes to row 9. The padding pixels at the end of a row are not written.
bool CDibBitmap::LoadRgb(const std::uint8_t* rows, int width, int height, std::unique_ptr<DibSection> reuse) {
    if (!Create(width, height, std::move(reuse))) return false;
    const std::size_t stride = std::size_t(rowLength_) * 3;
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* in = rows + std::size_t(i) * std::size_t(width) * 3;
        std::uint8_t* out = bitmap_->bits.get() + std::size_t(height - 1 - i) * stride;
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return true;
}

std::unique_ptr<DibSection> CDibBitmap::CreateBitmapFromRgb(const std::uint8_t* rows, int width, int height,
                                                             std::unique_ptr<DibSection> reuse) {
    CDibBitmap temporary;
    if (!temporary.LoadRgb(rows, width, height, std::move(reuse))) return nullptr;
    // Release hands the section to the caller, so the temporary does not free it.
    return temporary.Release();
}

void BlitDib(DeviceContext& dc, int x, int y, int w, int h, const DibSection& dib, int imageWidth, int imageHeight) {
    // Limits the copy to the real picture, as dib.width includes the padding.
    w = std::min(w, imageWidth);
    h = std::min(h, imageHeight);
    const std::size_t stride = std::size_t(dib.width) * 3;
    QImage& target = dc.image();
    // Clips to the target, while the source position still counts from x and y: with x -10, target
    // column 0 takes source column 10.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, target.width());
    const int y0 = std::max(y, 0), y1 = std::min(y + h, target.height());
    for (int ty = y0; ty < y1; ++ty) {
        // The section is stored bottom-up, so the first drawn row comes from the last stored one.
        const std::uint8_t* src = dib.bits.get() + std::size_t(dib.height - 1 - (ty - y)) * stride;
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int tx = x0; tx < x1; ++tx) {
            const std::uint8_t* p = src + std::size_t(tx - x) * 3;
            out[tx] = qRgb(p[2], p[1], p[0]);
        }
    }
}

// ---- decoding one tile ----

namespace {

// pub must stay the first member: the library knows only its address, and tileErrorExit casts that
// back to the whole struct to reach jump.
struct TileErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void tileErrorExit(j_common_ptr cinfo) {
    // A tile the library cannot decode returns to the drawing of that tile.
    std::longjmp(reinterpret_cast<TileErrorManager*>(cinfo->err)->jump, 1);
}

// Replaces the library's own output, which would print its messages to stderr.
void tileOutputMessage(j_common_ptr) {}

enum class Decoded { Ok, Failed };

// Decodes the tile reduced by `denominator` straight into `image`, 32-bit pixels in the form the
// back buffer is drawn from. A tile whose header gives another size than the tile index, or more
// than kMaxTileSide pixels on a side, is refused before any row memory is reserved. Only plain C
// data lives in this frame besides the reference, so the jump back from the library's error exit
// skips nothing that needs cleaning.
Decoded decodeTile(std::FILE* stream, unsigned denominator, std::int32_t tileWidth, std::int32_t tileHeight,
                   QImage& image) {
    jpeg_decompress_struct cinfo;
    TileErrorManager err;
    // Zeroed first, so that cleaning up after an early error finds null pointers, and before err
    // is set, which this would wipe out.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = tileErrorExit;
    err.pub.output_message = tileOutputMessage;
    // Must be armed before the first library call that can fail. An error in any call below comes
    // back here with a value other than 0, and the decoder is released in this one place.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::Failed;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg_stdio_src(&cinfo, stream);
    jpeg_read_header(&cinfo, TRUE);
    // Greyscale tiles are widened by the library; colour spaces that do not come out as RGB
    // (CMYK, YCCK, unknown) are refused.
    const bool drawable = cinfo.jpeg_color_space == JCS_GRAYSCALE ||
                          (cinfo.out_color_space == JCS_RGB && cinfo.num_components == 3);
    const bool sized = cinfo.image_width <= CRasterLayer::kMaxTileSide &&
                       cinfo.image_height <= CRasterLayer::kMaxTileSide &&
                       cinfo.image_width == JDIMENSION(tileWidth) && cinfo.image_height == JDIMENSION(tileHeight);
    if (!drawable || !sized) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::Failed;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    cinfo.out_color_space = JCS_EXT_BGRX;  // the byte order of a 32-bit RGB image on this host
    // Gives the reduced size before decoding starts, so the image can be made to fit: 1000 pixels
    // at denominator 8 become 125.
    jpeg_calc_output_dimensions(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::Failed;
    }
    jpeg_start_decompress(&cinfo);
    // The rows are written straight into the 32-bit image, so the library must deliver exactly 4
    // bytes per pixel.
    if (cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::Failed;
    }
    // The library moves output_scanline on with each row it delivers, which ends the loop and
    // picks the next image row.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Decoded::Ok;
}

// Taken from the open stream and not from the path, so the stamp belongs to the very file that
// would be decoded. If fstat fails, the default stamp is returned.
CTileCache::Stamp stampOf(std::FILE* stream) {
    struct stat st {};
    CTileCache::Stamp s;
    if (fstat(fileno(stream), &st) != 0) return s;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::uint64_t(st.st_size);
    s.modifiedSeconds = std::int64_t(st.st_mtim.tv_sec);
    s.modifiedNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    return s;
}

}  // namespace

// ---- CRasterLayer ----

CRasterLayer::CRasterLayer(const std::filesystem::path& folder, const std::string& fileName) : folder_(folder) {
    auto dot = fileName.rfind('.');
    // The tile names start with the index name up to its last dot: "ortho.txt" gives "ortho". A
    // name without a dot gives an empty base.
    base_ = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
    // Checked before the name is joined to the folder and opened. After a refusal no index is
    // opened here, and Draw starts by testing index_.
    if (!core::IsPlainName(fileName)) {
        prompt::MsgBox(stdio_file::kErrOpen);
        return;
    }
    if (const char* err = stdio_file::OpenFile(folder / fileName, stdio_file::OpenMode::Read, index_))
        prompt::MsgBox(stdio_file::OpenFailure(err, folder / fileName));
}

CRasterLayer::~CRasterLayer() { stdio_file::CloseFile(index_); }

void CRasterLayer::drawTile(const MapDrawContext& context, const std::filesystem::path& path, int left, int top,
                            int copyWidth, int copyHeight, unsigned denominator, std::int32_t tileWidth,
                            std::int32_t tileHeight) {
    std::FILE* stream = nullptr;
    if (const char* err = stdio_file::OpenFile(path, stdio_file::OpenMode::Read, stream)) {
        // A missing tile is skipped, and so is one that is there but no regular file; the first of
        // those is kept for the box.
        if (!tileRefused_ && !stdio_file::NotARegularFile(path).empty()) {
            tileRefused_ = true;
            tileRefusal_ = stdio_file::OpenFailure(err, path);
        }
        return;
    }
    // The file is opened even when the picture is cached, because the stamp for the lookup comes
    // from the stream. Only a miss decodes, so tilesOpened_ can run ahead of tilesDecoded_.
    ++tilesOpened_;
    const std::string key = path.string();
    const CTileCache::Stamp stamp = stampOf(stream);
    const QImage* image = cache_.Find(key, denominator, stamp);
    // Declared outside the branch, because image may point to it until the copy at the end.
    QImage decoded;
    if (!image) {
        ++tilesDecoded_;
        if (decodeTile(stream, denominator, tileWidth, tileHeight, decoded) == Decoded::Ok) {
            image = cache_.Put(key, denominator, stamp, decoded);
            if (!image) image = &decoded;  // larger than the cache: drawn once, not kept
        }
    }
    stdio_file::CloseFile(stream);
    // image is still null when decoding failed, so a half-filled picture is not drawn; the place
    // of that tile stays as it was.
    if (image && context.target) {
        context.target->BitBlt(left, top, copyWidth, copyHeight, *image, 0, 0);
        ++tilesDrawn_;
    }
}

// Limits the work of one draw by what the view can hold: a view 240 wide with tiles 100 units wide
// at scale 0.5 has 50 pixels a tile, so ceil(4.8) + 3 allows 8 columns.
bool TileGridFitsView(const MapTransform& view, double tileWidth, double tileHeight, std::int64_t columns,
                      std::int64_t rows) {
    const double pixelsWide = tileWidth * view.scale, pixelsHigh = tileHeight * view.scale;
    if (!(pixelsWide >= 1) || !(pixelsHigh >= 1)) return false;  // also NaN and a view without scale
    // Tiles of at least one pixel: the view's width (height) in tiles, one more on each side and
    // one for a tile cut by both edges.
    const double across = std::ceil(std::max(view.width, 1) / pixelsWide) + 3;
    const double down = std::ceil(std::max(view.height, 1) / pixelsHigh) + 3;
    return double(columns) <= across && double(rows) <= down;
}

// v is map units per pixel. Up to 8 the first index line and the plain tile names are used; above
// that, up to 128, the second line and the "1_" names, with v divided by 16, so 32 becomes 2.
// Beyond 128, or for NaN, nothing is drawn.
void CRasterLayer::Draw(const MapDrawContext& context, double xmin, double ymin, double xmax, double ymax,
                        double v) {
    if (!index_ || !(v <= 128)) return;
    if (!(v >= 1)) v = 1;  // never finer than one tile pixel to a screen pixel
    std::string prefix;
    int level = 0;
    if (v > 8) {
        level = 1;
        prefix = "1_";
        v /= 16;
    }
    // The index stays open between draws, so each draw goes back to its start before reading.
    stdio_file::SeekFile(index_, 0, 0);
    bool eof = false;
    std::string line = stdio_file::ReadLine(index_, eof);
    if (level == 1) line = eof ? std::string() : stdio_file::ReadLine(index_, eof);
    std::string_view rest = line;
    const std::int32_t columns = Util::ToInt(Util::NextToken(rest));
    const std::int32_t rowCount = Util::ToInt(Util::NextToken(rest));
    double x0 = 0, y0 = 0, u = 0;
    Util::ToDouble(Util::NextToken(rest), x0);
    Util::ToDouble(Util::NextToken(rest), y0);
    const std::int32_t tileWidth = Util::ToInt(Util::NextToken(rest));
    const std::int32_t tileHeight = Util::ToInt(Util::NextToken(rest));
    Util::ToDouble(Util::NextToken(rest), u);
    // The sides of the grid and of a tile are divisors or loop limits below, so zero, negative and
    // non-finite values end the draw here.
    if (columns <= 0 || rowCount <= 0 || tileWidth <= 0 || tileHeight <= 0 || !(u > 0) || !std::isfinite(x0) ||
        !std::isfinite(y0) || !std::isfinite(u))
        return;
    // The side of a tile in map units: 500 pixels of 2 units each give 1000.
    const double sx = tileWidth * u, sy = tileHeight * u;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    // Only the rows and columns near the view box are visited (one more on each side, then the
    // exact test), so a grid of any size costs only the tiles on screen.
    auto firstIndex = [](double from, double origin, double side, std::int32_t count) {
        double i = std::floor((from - origin) / side) - 1;
        // Limited while still a double, so a far-off view cannot overflow the cast. A view beyond
        // the grid gives count here, or -1 in lastIndex, and the range comes out empty.
        return std::int32_t(std::clamp(i, 0.0, double(count)));
    };
    auto lastIndex = [](double to, double origin, double side, std::int32_t count) {
        double i = std::floor((to - origin) / side) + 1;
        return std::int32_t(std::clamp(i, -1.0, double(count - 1)));
    };
    // With origin 0, side 100 and 10 columns, a view from 250 to 430 gives columns 1 to 5; the
    // overlap test then drops 1 and 5.
    const std::int32_t c0 = firstIndex(xmin, x0, sx, columns), c1 = lastIndex(xmax, x0, sx, columns);
    const std::int32_t r0 = firstIndex(ymin, y0, sy, rowCount), r1 = lastIndex(ymax, y0, sy, rowCount);
    if (c1 < c0 || r1 < r0) return;
    if (!TileGridFitsView(context.transform, sx, sy, std::int64_t(c1) - c0 + 1, std::int64_t(r1) - r0 + 1)) return;
    // v is at most 8 here at either level; the fraction is cut off, so 2.9 decodes at 2.
    const unsigned denominator = unsigned(std::clamp(v, 1.0, 16.0));
    const ShapeRecord::Box view{xmin, ymin, xmax, ymax};
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            // Tiles are numbered row by row from the lowest y: with 10 columns, row 2 and column 3
            // give 23. The product is taken in 64 bits, as two 32-bit counts can exceed 32.
            const std::int64_t k = std::int64_t(r) * columns + c;
            const ShapeRecord::Box tile{x0 + c * sx, y0 + r * sy, x0 + (c + 1) * sx, y0 + (r + 1) * sy};
            if (BoxesOverlap(&view, tile)) {
                // Map y points up and screen y down, so the upper left corner on screen is xmin
                // with ymax.
                double left = tile.xmin, top = tile.ymax;
                context.transform.MapToScreen(left, top);
                const std::string name = base_ + "_" + prefix + std::to_string(k) + ".tarvo_jpeg";
                // The copied size is the tile's size on screen, not its full size: 500 pixels at v
                // 2 give 250.
                drawTile(context, folder_ / name, MapTransform::RoundPixel(left), MapTransform::RoundPixel(top),
                         int(tileWidth / v), int(tileHeight / v), denominator, tileWidth, tileHeight);
            }
            // Called for skipped tiles too, so the text also appears while tiles are only being
            // passed over.
            context.ShowLoading();
        }
    }
}
