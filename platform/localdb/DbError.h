#pragma once
// Errors of the local databases. Each carries the engine's error number (the numbers the
// callers test, in the 3000 range) and a description; `kind()` groups them for code that
// only needs to know what went wrong.
#include <string>

#include "platform/core/RuntimeError.h"

namespace localdb {

enum class ErrorKind {
    NotFound,       // missing file, table, field, index or property
    AlreadyExists,  // file, table, index or property that exists already
    NotADatabase,   // the file is not a database of this layer, or it is damaged
    ReadOnly,       // a write through a read-only handle or a record set that cannot be updated
    ClosedObject,   // a closed (or never opened) database or record set
    Constraint,     // too long, required, duplicate key, zero-length text
    Conversion,     // a value the column's type cannot hold
    Sql,            // syntax, unsupported construct, any other statement failure
    InUse,          // the file is open and cannot be replaced, removed or compacted
    Io,             // disk or file-system failure
    NoCurrentRecord,
    Locked,         // another connection holds the file locked
};

// Error numbers.
namespace err {
constexpr int NoCurrentRecord = 3021;     // No current record.
constexpr int DuplicateKey = 3022;        // duplicate values in the index or primary key
constexpr int FileNotFound = 3024;        // Could not find file '...'.
constexpr int ReadOnly = 3027;            // Cannot update. Database or object is read-only.
constexpr int NoTransaction = 3034;     // commit or rollback without a transaction
constexpr int ObjectExists = 3012;       // Object '...' already exists.
constexpr int DiskIo = 3043;              // Disk or network error.
constexpr int FileInUse = 3045;           // Could not use '...'; file already in use.
constexpr int Corrupt = 3049;             // Cannot open database '...' ... the file may be corrupt.
constexpr int SelectInExecute = 3065;     // Cannot execute a select query.
constexpr int NoSuchObject = 3078;        // cannot find the input table or query '...'.
constexpr int TableExists = 3010;         // Table '...' already exists.
constexpr int InvalidArgument = 3001;     // Invalid argument.
constexpr int NoCurrentIndex = 3019;     // Operation invalid without a current index.
constexpr int UpdateWithoutEdit = 3020;   // Update or CancelUpdate without AddNew or Edit.
constexpr int SyntaxError = 3075;         // statement the engine refuses
constexpr int TrailingText = 3142;        // Characters found after end of SQL statement.
constexpr int FieldTooSmall = 3163;       // The field is too small to accept the amount of data.
constexpr int FieldNotUpdatable = 3164;  // Field can't be updated.
constexpr int RecordDeleted = 3167;       // Record is deleted.
constexpr int DatabaseExists = 3204;      // Database already exists.
constexpr int InvalidOperation = 3219;    // Invalid operation.
constexpr int Locked = 3260;              // Couldn't update; currently locked.
constexpr int NotSupported = 3251;       // Operation is not supported for this type of object.
constexpr int ItemNotFound = 3265;        // Item not found in this collection.
constexpr int PrimaryKeyExists = 3283;    // Primary key already exists.
constexpr int DdlSyntax = 3290;           // Syntax error in CREATE TABLE / CREATE INDEX statement.
constexpr int RequiredNull = 3314;        // The field '...' cannot contain a Null value.
constexpr int ZeroLength = 3315;          // Field '...' cannot be a zero-length string.
constexpr int UnrecognizedFormat = 3343;  // Unrecognized database format '...'.
constexpr int NumericOverflow = 3349;     // Numeric field overflow.
constexpr int PropertyExists = 3367;      // Cannot append. An object with that name already exists.
constexpr int IndexExists = 3375;         // Table '...' already has an index named '...'.
constexpr int TableNotFound = 3376;       // Table '...' does not exist.
constexpr int ObjectClosed = 3420;        // Object invalid or no longer set.
constexpr int ConversionError = 3421;     // Data type conversion error.
}  // namespace err

class DbError : public core::RuntimeError {
public:
    DbError(ErrorKind kind, int number, const std::string& description);
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

}  // namespace localdb
