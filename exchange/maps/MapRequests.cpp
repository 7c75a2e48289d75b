/*
 * Builds the servlet request addresses for the extent, the two vector layers and the orthophoto
 * tiles. The SQL conditions are composed as plain text first and escaped once as a whole when they
 * enter the address; fixed parts are written already escaped. The table name or alias in a
 * condition must match the one in the address's table parameter. Nothing is sent or kept here.
 */
#include "exchange/maps/MapRequests.h"

#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"

namespace maps {

namespace {

std::string number(double v) { return EscapeUrlValue(UtilityVarie::ToText(core::Variant(v))); }

// Keeps a row only when the download has a matching keboplav row. The rownum limit stops several
// matches from making the scalar subquery fail; with no match it yields null, and null = 1 does
// not hold.
std::string subquery(std::string_view table, std::int64_t numscarico, bool parcel) {
    const std::string a(table);
    std::string s = "(select 1 from keboplav B where NUME_SCAR_PALM = " + std::to_string(numscarico) +
                    " and rownum = 1 and B.COD_NAZIONALE = " + a + ".COD_NAZIONALE and B.FOGLIO = " + a + ".FOGLIO";
    // Sheets match on comune and FOGLIO alone; parcels need PARTICELLA and SUB as well.
    if (parcel) s += " and B.PARTICELLA = " + a + ".PARTICELLA and B.SUB = " + a + ".SUB";
    return s + " and B.LAST = 1) = 1";
}

}  // namespace

std::string EscapeUrlValue(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for accented characters
    // too.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            // A blank becomes a plus and a real plus becomes %2B, so the two stay distinct: "a =
            // 'b'" gives a+%3D+%27b%27.
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string SheetCondition(std::string_view table, std::string_view comuneCode, std::int64_t numscarico) {
    return std::string(table) + ".cod_nazionale = " + SqlLiteral::Quote(comuneCode) + " and " +
           subquery(table, numscarico, false);
}

// The alias A is fixed here, so the request must name its table as "kebopart A", as ParcelLayerUrl
// does.
std::string ParcelCondition(std::string_view comuneCode, std::int64_t numscarico) {
    return "A.cod_nazionale = " + SqlLiteral::Quote(comuneCode) +
           " and A.data_fine_val = to_date('99991231000000','YYYYMMDDHH24MISS') and " + subquery("A", numscarico, true);
}

std::string ExtentUrl(const std::string& server, std::string_view comuneCode, std::int64_t numscarico) {
    return server + "/Tarvoservlet?function=select_extension&logid=0&table=kebofglc+A&shapefield=shape&wherecond=" +
           EscapeUrlValue(SheetCondition("A", comuneCode, numscarico));
}

// No alias is used here, so the condition is built on the full table name. The count of additional
// fields leaves out the first attribute: 13 for 14 columns.
std::string SheetLayerUrl(const std::string& server, std::string_view comuneCode, std::int64_t numscarico) {
    return server +
           "/Tarvoservlet?function=select_displist_ext&logid=0&shapefield=shape&zipped=N&table=kebofglc&where=" +
           EscapeUrlValue(SheetCondition("kebofglc", comuneCode, numscarico)) +
           "&attributes=se_row_id%2CCOD_NAZIONALE%2CFOGLIO%2CALLEGATO%2CSVILUPPO%2CDATA_CAT%2CTIPO%2CFILENAME%2CFILETYPE"
           "%2CSE_ROW_ID%2CISTATP%2CSCALA_ORIG%2CFLAG_STATO%2CTAVOLA&numofadditionalfields=13";
}

// The single attribute joins the parcel key into one text, with the sheet padded to four digits
// and a blank sub written as "_": A001, 7, 00012 and a blank give A001000700012_.
std::string ParcelLayerUrl(const std::string& server, std::string_view comuneCode, std::int64_t numscarico) {
    return server +
           "/Tarvoservlet?function=select_displist_ext&logid=0&shapefield=shape&zipped=N&table=kebopart+A&where=" +
           EscapeUrlValue(ParcelCondition(comuneCode, numscarico)) +
           "&attributes=cod_nazionale+%7C%7C+Trim%28To_Char%28foglio%2C%270000%27%29%29+%7C%7C+particella+%7C%7C+"
           "Decode%28sub%2C%27+%27%2C%27_%27%2Csub%29&numofadditionalfields=0";
}

// The picture is always 1024 pixels wide, so side sets the scale: 16384 units make 16 units per
// pixel. The square runs from x, y to x + side, y + side, even past the edge of the grid.
std::string TileUrl(const std::string& server, double quality, std::int64_t x, std::int64_t y, std::int64_t side) {
    return server + "Tarvoservlet?function=select_jpg_union&logid=0&quality=0" + number(quality / 100) +
           "&type=ECW&uniontable=kebofotq+A&wherecond=*&shapefield=shape&filenamefield=%28SELECT+PATH+FROM+kebofotf+B"
           "+WHERE+B.SUB_PATH+%3D+A.VOLO%29+%7C%7C+nome&width=1024&x1=" +
           number(double(x)) + "&x2=" + number(double(x + side)) + "&y1=" + number(double(y)) +
           "&y2=" + number(double(y + side));
}

}  // namespace maps
