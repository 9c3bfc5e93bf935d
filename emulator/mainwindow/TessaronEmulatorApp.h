// The application object: prepares the platform, loads the model library and
// runs the main window for the whole life of the program.
//
// Start-up, in this order: the settings location, the accelerator table, the
// main window object (which loads its settings), the model library by
// absolute path from the program's own folder, then the main window runs
// until it is closed. When the model library cannot be loaded, an ownerless
// message box says so and the program ends without ever showing a window,
// with the same text as a line on standard error and the exit status
// kStartFailedExitCode, so that a script can tell it from a normal Exit.
//
// When the main window's shutdown cannot confirm that the simulator's run
// thread has ended (its callback does not return), the main window object
// and the model library are left alive for the rest of the process, since
// the callback may still reach them, and the program ends normally; the
// simulator library treats its own core the same way when it is unloaded.
#pragma once

#include <QObject>

#include "binding/ModelLibrary.h"

class CTessaronEmulatorDlg;
class MenuMode;
class QKeyEvent;
class QWidget;

// Whether the main window's accelerators apply to key, delivered to
// receiver: yes for the main window and its tool windows; no while a modal
// dialog other than the main window, a menu or a completion list is up, or
// while the main window's menu bar holds the keyboard (menuMode); and no
// for a key that the focused widget takes for itself (a text field its
// printable keys and editing chords, a key-sequence editor every key), as
// it answers the shortcut override of the key, also when the key travels
// on from it to the widgets around it.
bool AcceleratorsApplyTo(QWidget* receiver, const QWidget* mainWindow, const QKeyEvent& key,
                         const MenuMode& menuMode);

// The message shown when the model library cannot be loaded, and its caption.
inline constexpr const char* kModelLoadFailedText = "Failed to load TESSARON_PREVUE.so";
inline constexpr const char* kModelLoadFailedCaption = "ERROR";
// The exit status of a start that ended without a main window.
inline constexpr int kStartFailedExitCode = 1;

class CTessaronEmulatorApp : public QObject {
    Q_OBJECT

public:
    // Needs the QApplication.
    CTessaronEmulatorApp();
    // Releases the model library.
    ~CTessaronEmulatorApp() override;

    // Runs the start-up and the main window; always false (the program then
    // ends through ExitInstance).
    bool InitInstance();
    // The program's exit code: 0 after the main window ran,
    // kStartFailedExitCode when the start-up ended without it.
    int ExitInstance();

    // The accelerators of the main window, for a key meant for the main
    // window or a tool window (AcceleratorsApplyTo) while the main window
    // runs and takes input (not during a precision check): true when the
    // event was one of them and its command went to the main window.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    ModelLibrary& GetModelLibrary() { return m_modelLibrary; }
    // The main window while it runs; null before and after.
    CTessaronEmulatorDlg* GetMainWnd() const { return m_pMainWnd; }
    // Whether the main window was created (false when the start-up ended
    // early).
    bool MainWindowShown() const { return m_bMainWindowShown; }
    // The main window left alive because its run thread did not end; null
    // when it was destroyed as usual.
    static CTessaronEmulatorDlg* AbandonedMainWnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModelLibrary m_modelLibrary;
    bool m_hAccel = false;
    CTessaronEmulatorDlg* m_pMainWnd = nullptr;
    bool m_bMainWindowShown = false;
    int m_nExitCode = 0;
};
