/*
 * Keeps one process-wide table of windows and of the procedures that serve them, and delivers a
 * message as a direct function call. A window stores a procedure's address, so swapping the
 * procedure changes one number while the earlier address stays callable for chaining. Sending
 * looks up the window's current address and then the function behind it. Window numbers count
 * upward and are not reused after a destroy. Nothing here locks, so all calls belong on one
 * thread.
 */
#include "platform/instance/WindowProcs.h"

#include <map>
#include <vector>

namespace instance {
namespace {

struct Window {
    ProcAddr proc = 0;
    std::map<std::string, std::intptr_t> props;
};

struct Table {
    std::vector<WndProc> procs;  // address n is procs[n - 1]
    std::map<Hwnd, Window> windows;
    Hwnd next = 1;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

ProcAddr registerProc(WndProc proc) {
    auto& t = table();
    t.procs.push_back(std::move(proc));
    return static_cast<ProcAddr>(t.procs.size());
}

Hwnd createWindow(ProcAddr proc) {
    auto& t = table();
    Hwnd h = t.next++;
    t.windows[h].proc = proc;
    return h;
}

void destroyWindow(Hwnd hwnd) { table().windows.erase(hwnd); }

bool isWindow(Hwnd hwnd) { return table().windows.count(hwnd) != 0; }

ProcAddr setWindowProc(Hwnd hwnd, ProcAddr proc) {
    auto& w = table().windows;
    auto it = w.find(hwnd);
    if (it == w.end()) return 0;
    ProcAddr prev = it->second.proc;
    it->second.proc = proc;
    return prev;
}

ProcAddr windowProc(Hwnd hwnd) {
    auto& w = table().windows;
    auto it = w.find(hwnd);
    return it == w.end() ? 0 : it->second.proc;
}

std::intptr_t callWindowProc(ProcAddr proc, Hwnd hwnd, std::int32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
    auto& t = table();
    // Addresses start at 1: with three procedures registered, 1 to 3 pass, while 0 or 4 gives 0.
    if (proc <= 0 || static_cast<std::size_t>(proc) > t.procs.size()) return 0;
    WndProc f = t.procs[static_cast<std::size_t>(proc - 1)];  // a copy: the table may grow meanwhile
    return f ? f(hwnd, msg, wParam, lParam) : 0;
}

std::intptr_t sendMessage(Hwnd hwnd, std::int32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
    ProcAddr p = windowProc(hwnd);
    return p ? callWindowProc(p, hwnd, msg, wParam, lParam) : 0;
}

void setProp(Hwnd hwnd, const std::string& name, std::intptr_t value) {
    auto& w = table().windows;
    auto it = w.find(hwnd);
    if (it != w.end()) it->second.props[name] = value;
}

std::intptr_t getProp(Hwnd hwnd, const std::string& name) {
    auto& w = table().windows;
    auto it = w.find(hwnd);
    if (it == w.end()) return 0;
    auto p = it->second.props.find(name);
    return p == it->second.props.end() ? 0 : p->second;
}

void enumWindows(const std::function<bool(Hwnd)>& callback) {
    // The numbers are collected first because a callback may create or destroy windows, which
    // would disturb a walk over the map itself. A window destroyed meanwhile fails isWindow and is
    // skipped.
    std::vector<Hwnd> hs;
    for (auto& [h, w] : table().windows) hs.push_back(h);
    for (Hwnd h : hs)
        if (isWindow(h) && !callback(h)) break;
}

}  // namespace instance
