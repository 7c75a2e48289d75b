#pragma once
// Installs the exchange station's forms of foundation procedures into the foundation's seams:
// the program folder ($COLVARA_HOME), the context object's creation and end, the silent bracket
// that leaves the SQL client alone, block runs without repetition, the log-open notice, the
// table refresh's reads and names with their section. Call once at start, before AppContext().
namespace StationVariants {

void Install();

}  // namespace StationVariants
