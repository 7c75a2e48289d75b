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
    const std::string alias = sp == std::string::npos ? std::string() : text.substr(sp + 1);
    if (!alias.empty() && !isIdentifier(alias)) return false;
    for (const char* a : allowed)
        if (name == a) {
            out = name + (alias.empty() ? "" : " " + alias);
            return true;
        }
    return false;
}

// The rows of a read-only statement, run as request SQL.
bool query(Database& db, std::mutex& dbMutex, const std::string& sql, std::vector<std::vector<wire::Value>>& rows,
           std::string& error) {
    std::string reply;
    Outcome o;
    {
        std::lock_guard<std::mutex> lock(dbMutex);
        o = db.select(sql, reply);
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
        if (!reader.error().empty()) {
            error = reader.error();
            return false;
        }
    }
    return true;
}

ShapeRecord::Box boundsOf(const Rings& rings) {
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

MapReply extension(Database& db, std::mutex& m, const std::multimap<std::string, std::string>& p) {
    std::string table;
    const std::string shape = param(p, "shapefield"), where = param(p, "wherecond");
    if (!tableOf(param(p, "table"), {"kebofglc", "kebopart"}, table) || !isIdentifier(shape))
        return badRequest("select_extension: table or shape field not served");
    const std::string detail = "select_extension " + table + " where " + where;
    std::vector<std::vector<wire::Value>> rows;
    std::string error;
    if (!query(db, m, "SELECT " + shape + " FROM " + table + rowsCondition(where), rows, error))
        return failed(error, detail);
    Rings all;
    for (const auto& row : rows) {
        Rings rings = parseRings(row.empty() ? std::string() : row[0].bytes);
        all.insert(all.end(), rings.begin(), rings.end());
    }
    MapReply r;
    r.contentType = "text/plain";
    r.body = kSuccess;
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

MapReply displayList(Database& db, std::mutex& m, const std::multimap<std::string, std::string>& p) {
    std::string table;
    const std::string shape = param(p, "shapefield"), where = param(p, "where"), attributes = param(p, "attributes");
    if (!tableOf(param(p, "table"), {"kebofglc", "kebopart"}, table) || !isIdentifier(shape) ||
        param(p, "zipped") != "N")
        return badRequest("select_displist_ext: table, shape field or packing not served");
    const std::string detail = "select_displist_ext " + table + " where " + where;
    std::string sql = "SELECT " + shape;
    if (attributes.find_first_not_of(' ') != std::string::npos) sql += ", " + attributes;
    std::vector<std::vector<wire::Value>> rows;
    std::string error;
    if (!query(db, m, sql + " FROM " + table + rowsCondition(where), rows, error)) return failed(error, detail);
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
        double t0 = 0, t1 = 1;
        const double dx = x1 - x0, dy = y1 - y0;
        const double lo = -2, hi = size + 2;
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - lo, hi - x0, y0 - lo, hi - y0};
        for (int i = 0; i < 4; ++i) {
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
        const int steps = int(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay))));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps == 0 ? 0 : double(i) / steps;
            const int x = int(std::lround(ax + (bx - ax) * t)), y = int(std::lround(ay + (by - ay) * t));
            dot(x, y, c), dot(x + 1, y, c), dot(x, y + 1, c), dot(x + 1, y + 1, c);
        }
    }
};

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

struct Encoder {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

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
    std::free(e->buffer);
    return ok;
}

bool number(const std::string& text, double& v) {
    auto n = core::parseNumberStrict(text);
    if (!n || !std::isfinite(*n)) return false;
    v = *n;
    return true;
}

MapReply tile(Database& db, std::mutex& m, const std::multimap<std::string, std::string>& p) {
    std::string table;
    double quality = 0, width = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (!tableOf(param(p, "uniontable"), {"kebofotq"}, table) || param(p, "type") != "ECW" ||
        !number(param(p, "quality"), quality) || !number(param(p, "width"), width) || !number(param(p, "x1"), x1) ||
        !number(param(p, "x2"), x2) || !number(param(p, "y1"), y1) || !number(param(p, "y2"), y2) || quality < 0 ||
        quality > 1 || width < 1 || width > 2048 || width != std::floor(width) || !(x2 > x1) || !(y2 > y1))
        return badRequest("select_jpg_union: quality, width or box not served");
    const std::string detail = "select_jpg_union quality=" + param(p, "quality") + " box=" + param(p, "x1") + "," +
                               param(p, "x2") + "," + param(p, "y1") + "," + param(p, "y2");
    const ShapeRecord::Box box{x1, y1, x2, y2};
    std::vector<std::vector<wire::Value>> rows, parcels;
    std::string error;
    if (!query(db, m, "SELECT SHAPE FROM KEBOFOTQ", rows, error) ||
        !query(db, m, "SELECT SHAPE FROM KEBOPART WHERE DATA_FINE_VAL = '99991231000000'", parcels, error))
        return failed(error, detail);
    std::vector<ShapeRecord::Box> footprints;
    for (const auto& row : rows) {
        const Rings rings = parseRings(row.empty() ? std::string() : row[0].bytes);
        if (!rings.empty() && BoxesOverlap(&box, boundsOf(rings))) footprints.push_back(boundsOf(rings));
    }
    if (footprints.empty()) {
        MapReply r;
        r.status = 404;
        r.body = "No orthophoto covers the box";
        r.detail = detail + " -> outside the footprints";
        return r;
    }
    const int size = int(width);
    const double unit = (x2 - x1) / size, unitY = (y2 - y1) / size;
    Canvas canvas{size, std::vector<std::uint8_t>(std::size_t(size) * std::size_t(size) * 3, 255)};
    for (int py = 0; py < size; ++py) {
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
            if (res.ec != std::errc() || !std::isfinite(v)) return;  // not a ring of numbers
            ring.push_back(v);
            s = res.ptr;
        }
        if (ring.size() >= 2 && ring.size() % 2 == 0) rings.push_back(std::move(ring));
    };
    std::size_t open = std::string::npos;
    bool bracketed = false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '(') {
            open = i;
            bracketed = true;
        } else if (shape[i] == ')' && open != std::string::npos) {
            ringOf(std::string_view(shape).substr(open + 1, i - open - 1));
            open = std::string::npos;
        }
    }
    if (!bracketed) ringOf(shape);
    return rings;
}

MapReply answerMapServlet(Database& db, std::mutex& dbMutex, const std::multimap<std::string, std::string>& params) {
    const std::string function = param(params, "function");
    if (function == "select_extension") return extension(db, dbMutex, params);
    if (function == "select_displist_ext") return displayList(db, dbMutex, params);
    if (function == "select_jpg_union") return tile(db, dbMutex, params);
    return badRequest("unknown map function " + function);
}

}  // namespace standin
