#pragma once
// Small aids of the register dialogs' checks: the warning that names the field to fix (its box
// then takes the focus), and upper-cased and trimmed copies of typed text.
#include <optional>
#include <string>

#include "platform/forms/Control.h"
#include "platform/forms/Controls.h"

class frmFltStrada;

// The most characters of a street name the register takes.
constexpr int kStreetNameWidth = 70;
// Limits a street-name box to kStreetNameWidth characters; a key typed into a full box is
// refused with a notice (Enter or Esc closes it alone), so the person knows the name stops there.
void limitStreetName(forms::TextBox& box);

// An exclamation box with the program's title, then the focus to `control` when it can take it.
void refuse(const std::string& message, forms::Control& control);
std::string upperText(const std::string& text);
std::string trimmedText(const std::string& text);

// Picks a street through the street search in selection mode; the street's description goes
// into `box` and its key into the box's tag. False when the person closed the search.
bool pickStreetInto(frmFltStrada& search, forms::TextBox& box);
// Runs the municipality finder in its codes-only setup: nothing when the person cancelled or
// closed it, else the national code it was confirmed with (empty when it named none).
std::optional<std::string> askMunicipality();
// Registers a register dialog and makes it the parent of the HTTP client's dialogs (at load).
void openRegisterDialog(forms::Form& form);
// Unregisters it and gives the parent role back to the main window (at unload).
void closeRegisterDialog(forms::Form& form);
