#pragma once
// Libraries of the handheld's devices, loaded by name and asked for their exports by name.
// They are built into the program; nothing is loaded from a file, so no other library of the same
// name can take their place.
//
// Built in: "COMPASS.dll", the compass driver: absent unless the environment variable
// PELANDRA_COMPASS is "simulated", which loads the simulated compass; "VEVORARI.dll", the
// coordinate conversion (CoordinateLibrary.h).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace devices {

// An export's address, to be cast back to its own function type before it is called.
using Proc = void (*)();

class Module {
public:
    virtual ~Module() = default;
    // The export of that name, or null.
    virtual Proc symbol(std::string_view name) const = 0;
};

// A module made of a table of exports.
class ExportTable : public Module {
public:
    explicit ExportTable(std::map<std::string, Proc, std::less<>> exports) : exports_(std::move(exports)) {}
    Proc symbol(std::string_view name) const override;

private:
    std::map<std::string, Proc, std::less<>> exports_;
};

// Loads the named library (names compare without case); nothing when it is not there.
std::unique_ptr<Module> loadModule(std::string_view name);

// Replaces how libraries are loaded (tests); an empty loader restores the built-in libraries.
using ModuleLoader = std::function<std::unique_ptr<Module>(std::string_view name)>;
ModuleLoader setModuleLoader(ModuleLoader loader);

// The built-in libraries, whatever loader is installed.
std::unique_ptr<Module> loadBuiltInModule(std::string_view name);

}  // namespace devices
