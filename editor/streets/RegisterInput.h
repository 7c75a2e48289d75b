#pragma once
// Small aids of the register dialogs' checks: the warning that names the field to fix (its box
// then takes the focus), and upper-cased and trimmed copies of typed text.
#include <string>

#include "platform/forms/Control.h"
#include "platform/forms/Controls.h"

class frmFltStrada;

// An exclamation box with the program's title, then the focus to `control` when it can take it.
void refuse(const std::string& message, forms::Control& control);
std::string upperText(const std::string& text);
std::string trimmedText(const std::string& text);

// Picks a street through the street search in selection mode; the street's description goes
// into `box` and its key into the box's tag. False when the person closed the search.
bool pickStreetInto(frmFltStrada& search, forms::TextBox& box);
// Registers a register dialog and makes it the parent of the HTTP client's dialogs (at load).
void openRegisterDialog(forms::Form& form);
// Unregisters it and gives the parent role back to the main window (at unload).
void closeRegisterDialog(forms::Form& form);
