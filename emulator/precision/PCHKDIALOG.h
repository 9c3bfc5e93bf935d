// The precision check's progress window and the check as the main window
// runs it.
//
// PCHKDIALOG is modeless and has no parent widget: it is a window of its
// own, so disabling the main window's input never reaches it. It shows two
// bars (test files, lines of the current test file), the "LST:" and "TXT:"
// lines and Cancel; Cancel, Escape and the close box cancel the run and take
// the window off the screen at once. The run deletes the window once at its
// end.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

#include "precision/PrecisionRunner.h"

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QPushButton;
QT_END_NAMESPACE

class PCHKDIALOG final : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window's template.
    static constexpr int IDC_PROGRESS_FILES = 1035;
    static constexpr int IDC_PROGRESS_LINES = 1036;
    static constexpr int IDC_STATIC_LST = 1040;
    static constexpr int IDC_STATIC_TXT = 1041;

    PCHKDIALOG();

    // Dispatches the messages waiting for the user-interface thread; returns
    // m_bCancelled.
    int PumpMessages();
    // Cancel: m_bCancelled := 1 and the window leaves the screen.
    void OnBnClickedCancel();

    // The controls, by their template ids.
    QProgressBar* m_progressFiles = nullptr;  // 1035
    QProgressBar* m_progressLines = nullptr;  // 1036
    QPushButton* m_btnCancel = nullptr;       // 2
    QLabel* m_staticLst = nullptr;            // 1040
    QLabel* m_staticTxt = nullptr;            // 1041
    int m_bCancelled = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};

namespace precision {

// The RunView of the program: the progress window above the main window,
// the main window's input switched by enableMainWindow, and the wait for the
// firmware. While a run goes on the firmware answers within microseconds,
// so for kFastWait after a wait begins each wait only serves the pending
// messages (Cancel, repaints, the bars) and returns at once, and the run
// reads the status again; a wait that lasts longer steps the event loop,
// which a 1 ms timer ends when nothing else happens.
class ProgressWindowView final : public RunView {
public:
    ProgressWindowView(QWidget* mainWindow, std::function<void(bool)> enableMainWindow);
    ~ProgressWindowView() override;

    void Begin(int fileCount) override;
    void BeginFile(int filesBefore, const QString& listText, const QString& testText, int lineCount) override;
    void BeginLine(int linesBefore) override;
    bool PumpMessages() override;
    bool WaitForFirmware() override;
    void EnableMainWindow() override;
    void End() override;

    PCHKDIALOG* Window() const { return m_window; }

    // How long a wait re-reads the status at once, and the least time
    // between two of those reads (each takes the simulator's lock, which the
    // firmware needs too).
    static constexpr std::chrono::microseconds kFastWait{20000};
    static constexpr std::chrono::microseconds kFastReadInterval{10};

private:
    bool Cancelled() const;

    QPointer<QWidget> m_mainWindow;
    std::function<void(bool)> m_enableMainWindow;
    bool m_mainDisabled = false;
    QPointer<PCHKDIALOG> m_window;
    QTimer m_tick;
    // The wait for the current status began at m_waitStart; a status that
    // arrived (the pump after it) ends it.
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_waitStart;
};

// The precision check command: the file-open dialog (through the platform
// seam), then the run with the progress window over memory. The caller
// switches the key-log modes off first and keeps a second start out while
// this runs.
Outcome RunPrecisionCheck(DataMemory& memory, QWidget* mainWindow, const QString& caption,
                          std::function<void(bool)> enableMainWindow);

}  // namespace precision
