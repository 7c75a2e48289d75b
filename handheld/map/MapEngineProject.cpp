// The map project file and the layers it names.
#include <algorithm>

#include "handheld/framework/StdioFile.h"
#include "handheld/framework/Util.h"
#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "platform/prompt/Prompter.h"

namespace {
// Limits a colour part to one byte: 300 becomes 255 and -5 becomes 0.
int component(std::string_view token) { return std::clamp(Util::ToInt(token), 0, 255); }
}  // namespace

// The first line fills projectExtent_, and each later one describes a layer: type, name, file,
// smallest scale, largest scale, colour. Layers are appended in file order, which is also the
// order of drawing. A file that does not open is reported and changes nothing.
void CMapEngine::LoadProject(const std::string& fileName) {
    std::FILE* f = nullptr;
    if (const char* err = stdio_file::OpenFile(projectFolder_ / fileName, stdio_file::OpenMode::Read, f)) {
        prompt::MsgBox(stdio_file::OpenFailure(err, projectFolder_ / fileName));
        return;
    }
    bool eof = false;
    std::string line = stdio_file::ReadLine(f, eof);
    if (!eof) {
        std::string_view rest = line;
        for (double& v : projectExtent_) Util::ToDouble(Util::NextToken(rest), v);
        line = stdio_file::ReadLine(f, eof);
        while (!eof) {
            // rest is a view into line, so it must be set again after every read; the tokens are
            // copied into strings of their own.
            rest = line;
            const std::string type = Util::NextToken(rest);
            std::string name = Util::NextToken(rest);
            const std::string file = Util::NextToken(rest);
            const std::string minScale = Util::NextToken(rest);
            const std::string maxScale = Util::NextToken(rest);
            const std::string colour = Util::NextToken(rest);
            std::string_view rgb = colour;
            const int r = component(Util::NextToken(rgb, true));
            const int g = component(Util::NextToken(rgb, true));
            const int b = component(Util::NextToken(rgb, true));
            // A limit that is not set stays 0, which IsLayerInScale takes as no limit.
            double min = 0, max = 0;
            Util::ToDouble(minScale, min);
            Util::ToDouble(maxScale, max);
            AddLayer(std::make_unique<CLayer>(projectFolder_, Util::ToInt(type), std::move(name), file, min, max,
                                              MakeColour(r, g, b)));
            line = stdio_file::ReadLine(f, eof);
        }
    }
    stdio_file::CloseFile(f);
}

// An invalid layer, or one beyond kMaxLayers, is dropped without a message. An accepted one clears
// valid_, so the next Redraw draws the layers again.
void CMapEngine::AddLayer(std::unique_ptr<CLayer> layer) {
    if (layer && layer->IsValid() && layerCount_ < kMaxLayers) {
        layers_[layerCount_++] = std::move(layer);
        valid_ = false;
    }
}

bool CMapEngine::IsLayerInScale(int index) const {
    const CLayer* l = Layer(index);
    if (!l) return false;
    const double s = scale_;
    // Both limits are exclusive: with 0.5 and 2, a scale of 1 is in, while 0.5 and 2 themselves
    // are out.
    return (l->MaxScale() == 0 || s < l->MaxScale()) && (l->MinScale() == 0 || s > l->MinScale());
}

bool CMapEngine::IsLayerDrawable(int index) const {
    const CLayer* l = Layer(index);
    return l && l->Visible() && IsLayerInScale(index);
}
