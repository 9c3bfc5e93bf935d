// The tool link's control window ("LogTool Window"): a small panel that
// chooses a serial port and speed, switches the key-log play or save mode,
// sets the random key wait of play mode, offers a Grid switch and a CAPTURE
// button, and remembers its screen position. It does nothing itself: every
// change goes to its owner, the main window, as WM_APP_LOGTOOL_COMMAND, sent
// through the message bridge and handled before the send returns:
//
//   LOGTOOL_CMD_PORT      a port or speed chosen from a list; lParam points
//                         at a SerialPortSettings (port text, speed)
//   LOGTOOL_CMD_MODE      Play, Save or the key-wait box clicked, a bound
//                         edit left, SetMode; lParam points at the window's
//                         LogToolSettings
//   LOGTOOL_CMD_POSITION  the window saved its position (LOGWIN_TOP,
//                         LOGWIN_LEFT); lParam 0
//   LOGTOOL_CMD_GRID      Grid clicked; lParam its state (0 or 1)
//   LOGTOOL_CMD_CAPTURE   CAPTURE clicked; lParam 0
//
// The pointers are valid only during the send.
//
// - Play and Save exclude each other: ticking one clears the other; clicking
//   the ticked box clears it (mode 0). The main window's own mode changes
//   tick the boxes through SetMode, which reports once.
// - The port list holds "COM1" to "COM4", the speed list 1200 to 115200,
//   both sorted as text. They are names and numbers to store: no serial port
//   is ever opened. A stored value that is not in its list is shown in the
//   combo's field with no list item selected, and is what the window reports
//   for that combo until an item is chosen, so an empty port never reaches
//   the store.
// - The window is placed at the stored position (LOGWIN_LEFT, LOGWIN_TOP),
//   moved into the primary work area with its frame, and starts hidden. Each
//   later move saves the new position; so does the window's destruction.
// - Once the owner has said it is going (OwnerClosing), nothing is reported
//   any more: the position is still saved.
// - Enter, Escape and the close box do nothing; the owner destroys it.
//
// Nothing in the program opens this window; its tests construct it with the
// main window's handler as owner. User-interface thread only.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>

#include "settings/ProfileSettings.h"
#include "dialogs/TessaronDialog.h"
#include "platform/UiBridge.h"
#include "toollink/LogToolWindow.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

class LogtoolDialog final : public CTessaronDialog, public LogToolWindow {
    Q_OBJECT

public:
    // The window's size in pixels (grown when its font needs more room).
    static constexpr int kWidth = 410;
    static constexpr int kHeight = 300;

    // parent: the main window, which owns this window. bridge and owner:
    // where the commands go (bridge may be null: nothing is reported).
    // port: the serial port values to show; settings: the settings to start
    // from, whose mode picks the ticked box. The controls exist from here;
    // Create initialises and places the window.
    LogtoolDialog(QWidget* parent, platform::MessageBridge* bridge, platform::WindowHandle owner,
                  const SerialPortSettings& port, const LogToolSettings& settings);
    // Destroys the window first if that has not been done (which saves its
    // position; a window never created saves nothing).
    ~LogtoolDialog() override;

    // --- LogToolWindow ---
    // mode: 0, then 2 when Save is ticked, then 1 when Play is ticked (Play
    // wins). With the key-wait box ticked: key wait on, and both bounds from
    // their edits (leading decimal digits, 0 for none); with it clear: key
    // wait off and the bounds left as they are in out.
    void GetSettings(LogToolSettings& out) override;
    // Clears Play and Save, ticks Play for 1 or Save for 2, then reports.
    void SetMode(int mode) override;
    void OwnerClosing() override;

    // The window's settings from its controls, reported with
    // LOGTOOL_CMD_MODE.
    void ReportSettings();
    // The selected port and speed (or, for a combo without a selection, the
    // value shown at start), reported with LOGTOOL_CMD_PORT.
    void OnSelchangeCom();
    // The window's top-left corner into LOGWIN_TOP and LOGWIN_LEFT, then
    // LOGTOOL_CMD_POSITION.
    void SavePosition();

    // The settings last reported (or those given at construction).
    const LogToolSettings& CurrentSettings() const { return m_settings; }
    bool IsPlacing() const { return m_bPlacing != 0; }

    // A bound edit's number: its leading decimal digits (no sign, no
    // blanks), 0 when it starts with none; too many digits give INT_MAX.
    static int LeadingNumber(const QString& text);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void RegisterMessageMap();
    void OnPlayKeylog();
    void OnSaveKeylog();
    void OnMove();
    void Report(int command, LPARAM data);

    // The serial port values shown at start.
    SerialPortSettings m_serialPort;
    platform::MessageBridge* m_pBridge;
    platform::WindowHandle m_hOwner;
    bool m_bOwnerClosing = false;
    // While set, moving the window does not save its position.
    uint8_t m_bPlacing = 1;
    LogToolSettings m_settings;
    // The position last placed or saved: a move event that reports it again
    // is no move.
    QPoint m_savedPosition;

    QPushButton* m_btnCapture = nullptr;  // 1014
    QComboBox* m_cmbPort = nullptr;       // 1015
    QComboBox* m_cmbSpeed = nullptr;      // 1016
    QCheckBox* m_chkSave = nullptr;       // 1017
    QCheckBox* m_chkPlay = nullptr;       // 1018
    QCheckBox* m_chkGrid = nullptr;       // 1019
    QCheckBox* m_chkKeyWait = nullptr;  // 1020
    QLineEdit* m_editFirst = nullptr;   // 1021
    QLineEdit* m_editSecond = nullptr;  // 1022
};
