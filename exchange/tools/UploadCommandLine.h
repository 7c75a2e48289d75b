#pragma once
// What the station and loadfoto (loadfoto.cpp) share: the one argument
// "<server location>Þ<user>Þ" split at its separators, the files of the upload folder that the
// upload request may carry, the folders of returns held for their owners, and the result the
// uploader leaves for the station.
//
//     std::string server, user;
//     if (!uploadcmd::ReadArgument(argv[1], server, user)) usage();
//     if (uploadcmd::Sendable(name)) send(server + "...&filename=" + name);
//     uploadcmd::WriteResult(uploadcmd::ResultFile(programFolder), {sent, failed, reason});
//     uploadcmd::Result r; if (uploadcmd::ReadResult(uploadcmd::ResultFile(DataFolder), r)) ...
//     if (uploadcmd::HeldForAnother(uploadcmd::PendingFolder(programFolder), user, name)) leave();

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/AsciiCase.h"
#include "platform/core/RegularFile.h"

namespace uploadcmd {

inline constexpr const char* kSeparator = "\xC3\x9E";  // U+00DE

// The text cut at every separator: n separators give n + 1 parts.
inline std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kSeparator, from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// The server location (ending with "/") and the user of the argument; false when either is empty.
inline bool ReadArgument(const std::string& argument, std::string& server, std::string& user) {
    const std::vector<std::string> parts = Split(argument);
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return false;
    server = parts[0];
    if (server.back() != '/') server.push_back('/');
    user = parts[1];
    return true;
}

// Photos and photo info files (".jpg", ".dat" without case) whose names the upload request carries
// as they are: letters, digits, ".", "-" and "_". The folder's other files (its leggimi.txt) stay.
inline bool Sendable(const std::string& name) {
    if (name.size() < 5 || name[0] == '.') return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (ext == ".jpg" || ext == ".dat") && std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

// The folder of a program folder whose files wait for the uploader, and the uploader's result.
inline std::filesystem::path UploadFolder(const std::filesystem::path& programFolder) {
    return programFolder / "tmp" / "fotoc" / "upload";
}
inline std::filesystem::path ResultFile(const std::filesystem::path& programFolder) {
    return programFolder / "tmp" / "fotoc" / "loadfoto.esito";
}
// The station's ledger of returns (exchange/returns/ReturnLedger.h): its FOTO_IMPORTATE names each
// photo a return put in the upload folder (FILENAME, the upload name without extension) and its
// print (IMPRONTA: the SHA-256 of its bytes in hex, then the time it was taken).
inline std::filesystem::path LedgerFile(const std::filesystem::path& programFolder) {
    return programFolder / "tmp" / "fotoc" / "rientrati.mdb";
}

// The folder of a program folder where pending upload databases wait, and in it the folder of
// those held for `user` with their photos (exchange/returns/HeldReturns.h): the user's name
// upper-cased, any character but a letter, a digit, "-" and "_" written as "%" and its two hex
// digits (a plain name).
inline std::filesystem::path PendingFolder(const std::filesystem::path& programFolder) {
    return programFolder / "tmp" / "palmare" / "toload";
}
inline std::filesystem::path HeldFolder(const std::filesystem::path& pending, const std::string& user) {
    std::string name;
    for (const char c : core::asciiUpper(user)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_') {
            name += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            name += {'%', kHex[u >> 4], kHex[u & 15]};
        }
    }
    return pending / (name.empty() ? "%" : name);
}
// The user a held folder's name (HeldFolder) stands for, upper-cased: each "%" and its two hex
// digits read back as the character they write ("%" alone: the empty name).
inline std::string HeldUser(const std::string& folderName) {
    if (folderName == "%") return {};
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string user;
    for (std::size_t i = 0; i < folderName.size(); ++i) {
        if (folderName[i] == '%' && i + 2 < folderName.size() && hex(folderName[i + 1]) >= 0 &&
            hex(folderName[i + 2]) >= 0) {
            user += static_cast<char>(hex(folderName[i + 1]) * 16 + hex(folderName[i + 2]));
            i += 2;
        } else {
            user += folderName[i];
        }
    }
    return user;
}

// Whether the upload folder's file `name` is a photo file of a database held for a user other
// than `user` (a file of that name waits beside it): a hold that could not remove it from the
// upload folder left it there, and only that user may send it.
inline bool HeldForAnother(const std::filesystem::path& pending, const std::string& user, const std::string& name) {
    const std::filesystem::path own = HeldFolder(pending, user);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(pending, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (it->path() != own && it->is_directory(fec) && std::filesystem::exists(it->path() / name, fec)) return true;
    }
    return false;
}

// The upload folder's files the uploader leaves where they are (tmp/fotoc/loadfoto.trattenute, a
// name a line): photos the server holds under another name, which the station could neither
// rename to it nor take out of the folder (a folder that refuses changes). Sent under their own
// name they would be a second copy in the store; the station's next upload renames them and
// takes them off the list.
inline std::filesystem::path WithheldFile(const std::filesystem::path& programFolder) {
    return programFolder / "tmp" / "fotoc" / "loadfoto.trattenute";
}
// One that is no regular file (a FIFO, a folder) is never waited on: it names none.
inline std::vector<std::string> WithheldNames(const std::filesystem::path& programFolder) {
    return core::RegularFileLines(WithheldFile(programFolder));
}
inline bool Withheld(const std::filesystem::path& programFolder, const std::string& name) {
    const std::vector<std::string> names = WithheldNames(programFolder);
    return std::find(names.begin(), names.end(), name) != names.end();
}
// Adds `add` to the list and takes `remove` off it, the list written whole under another name and
// renamed; false when it could not be written.
inline bool UpdateWithheld(const std::filesystem::path& programFolder, const std::vector<std::string>& add,
                           const std::vector<std::string>& remove) {
    std::vector<std::string> names = WithheldNames(programFolder);
    const std::size_t before = names.size();
    std::erase_if(names, [&](const std::string& n) { return std::find(remove.begin(), remove.end(), n) != remove.end(); });
    bool changed = names.size() != before;
    for (const std::string& n : add)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n), changed = true;
    if (!changed) return true;
    const std::filesystem::path file = WithheldFile(programFolder);
    std::error_code ec;
    if (names.empty()) return std::filesystem::remove(file, ec) || !ec;
    const std::filesystem::path part = file.parent_path() / ("." + file.filename().string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        for (const std::string& n : names) out << n << "\n";
        if (!out.flush()) return false;
    }
    std::filesystem::rename(part, file, ec);
    return !ec;
}

// One run of the uploader: the files it sent, those that stayed, why the first one stayed (one
// line, never a password), those the server held already, which it did not send, and the files
// of the upload folder no return put there, left where they are (upload names: no spaces).
struct Result {
    int sent = 0;
    int failed = 0;
    std::string reason;
    int held = 0;
    std::vector<std::string> foreign;
};

// Writes the result beside its place and renames it, so a reader never finds half of it.
inline bool WriteResult(const std::filesystem::path& file, const Result& r) {
    std::string reason = r.reason.substr(0, 500);
    std::replace(reason.begin(), reason.end(), '\r', ' ');
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    const std::filesystem::path part = file.parent_path() / ("." + file.filename().string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << "inviati " << r.sent << "\r\nnon inviati " << r.failed << "\r\nmotivo " << reason << "\r\ngi\xC3\xA0 presenti "
            << r.held << "\r\n";
        if (!r.foreign.empty()) {
            out << "estranei";
            for (const std::string& name : r.foreign) out << " " << name;
            out << "\r\n";
        }
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    return !ec;
}

// False when the file is missing or not a result. The lines of files held already and of foreign
// files may be missing (a result of an earlier uploader): none then.
inline bool ReadResult(const std::filesystem::path& file, Result& r) {
    std::ifstream in(file, std::ios::binary);
    std::string sent, failed, reason, held, foreign;
    if (!std::getline(in, sent) || !std::getline(in, failed) || !std::getline(in, reason)) return false;
    std::getline(in, held);
    std::getline(in, foreign);
    for (std::string* line : {&sent, &failed, &reason, &held, &foreign})
        if (!line->empty() && line->back() == '\r') line->pop_back();
    auto number = [](const std::string& line, const std::string& head, int& into) {
        if (line.rfind(head, 0) != 0) return false;
        std::istringstream digits(line.substr(head.size()));
        return static_cast<bool>(digits >> into) && into >= 0;
    };
    if (!number(sent, "inviati ", r.sent) || !number(failed, "non inviati ", r.failed) || reason.rfind("motivo ", 0) != 0)
        return false;
    r.reason = reason.substr(7);
    r.held = 0;
    if (!held.empty() && !number(held, "gi\xC3\xA0 presenti ", r.held)) return false;
    r.foreign.clear();
    if (foreign.empty()) return true;
    if (foreign.rfind("estranei", 0) != 0) return false;
    std::istringstream names(foreign.substr(8));
    for (std::string name; names >> name;) r.foreign.push_back(name);
    return true;
}

}  // namespace uploadcmd
