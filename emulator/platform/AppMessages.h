// The program's window messages and command ids.
//
// Application messages carry events between the simulator's run thread, the
// tool windows and the main window; they count from the application base
// 0x8000 and keep their numbers. A message that no window handles has no
// effect. Command ids are what menus, tool bars, accelerators and commands
// sent from outside carry in WM_COMMAND; every one of them ends in the same
// dispatch table (platform/Dispatch.h).
#pragma once

#include <cstdint>

// Standard messages that travel through the dispatch table.
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_CLOSE = 0x0010;
// Data from another process: lParam the copy-data code, the bytes travel
// with the message; the result goes back to the sender.
inline constexpr uint32_t WM_COPYDATA = 0x004A;
// wParam: low 16 bits the command id, high 16 bits the notification code.
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;

// Copy-data codes of the tool link: a tool packet (both ways), a ping from
// the tool, a five-byte key packet from the tool.
inline constexpr uint32_t COPYDATA_TOOL_PACKET = 3;
inline constexpr uint32_t COPYDATA_TOOL_PING = 7;
inline constexpr uint32_t COPYDATA_KEY_PACKET = 8;

// System commands (WM_SYSCOMMAND wParam, low four bits masked off).
inline constexpr uint32_t IDM_ABOUTBOX = 0x0010;
inline constexpr uint32_t SC_CLOSE = 0xF060;

// Application message base.
inline constexpr uint32_t WM_APP = 0x8000;

// Key event forwarded from the pop-up display (wParam 1 key down, 2 key up,
// 3 character; lParam the key record). No window handles it.
inline constexpr uint32_t WM_APP_POPUP_KEY = WM_APP + 0x64;
// The calculator switched itself off.
inline constexpr uint32_t WM_APP_CALC_OFF = WM_APP + 0x67;
// A new display picture is in the pixel buffer.
inline constexpr uint32_t WM_APP_LCD_CHANGED = WM_APP + 0x68;
// wParam 0: close the QR window; 1: a QR text is ready (lParam its type).
inline constexpr uint32_t WM_APP_QR_DISPLAY = WM_APP + 0x69;
// The QR window was closed.
inline constexpr uint32_t WM_APP_QR_CLOSED = WM_APP + 0x6A;
// wParam 1: the pixel buffer's address; 2: the display-off flag.
inline constexpr uint32_t WM_APP_QUERY = WM_APP + 0x6B;
// The pop-up display was closed.
inline constexpr uint32_t WM_APP_POPUP_CLOSED = WM_APP + 0x6C;
// The key log window was closed.
inline constexpr uint32_t WM_APP_KEYLOG_CLOSED = WM_APP + 0x6D;
// The key log is full; ask whether to clear it.
inline constexpr uint32_t WM_APP_KEYLOG_FULL = WM_APP + 0x6E;
// Tool-link command (wParam the command, lParam its data).
inline constexpr uint32_t WM_APP_LOGTOOL_COMMAND = WM_APP + 0x78;
// A key was taken by the firmware (wParam bKI, lParam bKO).
inline constexpr uint32_t WM_APP_KEY_REPORT = WM_APP + 0x82;
// The key request starts polling the key queue. No window handles it.
inline constexpr uint32_t WM_APP_KEY_POLL = WM_APP + 0x83;
// The key taken from the queue (wParam bKI, lParam bKO). No window handles it.
inline constexpr uint32_t WM_APP_KEY_TAKEN = WM_APP + 0x84;
// Build a packet for the evaluation tool.
inline constexpr uint32_t WM_APP_TOOL_REQUEST = WM_APP + 0x87;
// Send a packet to the evaluation tool (wParam length; the bytes travel with
// the message).
inline constexpr uint32_t WM_APP_TOOL_SEND = WM_APP + 0x8A;
// A new RAM snapshot is ready.
inline constexpr uint32_t WM_APP_RAMMAP_SNAPSHOT = WM_APP + 0x8C;
// Tool message (wParam type, the record travels with the message).
inline constexpr uint32_t WM_APP_TOOL_MESSAGE = WM_APP + 0x8D;
// A packet addressed to the program's own main window. No window handles it.
inline constexpr uint32_t WM_APP_TOOL_LOOPBACK = WM_APP + 0x8E;
// The log player presses a key (wParam bKI, lParam bKO) ...
inline constexpr uint32_t WM_APP_PLAYER_KEY_DOWN = WM_APP + 0x96;
// ... and releases it.
inline constexpr uint32_t WM_APP_PLAYER_KEY_UP = WM_APP + 0x97;
// The firmware asked for the next key (to the log player window).
inline constexpr uint32_t WM_APP_PLAYER_KEY_DONE = WM_APP + 0x98;

// Command ids.
// Window menu.
inline constexpr uint32_t ID_WINDOW_POPUP_DISPLAY = 32771;  // "&Pop-up Display"
inline constexpr uint32_t ID_WINDOW_NORMAL = 32772;         // "&Normal"
inline constexpr uint32_t ID_WINDOW_FIT = 32773;            // "&Fit"
inline constexpr uint32_t ID_WINDOW_EXIT = 32793;           // "&Exit"
// Tools menu.
inline constexpr uint32_t ID_TOOLS_CAPTURE_SCREEN = 32774;  // "&Capture Screen"
inline constexpr uint32_t ID_TOOLS_OUTER_FRAME = 32775;     // "&Outer Frame"
inline constexpr uint32_t ID_TOOLS_KEYLOG = 32781;          // "&KeyLog"
inline constexpr uint32_t ID_TOOLS_ZOOM_X1 = 32809;         // "x&1 Zoom"
inline constexpr uint32_t ID_TOOLS_ZOOM_X2 = 32810;         // "x&2 Zoom"
inline constexpr uint32_t ID_TOOLS_ZOOM_X3 = 32811;         // "x&3 Zoom"
inline constexpr uint32_t ID_TOOLS_ANS_23_DIGITS = 32822;   // "Ans 23 Digits"
inline constexpr uint32_t ID_TOOLS_ANS_15_DIGITS = 32823;   // "Ans 15 Digits"
inline constexpr uint32_t ID_TOOLS_RAM_MAP = 32824;         // "RAM Map"
inline constexpr uint32_t ID_TOOLS_CAPTURE_192X63 = 32825;  // "Capture 192x63"
inline constexpr uint32_t ID_TOOLS_RAM_BACKUP = 32827;      // "RAM Backup"
inline constexpr uint32_t ID_KEYWAIT_NONE = 32830;          // "No Wait"
inline constexpr uint32_t ID_KEYWAIT_32831 = 32831;         // a key-wait command with no menu item
inline constexpr uint32_t ID_KEYWAIT_500_1000 = 32832;      // "500~1000ms"
inline constexpr uint32_t ID_KEYWAIT_1000_1500 = 32833;     // "1000~1500ms"
inline constexpr uint32_t ID_KEYWAIT_1500_2000 = 32834;     // "1500~2000ms"
inline constexpr uint32_t ID_KEYWAIT_2000_2500 = 32835;     // "2000~2500ms"
inline constexpr uint32_t ID_KEYWAIT_2500_3000 = 32836;     // "2500~3000ms"
inline constexpr uint32_t ID_TOOLS_PRECISION_LOG = 32837;   // "Precision Log"
inline constexpr uint32_t ID_TOOLS_LOG_PLAYER = 32840;      // "Log Player"
// Help menu.
inline constexpr uint32_t ID_APP_ABOUT = 57664;             // "&About"
// Commands of the second menu resource, which the program never loads.
inline constexpr uint32_t ID_PLAY_KEYLOG = 32817;
inline constexpr uint32_t ID_SAVE_KEYLOG = 32818;
inline constexpr uint32_t ID_LOCK_SCREEN = 32839;
// Accelerators.
inline constexpr uint32_t ID_ACCEL_CAPTURE_KEY = 32828;     // I
inline constexpr uint32_t ID_ACCEL_KEY_SEQUENCE = 32829;    // Ctrl+R
// Main tool bar (resource 130: the first four have buttons).
inline constexpr uint32_t ID_TB_NORMAL = 32786;
inline constexpr uint32_t ID_TB_FIT = 32787;
inline constexpr uint32_t ID_TB_POPUP_DISPLAY = 32782;
inline constexpr uint32_t ID_TB_CAPTURE = 32783;
inline constexpr uint32_t ID_TB_KEYLOG = 32785;
inline constexpr uint32_t ID_TB_CAPTURE_KEY = 32819;
inline constexpr uint32_t ID_TB_OUTER_FRAME = 32784;
inline constexpr uint32_t ID_TB_MEMORY_WRITE = 32789;
// Key log window tool bar (resource 149).
inline constexpr uint32_t ID_KEYLOG_COPY = 32794;
inline constexpr uint32_t ID_KEYLOG_SELECT_ALL = 32795;
inline constexpr uint32_t ID_KEYLOG_FONT_LARGER = 32796;
inline constexpr uint32_t ID_KEYLOG_FONT_SMALLER = 32798;
inline constexpr uint32_t ID_KEYLOG_CLEAR = 32799;
// Key log context menu (menu 151).
inline constexpr uint32_t ID_KEYLOG_MENU_COPY = 32800;
inline constexpr uint32_t ID_KEYLOG_MENU_SELECT_ALL = 32801;
inline constexpr uint32_t ID_KEYLOG_MENU_CLEAR = 32802;
// QR window tool bar (resource 153).
inline constexpr uint32_t ID_QR_ZOOM_1 = 32803;
inline constexpr uint32_t ID_QR_COPY = 32805;
inline constexpr uint32_t ID_QR_ZOOM_FIT = 32806;

// Tool bar resources (bitmap strip and button table of each window's bar).
inline constexpr uint32_t IDR_TOOLBAR_MAIN = 130;
inline constexpr uint32_t IDR_TOOLBAR_POPUP = 133;
inline constexpr uint32_t IDR_TOOLBAR_KEYLOG = 149;
inline constexpr uint32_t IDR_TOOLBAR_QR = 153;
