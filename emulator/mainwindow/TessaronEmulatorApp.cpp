#include "mainwindow/TessaronEmulatorApp.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <memory>

#include "mainwindow/TessaronEmulatorDlg.h"
#include "platform/AppMessages.h"
#include "platform/Services.h"

namespace {

// The main window left alive, reachable to the end of the process.
CTessaronEmulatorDlg* g_pAbandonedMainWnd = nullptr;

// A widget that edits the text typed into it.
bool IsTextField(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    if (const auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->isReadOnly();
    return false;
}

// Whether a text field takes the key for itself: a key that types text or
// one of its own editing chords (Ctrl+V, Ctrl+Z, the arrows...). Asked as
// the window system asks a widget before a shortcut acts: the field accepts
// the shortcut override of every key it wants.
bool FieldTakesKey(QWidget* field, const QKeyEvent& key) {
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                  key.nativeModifiers(), key.text(), key.isAutoRepeat(), static_cast<quint16>(key.count()));
    ask.ignore();
    QCoreApplication::sendEvent(field, &ask);
    return ask.isAccepted();
}

}  // namespace

bool AcceleratorsApplyTo(QWidget* receiver, const QWidget* mainWindow, const QKeyEvent& key) {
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
    // So does a menu bar that has the keyboard (Alt pressed alone), also for
    // a key it leaves unused, which travels on to the window.
    QWidget* focus = window->focusWidget();
    if (qobject_cast<const QMenuBar*>(receiver) || qobject_cast<const QMenuBar*>(focus))
        return false;
    // A text field takes the keys it types or edits with; the others act as
    // anywhere in the window, also when they travel on from the field to the
    // widgets around it.
    if (IsTextField(receiver))
        return !FieldTakesKey(receiver, key);
    if (focus && focus != receiver && receiver->isAncestorOf(focus) && IsTextField(focus))
        return !FieldTakesKey(focus, key);
    return true;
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
    return 0;
}

bool CTessaronEmulatorApp::PreTranslateMessage(QObject* receiver, QEvent* event) {
    if (!m_hAccel || !m_pMainWnd || event->type() != QEvent::KeyPress)
        return false;
    // The main window's accelerators apply to keys for the main window and
    // its tool windows while the main window runs and takes input, not to
    // those for a modal dialog, an open menu or the menu bar, nor to those a
    // text field takes (AcceleratorsApplyTo). A key reaches both its native
    // window and its widget; only the widget's delivery counts.
    auto* widget = qobject_cast<QWidget*>(receiver);
    const auto& key = *static_cast<QKeyEvent*>(event);
    const uint32_t command = TranslateAccelerator(key);
    if (command == 0 || !widget)
        return false;
    // A main window that takes no input (a precision check runs) takes no
    // accelerator either, from whatever window the key comes.
    if (!m_pMainWnd->IsWindowEnabled() || !AcceleratorsApplyTo(widget, m_pMainWnd, key))
        return false;
    m_pMainWnd->SendMessage(WM_COMMAND, command);
    return true;
}

bool CTessaronEmulatorApp::eventFilter(QObject* watched, QEvent* event) {
    if (PreTranslateMessage(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}
