#pragma once
// A dynamically typed value as a record-set field or a form control gives it:
// Empty, Null, a Boolean, a whole number, a double or a text (UTF-8).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace core {

struct EmptyValue {
    bool operator==(const EmptyValue&) const = default;
};
struct NullValue {
    bool operator==(const NullValue&) const = default;
};

class Variant {
public:
    enum class Kind { Empty, Null, Boolean, Integer, Double, Text };

    Variant() = default;
    Variant(EmptyValue) {}
    Variant(NullValue v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(int v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(long v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(long long v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(double v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}

    static Variant null() { return Variant(NullValue{}); }
    static Variant empty() { return Variant(); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isText() const { return kind() == Kind::Text; }
    bool isNumeric() const;

    // The stored value; only for the matching kind.
    bool boolean() const { return std::get<bool>(value_); }
    std::int64_t integer() const { return std::get<std::int64_t>(value_); }
    double dbl() const { return std::get<double>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }

    // Conversions with the usual rules: Null fails (invalid use of Null), Empty is 0 or "",
    // True is -1, a text is read as a whole number text without regard to locale (type mismatch
    // when it holds none).
    double toDouble() const;
    std::int32_t toLong() const;   // halves to the even neighbour; overflow outside 32 bits
    std::int16_t toInteger() const;
    std::string toString() const;  // numbers by the number-to-text rule, True as "True"
    bool toBool() const;

    bool operator==(const Variant&) const = default;

private:
    std::variant<EmptyValue, NullValue, bool, std::int64_t, double, std::string> value_;
};

}  // namespace core
