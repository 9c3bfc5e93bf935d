#include "mainwindow/TessaronEmulatorApp.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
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

// A widget that edits the text typed into it: every key there is the user's
// text or an editing key, never a command.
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

}  // namespace

bool AcceleratorsApplyTo(const QWidget* receiver, const QWidget* mainWindow) {
    if (!receiver)
        return false;
    // A modal dialog (file chooser, message box, about box, question) or an
    // open menu or completion list takes every key for itself.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != mainWindow)
        return false;
    if (QApplication::activePopupWidget())
        return false;
    const QWidget* window = receiver->window();
    if (window != mainWindow && (window->isModal() || window->windowType() == Qt::Popup))
        return false;
    // A text field, also when a key it left unused travels on to the widgets
    // around it.
    if (IsTextField(receiver))
        return false;
    const QWidget* focus = window->focusWidget();
    return !(focus && focus != receiver && receiver->isAncestorOf(focus) && IsTextField(focus));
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
    // its tool windows while the main window runs, not to those for a modal
    // dialog or a text field. A key reaches both its native window and its
    // widget; only the widget's delivery counts.
    const auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || !AcceleratorsApplyTo(widget, m_pMainWnd))
        return false;
    const uint32_t command = TranslateAccelerator(*static_cast<QKeyEvent*>(event));
    if (command == 0)
        return false;
    m_pMainWnd->SendMessage(WM_COMMAND, command);
    return true;
}

bool CTessaronEmulatorApp::eventFilter(QObject* watched, QEvent* event) {
    if (PreTranslateMessage(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}
