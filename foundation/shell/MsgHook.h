#pragma once
// Window subclassing through five slots, and the single-instance hand-over: the first instance
// holds the instance lock and marks its main window, which then receives a second start's command
// line as a copy-data message (kind, bytes) over the per-user hand-over socket.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/instance/WindowProcs.h"

class CMsgHook;

namespace MsgHook {

using instance::Hwnd;
using instance::ProcAddr;

inline constexpr const char* MutexName = "MonoguardVESTRUM_APPLICATION_MUTEX";
inline constexpr const char* PropertyName = "MonoguardVESTRUM_APPLICATION";
inline constexpr std::int32_t CommandLineKind = 2;
// FoundInstanceWindow when the marked window belongs to the running instance in another process.
inline constexpr Hwnd RunningInstanceWindow = -1;

struct HookSlot {
    Hwnd HookedWindow = 0;
    ProcAddr PrevWndProc = 0;
    ProcAddr SlotEntry = 0;
    CMsgHook* Owner = nullptr;
    std::vector<std::uint8_t> MsgFilter;  // from filterLow: 0 pass, 1 after, 255 before
    std::int32_t filterLow = 0;
};

// Slots 1 to 5 (element 0 unused).
const std::array<HookSlot, 6>& HookSlots();
// Non-zero while this process holds the instance lock.
std::intptr_t InstanceMutexHandle();
Hwnd FoundInstanceWindow();

bool HookWindow(CMsgHook& owner, Hwnd hwnd, const std::vector<std::int32_t>& list);
bool UnhookWindow(CMsgHook& owner);
bool IsFirstInstance(const std::string& mutexName);
bool IsHookDisabled();
void ReleaseInstanceMutex();
// Sets the property to 1; in the first instance the window then receives hand-overs.
void MarkMainWindow(Hwnd hwnd);
bool IsMarkedWindow(Hwnd hwnd);
// Enumerates the top-level windows with FindMarkedWindowProc; none marked here, the hand-over
// socket of a running instance counts as one (RunningInstanceWindow).
void FindRunningInstance();
// The enumeration's callback: false (stop) at a marked window, which it stores as the found
// window; true (go on) at any other.
bool FindMarkedWindowProc(Hwnd hwnd);
void SendCopyData(Hwnd hwnd, const std::string& text, std::int32_t kind);

// Serves hand-overs that are waiting (the event loop does this by itself); for tests.
int ServeHandOvers(int waitMs);
// Back to the state of a new process (tests).
void ResetForTests();

}  // namespace MsgHook
