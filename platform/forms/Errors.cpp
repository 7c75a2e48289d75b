#include "platform/forms/Errors.h"

namespace forms {

namespace {
const char* description(Error number) {
    switch (number) {
    case InvalidProcedureCall: return "Invalid procedure call or argument";
    case InvalidPropertyValue: return "Invalid property value";
    case ObjectAlreadyLoaded: return "Object already loaded";
    case InvalidPropertyArrayIndex: return "Invalid property array index";
    case FormAlreadyDisplayed: return "Form already displayed; can't show modally";
    case CantShowNonModal: return "Can't show non-modal form when modal form is displayed";
    case IndexOutOfBounds: return "Index out of bounds";
    case ElementNotFound: return "Element not found";
    case KeyNotUnique: return "Key is not unique in collection";
    case InvalidKey: return "Invalid key";
    }
    return "Application-defined or object-defined error";
}
}  // namespace

void raise(Error number) {
    throw core::RuntimeError(static_cast<core::ErrorCode>(number), description(number));
}

}  // namespace forms
