// An upload's name comes from any logged-in client and becomes a file name: a name accepted
// must be a plain name of letters, digits, ".", "-" and "_" that names no path and no device,
// and a unit document's name must split into its province code and its document's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/PlainName.h"
#include "standin/UploadName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto document = standin::unitDocumentName(name);
    if (!standin::isUploadName(name)) {
        if (document) std::abort();
        return 0;
    }
    if (!core::IsPlainName(name) || name.size() > 128 || name[0] == '.' || name[0] == '-' || name.back() == '.')
        std::abort();
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') std::abort();
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") std::abort();
    if (document) {
        if (document->province.size() != 3 || document->province + document->document != name) std::abort();
        for (char c : document->province)
            if (!std::isdigit(static_cast<unsigned char>(c))) std::abort();
        if (!standin::isUploadName(document->document)) std::abort();
    }
    return 0;
}
