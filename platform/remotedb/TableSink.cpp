/*
 * Appends the rows of remote reads to a local database table inside a transaction. A factory opens
 * the table and builds a TableSink; begin() maps the reply's columns to field numbers and opens
 * the transaction, row() adds records by that map, and finish() ends the transaction and closes
 * the recordset. OpenTableSink gives the sink a database handle of its own, whereas ReadsThrough
 * swaps in a factory that reuses the caller's handle. Database exceptions become error texts at
 * the sink's edge.
 */
#include "platform/remotedb/TableSink.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/localdb/LocalDb.h"

namespace remotedb {

namespace {

class TableSink : public remote::RowSink {
public:
    // ownHandle tells finish() whether to close the database too; it is false when the handle is
    // shared with a ReadsThrough caller.
    TableSink(localdb::Database db, localdb::Recordset rs, remote::SinkMatch match, bool ownHandle)
        : db_(std::move(db)), rs_(std::move(rs)), match_(match), ownHandle_(ownHandle) {}
    // A sink dropped between begin() and finish() rolls its rows back.
    ~TableSink() override {
        if (open_) {
            std::string ignored;
            finish(false, ignored);
        }
    }

    bool begin(const std::vector<std::string>& columns, std::string& error) override {
        return guard(error, [&] {
            int fields = rs_.fieldCount();
            // The map is built before the transaction opens, so an exception here leaves none to
            // undo. Each entry belongs to the column at the same index; an empty one means that
            // column is skipped.
            targets_.clear();
            if (match_ == remote::SinkMatch::ByPosition) {
                // Fields by position; columns beyond the table's fields have nowhere to go.
                for (std::size_t i = 0; i < columns.size(); ++i)
                    targets_.push_back(static_cast<int>(i) < fields ? std::optional<int>(static_cast<int>(i)) : std::nullopt);
            } else {
                // Fields whose names equal the requested names (without case); others keep their defaults.
                for (const auto& c : columns) {
                    std::optional<int> at;
                    // The first matching field wins. Two columns of the same name map to the same
                    // field, and the later non-null value stays.
                    for (int f = 0; f < fields && !at; ++f)
                        if (sameName(rs_.fieldName(f), c)) at = f;
                    targets_.push_back(at);
                }
            }
            db_.beginTrans();
            // Set after beginTrans() has returned, so a failed start is not rolled back.
            open_ = true;
        });
    }

    bool row(const std::vector<core::Variant>& values, std::string& error) override {
        return guard(error, [&] {
            rs_.addNew();
            // Nulls are not written, so the field keeps what addNew() gave it. Values beyond the
            // mapped columns are ignored.
            for (std::size_t i = 0; i < values.size() && i < targets_.size(); ++i)
                if (targets_[i] && !values[i].isNull()) rs_.setField(*targets_[i], values[i]);
            rs_.update();
        });
    }

    bool finish(bool commit, std::string& error) override {
        bool ok = guard(error, [&] {
            // Without an open transaction there is nothing to keep or drop, but the recordset is
            // still closed below.
            if (!open_) return;
            open_ = false;
            if (commit) db_.commitTrans();
            else db_.rollback();
        });
        if (!ok && open_) {
            open_ = false;
            try {
                db_.rollback();
            } catch (const std::exception&) {
            }
        }
        // An error while closing does not change the result, which tells how the transaction
        // ended.
        try {
            rs_.close();
            if (ownHandle_) db_.close();
        } catch (const std::exception&) {
        }
        return ok;
    }

private:
    // Folds ASCII letters alone, whatever the locale; other bytes, such as those of accented
    // letters in UTF-8, must match exactly.
    static bool sameName(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
            if (x != y) return false;
        }
        return true;
    }
    // Catches what derives from std::exception; anything else passes through to the caller.
    template <class F>
    static bool guard(std::string& error, F&& body) {
        try {
            body();
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }

    localdb::Database db_;
    localdb::Recordset rs_;
    remote::SinkMatch match_;
    std::vector<std::optional<int>> targets_;
    bool ownHandle_;
    bool open_ = false;
};

// Equal texts match without touching the disk; otherwise two spellings or links of one file are
// recognised. With the error code, a missing file gives false instead of an exception.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

std::unique_ptr<remote::RowSink> OpenTableSink(const std::string& database, const std::string& table,
                                               remote::SinkMatch match, std::string& error) {
    try {
        localdb::Database db = localdb::Database::open(database, localdb::OpenMode::ReadWrite);
        localdb::Recordset rs = db.openRecordset(table, localdb::RecordsetType::Table);
        return std::make_unique<TableSink>(std::move(db), std::move(rs), match, true);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

void InstallTableSink() { remote::SetRowSinkFactory(OpenTableSink); }

ReadsThrough::ReadsThrough(localdb::Database db) {
    // The factory holds its own copy of db until another factory is installed.
    remote::SetRowSinkFactory([db](const std::string& database, const std::string& table, remote::SinkMatch match,
                                   std::string& error) -> std::unique_ptr<remote::RowSink> {
        // Tested at each read, so once db is closed the reads fall back to handles of their own.
        if (!db.isOpen() || !sameFile(database, db.name())) return OpenTableSink(database, table, match, error);
        try {
            // The captured db is const in the lambda and must serve later reads, so a copy is
            // moved into the sink.
            localdb::Database handle = db;
            localdb::Recordset rs = handle.openRecordset(table, localdb::RecordsetType::Table);
            return std::make_unique<TableSink>(std::move(handle), std::move(rs), match, false);
        } catch (const std::exception& e) {
            error = e.what();
            return nullptr;
        }
    });
}

// Installs OpenTableSink whatever factory was there before, so the end of a nested ReadsThrough
// also ends the effect of the outer one.
ReadsThrough::~ReadsThrough() { InstallTableSink(); }

}  // namespace remotedb
