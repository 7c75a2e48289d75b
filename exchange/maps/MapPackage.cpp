#include "exchange/maps/MapPackage.h"

namespace maps {

MapPackageResult DownloadComuneMaps(const MapPackageRequest& request,
                                    const std::function<void(const std::string&)>&) {
    return {false, "Mappe del comune " + request.comuneCode + " non disponibili"};
}

}  // namespace maps
