/*
 * Admits names by a list of allowed ASCII characters, then rules out device names. No path
 * separator passes, so an accepted name is a single path component.
 */
#include "standin/UploadName.h"

#include <cctype>

#include "platform/core/AsciiCase.h"

namespace standin {

namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
    return core::asciiUpper(std::string(a)) == core::asciiUpper(std::string(b));
}

bool deviceName(std::string_view name) {
    // Only the part before the first dot counts: "com1.tar.gz" is judged as "com1" and refused,
    // while "COM10" has five characters and passes.
    const std::string_view base = name.substr(0, name.find('.'));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (sameNoCase(base, device)) return true;
    return base.size() == 4 && (sameNoCase(base.substr(0, 3), "COM") || sameNoCase(base.substr(0, 3), "LPT")) &&
           std::isdigit(static_cast<unsigned char>(base[3]));
}

}  // namespace

bool isUploadName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.back() == '.') return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!std::isalnum(first) && first != '_') return false;
    for (unsigned char c : name)
        if (c >= 0x80 || (!std::isalnum(c) && c != '.' && c != '-' && c != '_')) return false;
    return !deviceName(name);
}

std::optional<UnitDocumentName> unitDocumentName(std::string_view name) {
    if (!isUploadName(name) || name.size() < 4) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    const std::string_view document = name.substr(3);
    // The rest must pass by itself: "012.jpg" is a valid name but leaves ".jpg", and "012CON"
    // leaves a device name. "01215_1_1.JPG" splits into "012" and "15_1_1.JPG".
    if (!isUploadName(document)) return std::nullopt;
    return UnitDocumentName{std::string(name.substr(0, 3)), std::string(document)};
}

}  // namespace standin
