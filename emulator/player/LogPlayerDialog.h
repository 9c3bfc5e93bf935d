// The log player's window: a small modeless window owned by the main window,
// created hidden when the logs folder exists beside the program and shown or
// hidden by the Tools menu's "Log Player".
//
// Buttons: previous log, stop, play/pause, next key (one step), next log;
// the log number box (three digits) with its arrows (they change the number
// shown, 999 and 0 wrapping, without loading) and Load; the log's title, a
// progress bar and "i / n". Showing the window loads log 000 part 00; hiding
// it resets the player.
//
// Presses and releases go to the main window as WM_APP_PLAYER_KEY_DOWN (bKI,
// bKO) and WM_APP_PLAYER_KEY_UP, posted through the message bridge; the
// simulator's run thread posts WM_APP_PLAYER_KEY_DONE to this window (the
// main window registers GetDispatchTable with the bridge) when the firmware
// asks for a key after having taken one. The playback rules are LogPlayer's;
// this window holds the key timer and shows the player's state.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "player/KeyNameTable.h"
#include "player/LogPlayer.h"
#include "platform/Dispatch.h"
#include "platform/UiBridge.h"

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
QT_END_NAMESPACE

class LogPlayerDialog final : public QDialog, private player::LogPlayerHost {
    Q_OBJECT

public:
    // Controls (template 171).
    static constexpr uint32_t IDC_STOP = 1041;
    static constexpr uint32_t IDC_NEXT_KEY = 1042;
    static constexpr uint32_t IDC_LOG_NUMBER = 1043;
    static constexpr uint32_t IDC_LOG_SPIN = 1044;
    static constexpr uint32_t IDC_PROGRESS = 1045;
    static constexpr uint32_t IDC_TITLE = 1046;
    static constexpr uint32_t IDC_PROGRESS_TEXT = 1047;
    static constexpr uint32_t IDC_NEXT_LOG = 1048;
    static constexpr uint32_t IDC_PREVIOUS_LOG = 1049;
    static constexpr uint32_t IDC_PLAY_PAUSE = 1050;
    static constexpr uint32_t IDC_LOAD = 1051;
    // Window messages of its message map besides the application ones.
    static constexpr uint32_t WM_TIMER = 0x0113;
    static constexpr WPARAM kKeyTimerId = 1;

    // owner: the main window; bridge and mainWindow: where presses and
    // releases go. The window starts hidden.
    LogPlayerDialog(QWidget* owner, platform::MessageBridge& bridge, platform::WindowHandle mainWindow);
    ~LogPlayerDialog() override;

    // The logs folder exists beside the program.
    static bool HasLogsFolder();

    // Its message map: WM_COMMAND of the buttons, WM_APP_PLAYER_KEY_DONE,
    // WM_TIMER and WM_SYSCOMMAND.
    const platform::DispatchTable& GetDispatchTable() const { return m_dispatch; }
    LRESULT SendMessage(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

    const player::LogPlayer& Player() const { return m_player; }
    // The control with a template id; null for an unknown id.
    QWidget* Control(uint32_t id) const;
    // The picture on play/pause now (IDB_PLAY or IDB_PAUSE).
    int PlayPausePicture() const { return m_nPlayPicture; }
    bool IsKeyTimerActive() const { return m_keyTimer.isActive(); }
    int KeyTimerInterval() const { return m_keyTimer.interval(); }

    // --- Handlers ---
    void OnPlayPause();
    void OnStop();
    void OnNextKey();
    void OnNextLog();
    void OnPreviousLog();
    void OnLoad();
    // A click on the arrows: delta 0 or more lowers the number shown (the
    // left arrow), a negative delta raises it (the right arrow).
    void OnDeltaposLogSpin(int delta);
    LRESULT OnAppPlayerKeyDone();
    void OnTimer(WPARAM id);
    void OnSysCommand(WPARAM id);
    // The log-number box read as a number (0 when it is not one).
    int ReadLogNumber() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Enter and Escape do nothing.
    void accept() override {}
    void reject() override {}

private:
    class LogSpin;
    struct Placement {
        QWidget* control = nullptr;
        QRect rect;  // at the initial size
        int moveX = 0, moveY = 0, sizeX = 0, sizeY = 0;  // percent of the growth
    };

    // LogPlayerHost
    void PostKeyDown(uint8_t bKI, uint8_t bKO) override;
    void PostKeyUp() override;
    void StartKeyTimer(int ms) override;
    void KillKeyTimer() override;

    void OnInitDialog();
    void CreateControls();
    void RegisterMessageMap();
    // Shows a reset player: log number 0, no title, "0 / 0".
    void ShowReset();
    // Shows the player's state: title, progress, "i / n", play/pause picture.
    void UpdateView();
    void PlaceControls();

    platform::MessageBridge& m_bridge;
    platform::WindowHandle m_hMain;
    platform::DispatchTable m_dispatch;

    player::KeyNameTable m_keyNames;
    player::LogPlayer m_player;
    QTimer m_keyTimer;

    QToolButton* m_btnPrevious = nullptr;
    QToolButton* m_btnStop = nullptr;
    QToolButton* m_btnPlay = nullptr;
    QToolButton* m_btnNextKey = nullptr;
    QToolButton* m_btnNextLog = nullptr;
    QLabel* m_lblLogNumber = nullptr;
    QLineEdit* m_edtLogNumber = nullptr;
    LogSpin* m_spin = nullptr;
    QPushButton* m_btnLoad = nullptr;
    QLabel* m_lblTitle = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_lblProgress = nullptr;

    QIcon m_playIcon;
    QIcon m_pauseIcon;
    int m_nPlayPicture = 0;

    // The layout: each control's place at the initial size and how it moves
    // and grows with the window.
    std::vector<Placement> m_placements;
    QSize m_initialSize;
};
