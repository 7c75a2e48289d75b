#pragma once
// Subclassing of one window: the chosen messages are reported to the object's owner as events,
// after the window's own procedure (HookMsg) or before it (PreviewMsg).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/instance/WindowProcs.h"

class CMsgHook {
public:
    using Hwnd = instance::Hwnd;
    CMsgHook() = default;
    // Unhooks the window it holds, if any.
    ~CMsgHook();
    CMsgHook(const CMsgHook&) = delete;
    CMsgHook& operator=(const CMsgHook&) = delete;

    // A positive number is reported after the window's procedure, a negative one before it.
    // An empty list does nothing.
    void HookMessages(Hwnd hwnd, std::initializer_list<std::int32_t> msgList);
    void HookMessages(Hwnd hwnd, const std::vector<std::int32_t>& msgList);

    void AfterMessage(Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                      std::intptr_t& retValue);
    void BeforeMessage(Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                       std::intptr_t& retValue, std::intptr_t& wndProcAddr);

    std::function<void(Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                       std::intptr_t& retValue)>
        HookMsg;
    std::function<void(Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                       std::intptr_t& retValue, std::intptr_t& wndProcAddr)>
        PreviewMsg;
};
