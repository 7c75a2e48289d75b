#pragma once
// The map files of one comune of a download, fetched from the server's map servlet: the map
// project, the layer properties, the sheet and parcel layers and, when the photo quality is not 0,
// the orthophoto tiles with their index. Data and logic only; the transfer window calls it once per
// comune after writing the comune database and shows the progress texts it gives.
//
//     maps::MapPackageResult r = maps::DownloadComuneMaps(
//         {.comuneCode = "A001", .numscarico = "12", .qualityText = txtQualita.text()},
//         [&](const std::string& text) { lblcurrop.setCaption(text); });
//     if (!r.complete) problems.push_back(r.problem);
#include <functional>
#include <string>

namespace maps {

struct MapPackageRequest {
    std::string comuneCode;   // COD_NAZIONALE, four letters or digits (checked by the caller)
    std::string numscarico;   // the download number, a positive whole number as text
    std::string qualityText;  // the text of the photo-quality box
};

struct MapPackageResult {
    bool complete = false;   // every file written, every tile received
    std::string problem{};   // when not complete: one line for the closing box
};

// Writes into DataFolder + "tmp/palmare/" + comuneCode + "/", which the caller has created and emptied.
MapPackageResult DownloadComuneMaps(const MapPackageRequest& request,
                                    const std::function<void(const std::string&)>& showProgress);

}  // namespace maps
