#pragma once
// The rows of remote reads kept in memory in place of a local table: the baseline of benchmarks
// that pair a station's reads with the same reads through the same client and nothing more.
//
//     bench_support::Rows rows;
//     remote::SetRowSinkFactory([&](const std::string&, const std::string&, remote::SinkMatch, std::string&) {
//         return std::make_unique<bench_support::MemorySink>(rows);
//     });
//     ...   // the reads
//     remotedb::InstallTableSink();
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/remote/RowSink.h"

namespace bench_support {

// The rows of one read, as the client gives them to its destination table.
using Rows = std::vector<std::vector<core::Variant>>;

// Appends the rows of a read to `rows`.
class MemorySink : public remote::RowSink {
public:
    explicit MemorySink(Rows& rows) : rows_(rows) {}
    bool begin(const std::vector<std::string>&, std::string&) override { return true; }
    bool row(const std::vector<core::Variant>& values, std::string&) override {
        rows_.push_back(values);
        return true;
    }
    bool finish(bool, std::string&) override { return true; }

private:
    Rows& rows_;
};

}  // namespace bench_support
