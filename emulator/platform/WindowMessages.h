// The standard window messages of the windows' message maps (besides
// WM_DESTROY, WM_CLOSE, WM_COMMAND and WM_SYSCOMMAND of platform/AppMessages.h)
// and the parameter values they carry. A window takes them in as a base, so
// its message map and its tests name them through the window's class.
#pragma once

#include <cstdint>

#include "platform/PlatformTypes.h"

namespace platform {

struct WindowMessages {
    static constexpr uint32_t WM_CREATE = 0x0001;
    // The window has moved (after the move).
    static constexpr uint32_t WM_MOVE = 0x0003;
    static constexpr uint32_t WM_SIZE = 0x0005;
    static constexpr uint32_t WM_ACTIVATE = 0x0006;
    static constexpr uint32_t WM_PAINT = 0x000F;
    static constexpr uint32_t WM_CTLCOLOR = 0x0019;
    static constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
    static constexpr uint32_t WM_QUERYDRAGICON = 0x0037;
    // lParam: RECT* of the window's new place and size, which the handler
    // may change.
    static constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;
    // lParam: the screen point (MakePointParam).
    static constexpr uint32_t WM_CONTEXTMENU = 0x007B;
    static constexpr uint32_t WM_NCACTIVATE = 0x0086;
    static constexpr uint32_t WM_KEYDOWN = 0x0100;
    static constexpr uint32_t WM_KEYUP = 0x0101;
    static constexpr uint32_t WM_CHAR = 0x0102;
    static constexpr uint32_t WM_TIMER = 0x0113;
    // wParam: the QMenu that opens.
    static constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
    // lParam of the mouse messages: x in the low, y in the high 16 bits
    // (signed), client coordinates.
    static constexpr uint32_t WM_MOUSEMOVE = 0x0200;
    static constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
    static constexpr uint32_t WM_LBUTTONUP = 0x0202;
    static constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
    static constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
    // wParam: the edge (1-8); lParam: RECT* of the window, which the handler
    // may bend.
    static constexpr uint32_t WM_SIZING = 0x0214;
    // lParam: RECT* of the window.
    static constexpr uint32_t WM_MOVING = 0x0216;
    static constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
    // wParam of WM_ACTIVATE.
    static constexpr WPARAM WA_INACTIVE = 0;
    static constexpr WPARAM WA_ACTIVE = 1;
    // WM_SIZE types.
    static constexpr WPARAM SIZE_RESTORED = 0;
    static constexpr WPARAM SIZE_MAXIMIZED = 2;
};

}  // namespace platform
