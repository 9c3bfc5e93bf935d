// The main window's side of the key log window: opening and closing it, the
// commands of its tool bar and context menu, the glyph of every pressed key
// and the question when the log is full.
#include "mainwindow/TessaronEmulatorDlg.h"

#include "settings/ProfileSettings.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "keylog/ErrorDialog.h"
#include "keylog/KeylogEditor.h"
#include "platform/AppMessages.h"
#include "platform/ResourceStrings.h"
#include "popup/DisplayDialog.h"

namespace {

// Checks or unchecks the key log button (32785) on the main tool bar and on
// the pop-up display's.
void CheckKeylogButton(Tessaron_ToolBar* main, DisplayDialog* popup, bool check) {
    for (Tessaron_ToolBar* bar : {main, popup ? popup->GetToolBar() : nullptr}) {
        if (bar)
            bar->CheckButton(ID_TB_KEYLOG, check);
    }
}

}  // namespace

void CTessaronEmulatorDlg::OnKeylogWindow() {
    if (m_pKeylogDlg) {
        CloseKeylogWindow();
        return;
    }
    // Created and shown at its rectangle, at the top of the windows.
    m_pKeylogDlg = new KeylogEditor(this, &m_uiBridge, m_hSelf);
    m_pKeylogDlg->Create();
    CheckKeylogButton(m_pToolBar, m_pDisplayDlg, true);
    // Kept on the primary monitor.
    RECT r = m_pKeylogDlg->GetInitialRect();
    if (ClipToMonitor(&r))
        m_pKeylogDlg->SetWindowPos(r);
    activateWindow();
}

void CTessaronEmulatorDlg::OnUpdateKeylog(platform::CommandUi& ui) {
    ui.SetCheck(m_pKeylogDlg != nullptr);
    ui.Enable(m_pToolBar && m_pToolBar->IsButtonEnabled(ID_TB_KEYLOG));
}

void CTessaronEmulatorDlg::CloseKeylogWindow() {
    if (!m_pKeylogDlg)
        return;
    m_pKeylogDlg->DestroyWindow();
    // Not inside its own handlers: the object goes once they have returned
    // (with this window at the latest, whose child it is); an open context
    // menu is closed first.
    m_pKeylogDlg->ScheduleDelete();
    m_pKeylogDlg = nullptr;
    CheckKeylogButton(m_pToolBar, m_pDisplayDlg, false);
}

LRESULT CTessaronEmulatorDlg::OnAppKeylogClosed() {
    CloseKeylogWindow();
    return 0;
}

int CTessaronEmulatorDlg::AppendKeyToKeylog(int bKI, int bKO) {
    if (!m_pKeylogDlg)
        return 0;
    m_bAppendingKeylog = 1;
    const int appended = m_pKeylogDlg->AppendKey(bKI, bKO);
    if (appended)
        m_pKeylogDlg->ScrollToEnd();
    m_bAppendingKeylog = 0;
    if (!appended)
        m_uiBridge.Post(m_hSelf, WM_APP_KEYLOG_FULL);
    return appended;
}

LRESULT CTessaronEmulatorDlg::OnAppKeylogFull() {
    // Keys refused while a question is up (the twelve keys of Ctrl+R, the
    // log player's) ask nothing more; after the answer the next refused key
    // asks again.
    if (m_pModalDialog)
        return 1;
    ErrorDialog question(this, platform::LoadResourceString(119));
    BeginModalDialog(&question);
    const int answer = question.DoModal();
    EndModalDialog();
    // The key whose glyph did not fit is not added afterwards.
    if (answer == ErrorDialog::kYes && m_pKeylogDlg)
        m_pKeylogDlg->ClearAll();
    return 1;
}

void CTessaronEmulatorDlg::StepKeylogFont(int direction) {
    if (!m_pKeylogDlg)
        return;
    const int size = keylog::NextFontSize(m_pKeylogDlg->GetFontSize(), direction);
    if (size >= 1)
        m_pKeylogDlg->SetFontSize(size);
    // Saved as stepped, also where the window shows another size.
    m_pSettings->m_nKeylogFont = size;
    m_pSettings->SaveInt(ProfileSettings::KEYLOGFONT);
}

void CTessaronEmulatorDlg::OnKeylogFontLarger() {
    StepKeylogFont(+1);
}

void CTessaronEmulatorDlg::OnKeylogFontSmaller() {
    StepKeylogFont(-1);
}

void CTessaronEmulatorDlg::OnKeylogCopy() {
    if (m_pKeylogDlg)
        m_pKeylogDlg->CopyToClipboard();
}

void CTessaronEmulatorDlg::OnKeylogSelectAll() {
    if (m_pKeylogDlg)
        m_pKeylogDlg->SelectAll();
}

void CTessaronEmulatorDlg::OnKeylogClear() {
    if (m_pKeylogDlg)
        m_pKeylogDlg->ClearAll();
}
