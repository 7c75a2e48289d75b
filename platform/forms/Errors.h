#pragma once
// Run-time errors of forms and controls, with the numbers callers trap.
#include "platform/core/RuntimeError.h"

namespace forms {

enum Error : int {
    InvalidProcedureCall = 5,
    ObjectAlreadyLoaded = 360,     // a control array element made twice
    InvalidPropertyValue = 380,
    InvalidPropertyArrayIndex = 381,
    FormAlreadyDisplayed = 400,    // modal show of a form already shown
    CantShowNonModal = 401,        // modeless show while a modal form is shown
    IndexOutOfBounds = 35600,
    ElementNotFound = 35601,       // list item, column or node key not found
    KeyNotUnique = 35602,          // list item, column or node key already used
    InvalidKey = 35603,            // a key that is a number
};

// Throws core::RuntimeError with the number and its standard description.
[[noreturn]] void raise(Error number);

// True when `e` carries that number.
inline bool is(const core::RuntimeError& e, Error number) { return e.number() == static_cast<int>(number); }

}  // namespace forms
