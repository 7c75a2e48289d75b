#pragma once
// A private X server for driving a program as a person does: Xvfb on a free display with openbox,
// the programs the test starts on it, and xdotool clicks and keys. Every process started here is
// ended by its id when the session goes, also when the test failed half-way.
//
//   XSession x(logFolder);                       // throws std::runtime_error when a tool is missing
//   XSession big(logFolder, "1024x768x24");      // a larger screen
//   x.start("feeder", {"/path/prog", "arg"}, {{"VAR", "value"}});
//   const auto w = x.waitWindow("^Caption$", kPatience);   // std::nullopt after the time
//   x.click(*w, 40, 12);                          // client coordinates of the window
//   x.screenshot("shot.png");
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace xtest {

using namespace std::chrono_literals;

struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;  // screen coordinates of the client area
};

class XSession {
public:
    // `screen` is Xvfb's screen size, "<width>x<height>x<depth>".
    explicit XSession(std::filesystem::path logFolder, std::string screen = "400x480x24");
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }

    // Starts a program on the display; its output goes to <logFolder>/<name>.log.
    pid_t start(const std::string& name, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env = {});
    // Whether the process has ended, and its exit status (-1 while it runs or when killed).
    bool exited(pid_t pid, int& status);
    // Ends the process: TERM, then KILL when it has not gone within a second.
    void stop(pid_t pid);

    // A shell command run with this display, its standard output.
    std::string run(const std::string& command) const;

    std::vector<std::string> visibleWindows(const std::string& nameRegex) const;
    std::optional<std::string> waitWindow(const std::string& nameRegex, std::chrono::milliseconds timeout) const;
    bool waitGone(const std::string& nameRegex, std::chrono::milliseconds timeout) const;
    // An open pop-up (a combo box's list or a menu) of the program with that window class.
    std::optional<std::string> waitPopup(const std::string& windowClass, std::chrono::milliseconds timeout) const;
    bool waitNoPopup(const std::string& windowClass, std::chrono::milliseconds timeout) const;
    std::optional<WindowBox> box(const std::string& window) const;

    void click(const std::string& window, int x, int y) const;
    void clickAt(int screenX, int screenY) const;
    void key(const std::string& keys) const;  // xdotool key names, separated by spaces
    void type(const std::string& text) const;

    // The screen as a person sees it, written as PNG; false when it could not be taken.
    bool screenshot(const std::filesystem::path& png) const;

private:
    struct Child {
        std::string name;
        pid_t pid;
        bool done = false;
    };
    std::filesystem::path logs_;
    std::string display_;
    std::vector<Child> children_;
};

using testing_support::kPatience;  // the deadline of a step
using testing_support::waitUntil;  // polls a condition every 50 ms until it holds or the time is up

void pollPause();  // 50 ms

}  // namespace xtest
