#include "platform/core/RuntimeError.h"

namespace core {

std::string describe(ErrorCode code) {
    switch (code) {
    case ErrorCode::InvalidProcedureCall: return "Invalid procedure call or argument";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::DivisionByZero: return "Division by zero";
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::InvalidUseOfNull: return "Invalid use of Null";
    }
    return "Application-defined or object-defined error";
}

RuntimeError::RuntimeError(ErrorCode code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

RuntimeError::RuntimeError(ErrorCode code) : RuntimeError(code, describe(code)) {}

}  // namespace core
