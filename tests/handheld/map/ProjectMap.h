#pragma once
// A comune folder with a project file, the engine that loaded it and a 200 x 200 window at scale 1,
// where map (x, y) is screen (x, 200 - y). load() writes the project again with the given layer lines.
#include <string>
#include <vector>

#include <QImage>

#include "handheld/framework/DeviceContext.h"
#include "handheld/map/MapEngine.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace mapfix {

struct ProjectMap {
    testing_support::TempDir dir;
    testing_support::ScriptedPrompter prompts;
    CMapEngine engine;
    QImage window{200, 200, QImage::Format_RGB32};
    DeviceContext dc{window};

    ProjectMap() { load(""); }
    void load(const std::string& layers) {
        writeText(dir.path() / "default.tarvo_project", "0|0|200|200\r\n" + layers);
        engine.SetProjectFolder(dir.path());
        engine.LoadProject("default.tarvo_project");
        engine.SetDefaultView();
        engine.SetClientSize(200, 200);  // scale 1, screen (x, 200 - y)
    }
    void file(const std::string& name, const std::vector<Bytes>& records, const std::string& props = "") {
        writeFile(dir.path() / name, concat(records));
        if (!props.empty()) writeText(dir.path() / (name + "_props"), props);
    }
    void cursor(double x, double y) { engine.SetCursorPosition(x, y); }
};

}  // namespace mapfix
