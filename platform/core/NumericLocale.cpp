/*
 * Sets only the number category of the C locale, process-wide.
 */
#include "platform/core/NumericLocale.h"

#include <clocale>

namespace core {

void useCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace core
