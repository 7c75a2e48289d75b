/*
 * Passes window messages from MsgHook on to two optional handlers, one before and one after
 * processing, and ties the registration to the object's lifetime.
 */
#include "foundation/shell/CMsgHook.h"

#include "foundation/shell/MsgHook.h"

// MsgHook was given this object by reference, so the registration must not outlive it.
CMsgHook::~CMsgHook() { MsgHook::UnhookWindow(*this); }

void CMsgHook::HookMessages(Hwnd hwnd, std::initializer_list<std::int32_t> msgList) {
    HookMessages(hwnd, std::vector<std::int32_t>(msgList));
}

void CMsgHook::HookMessages(Hwnd hwnd, const std::vector<std::int32_t>& msgList) {
    // An empty list registers nothing and leaves earlier hooks as they are.
    if (msgList.empty()) return;
    MsgHook::HookWindow(*this, hwnd, msgList);
}

void CMsgHook::AfterMessage(Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                            std::intptr_t& retValue) {
    if (HookMsg) HookMsg(hwnd, uMsg, wParam, lParam, retValue);
}

void CMsgHook::BeforeMessage(Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                             std::intptr_t& retValue, std::intptr_t& wndProcAddr) {
    if (PreviewMsg) PreviewMsg(hwnd, uMsg, wParam, lParam, retValue, wndProcAddr);
}
