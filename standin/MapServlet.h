#pragma once
// The stand-in's map servlet (Tarvoservlet): the extent of a set of sheets, the sheet and parcel
// layers as shape records, and orthophoto tiles drawn from the parcels.
//
//   select_extension     table=kebofglc [alias], shapefield, wherecond
//       -> "KEB_RETCODE:0|*|xmin|ymin|xmax|ymax" over the shapes of the rows
//   select_displist_ext  table=kebofglc|kebopart [alias], shapefield, zipped=N, where, attributes
//       -> "KEB_RETCODE:0|*|" + one polygon record per row (the handheld's record encoder), the
//          attribute expressions' values in order: texts, 32-bit integers, doubles, NULL as no value
//   select_jpg_union     quality (0 to 1), type=ECW, uniontable=kebofotq [alias], width, x1, x2, y1, y2
//       -> a JPEG of width x width pixels of the box: a field pattern inside the KEBOFOTQ
//          footprints with the outlines of the current parcels; 404 when no footprint meets the box
//
// Conditions and attribute expressions are request SQL: they run through the same read-only
// translation as the SQL requests (Dialect.h, Database::select). A failed statement answers
// "KEB_RETCODE:-1|*|" and its error; a malformed request answers 400.
//
// Shapes are stored as text: polygon rings of "x y" points separated by ",", each ring in
// brackets, as in "POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))" or "MULTIPOLYGON(((...)),((...)))";
// every innermost bracket is one ring.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class Database;
class TurnLock;

struct MapReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::string detail;  // for the request log
};

// A servlet request as its parameters give it, checked: a served function, table and shape
// field, and for a tile a quality from 0 to 1, a whole width from 1 to 2048 and a box.
struct MapRequest {
    enum class Function { Extension, DisplayList, Tile } function = Function::Extension;
    std::string table;       // as it follows FROM: a served table, with its alias if any
    std::string shape;       // the shape field
    std::string where;       // the rows' condition (request SQL), or empty
    std::string attributes;  // the display list's attribute expressions (request SQL), or empty
    double quality = 0, width = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};
// Nothing, with `why` set, for a malformed or unknown request.
std::optional<MapRequest> readMapRequest(const std::multimap<std::string, std::string>& params, std::string& why);

// Answers one servlet request for `who`; the database is used only in `who`'s turns of `lock`.
MapReply answerMapServlet(Database& db, TurnLock& lock, const std::string& who,
                          const std::multimap<std::string, std::string>& params);

// The rings of a stored shape, as x, y pairs each; empty when it holds none.
std::vector<std::vector<double>> parseRings(const std::string& shape);

}  // namespace standin
