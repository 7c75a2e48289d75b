/*
 * Sorts a reply's frames into row sets and writes each set to the destination at the same
 * position, either as a text file or through a row sink into a local table. Grouping and counting
 * come first, so a reply of the wrong shape is refused before any destination is opened. The sets
 * hold views into the reply body, which must stay unchanged until writing ends. A table
 * destination also needs a factory registered through SetRowSinkFactory beforehand.
 */
#include "platform/remote/Destinations.h"

#include <cstdio>
#include <filesystem>
#include <exception>
#include <memory>

#include "platform/remote/BlockClient.h"
#include "platform/remote/Connection.h"

namespace remote {

namespace {
// A function-local static is built on first use, so a factory can be registered even during static
// initialisation.
RowSinkFactory& sinkFactory() {
    static RowSinkFactory f;
    return f;
}
}  // namespace

void SetRowSinkFactory(RowSinkFactory factory) { sinkFactory() = std::move(factory); }

namespace detail {

namespace {

struct Set {
    std::vector<std::string> columns;
    std::vector<std::string_view> chunks;
};

int protocolError(const std::string& what) {
    setLastError("La risposta del server non segue il protocollo atteso: " + what + ".");
    return kErrProtocol;
}

// Opening with "wb" empties the file at once, so a set without rows leaves an empty file. Column
// names are not written.
int writeText(const Set& set, const Destination& d) {
    std::FILE* f = std::fopen(d.path.c_str(), "wb");
    if (!f) {
        setLastError("Impossibile scrivere il file locale: " + d.path);
        return kErrLocal;
    }
    std::string out;
    std::string error;
    bool ok = true;
    for (std::string_view chunk : set.chunks) {
        out.clear();
        // Leaves an eighth more room than the chunk has, for example 900 bytes for a chunk of 800;
        // longer text still grows the string.
        out.reserve(chunk.size() + chunk.size() / 8);
        std::size_t rows = 0;
        if (!wire::rowsToText(chunk, d.commaAfterLast, out, rows, error)) {
            ok = false;
            break;
        }
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
            // An empty error marks a disk failure, a filled one malformed rows; the code after the
            // loop picks the result code by it.
            error.clear();
            ok = false;
            break;
        }
    }
    // Closing flushes buffered bytes, so a full disk may show up only here. The file is closed
    // before removal in every case.
    bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        std::error_code ec;
        std::filesystem::remove(d.path, ec);
        if (!error.empty()) return protocolError(error);
        setLastError("Impossibile scrivere il file locale: " + d.path);
        return kErrLocal;
    }
    return 0;
}

int writeTable(const Set& set, const Destination& d) {
    std::string error;
    if (!sinkFactory()) {
        setLastError("Nessuna scrittura di tabelle locali disponibile; tabella " + d.table + " di " + d.path);
        return kErrLocal;
    }
    std::unique_ptr<RowSink> sink = sinkFactory()(d.path, d.table, d.match, error);
    if (!sink) {
        setLastError("Impossibile aprire la tabella locale: " + d.table + " di " + d.path +
                     (error.empty() ? "" : "\n" + error));
        return kErrLocal;
    }
    if (!sink->begin(set.columns, error)) {
        std::string ignored;
        // The roll-back gets its own string so that the error of the failed step survives for the
        // message.
        sink->finish(false, ignored);
        setLastError("Impossibile scrivere la tabella locale: " + d.table + "\n" + error);
        return kErrLocal;
    }
    std::vector<wire::Value> values;
    std::vector<core::Variant> row;
    for (std::string_view chunk : set.chunks) {
        wire::RowReader reader(chunk);
        while (reader.next(values)) {
            row.clear();
            for (const auto& v : values) row.push_back(wire::toVariant(v));
            if (!sink->row(row, error)) {
                std::string ignored;
                sink->finish(false, ignored);
                setLastError("Impossibile scrivere la tabella locale: " + d.table + "\n" + error);
                return kErrLocal;
            }
        }
        // The reader stops both at the end of the chunk and at a malformed row; only its error
        // text tells them apart.
        if (!reader.error().empty()) {
            std::string ignored;
            sink->finish(false, ignored);
            return protocolError(reader.error());
        }
    }
    if (!sink->finish(true, error)) {
        setLastError("Impossibile scrivere la tabella locale: " + d.table + "\n" + error);
        return kErrLocal;
    }
    return 0;
}

}  // namespace

void removeTextDestinations(const std::vector<Destination>& destinations) {
    for (const auto& d : destinations) {
        // Where a table is named, the path is the local database itself and must not be deleted.
        if (!d.table.empty() || d.path.empty()) continue;
        std::error_code ec;
        std::filesystem::remove(d.path, ec);
    }
}

int writeDestinations(const std::vector<wire::Frame>& frames, const std::vector<Destination>& destinations) {
    std::vector<Set> sets;
    for (const auto& f : frames) {
        if (f.key == "columns") {
            sets.emplace_back();
            sets.back().columns = wire::splitNames(f.payload);
        } else if (f.key == "rows") {
            // Rows belong to the latest "columns" frame, and several "rows" frames may follow it.
            // The frames columns, rows, rows, columns give two sets, the first with two chunks and
            // the second with none.
            if (sets.empty()) {
                removeTextDestinations(destinations);
                return protocolError("righe prima delle loro colonne");
            }
            sets.back().chunks.push_back(f.payload);
        }
    }
    // Sets and destinations are paired by position, so a differing count would put rows into the
    // wrong place.
    if (sets.size() != destinations.size()) {
        removeTextDestinations(destinations);
        return protocolError("porta " + std::to_string(sets.size()) + " gruppi di righe per " +
                             std::to_string(destinations.size()) + " letture");
    }
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const Destination& d = destinations[i];
        int rc = 0;
        try {
            rc = d.table.empty() ? writeText(sets[i], d) : writeTable(sets[i], d);
        } catch (const std::exception& e) {
            // Nothing thrown below reaches the caller of the client functions.
            setLastError("Impossibile salvare la risposta in " + d.path + ": " + e.what());
            rc = kErrLocal;
        }
        if (rc != 0) {
            // Removes the text files of all destinations, including those already written in full
            // by earlier rounds.
            removeTextDestinations(destinations);
            return rc;
        }
    }
    return 0;
}

}  // namespace detail
}  // namespace remote
