// The rows of a server reply go into a local table through the row sink: any rows payload must
// end in appended records or in a failure code with its text, never in a crash or an exception.
// The first byte picks the matching (by name or by position) and the columns the reply names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/Destinations.h"
#include "platform/remotedb/TableSink.h"

namespace {
const std::string& database() {
    static const std::string* path = [] {
        auto* p = new std::string((fuzzing::scratchFolder("rows-fuzz") / "local.mdb").string());
        auto db = localdb::Database::create(*p);
        db.execute("CREATE TABLE T(A TEXT(20), B LONG NOT NULL, C DOUBLE, D YESNO, E BYTE, F SHORT, G REAL)");
        db.close();
        remotedb::InstallTableSink();
        return p;
    }();
    return *path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string& file = database();
    static const char* const kColumns[] = {"A\x1F" "B\x1F" "C\x1F" "D\x1F" "E\x1F" "F\x1F" "G", "g\x1F" "b\x1F" "x",
                                           ""};
    std::string columns = kColumns[data[0] % 3];
    std::string rows(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<remote::wire::Frame> frames{{"columns", columns}, {"rows", rows}};
    remote::detail::Destination d;
    d.path = file;
    d.table = "T";
    d.match = data[0] & 4 ? remote::SinkMatch::ByName : remote::SinkMatch::ByPosition;
    if (remote::detail::writeDestinations(frames, {d}) == 0) {
        auto db = localdb::Database::open(file);
        db.execute("DELETE FROM T");
        db.close();
    }
    return 0;
}
