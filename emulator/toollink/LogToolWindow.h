// The tool link's control window as the main window sees it: its settings
// (mode, key wait) and the mode it can be told to show. The window reports
// every change to the main window with WM_APP_LOGTOOL_COMMAND; its
// commands and their data are here.
//
// WM_APP_LOGTOOL_COMMAND is sent only on the user-interface thread and
// synchronously, so its lParam points at a record that lives for the call:
// a SerialPortSettings for LOGTOOL_CMD_PORT, a LogToolSettings for
// LOGTOOL_CMD_MODE. It never comes from another process.
#pragma once

#include <cstdint>

// wParam of WM_APP_LOGTOOL_COMMAND.
enum LogToolCommand : int {
    LOGTOOL_CMD_PORT = 1,      // a port or speed was chosen
    LOGTOOL_CMD_MODE = 2,      // mode or key wait changed
    LOGTOOL_CMD_POSITION = 3,  // the window saved its position
    LOGTOOL_CMD_GRID = 4,      // the Grid switch (lParam its state)
    LOGTOOL_CMD_CAPTURE = 5,   // the CAPTURE button
};

// The control window's settings.
struct LogToolSettings {
    int mode = 0;           // 0 none, 1 play, 2 save
    uint8_t keyWaitOn = 0;  // the random key wait of play mode
    int firstBound = 0;     // ms
    int secondBound = 0;    // ms
};

class LogToolWindow {
public:
    virtual ~LogToolWindow() = default;
    // The window's current settings.
    virtual void GetSettings(LogToolSettings& out) = 0;
    // Shows mode (1 play, 2 save, anything else neither) and reports the
    // settings with LOGTOOL_CMD_MODE.
    virtual void SetMode(int mode) = 0;
    // The owner is being destroyed: nothing is reported to it any more.
    virtual void OwnerClosing() {}
};
