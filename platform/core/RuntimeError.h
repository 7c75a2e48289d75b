#pragma once
// Run-time errors that reach the caller, with the error numbers the callers test for.
#include <stdexcept>
#include <string>

namespace core {

enum class ErrorCode : int {
    InvalidProcedureCall = 5,
    Overflow = 6,
    DivisionByZero = 11,
    TypeMismatch = 13,
    InvalidUseOfNull = 94,
};

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorCode code, const std::string& description);
    explicit RuntimeError(ErrorCode code);
    ErrorCode code() const noexcept { return code_; }
    int number() const noexcept { return static_cast<int>(code_); }

private:
    ErrorCode code_;
};

// The standard description of an error number ("Tipo non corrispondente", ...).
std::string describe(ErrorCode code);

}  // namespace core
