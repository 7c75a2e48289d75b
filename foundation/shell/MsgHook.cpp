/*
 * Replaces window procedures with one of five slot entries and carries a second start's text to
 * the running instance's marked window. HookWindow fills a slot, and from then on the window's
 * messages enter slotWindowProc, which looks each one up in the slot's filter and calls the owner
 * before or after the previous procedure. For the hand-over, IsFirstInstance takes the lock,
 * MarkMainWindow then opens the server, and a later start calls FindRunningInstance before
 * SendCopyData. All of it shares the one State object, so IsFirstInstance has to run before
 * MarkMainWindow, which opens no server without the lock.
 */
#include "foundation/shell/MsgHook.h"

#include <cstdlib>
#include <memory>

#include "foundation/shell/CMsgHook.h"
#include "platform/instance/Instance.h"

namespace MsgHook {
namespace {

// Members are destroyed in reverse order, so the server goes before the lock, the same order as in
// ReleaseInstanceMutex.
struct State {
    std::array<HookSlot, 6> slots{};
    bool entriesFilled = false;
    std::unique_ptr<instance::InstanceLock> lock;
    std::unique_ptr<instance::HandOverServer> server;
    Hwnd found = 0;
};

State& state() {
    static State s;
    return s;
}

constexpr bool kHookSwitch = false;

// Runs for every message of a window hooked through this slot. The filter byte decides: 0 passes
// the message straight on, 1 calls the owner after the previous procedure, any other value calls
// it before.
std::intptr_t slotWindowProc(int slot, Hwnd hwnd, std::int32_t uMsg, std::intptr_t wParam, std::intptr_t lParam) {
    HookSlot& s = state().slots[static_cast<std::size_t>(slot)];
    std::uint8_t f = 0;
    // Widened to 64 bits so the subtraction cannot overflow. With filterLow 5 and 12 filter bytes,
    // message 16 reads index 11, while messages 4 and 17 fall outside and pass straight on.
    std::int64_t at = static_cast<std::int64_t>(uMsg) - s.filterLow;
    if (at >= 0 && at < static_cast<std::int64_t>(s.MsgFilter.size())) f = s.MsgFilter[static_cast<std::size_t>(at)];
    // Both are copied before any call, because a handler that unhooks its window clears them in
    // the slot while this function is still running.
    ProcAddr prev = s.PrevWndProc;
    CMsgHook* owner = s.Owner;
    if (f == 0) return instance::callWindowProc(prev, hwnd, uMsg, wParam, lParam);
    std::intptr_t retValue = 0;
    if (f == 1) {
        // An exception from the window's procedure ends here; the owner is still told, with
        // retValue 0.
        try {
            retValue = instance::callWindowProc(prev, hwnd, uMsg, wParam, lParam);
        } catch (...) {
        }
        try {
            if (owner) owner->AfterMessage(hwnd, uMsg, wParam, lParam, retValue);
        } catch (...) {
        }
        // The owner gets retValue by reference, so what it leaves there is the answer to the
        // message.
        return retValue;
    }
    std::intptr_t wndProcAddr = prev;
    try {
        if (owner) owner->BeforeMessage(hwnd, uMsg, wParam, lParam, retValue, wndProcAddr);
    } catch (...) {
    }
    // The owner swallows the message by setting wndProcAddr to 0; its own retValue is then the
    // answer. Otherwise the previous procedure runs with the arguments as the owner left them, and
    // its result replaces retValue.
    if (wndProcAddr != 0) {
        try {
            retValue = instance::callWindowProc(prev, hwnd, uMsg, wParam, lParam);
        } catch (...) {
        }
    }
    return retValue;
}

// Registers one entry per slot, once per process. Each lambda captures its slot number by value,
// which is how a bare window procedure finds its slot again.
void fillEntries() {
    auto& st = state();
    if (st.entriesFilled) return;
    for (int i = 1; i <= 5; ++i) {
        st.slots[static_cast<std::size_t>(i)].SlotEntry =
            instance::registerProc([i](Hwnd h, std::int32_t m, std::intptr_t w, std::intptr_t l) {
                return slotWindowProc(i, h, m, w, l);
            });
    }
    st.entriesFilled = true;
}

// Hands the bytes over as WM_COPYDATA. The structure lives on this stack and points into msg, so a
// receiver has to copy what it wants to keep before it returns.
void deliver(Hwnd hwnd, const instance::CopyData& msg) {
    instance::COPYDATASTRUCT cds;
    cds.dwData = msg.kind;
    cds.cbData = static_cast<std::uint32_t>(msg.bytes.size());
    cds.lpData = msg.bytes.empty() ? nullptr : msg.bytes.data();
    instance::sendMessage(hwnd, instance::WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&cds));
}

}  // namespace

const std::array<HookSlot, 6>& HookSlots() { return state().slots; }
std::intptr_t InstanceMutexHandle() { return state().lock ? 1 : 0; }
Hwnd FoundInstanceWindow() { return state().found; }
bool IsHookDisabled() { return kHookSwitch; }

bool HookWindow(CMsgHook& owner, Hwnd hwnd, const std::vector<std::int32_t>& list) {
    fillEntries();
    if (list.empty()) return false;
    auto& st = state();
    // 0 stands for "no free slot", which works because element 0 is never handed out.
    int free = 0;
    for (int i = 1; i <= 5 && free == 0; ++i)
        if (st.slots[static_cast<std::size_t>(i)].HookedWindow == 0) free = i;
    if (free == 0) return false;
    std::int64_t low = 999999999, high = 0;
    for (std::int32_t m : list) {
        // The sign only selects before or after, so the range is built from absolute values. The
        // 64-bit step keeps the negation of the smallest 32-bit number defined.
        std::int64_t a = m < 0 ? -static_cast<std::int64_t>(m) : m;
        if (a < low) low = a;
        if (a > high) high = a;
    }
    HookSlot& s = st.slots[static_cast<std::size_t>(free)];
    s.Owner = &owner;
    s.HookedWindow = hwnd;
    s.filterLow = static_cast<std::int32_t>(low);
    // One byte for each message from low to high. The list {5, -16} gives low 5, high 16 and 12
    // bytes: index 0 becomes 1, index 11 becomes 255, and the ten between stay 0. If a number
    // occurs twice, the later entry wins.
    s.MsgFilter.assign(static_cast<std::size_t>(high - low + 1), 0);
    for (std::int32_t m : list) {
        std::int64_t a = m < 0 ? -static_cast<std::int64_t>(m) : m;
        s.MsgFilter[static_cast<std::size_t>(a - low)] = m > 0 ? 1 : (m < 0 ? 255 : 0);
    }
    // Comes last, so that the owner and the filter are in place before messages can arrive through
    // the entry.
    s.PrevWndProc = instance::setWindowProc(hwnd, s.SlotEntry);
    return true;
}

// Puts the previous procedure back and frees the first slot that belongs to the owner; SlotEntry
// stays for the next use. False means the owner holds no slot.
bool UnhookWindow(CMsgHook& owner) {
    auto& st = state();
    for (int i = 1; i <= 5; ++i) {
        HookSlot& s = st.slots[static_cast<std::size_t>(i)];
        if (s.Owner == &owner) {
            instance::setWindowProc(s.HookedWindow, s.PrevWndProc);
            s.HookedWindow = 0;
            s.PrevWndProc = 0;
            s.Owner = nullptr;
            return true;
        }
    }
    return false;
}

bool IsFirstInstance(const std::string& mutexName) {
    auto& st = state();
    bool heldElsewhere = false;
    auto lock = instance::InstanceLock::acquire(mutexName, heldElsewhere);
    if (heldElsewhere) return false;
    st.lock = std::move(lock);  // any other failure counts as a first instance
    return true;
}

void ReleaseInstanceMutex() {
    auto& st = state();
    // The server goes first: once the lock is free another process may become first instance and
    // will want the same socket name.
    st.server.reset();
    st.lock.reset();
}

void MarkMainWindow(Hwnd hwnd) {
    instance::setProp(hwnd, PropertyName, 1);
    auto& st = state();
    // Only the holder of the lock may take the socket's name.
    if (st.lock) st.server = instance::HandOverServer::listen(PropertyName, [hwnd](const instance::CopyData& m) {
        deliver(hwnd, m);
    });
}

bool IsMarkedWindow(Hwnd hwnd) { return instance::getProp(hwnd, PropertyName) == 1; }

bool FindMarkedWindowProc(Hwnd hwnd) {
    if (!IsMarkedWindow(hwnd)) return true;
    state().found = hwnd;
    return false;
}

// A marked window among those enumerated wins over the socket, and the socket over the result of
// an earlier search.
void FindRunningInstance() {
    auto& st = state();
    const Hwnd before = st.found;
    st.found = 0;
    instance::enumWindows(FindMarkedWindowProc);
    if (st.found != 0) return;
    // Nothing found keeps what an earlier search found.
    st.found = instance::receiverListening(PropertyName) ? RunningInstanceWindow : before;
}

// RunningInstanceWindow is no real handle, so that case goes over the socket; any other handle
// gets the message directly.
void SendCopyData(Hwnd hwnd, const std::string& text, std::int32_t kind) {
    // Text is UTF-8, the narrow encoding of this platform, sent without a terminating zero.
    if (hwnd == RunningInstanceWindow) {
        instance::sendCopyData(PropertyName, static_cast<std::uint32_t>(kind), text);
        return;
    }
    instance::CopyData m{static_cast<std::uint32_t>(kind), text};
    deliver(hwnd, m);
}

int ServeHandOvers(int waitMs) {
    auto& st = state();
    return st.server ? st.server->servePending(std::chrono::milliseconds(waitMs)) : 0;
}

void ResetForTests() {
    auto& st = state();
    st.server.reset();
    st.lock.reset();
    st.found = 0;
    for (int i = 1; i <= 5; ++i) {
        HookSlot& s = st.slots[static_cast<std::size_t>(i)];
        if (s.HookedWindow) instance::setWindowProc(s.HookedWindow, s.PrevWndProc);
        // The entry is kept because entriesFilled stays true, so fillEntries would not register it
        // again.
        ProcAddr entry = s.SlotEntry;
        s = HookSlot{};
        s.SlotEntry = entry;
    }
}

}  // namespace MsgHook
