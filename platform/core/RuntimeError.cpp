/*
 * Gives error codes their texts: a RuntimeError built from a code alone takes its what() from
 * describe, while the other constructor keeps the caller's text.
 */
#include "platform/core/RuntimeError.h"

namespace core {

std::string describe(ErrorCode code) {
    switch (code) {
    case ErrorCode::InvalidProcedureCall: return "Chiamata di routine o argomento non validi";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::DivisionByZero: return "Divisione per zero";
    case ErrorCode::TypeMismatch: return "Tipo non corrispondente";
    case ErrorCode::InvalidUseOfNull: return "Uso non valido di Null";
    }
    // Reached by a number cast to ErrorCode that has no enumerator.
    return "Errore definito dall'applicazione o dall'oggetto";
}

RuntimeError::RuntimeError(ErrorCode code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

RuntimeError::RuntimeError(ErrorCode code) : RuntimeError(code, describe(code)) {}

}  // namespace core
