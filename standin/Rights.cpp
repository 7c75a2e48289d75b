#include "standin/Rights.h"

#include "platform/core/AsciiCase.h"

namespace standin {

namespace {

constexpr int kNever = INT_MAX;
constexpr std::string_view kOpenEnd = "99991231000000";
constexpr int kAnyone = INT_MIN;

// The least role for each change of a table; every table not here is read-only for requests.
struct Right {
    const char* table;
    int insert, update, remove;
    const char* onlyColumn;  // the one column an update may set, or null
};

const Right kRights[] = {
    // Users: the default-list flag of the user's own rows (ownRows), nothing else.
    {"KEBOUTENTI", kNever, kAnyone, kNever, "ELENCO_DEF"},
    // Street register: rows are closed, never deleted.
    {"KEBODSTR", 1, 1, kNever, nullptr},
    {"KEBOSTRA", kNever, 1, kNever, nullptr},
    {"KEBOCIVI", 1, 1, kNever, nullptr},
    // Units, their addresses and documents (the staging tables' rows live for one batch).
    {"KEBOUIU", 1, 1, kNever, nullptr},
    {"KEBOCIVI_UIU", 1, 1, kNever, nullptr},
    {"KEBOCIVI_UIU_APPO", 1, kNever, 1, nullptr},
    {"KEBOUIU_IMM", 1, kNever, kNever, nullptr},
    {"KEBOUIU_IMM_APPO", 1, kNever, 1, nullptr},
    // Work lists and their parcels.
    {"KEBOPLAV", 1, 1, 2, nullptr},
    {"KEBOLISTALAV", 2, 2, 2, nullptr},
    // Handheld downloads (a user cancels only the user's own) and returns (stored once, kept;
    // the rows that name a download only into the user's own, ownDownloadRows, and the survey rows
    // only into an inspection of the user's own, surveyRows).
    {"PALM_SCARICHI", 1, kNever, 1, nullptr},
    {"PALMR_ISPEZIONI", 1, kNever, kNever, nullptr},
    {"PALMR_PART_DICH", 1, kNever, kNever, nullptr},
    {"PALMR_UTIL_RILE", 1, kNever, kNever, nullptr},
    {"PALMR_NORME_RILE", 1, kNever, kNever, nullptr},
    {"PALMR_FAG_RILE", 1, kNever, kNever, nullptr},
    {"PALMR_FOTO_RILE", 1, kNever, kNever, nullptr},
};

bool sameName(std::string_view a, std::string_view b) {
    return core::asciiUpper(std::string(a)) == core::asciiUpper(std::string(b));
}

}  // namespace

std::optional<std::string> refusal(int role, Change change, std::string_view table, std::string_view column) {
    const Right* right = nullptr;
    for (const Right& r : kRights)
        if (sameName(r.table, table)) right = &r;
    const std::string name = core::asciiUpper(std::string(table));
    if (!right) return name + " is read-only for requests";
    const char* verb = change == Change::Insert ? "insert rows into " : change == Change::Update ? "update " : "delete rows of ";
    const int least = change == Change::Insert ? right->insert : change == Change::Update ? right->update : right->remove;
    if (least == kNever) return "no one may " + std::string(verb) + name;
    if (change == Change::Update && right->onlyColumn && !sameName(right->onlyColumn, column))
        return "of " + name + " only " + right->onlyColumn + " may change, not " + core::asciiUpper(std::string(column));
    if (role < least) {
        const std::string who = role == kNoRole ? "a user without a role" : "role " + std::to_string(role);
        return who + " may not " + verb + name + " (role " + std::to_string(least) + " or above may)";
    }
    return std::nullopt;
}

std::optional<std::string> replaceRefusal(int role, std::string_view table) {
    const std::string name = core::asciiUpper(std::string(table));
    if (auto why = refusal(role, Change::Delete, table))
        return *why + " (a REPLACE deletes the rows it conflicts with)";
    for (const OwnRows& own : ownRows())
        if (own.change == Change::Delete && sameName(own.table, table))
            return "rows of " + name + " are deleted by their own user only, never by a REPLACE";
    return std::nullopt;
}

const std::vector<Versions>& versions() {
    // A unit version is closed, never reopened, moved or rewritten: a unit has one valid row.
    static const std::vector<Versions> v = {{"KEBOUIU", "DATA_FINE_VAL", {"DATA_FINE_VAL", "UTENTE_FINE"}}};
    return v;
}

std::optional<std::string> versionRefusal(const Versions& v, std::string_view endBefore,
                                          const std::vector<std::string>& changed) {
    if (changed.empty()) return std::nullopt;
    const std::string name = core::asciiUpper(v.table);
    if (endBefore != kOpenEnd) return "a closed row of " + name + " stays as it is";
    for (const std::string& column : changed) {
        bool closing = false;
        for (const char* c : v.closing) closing = closing || sameName(c, column);
        if (closing) continue;
        std::string allowed;
        for (const char* c : v.closing) allowed += std::string(allowed.empty() ? "" : " and ") + c;
        return "an open row of " + name + " is only closed (" + allowed + "), its " + core::asciiUpper(column) +
               " stays as it is";
    }
    return std::nullopt;
}

const std::vector<OwnRows>& ownRows() {
    static const std::vector<OwnRows> rows = {
        {"KEBOUTENTI", "UTENTE", Change::Update},
        {"PALM_SCARICHI", "UTENTE_SCARICO", Change::Delete},
    };
    return rows;
}

const std::vector<OwnRows>& ownDownloadRows() {
    static const std::vector<OwnRows> rows = {
        {"PALMR_ISPEZIONI", "NUME_SCAR", Change::Insert},
        {"PALMR_PART_DICH", "NUME_SCAR", Change::Insert},
    };
    return rows;
}

const std::vector<SurveyRows>& surveyRows() {
    static const std::vector<SurveyRows> rows = {
        {"PALMR_UTIL_RILE", "ID_PART", "DATA_LAV"},
        {"PALMR_NORME_RILE", "ID_PART", "DATA_LAV"},
        {"PALMR_FAG_RILE", "ID_PART", "DATA_LAV"},
        {"PALMR_FOTO_RILE", "ID_PART", nullptr},
    };
    return rows;
}

const IssuedRows& issuedDownloads() {
    static const IssuedRows rows{"PALM_SCARICHI", "UTENTE_SCARICO", "NUME_SCAR"};
    return rows;
}

}  // namespace standin
