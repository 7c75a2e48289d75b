/*
 * Stores the kind here and passes number and description to RuntimeError.
 */
#include "platform/localdb/DbError.h"

namespace localdb {

DbError::DbError(ErrorKind kind, int number, const std::string& description)
    : core::RuntimeError(static_cast<core::ErrorCode>(number), description), kind_(kind) {}

}  // namespace localdb
