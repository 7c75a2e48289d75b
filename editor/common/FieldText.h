#pragma once
// A field of a local record set as the text a control shows: Null gives "", every other value its
// plain text. Header only, for the dialogs and the register.
//
//     row.addSubItem("DD", FieldText(rs.field(2)));
#include <string>

#include "platform/core/Variant.h"

inline std::string FieldText(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// The value to write back for a field: Null for an empty text, else the value itself.
inline core::Variant TextOrNull(const core::Variant& v) { return FieldText(v).empty() ? core::Variant::null() : v; }
