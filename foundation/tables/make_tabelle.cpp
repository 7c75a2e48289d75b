// Writes the local catalog database from its script through the local database layer:
//     make_tabelle SCRIPT TARGET
// The target is written under a temporary name and renamed when complete; exit 0 on success,
// else 1 with the failing statement on standard error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/localdb/LocalDb.h"

namespace {

// Cuts the script after lines whose last character, blanks aside, is ";". A ";" in mid-line stays
// in its statement, so "a; b;" is one statement. Lines starting with "--" are dropped, even inside
// a statement.
std::vector<std::string> statements(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string line, current;
    while (std::getline(in, line)) {
        // The script is opened in binary mode, so a carriage return before the line end arrives
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("--", 0) == 0) continue;
        current += (current.empty() ? "" : "\n") + line;
        std::size_t end = line.find_last_not_of(" \t");
        if (end != std::string::npos && line[end] == ';') {
            // Only blanks can follow this last ";", so they go with it.
            current.erase(current.find_last_of(';'));
            out.push_back(current);
            current.clear();
        }
    }
    // The last statement may lack its ";".
    if (current.find_first_not_of(" \t\n") != std::string::npos) out.push_back(current);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tabelle SCRIPT TARGET\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_tabelle: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    namespace fs = std::filesystem;
    const fs::path target = argv[2];
    const fs::path temp = target.string() + ".new";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // Removes what an interrupted run may have left.
    fs::remove(temp, ec);
    // Declared outside the try so that the handler can name the failing statement.
    std::string current;
    try {
        localdb::Database db = localdb::Database::create(temp);
        for (const std::string& s : statements(text.str())) {
            current = s;
            const std::size_t start = s.find_first_not_of(" \n");
            if (s.compare(start, 6, "QUERY ") == 0) {
                // "QUERY Q1 AS SELECT 1" has " AS " at 8: the name is the 2 characters from 6, the
                // query text starts at 12.
                const std::size_t as = s.find(" AS ", start);
                db.createQueryDef(s.substr(start + 6, as - start - 6), s.substr(as + 4));
            } else {
                db.execute(s);
            }
        }
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_tabelle: %s\n  in: %s\n", e.what(), current.c_str());
        fs::remove(temp, ec);
        return 1;
    }
    // The temporary file sits beside the target, so the rename stays within one folder and an
    // earlier target is kept until then.
    fs::rename(temp, target, ec);
    if (ec) {
        std::fprintf(stderr, "make_tabelle: cannot write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
