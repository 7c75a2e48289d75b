// What the desktop's opener could open a document with (DesktopOpeners.h).
#include "platform/process/DesktopOpeners.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace process {

namespace {

// An unset variable and an empty one look the same to callers.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Empty parts are dropped: ":/a::/b" gives "/a" and "/b".
std::vector<std::string> splitColons(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(':', from)) != std::string::npos; from = at + 1)
        if (at > from) out.push_back(text.substr(from, at - from));
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
}

std::string home() { return env("HOME"); }

// A folder list from an XDG variable, or its default below HOME or as given.
std::vector<std::string> xdg(const char* one, const std::string& oneDefault, const char* many,
                             const std::string& manyDefault) {
    std::vector<std::string> out;
    const std::string first = env(one);
    // The user's own folder leads the list; with neither the variable nor HOME set it is left out,
    // so no path is built from an empty home.
    if (!first.empty()) out.push_back(first);
    else if (!home().empty()) out.push_back(home() + oneDefault);
    // The default is split as well, so it may hold several folders.
    const std::vector<std::string> rest = splitColons(env(many).empty() ? manyDefault : env(many));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

bool inPath(const std::string& program) {
    for (const std::string& dir : splitColons(env("PATH")))
        if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// A file that is missing or cannot be opened gives an empty list, so callers probe paths without
// checking first.
std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // With a trailing CR left on, a section header would not equal the text it is compared
        // with.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Whether a mimeapps.list or mimeinfo.cache names an application for `type` ("type=a.desktop;")
// outside its removed associations.
bool namesApplication(const fs::path& file, const std::string& type) {
    bool removed = false;
    for (const std::string& line : lines(file)) {
        // Each header sets the state anew, so entries count again after the removed section. The
        // length test wants something after the equals sign: "text/plain=" alone names nothing.
        if (!line.empty() && line[0] == '[') removed = line == "[Removed Associations]";
        else if (!removed && line.rfind(type + "=", 0) == 0 && line.size() > type.size() + 1) return true;
    }
    return false;
}

// Whether a .desktop file's MimeType line lists `type`.
bool handles(const fs::path& desktopFile, const std::string& type) {
    // Semicolons are put round both the list and the type so that only whole entries match: text/x
    // is not found in "text/x-c;text/html".
    for (const std::string& line : lines(desktopFile))
        if (line.rfind("MimeType=", 0) == 0 && (";" + line.substr(9) + ";").find(";" + type + ";") != std::string::npos)
            return true;
    return false;
}

// Whether the desktop's MIME database names an application for `type`.
bool desktopDatabaseNames(const std::string& type) {
    const std::vector<std::string> config = xdg("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
    const std::vector<std::string> data = xdg("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const std::string& dir : config)
        if (namesApplication(fs::path(dir) / "mimeapps.list", type)) return true;
    for (const std::string& dir : data) {
        const fs::path apps = fs::path(dir) / "applications";
        // The list files are tried before the walk below, which may have to open every .desktop
        // file in the tree.
        if (namesApplication(apps / "mimeapps.list", type) || namesApplication(apps / "mimeinfo.cache", type)) return true;
        // The error code keeps a missing or unreadable folder from throwing; an error ends the
        // walk of this folder and the next one is tried.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(apps, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".desktop" && handles(it->path(), type)) return true;
    }
    return false;
}

// Whether a mailcap file run-mailcap reads has an entry for `type` or for all of its major type.
bool mailcapNames(const std::string& type) {
    const std::string major = type.substr(0, type.find('/')) + "/*";
    std::vector<std::string> files = {"/etc/mailcap", "/usr/etc/mailcap", "/usr/local/etc/mailcap"};
    if (!home().empty()) files.insert(files.begin(), home() + "/.mailcap");
    // MAILCAPS replaces the whole list, the one in the home folder included.
    if (!env("MAILCAPS").empty()) files = splitColons(env("MAILCAPS"));
    for (const std::string& f : files) {
        for (const std::string& line : lines(f)) {
            // The type is what stands before the first semicolon, compared without blanks:
            // "text/html; lynx %s" gives text/html. A comment line keeps its # and so matches no
            // ordinary type.
            const std::string head = line.substr(0, line.find(';'));
            std::string t;
            for (char c : head)
                if (c != ' ' && c != '\t') t.push_back(c);
            if (t == type || t == major) return true;
        }
    }
    return false;
}

}  // namespace

// Tests run from cheap to costly and stop at the first yes. Several do not look at the type at
// all, so true means that some program would probably be started, not that it can show the
// document.
bool SomeProgramOpens(const std::string& mimeType) {
    // Any sign of a desktop session settles it, without reading a file.
    if (!env("XDG_CURRENT_DESKTOP").empty() || !env("DESKTOP_SESSION").empty() || !env("KDE_FULL_SESSION").empty())
        return true;
    // A handler for file links counts for every type, since it can be given any local document.
    if (desktopDatabaseNames(mimeType) || desktopDatabaseNames("x-scheme-handler/file")) return true;
    // Mailcap entries count only when run-mailcap is there to act on them.
    if (inPath("run-mailcap") && mailcapNames(mimeType)) return true;
    // BROWSER only has to be set; the program it names is not looked up.
    if (inPath("mimeopen") || !env("BROWSER").empty()) return true;
    // Last resort, again for any type: one of these found on PATH is enough.
    for (const char* browser : {"x-www-browser", "firefox", "iceweasel", "seamonkey", "mozilla", "epiphany", "konqueror",
                                "chromium", "chromium-browser", "google-chrome", "www-browser", "links2", "elinks",
                                "links", "lynx", "w3m"})
        if (inPath(browser)) return true;
    return false;
}

}  // namespace process
