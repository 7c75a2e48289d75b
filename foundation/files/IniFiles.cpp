/*
 * Reads and writes settings through the profile functions, using a buffer size and a default file
 * held as module state. InitIni must run before the reads, which all pass through ReadIniString
 * and its size limit; writes do not depend on it.
 */
#include "foundation/files/IniFiles.h"

#include <ctime>

#include "platform/profile/Profile.h"

namespace IniFiles {
namespace {
// Module state: nothing can be read before InitIni gives the buffer its size.
std::int32_t bufferSize = 0;
std::string defaultFile;
}  // namespace

void InitIni(std::int32_t size, const std::string& file) {
    // A negative size would turn into a huge one in the cast to std::size_t in ReadIniString.
    bufferSize = size < 0 ? 0 : size;
    defaultFile = file;
}

std::int32_t BufferSize() { return bufferSize; }
const std::string& DefaultFile() { return defaultFile; }

std::string ReadIniString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& file) {
    return profile::readString(section, key, defaultValue, static_cast<std::size_t>(bufferSize), file);
}

std::string ReadDefaultIni(const std::string& section, const std::string& key, const std::string& defaultValue) {
    return ReadIniString(section, key, defaultValue, defaultFile);
}

void WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& file) {
    profile::writeString(section, key, value, file);
}

std::string CurrentYearText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 124 gives "2024".
    return std::to_string(local.tm_year + 1900);
}

std::string Read(const Setting& setting, const std::string& file) {
    // Campaign is recognised by section and key, because its default changes with the year and
    // cannot be a constant in the table.
    bool campaign = setting.section == Campaign.section && setting.key == Campaign.key;
    std::string dflt = campaign ? CurrentYearText() : std::string(setting.defaultValue);
    return ReadIniString(std::string(setting.section), std::string(setting.key), dflt, file);
}

}  // namespace IniFiles
