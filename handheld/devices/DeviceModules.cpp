/*
 * Finds device libraries by name, either through an installed loader or among the built-in ones,
 * and looks up their exports in a table. An installed loader replaces the built-in lookup
 * completely; it may call loadBuiltInModule itself for names it does not handle.
 */
#include "handheld/devices/DeviceModules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "handheld/devices/CoordinateLibrary.h"
#include "handheld/devices/SimulatedCompass.h"

namespace devices {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
        return up(x) == up(y);
    });
}

std::mutex loaderMutex;
ModuleLoader& loader() {
    static ModuleLoader l;
    return l;
}

}  // namespace

Proc ExportTable::symbol(std::string_view name) const {
    // The map's transparent comparison lets find take the string_view without building a string.
    auto it = exports_.find(name);
    return it == exports_.end() ? nullptr : it->second;
}

std::unique_ptr<Module> loadBuiltInModule(std::string_view name) {
    if (sameName(name, "COMPASS.dll")) {
        // Read at every load, so a change of the variable affects the next load but not modules
        // already handed out.
        const char* choice = std::getenv("PELANDRA_COMPASS");
        if (choice && std::strcmp(choice, "simulated") == 0) return simulated_compass::module();
        return nullptr;
    }
    if (sameName(name, "VEVORARI.dll")) return coordinate_library::module();
    return nullptr;
}

std::unique_ptr<Module> loadModule(std::string_view name) {
    ModuleLoader custom;
    {
        std::lock_guard lock(loaderMutex);
        // The loader is copied and then called without the lock, so it may call loadModule or
        // setModuleLoader itself.
        custom = loader();
    }
    return custom ? custom(name) : loadBuiltInModule(name);
}

ModuleLoader setModuleLoader(ModuleLoader l) {
    std::lock_guard lock(loaderMutex);
    // Leaves the previous loader in the parameter, to be returned for restoring.
    std::swap(loader(), l);
    return l;
}

}  // namespace devices
