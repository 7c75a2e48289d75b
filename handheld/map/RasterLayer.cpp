#include "handheld/map/RasterLayer.h"

#include "handheld/map/MapEngine.h"
#include "handheld/map/Util.h"
#include "platform/prompt/Prompter.h"

CRasterLayer::CRasterLayer(const std::filesystem::path& folder, const std::string& fileName) : folder_(folder) {
    auto dot = fileName.rfind('.');
    base_ = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
    const char* err = Util::IsPlainFileName(fileName)
                          ? Util::OpenFile(folder / fileName, Util::OpenMode::Read, index_)
                          : Util::kErrOpen;
    if (err) prompt::MsgBox(err);
}

CRasterLayer::~CRasterLayer() { Util::CloseFile(index_); }

void CRasterLayer::Draw(CMapEngine&, double, double, double, double, double) {}
