#pragma once
// Window procedures as the desktop platform has them, for the program's own windows: each window
// is a number with a replaceable procedure (by address, 0 = none) and named properties; a message
// sent to a window runs its procedure at once. Subclassing swaps and chains these procedures.
// Interface thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace instance {

using Hwnd = std::int32_t;
using ProcAddr = std::intptr_t;  // 0 = none
using WndProc = std::function<std::intptr_t(Hwnd hwnd, std::int32_t msg, std::intptr_t wParam, std::intptr_t lParam)>;

inline constexpr std::int32_t WM_COPYDATA = 74;

// The copy-data structure a WM_COPYDATA message points to with its lParam.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// Gives a procedure an address (never 0); the address stays valid for the run.
ProcAddr registerProc(WndProc proc);

// A new window with that procedure; its number is never 0.
Hwnd createWindow(ProcAddr proc);
void destroyWindow(Hwnd hwnd);
bool isWindow(Hwnd hwnd);

// Replaces the window's procedure and returns the previous one (0 for a window that is not).
ProcAddr setWindowProc(Hwnd hwnd, ProcAddr proc);
ProcAddr windowProc(Hwnd hwnd);
// Runs the procedure at that address; 0 for an unknown address.
std::intptr_t callWindowProc(ProcAddr proc, Hwnd hwnd, std::int32_t msg, std::intptr_t wParam, std::intptr_t lParam);
// Runs the window's current procedure; 0 for a window that is not.
std::intptr_t sendMessage(Hwnd hwnd, std::int32_t msg, std::intptr_t wParam, std::intptr_t lParam);

void setProp(Hwnd hwnd, const std::string& name, std::intptr_t value);
// 0 when the window or the property is missing.
std::intptr_t getProp(Hwnd hwnd, const std::string& name);
// The program's windows in creation order, until the callback answers false.
void enumWindows(const std::function<bool(Hwnd)>& callback);

}  // namespace instance
