#include "mainwindow/TessaronEmulatorApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <memory>

#include "mainwindow/MenuMode.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "platform/AppMessages.h"
#include "platform/DesktopFiles.h"
#include "platform/Services.h"

namespace {

// The main window left alive, reachable to the end of the process.
CTessaronEmulatorDlg* g_pAbandonedMainWnd = nullptr;

// Whether a widget takes the key for itself: a text field the keys that
// type text and its own editing chords (Ctrl+V, Ctrl+Z, the arrows...), a
// key-sequence editor every key. Asked as the window system asks a widget
// before a shortcut acts: the widget accepts the shortcut override of every
// key it wants, whatever its class.
bool WidgetTakesKey(QWidget* widget, const QKeyEvent& key) {
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                  key.nativeModifiers(), key.text(), key.isAutoRepeat(), static_cast<quint16>(key.count()));
    ask.ignore();
    QCoreApplication::sendEvent(widget, &ask);
    return ask.isAccepted();
}

}  // namespace

bool AcceleratorsApplyTo(QWidget* receiver, const QWidget* mainWindow, const QKeyEvent& key,
                         const MenuMode& menuMode) {
    if (!receiver || !mainWindow)
        return false;
    // A modal dialog (file chooser, message box, about box, question) or an
    // open menu or completion list takes every key for itself.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != mainWindow)
        return false;
    if (QApplication::activePopupWidget())
        return false;
    QWidget* window = receiver->window();
    if (window != mainWindow && (window->isModal() || window->windowType() == Qt::Popup))
        return false;
    // So does the main window's menu bar while it holds the keyboard (menu
    // mode), also for a key it leaves unused, which travels on to the
    // window; not where the focus is once the mode has ended.
    if (menuMode.Holds())
        return false;
    // The widget with the focus takes the keys it wants for itself; the
    // others act as anywhere in the window, also when they travel on from
    // it to the widgets around it.
    QWidget* focus = window->focusWidget();
    QWidget* asked = focus && (focus == receiver || receiver->isAncestorOf(focus)) ? focus : receiver;
    return !WidgetTakesKey(asked, key);
}

CTessaronEmulatorApp::CTessaronEmulatorApp() = default;

CTessaronEmulatorDlg* CTessaronEmulatorApp::AbandonedMainWnd() {
    return g_pAbandonedMainWnd;
}

CTessaronEmulatorApp::~CTessaronEmulatorApp() {
    if (m_hAccel && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_modelLibrary.Unload();
}

bool CTessaronEmulatorApp::InitInstance() {
    // The settings live under VARNE/T6EMU/TESSARON in the user's
    // configuration folder (platform/SettingsStore.h).
    QCoreApplication::setOrganizationName(QStringLiteral("VARNE"));
    // A result file or log may be a FIFO whose reader leaves mid-run: its
    // writer then reports a failed write, and the program goes on.
    platform::LetWritesToAClosedPipeFail();

    // The accelerators are looked at before any window sees a key.
    if (!m_hAccel && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_hAccel = true;
    }

    auto dlg = std::make_unique<CTessaronEmulatorDlg>();

    QString folder;
    if (platform::ProgramFolderService* service = platform::CurrentServices().programFolder)
        folder = service->Folder();
    if (folder.isEmpty() || !m_modelLibrary.Load(kModelLibraryFileName, folder.toStdString())) {
        // A script that started the program sees the failure too: the text
        // on standard error and a non-zero exit status, beside the box.
        std::fprintf(stderr, "%s\n", kModelLoadFailedText);
        std::fflush(stderr);
        m_nExitCode = kStartFailedExitCode;
        if (platform::MessageBoxService* box = platform::CurrentServices().messageBox)
            box->Show(nullptr, QString::fromLatin1(kModelLoadFailedText),
                      QString::fromLatin1(kModelLoadFailedCaption), platform::MB_OK);
        dlg.reset();
        return false;
    }

    m_pMainWnd = dlg.get();
    m_bMainWindowShown = true;
    dlg->DoModal();
    m_pMainWnd = nullptr;
    if (dlg->IsRunThreadAbandoned()) {
        // The run thread's callback may still use the window's mailbox
        // service and the model library: neither is destroyed.
        g_pAbandonedMainWnd = dlg.release();
        m_modelLibrary.Abandon();
        return false;
    }
    dlg.reset();
    return false;
}

int CTessaronEmulatorApp::ExitInstance() {
    return m_nExitCode;
}

bool CTessaronEmulatorApp::PreTranslateMessage(QObject* receiver, QEvent* event) {
    if (!m_hAccel || !m_pMainWnd || event->type() != QEvent::KeyPress)
        return false;
    // The main window's accelerators apply to keys for the main window and
    // its tool windows while the main window runs and takes input, not to
    // those for a modal dialog or an open menu, nor while the menu bar holds
    // the keyboard, nor to those the focused widget takes
    // (AcceleratorsApplyTo). A key reaches both its native
    // window and its widget; only the widget's delivery counts.
    auto* widget = qobject_cast<QWidget*>(receiver);
    const auto& key = *static_cast<QKeyEvent*>(event);
    const uint32_t command = TranslateAccelerator(key);
    if (command == 0 || !widget)
        return false;
    // A main window that takes no input (a precision check runs) takes no
    // accelerator either, from whatever window the key comes.
    if (!m_pMainWnd->IsWindowEnabled() || !AcceleratorsApplyTo(widget, m_pMainWnd, key, m_pMainWnd->GetMenuMode()))
        return false;
    m_pMainWnd->SendMessage(WM_COMMAND, command);
    return true;
}

bool CTessaronEmulatorApp::eventFilter(QObject* watched, QEvent* event) {
    if (PreTranslateMessage(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}
