#pragma once

namespace core {

// Numbers never follow the user's locale: every program calls this once, right after its
// application object exists (Qt sets the locale from the environment when it starts).
void useCNumericLocale();

}  // namespace core
