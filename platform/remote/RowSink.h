#pragma once
// Where rows go when a read's destination is a table of a local database rather than a text
// file. The local database layer registers a factory; the client libraries know only this.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace remote {

enum class SinkMatch {
    ByName,      // block reads: fill the fields whose names equal the column names (without case);
                 // the other fields keep their defaults
    ByPosition,  // SQL selects: fill the fields by position in select-list order
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Once, before the rows, with the reply's column names in order.
    virtual bool begin(const std::vector<std::string>& columns, std::string& error) = 0;
    // One appended record per call.
    virtual bool row(const std::vector<core::Variant>& values, std::string& error) = 0;
    // Last call: commit true keeps the appended records, false drops them.
    virtual bool finish(bool commit, std::string& error) = 0;
};

// Opens a sink on `table` of the database file `database`; nullptr with `error` on failure.
using RowSinkFactory = std::function<std::unique_ptr<RowSink>(
    const std::string& database, const std::string& table, SinkMatch match, std::string& error)>;

// Installs the factory used by every read into a table; an empty one removes it.
void SetRowSinkFactory(RowSinkFactory factory);

}  // namespace remote
