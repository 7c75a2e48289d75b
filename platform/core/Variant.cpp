#include "platform/core/Variant.h"

#include "platform/core/NumberText.h"
#include "platform/core/RuntimeError.h"

namespace core {

bool Variant::isNumeric() const {
    switch (kind()) {
    case Kind::Empty:
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Double: return true;
    case Kind::Text: return parseNumberStrict(text()).has_value();
    case Kind::Null: return false;
    }
    return false;
}

double Variant::toDouble() const {
    switch (kind()) {
    case Kind::Empty: return 0.0;
    case Kind::Null: throw RuntimeError(ErrorCode::InvalidUseOfNull);
    case Kind::Boolean: return boolean() ? -1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(integer());
    case Kind::Double: return dbl();
    case Kind::Text: {
        bool outOfRange = false;
        auto v = parseNumberStrict(text(), &outOfRange);
        if (!v) throw RuntimeError(outOfRange ? ErrorCode::Overflow : ErrorCode::TypeMismatch);
        return *v;
    }
    }
    return 0.0;
}

std::int32_t Variant::toLong() const {
    // Whole numbers are checked as 64-bit values without passing through double: 2147483648 is an
    // Overflow.
    if (kind() == Kind::Integer) {
        std::int64_t v = integer();
        if (v < INT32_MIN || v > INT32_MAX) throw RuntimeError(ErrorCode::Overflow);
        return static_cast<std::int32_t>(v);
    }
    return toInt32(toDouble());
}

std::int16_t Variant::toInteger() const { return toInt16(toDouble()); }

std::string Variant::toString() const {
    switch (kind()) {
    case Kind::Empty: return std::string();
    case Kind::Null: throw RuntimeError(ErrorCode::InvalidUseOfNull);
    case Kind::Boolean: return boolean() ? "True" : "False";
    case Kind::Integer: return formatNumber(integer());
    case Kind::Double: return formatNumber(dbl());
    case Kind::Text: return text();
    }
    return std::string();
}

bool Variant::toBool() const {
    if (kind() == Kind::Boolean) return boolean();
    if (kind() == Kind::Text) {
        const std::string& t = text();
        if (t.size() == 4 && (t[0] == 'T' || t[0] == 't') && (t == "True" || t == "TRUE" || t == "true")) return true;
        if (t == "False" || t == "FALSE" || t == "false") return false;
    }
    return toDouble() != 0.0;
}

}  // namespace core
