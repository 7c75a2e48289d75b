/*
 * Answers a map request in two stages: readMapRequest() checks the string parameters into a
 * MapRequest, then one of three builders turns that into a MapReply. Each builder reads its rows
 * through query(), which takes the user's turn only while the database runs, and turns stored
 * shape text into flat x, y rings with parseRings(). From the rings come an extent as text, binary
 * polygon records, or a picture painted on a Canvas and packed by libjpeg. Table and shape field
 * enter the SQL unquoted, so the check must come first.
 */
#include "standin/MapServlet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include "handheld/map/ShapeRecord.h"
#include "platform/core/NumberText.h"
#include "platform/remote/Wire.h"
#include "standin/Database.h"
#include "standin/TurnLock.h"

namespace standin {

namespace {

namespace wire = remote::wire;
using Rings = std::vector<std::vector<double>>;

constexpr std::string_view kSuccess = "KEB_RETCODE:0|*|";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string param(const std::multimap<std::string, std::string>& p, const char* name) {
    auto it = p.find(name);
    return it == p.end() ? std::string() : it->second;
}

// A name that passes can go into a statement unquoted without adding a second word, as spaces,
// quotes and other punctuation are refused.
bool isIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 30 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

// "name" or "name alias" with the name one of `allowed`; the text as it may follow FROM.
bool tableOf(const std::string& text, std::initializer_list<const char*> allowed, std::string& out) {
    const std::size_t sp = text.find(' ');
    const std::string name = lower(text.substr(0, sp));
    // Everything after the first space is the alias: "KEBOFGLC f" gives kebofglc and f, while
    // "kebofglc f g" fails because the alias "f g" holds a space.
    const std::string alias = sp == std::string::npos ? std::string() : text.substr(sp + 1);
    if (!alias.empty() && !isIdentifier(alias)) return false;
    for (const char* a : allowed)
        if (name == a) {
            out = name + (alias.empty() ? "" : " " + alias);
            return true;
        }
    return false;
}

// Where the servlet reads: the database, in the turns of the user it answers.
struct Source {
    Database& db;
    TurnLock& lock;
    const std::string& who;
};

// The rows of a read-only statement, run as request SQL.
bool query(const Source& source, const std::string& sql, std::vector<std::vector<wire::Value>>& rows,
           std::string& error) {
    std::string reply;
    Outcome o;
    {
        // The turn ends with this block. The reply is then complete in a string, so the parsing
        // below needs no turn.
        TurnLock::Turn turn(source.lock, source.who);
        o = source.db.select(sql, reply);
    }
    if (o.code != 0) {
        error = o.error;
        return false;
    }
    const std::string message = std::string(wire::kMagic) + reply;
    std::vector<wire::Frame> frames;
    if (!wire::parseFrames(message, frames, error)) return false;
    std::vector<wire::Value> row;
    for (const auto& f : frames) {
        if (f.key != "rows") continue;
        wire::RowReader reader(f.payload);
        while (reader.next(row)) rows.push_back(row);
        // The loop above ends on an error just as it does after the last row, so this test is what
        // tells a broken reply from a complete one.
        if (!reader.error().empty()) {
            error = reader.error();
            return false;
        }
    }
    return true;
}

ShapeRecord::Box boundsOf(const Rings& rings) {
    // Starting inverted lets the first point set all four sides. Without a point the box stays
    // inverted and infinite, so callers test for empty rings first.
    ShapeRecord::Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& ring : rings)
        for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
            b.xmin = std::min(b.xmin, ring[i]);
            b.xmax = std::max(b.xmax, ring[i]);
            b.ymin = std::min(b.ymin, ring[i + 1]);
            b.ymax = std::max(b.ymax, ring[i + 1]);
        }
    return b;
}

// The status stays 200: a failed statement shows by the -1 code in the body. The error is cut to
// its first line, or kept whole if it has no line break.
MapReply failed(const std::string& error, const std::string& detail) {
    MapReply r;
    r.body = "KEB_RETCODE:-1|*|" + error.substr(0, error.find('\n'));
    r.contentType = "text/plain";
    r.detail = detail + " -> " + r.body;
    return r;
}

MapReply badRequest(const std::string& why) {
    MapReply r;
    r.status = 400;
    r.body = why;
    r.detail = why;
    return r;
}

std::string rowsCondition(const std::string& where) {
    return where.find_first_not_of(' ') == std::string::npos ? std::string() : " WHERE " + where;
}

MapReply extension(const Source& source, const MapRequest& q) {
    const std::string detail = "select_extension " + q.table + " where " + q.where;
    std::vector<std::vector<wire::Value>> rows;
    std::string error;
    if (!query(source, "SELECT " + q.shape + " FROM " + q.table + rowsCondition(q.where), rows, error))
        return failed(error, detail);
    Rings all;
    for (const auto& row : rows) {
        Rings rings = parseRings(row.empty() ? std::string() : row[0].bytes);
        all.insert(all.end(), rings.begin(), rings.end());
    }
    MapReply r;
    r.contentType = "text/plain";
    r.body = kSuccess;
    // With no ring there is no box to give, so the reply is the success prefix alone.
    if (!all.empty()) {
        const ShapeRecord::Box b = boundsOf(all);
        r.body += core::formatNumber(b.xmin) + "|" + core::formatNumber(b.ymin) + "|" + core::formatNumber(b.xmax) +
                  "|" + core::formatNumber(b.ymax);
    }
    r.detail = detail + " -> " + std::to_string(rows.size()) + " rows";
    return r;
}

ShapeRecord::AttributeValue attributeOf(const wire::Value& v) {
    ShapeRecord::AttributeValue a;
    if (v.type == 'N') {
        a.kind = ShapeRecord::AttributeValue::Empty;
    } else if (v.type == 'I') {
        std::int64_t n = 0;
        std::from_chars(v.bytes.data(), v.bytes.data() + v.bytes.size(), n);
        // Integers beyond 32 bits travel as doubles: 2147483647 stays an Integer, 2147483648
        // becomes a Real.
        if (n >= INT32_MIN && n <= INT32_MAX) {
            a.kind = ShapeRecord::AttributeValue::Integer;
            a.integer = static_cast<std::int32_t>(n);
        } else {
            a.kind = ShapeRecord::AttributeValue::Real;
            a.real = double(n);
        }
    } else if (v.type == 'R') {
        a.kind = ShapeRecord::AttributeValue::Real;
        a.real = core::parseNumberStrict(v.bytes).value_or(0);
    } else {
        a.text = v.bytes;
    }
    return a;
}

MapReply displayList(const Source& source, const MapRequest& q) {
    const std::string detail = "select_displist_ext " + q.table + " where " + q.where;
    std::string sql = "SELECT " + q.shape;
    // The shape stays column 0 and the attributes follow from column 1, as the loop below expects.
    // A blank list must not add its comma.
    if (q.attributes.find_first_not_of(' ') != std::string::npos) sql += ", " + q.attributes;
    std::vector<std::vector<wire::Value>> rows;
    std::string error;
    if (!query(source, sql + " FROM " + q.table + rowsCondition(q.where), rows, error)) return failed(error, detail);
    std::vector<std::uint8_t> records;
    std::vector<ShapeRecord::AttributeValue> values;
    std::vector<double> xy;
    std::vector<std::uint32_t> parts;
    int written = 0;
    for (const auto& row : rows) {
        const Rings rings = parseRings(row.empty() ? std::string() : row[0].bytes);
        if (rings.empty()) continue;
        xy.clear();
        parts.clear();
        for (const auto& ring : rings) {
            // A part starts at a point index, not an index into xy: after a first ring of 5 points
            // xy holds 10 numbers and the next part starts at 5.
            parts.push_back(std::uint32_t(xy.size() / 2));
            xy.insert(xy.end(), ring.begin(), ring.end());
        }
        values.clear();
        for (std::size_t i = 1; i < row.size(); ++i) values.push_back(attributeOf(row[i]));
        if (ShapeRecord::AppendRecord(records, 3, boundsOf(rings), parts, xy.data(), std::uint32_t(xy.size() / 2),
                                      values))
            ++written;
    }
    MapReply r;
    r.body.reserve(kSuccess.size() + records.size());
    r.body = kSuccess;
    r.body.append(reinterpret_cast<const char*>(records.data()), records.size());
    r.detail = detail + " -> " + std::to_string(written) + " records";
    return r;
}

// --- tiles ---

struct Rgb {
    std::uint8_t r, g, b;
};

// Fields of 128 map units in four crop colours, with furrows.
Rgb fieldColour(double x, double y) {
    static const Rgb crops[] = {{196, 178, 92}, {104, 150, 60}, {150, 120, 80}, {80, 120, 50}};
    const auto cx = static_cast<std::int64_t>(std::floor(x / 128)), cy = static_cast<std::int64_t>(std::floor(y / 128));
    // The unsigned cast and the mask give 0 to 3 for negative cells too. Cell (2, 1) gives 14 + 13
    // = 27, and 27 & 3 = 3. A step in x adds 7 and one in y 13, neither a multiple of 4, so fields
    // that share a side differ in colour.
    Rgb c = crops[std::uint64_t(cx * 7 + cy * 13) & 3];
    if ((static_cast<std::int64_t>(std::floor((x + y) / 8)) & 1) != 0) {
        c.r = std::uint8_t(c.r * 9 / 10);
        c.g = std::uint8_t(c.g * 9 / 10);
        c.b = std::uint8_t(c.b * 9 / 10);
    }
    return c;
}

struct Canvas {
    int size;
    std::vector<std::uint8_t> rgb;
    void dot(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    // A line two pixels wide, clipped to the canvas.
    void line(double x0, double y0, double x1, double y1, Rgb c) {
        // t0 to t1 is the part of the line still inside, narrowed by one edge per turn. With size
        // 100, a line from (-102, 50) to (298, 50) enters at 100 / 400 = 0.25 and leaves at 204 /
        // 400 = 0.51, so x runs from -2 to 102. Without this a far point would cost a step for
        // each pixel on the way.
        double t0 = 0, t1 = 1;
        const double dx = x1 - x0, dy = y1 - y0;
        // The margin keeps lines just off the canvas whose second pixel falls on it: one at x = -1
        // still colours column 0.
        const double lo = -2, hi = size + 2;
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - lo, hi - x0, y0 - lo, hi - y0};
        for (int i = 0; i < 4; ++i) {
            // The line runs parallel to this edge: it is either outside for its whole length or
            // not bounded by it.
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            if (t0 > t1) return;
        }
        const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
        // One step per pixel of the longer axis leaves no gaps; a line of no length has 0 steps
        // and still sets its dot.
        const int steps = int(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay))));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps == 0 ? 0 : double(i) / steps;
            const int x = int(std::lround(ax + (bx - ax) * t)), y = int(std::lround(ay + (by - ay) * t));
            dot(x, y, c), dot(x + 1, y, c), dot(x, y + 1, c), dot(x + 1, y + 1, c);
        }
    }
};

// mgr must stay the first member: onJpegError() gets a pointer to it and casts that to the whole
// struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, so this jumps back to the setjmp() in compress().
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Lives outside compress(), so that its values are still defined after a longjmp(). The zeroed
// cinfo lets jpeg_destroy_compress() run even if creating it failed.
struct Encoder {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Nothing here may have a destructor, since a longjmp() past one is undefined behaviour; hence the
// plain pointers.
bool compress(Encoder* e, const Canvas* canvas, int quality) {
    e->cinfo.err = jpeg_std_error(&e->err.mgr);
    e->err.mgr.error_exit = onJpegError;
    if (setjmp(e->err.jump)) return false;
    jpeg_create_compress(&e->cinfo);
    jpeg_mem_dest(&e->cinfo, &e->buffer, &e->size);
    e->cinfo.image_width = JDIMENSION(canvas->size);
    e->cinfo.image_height = JDIMENSION(canvas->size);
    e->cinfo.input_components = 3;
    e->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, quality, TRUE);
    jpeg_start_compress(&e->cinfo, TRUE);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&canvas->rgb[std::size_t(e->cinfo.next_scanline) * std::size_t(canvas->size) * 3]);
        jpeg_write_scanlines(&e->cinfo, &row, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

bool encodeJpeg(const Canvas& canvas, int quality, std::string& out) {
    auto e = std::make_unique<Encoder>();
    const bool ok = compress(e.get(), &canvas, quality);
    if (ok) out.assign(reinterpret_cast<const char*>(e->buffer), e->size);
    jpeg_destroy_compress(&e->cinfo);
    // jpeg_destroy_compress() leaves the output that jpeg_mem_dest() allocated, so it is freed
    // here, after a failure too.
    std::free(e->buffer);
    return ok;
}

bool number(const std::string& text, double& v) {
    auto n = core::parseNumberStrict(text);
    // NaN must be refused here: a NaN quality would pass the range test in readMapRequest(), as
    // both its comparisons would be false.
    if (!n || !std::isfinite(*n)) return false;
    v = *n;
    return true;
}

MapReply tile(const Source& source, const MapRequest& q, const std::multimap<std::string, std::string>& p) {
    const double quality = q.quality, width = q.width, x1 = q.x1, x2 = q.x2, y1 = q.y1, y2 = q.y2;
    const std::string detail = "select_jpg_union quality=" + param(p, "quality") + " box=" + param(p, "x1") + "," +
                               param(p, "x2") + "," + param(p, "y1") + "," + param(p, "y2");
    const ShapeRecord::Box box{x1, y1, x2, y2};
    std::vector<std::vector<wire::Value>> rows, parcels;
    std::string error;
    if (!query(source, "SELECT SHAPE FROM KEBOFOTQ", rows, error) ||
        !query(source, "SELECT SHAPE FROM KEBOPART WHERE DATA_FINE_VAL = '99991231000000'", parcels, error))
        return failed(error, detail);
    std::vector<ShapeRecord::Box> footprints;
    for (const auto& row : rows) {
        const Rings rings = parseRings(row.empty() ? std::string() : row[0].bytes);
        // A footprint counts by its bounding box, not its outline. Shapes without rings are left
        // out first, as their bounds are inverted.
        if (!rings.empty() && BoxesOverlap(&box, boundsOf(rings))) footprints.push_back(boundsOf(rings));
    }
    if (footprints.empty()) {
        MapReply r;
        r.status = 404;
        r.body = "No orthophoto covers the box";
        r.detail = detail + " -> outside the footprints";
        return r;
    }
    // readMapRequest() lets through whole widths up to 2048, so the cast is exact and the canvas
    // takes at most 2048 * 2048 * 3 = 12582912 bytes.
    const int size = int(width);
    // Each axis has its own scale, as the picture is square even when the box is not: 1000 by 500
    // units at width 250 give 4 and 2 units per pixel.
    const double unit = (x2 - x1) / size, unitY = (y2 - y1) / size;
    Canvas canvas{size, std::vector<std::uint8_t>(std::size_t(size) * std::size_t(size) * 3, 255)};
    for (int py = 0; py < size; ++py) {
        // Pixel rows run down while y runs up, and each pixel is sampled at its centre: with y2 =
        // 500 and 2 units per pixel, row 0 reads y = 499.
        const double y = y2 - (py + 0.5) * unitY;
        for (int px = 0; px < size; ++px) {
            const double x = x1 + (px + 0.5) * unit;
            for (const auto& f : footprints)
                if (x >= f.xmin && x <= f.xmax && y >= f.ymin && y <= f.ymax) {
                    canvas.dot(px, py, fieldColour(x, y));
                    break;
                }
        }
    }
    const Rgb outline{70, 50, 30};
    for (const auto& row : parcels) {
        const Rings rings = parseRings(row.empty() ? std::string() : row[0].bytes);
        if (rings.empty() || !BoxesOverlap(&box, boundsOf(rings))) continue;
        // Joins each point to the next: 5 points are 10 numbers, so i goes 0, 2, 4, 6 for 4 lines.
        // The ring closes only if its last point repeats its first.
        for (const auto& ring : rings)
            for (std::size_t i = 0; i + 3 < ring.size(); i += 2)
                canvas.line((ring[i] - x1) / unit, (y2 - ring[i + 1]) / unitY, (ring[i + 2] - x1) / unit,
                            (y2 - ring[i + 3]) / unitY, outline);
    }
    MapReply r;
    r.contentType = "image/jpeg";
    if (!encodeJpeg(canvas, std::clamp(int(std::lround(quality * 100)), 1, 100), r.body))
        return failed("the tile could not be encoded", detail);
    r.detail = detail + " -> " + std::to_string(r.body.size()) + " bytes";
    return r;
}

}  // namespace

std::vector<std::vector<double>> parseRings(const std::string& shape) {
    Rings rings;
    auto ringOf = [&rings](std::string_view text) {
        std::vector<double> ring;
        const char* s = text.data();
        const char* end = s + text.size();
        while (s < end) {
            while (s < end && (*s == ' ' || *s == ',' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
            if (s >= end) break;
            double v = 0;
            auto res = std::from_chars(s, end, v);
            // One bad number drops this ring but not the others of the shape. from_chars() also
            // reads "inf" and "nan", which the second test refuses.
            if (res.ec != std::errc() || !std::isfinite(v)) return;  // not a ring of numbers
            ring.push_back(v);
            s = res.ptr;
        }
        if (ring.size() >= 2 && ring.size() % 2 == 0) rings.push_back(std::move(ring));
    };
    std::size_t open = std::string::npos;
    bool bracketed = false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // Each '(' replaces the one before, so only an innermost bracket is read: in
        // "MULTIPOLYGON(((0 0, 9 9)))" open goes 12, 13, 14, the first ')' ends the ring, and the
        // other two find no open bracket and are skipped.
        if (shape[i] == '(') {
            open = i;
            bracketed = true;
        } else if (shape[i] == ')' && open != std::string::npos) {
            ringOf(std::string_view(shape).substr(open + 1, i - open - 1));
            open = std::string::npos;
        }
    }
    // Text without a '(' is tried as one bare ring; a word such as "EMPTY" fails at its first
    // letter and leaves no ring.
    if (!bracketed) ringOf(shape);
    return rings;
}

std::optional<MapRequest> readMapRequest(const std::multimap<std::string, std::string>& p, std::string& why) {
    MapRequest q;
    const std::string function = param(p, "function");
    if (function == "select_extension") {
        q.function = MapRequest::Function::Extension;
        q.shape = param(p, "shapefield");
        q.where = param(p, "wherecond");
        if (!tableOf(param(p, "table"), {"kebofglc", "kebopart"}, q.table) || !isIdentifier(q.shape)) {
            why = "select_extension: table or shape field not served";
            return std::nullopt;
        }
    } else if (function == "select_displist_ext") {
        q.function = MapRequest::Function::DisplayList;
        q.shape = param(p, "shapefield");
        q.where = param(p, "where");
        q.attributes = param(p, "attributes");
        if (!tableOf(param(p, "table"), {"kebofglc", "kebopart"}, q.table) || !isIdentifier(q.shape) ||
            param(p, "zipped") != "N") {
            why = "select_displist_ext: table, shape field or packing not served";
            return std::nullopt;
        }
    } else if (function == "select_jpg_union") {
        q.function = MapRequest::Function::Tile;
        q.shape = "SHAPE";
        // The || chain stops at the first failure, so the range tests see only numbers that were
        // read. The box must have a width and a height above zero, because tile() divides by the
        // units per pixel.
        if (!tableOf(param(p, "uniontable"), {"kebofotq"}, q.table) || param(p, "type") != "ECW" ||
            !number(param(p, "quality"), q.quality) || !number(param(p, "width"), q.width) ||
            !number(param(p, "x1"), q.x1) || !number(param(p, "x2"), q.x2) || !number(param(p, "y1"), q.y1) ||
            !number(param(p, "y2"), q.y2) || q.quality < 0 || q.quality > 1 || q.width < 1 || q.width > 2048 ||
            q.width != std::floor(q.width) || !(q.x2 > q.x1) || !(q.y2 > q.y1)) {
            why = "select_jpg_union: quality, width or box not served";
            return std::nullopt;
        }
    } else {
        why = "unknown map function " + function;
        return std::nullopt;
    }
    return q;
}

MapReply answerMapServlet(Database& db, TurnLock& lock, const std::string& who,
                          const std::multimap<std::string, std::string>& params) {
    std::string why;
    const auto q = readMapRequest(params, why);
    if (!q) return badRequest(why);
    const Source source{db, lock, who};
    switch (q->function) {
    case MapRequest::Function::Extension:
        return extension(source, *q);
    case MapRequest::Function::DisplayList:
        return displayList(source, *q);
    case MapRequest::Function::Tile:
        // The raw parameters go along only for the log text; the drawing uses the checked numbers
        // in q.
        return tile(source, *q, params);
    }
    return badRequest("unknown map function");
}

}  // namespace standin
