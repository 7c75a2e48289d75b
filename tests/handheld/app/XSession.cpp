/*
 * Drives programs on a private Xvfb display through command-line X tools. The constructor starts
 * Xvfb, learns the display number over a pipe and then starts openbox; window searches, clicks,
 * keys and dumps afterwards go through run(), which sets that display for a shell command and
 * returns what it prints. The helpers in the unnamed namespace turn that output into ids, boxes
 * and images. The wait methods repeat such queries until they succeed or the time is up. children_
 * holds the started processes, so that exited() and stop() reap a process once and the destructor
 * can end those still running.
 */
#include "tests/handheld/app/XSession.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QImage>
#include <QPainter>

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace xtest {

namespace fs = std::filesystem;

void pollPause() { std::this_thread::sleep_for(50ms); }

namespace {

// An unset PATH counts as an empty one, so no tool is found.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Makes s a single shell word. A quote inside closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads blocks of bytes, not lines, because xwd's dump is binary and may hold zero bytes. The exit
// status is dropped: a command that cannot run simply yields an empty string, which callers treat
// as nothing found.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string w; s >> w;) out.push_back(w);
    return out;
}

// "  Label:  value" of xwininfo's output.
std::string field(const std::string& info, const std::string& label) {
    const auto at = info.find(label);
    if (at == std::string::npos) return {};
    const auto end = info.find('\n', at);
    std::string v = info.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
    // For a value of blanks only, find_first_not_of gives npos and erase empties the string.
    v.erase(0, v.find_first_not_of(' '));
    return v;
}

// Override-redirect windows, such as menus and combo box lists, are not managed or framed by the
// window manager; that tells them from dialogs. Viewable means that the window and its ancestors
// are mapped.
struct WindowInfo {
    bool viewable = false, overrideRedirect = false;
    WindowBox box;
};

// The absolute position serves as the sign that xwininfo described a window. A window that has
// gone leaves no such text, and the result is nullopt instead of a box of zeros.
std::optional<WindowInfo> parseInfo(const std::string& info) {
    if (info.find("Absolute upper-left X:") == std::string::npos) return std::nullopt;
    WindowInfo w;
    w.viewable = field(info, "Map State:") == "IsViewable";
    w.overrideRedirect = field(info, "Override Redirect State:") == "yes";
    w.box = {std::atoi(field(info, "Absolute upper-left X:").c_str()), std::atoi(field(info, "Absolute upper-left Y:").c_str()),
             std::atoi(field(info, "Width:").c_str()), std::atoi(field(info, "Height:").c_str())};
    return w;
}

// The child window ids xwininfo lists, in its order (topmost first).
std::vector<std::string> childIds(const std::string& listing) {
    std::vector<std::string> ids;
    std::stringstream s(listing);
    for (std::string line; std::getline(s, line);) {
        const auto at = line.find_first_not_of(' ');
        // Only indented lines that begin with an id are children. The heading about the queried
        // window also holds an id, but not as its first word.
        if (at != std::string::npos && at > 0 && line.compare(at, 2, "0x") == 0)
            ids.push_back(line.substr(at, line.find(' ', at) - at));
    }
    return ids;
}

// Reads the 32-bit word with index `word`, so word 5 is bytes 20 to 23. The caller must make sure
// that d is long enough.
std::uint32_t bigEndian(const std::string& d, std::size_t word) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + word * 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// An xwd dump of a TrueColor window, 24 or 32 bits a pixel.
QImage fromXwd(const std::string& d) {
    // 100 bytes are 25 words, enough for the highest index read below, 19.
    if (d.size() < 100) return {};
    const std::uint32_t headerSize = bigEndian(d, 0), format = bigEndian(d, 2), width = bigEndian(d, 4),
                        height = bigEndian(d, 5), byteOrder = bigEndian(d, 7), bitsPerPixel = bigEndian(d, 11),
                        bytesPerLine = bigEndian(d, 12), red = bigEndian(d, 14), green = bigEndian(d, 15),
                        blue = bigEndian(d, 16), colours = bigEndian(d, 19);
    // The colour map lies between header and pixels, 12 bytes an entry, also for TrueColor. A
    // 104-byte header with 256 colours puts the first pixel at 104 + 3072 = 3176.
    const std::size_t start = std::size_t(headerSize) + std::size_t(colours) * 12;
    const std::uint32_t bytes = bitsPerPixel / 8;
    // Format 2 is ZPixmap, with each pixel's bytes together. The size check rejects a dump that
    // was cut short, so the loops below stay inside d.
    if (format != 2 || (bytes != 3 && bytes != 4) || d.size() < start + std::size_t(bytesPerLine) * height) return {};
    // Number of zero bits below a colour mask: 0xff00 gives 8. The test for a zero mask keeps the
    // loop from running for ever.
    auto shiftOf = [](std::uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    QImage img(int(width), int(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, which can be more than width * bytes because of
            // padding.
            const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + start + y * bytesPerLine + x * bytes;
            std::uint32_t v = 0;
            // Byte order 0 means least significant byte first: 33 22 11 (hex) becomes 0x112233.
            // For the other order the index runs backwards, so v has the same layout and the masks
            // fit both.
            for (std::uint32_t b = 0; b < bytes; ++b) v |= std::uint32_t(p[byteOrder == 0 ? b : bytes - 1 - b]) << (8 * b);
            img.setPixel(int(x), int(y),
                         qRgb((v & red) >> shiftOf(red), (v & green) >> shiftOf(green), (v & blue) >> shiftOf(blue)));
        }
    return img;
}

}  // namespace

XSession::XSession(fs::path logFolder, std::string screen) : logs_(std::move(logFolder)) {
    // Gathers all missing tools first, so that one run names the whole list.
    std::string missing;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xwd"})
        if (!onPath(tool)) missing += std::string(" ") + tool;
    if (!missing.empty())
        throw std::runtime_error("missing X tools:" + missing + " (scripts/setup installs them)");

    // Xvfb picks a free display itself and writes its number to fd 3.
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the children. The dup2 onto fd 3 below gives Xvfb
    // a copy without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const std::string log = (logs_ / "Xvfb.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The tools behind run() are short-lived clients; -noreset stops the server from resetting
    // itself whenever the last client leaves.
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    // First in the list, and so the last to be ended by the destructor.
    children_.push_back({"Xvfb", pid});
    std::string number;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // The number may arrive in pieces, so only the newline ends it. Polling for 100 ms at a time
    // lets the deadline be checked while nothing arrives.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            // End of file means Xvfb closed its end without finishing the line. It shows up only
            // because the parent's copy of the write end was closed above; otherwise the loop
            // would wait out the whole deadline.
            if (n <= 0) break;
            number.append(c, std::size_t(n));
        }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not report its display (" + log + ")");
    display_ = ":" + number.substr(0, number.find('\n'));

    start("openbox", {"openbox"});
    // Needs display_, set just above. Waiting here means that a test's first program already finds
    // a window manager.
    if (!waitUntil([this] { return run("xwininfo -root -children").find("\"Openbox\"") != std::string::npos; }, kPatience))
        throw std::runtime_error("openbox did not start on " + display_);
}

// Newest first: the test's programs go before openbox, and Xvfb goes last, so no client loses its
// display while it is being ended.
XSession::~XSession() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) stop(it->pid);
}

// Variables come in three layers, later ones winning: the test's own environment, the display and
// Qt platform, then `env`. `args` must hold at least the program. Reusing a name truncates the
// earlier log.
pid_t XSession::start(const std::string& name, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    vars["DISPLAY"] = display_;
    vars["QT_QPA_PLATFORM"] = "xcb";
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
    // These arrays point into envText and a, which must stay unchanged until the spawn below has
    // returned.
    std::vector<char*> envp, argv;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (logs_ / (name + ".log")).string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and need not set errno, hence strerror(rc).
    if (rc != 0) throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(rc));
    children_.push_back({name, pid});
    return pid;
}

// The exit status is handed out once, by the call that reaps the process. Later calls, and calls
// with a pid not started here, return true with -1.
bool XSession::exited(pid_t pid, int& status) {
    status = -1;
    for (auto& c : children_) {
        if (c.pid != pid) continue;
        if (c.done) return true;
        int s = 0;
        // With WNOHANG waitpid returns 0 while the process still runs.
        if (::waitpid(pid, &s, WNOHANG) != pid) return false;
        c.done = true;
        if (WIFEXITED(s)) status = WEXITSTATUS(s);
        return true;
    }
    return true;
}

void XSession::stop(pid_t pid) {
    for (auto& c : children_) {
        // A reaped pid may already belong to another process, so a finished child must not be
        // signalled.
        if (c.pid != pid || c.done) continue;
        ::kill(pid, SIGTERM);
        int s = 0;
        // Polling with waitpid also reaps the child as soon as it ends. After KILL, which cannot
        // be ignored, the plain blocking wait is enough.
        if (!waitUntil([&] { return ::waitpid(pid, &s, WNOHANG) == pid; }, 1s)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &s, 0);
        }
        c.done = true;
    }
}

// Pass one simple command: in "a; b" only a would get the display and the ten-second limit that
// ends a hanging tool.
std::string XSession::run(const std::string& command) const {
    return commandOutput("DISPLAY=" + display_ + " timeout 10 " + command + " 2>/dev/null");
}

std::vector<std::string> XSession::visibleWindows(const std::string& nameRegex) const {
    return words(run("xdotool search --onlyvisible --name " + quoted(nameRegex)));
}

// When several windows match, the first that xdotool lists is returned.
std::optional<std::string> XSession::waitWindow(const std::string& nameRegex, std::chrono::milliseconds timeout) const {
    std::optional<std::string> found;
    waitUntil(
        [&] {
            const auto w = visibleWindows(nameRegex);
            if (!w.empty()) found = w.front();
            return found.has_value();
        },
        timeout);
    return found;
}

bool XSession::waitGone(const std::string& nameRegex, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return visibleWindows(nameRegex).empty(); }, timeout);
}

// A window can close between the search and xwininfo; parseInfo then gives nothing and it is
// passed over. The loop does not stop at a match, so with several pop-ups open the last one listed
// is returned.
std::optional<std::string> XSession::waitPopup(const std::string& windowClass, std::chrono::milliseconds timeout) const {
    std::optional<std::string> found;
    waitUntil(
        [&] {
            // Pop-ups carry no name xdotool matches; they are the override-redirect windows of the class.
            for (const auto& w : words(run("xdotool search --onlyvisible --class " + quoted(windowClass))))
                if (auto info = parseInfo(run("xwininfo -id " + w)); info && info->overrideRedirect && info->viewable)
                    found = w;
            return found.has_value();
        },
        timeout);
    return found;
}

// Applies the test of waitPopup the other way round: a single open pop-up of the class keeps it
// waiting.
bool XSession::waitNoPopup(const std::string& windowClass, std::chrono::milliseconds timeout) const {
    return waitUntil(
        [&] {
            for (const auto& w : words(run("xdotool search --onlyvisible --class " + quoted(windowClass))))
                if (auto info = parseInfo(run("xwininfo -id " + w)); info && info->overrideRedirect && info->viewable)
                    return false;
            return true;
        },
        timeout);
}

// Asks once, without waiting; nullopt when xwininfo does not describe the window.
std::optional<WindowBox> XSession::box(const std::string& window) const {
    const auto info = parseInfo(run("xwininfo -id " + window));
    if (!info) return std::nullopt;
    return info->box;
}

// --window makes the position relative to the window's own origin (its client area under a
// window manager's frame).
void XSession::click(const std::string& window, int x, int y) const {
    run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void XSession::clickAt(int screenX, int screenY) const {
    run("xdotool mousemove " + std::to_string(screenX) + " " + std::to_string(screenY) + " click 1");
}

// Left unquoted so that the shell splits "Down Down Return" into three keys. In type() the text is
// quoted, to keep its blanks and special characters.
void XSession::key(const std::string& keys) const { run("xdotool key --delay 30 " + keys); }

void XSession::type(const std::string& text) const { run("xdotool type --delay 30 " + quoted(text)); }

// Under Xvfb a window mapped over another (a combo box's list, a menu) reads back black from the
// root window, though it shows its content when read by its own id and takes clicks and keys; a
// plain Qt program with a combo box shows the same. So the picture is put together from each
// viewable top-level window and the windows directly inside it (the clients in openbox's frames),
// bottom of the stack first.
bool XSession::screenshot(const fs::path& png) const {
    QImage screen = fromXwd(run("xwd -root -silent"));
    if (screen.isNull()) return false;
    QPainter painter(&screen);
    // False tells the caller to skip the window's children. A failed dump still returns true,
    // because the windows inside may be readable.
    auto paint = [&](const std::string& id, int minArea) {
        const auto info = parseInfo(run("xwininfo -id " + id));
        if (!info || !info->viewable || info->box.width * info->box.height < minArea) return false;
        const QImage img = fromXwd(run("xwd -silent -id " + id));
        if (!img.isNull()) painter.drawImage(info->box.x, info->box.y, img);
        return true;
    };
    auto top = childIds(run("xwininfo -root -children"));
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        if (!paint(*it, 9)) continue;
        auto inner = childIds(run("xwininfo -children -id " + *it));
        // The area limit leaves out small inner windows: 40x50 is painted, 100x19 is not.
        for (auto c = inner.rbegin(); c != inner.rend(); ++c) paint(*c, 2000);
    }
    painter.end();
    return screen.save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace xtest
