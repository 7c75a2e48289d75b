#include "handheld/package/PhotoRecord.h"

#include "platform/core/AsciiCase.h"

namespace PhotoRecord {

std::string Key(const std::string& stem) { return core::asciiLower(stem); }

}  // namespace PhotoRecord
