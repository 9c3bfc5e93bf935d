/*
 * Implements the key log window and its view. CmRichEdit holds one object character per key, lets
 * only the caret keys and the copy and select-all shortcuts act, and sends copies and drags
 * through the clipboard builders. KeylogEditor puts the tool bar above the view and passes tool
 * bar and context menu commands to the main window through the message bridge. It also picks and
 * saves the window rectangle. OnCreate sets the tool bar height that GetInitialRect and Layout
 * read, so it has to run before OnInitDialog. ShowContextMenu and ScheduleDelete share
 * m_pContextMenu and m_bDeleteAfterMenu so that a deletion requested while the menu is open waits
 * until the menu returns.
 */
#include "keylog/KeylogEditor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "keylog/KeylogClipboard.h"
#include "keylog/KeylogGlyphs.h"
#include "platform/AppMessages.h"
#include "platform/ResourceStrings.h"
#include "platform/Services.h"
#include "popup/PopupGeometry.h"

namespace {

// The key log's tool bar: strip 149, five buttons whose tooltips are blank.
const ToolBarButton kKeylogRows[5] = {
    {ID_KEYLOG_COPY, 0, 125},        {ID_KEYLOG_SELECT_ALL, 1, 126}, {ID_KEYLOG_CLEAR, 2, 127},
    {ID_KEYLOG_FONT_LARGER, 3, 128}, {ID_KEYLOG_FONT_SMALLER, 4, 129},
};

// The screen width a window beside the main window may reach: the primary
// screen's; 1024 when no screen is known.
int PrimaryScreenWidth() {
    // The screen service may be absent; a first screen with no positive width also falls back to
    // 1024.
    if (platform::ScreenService* screens = platform::CurrentServices().screens) {
        const std::vector<platform::ScreenInfo> list = screens->Screens();
        if (!list.empty() && list.front().geometry.width() > 0)
            return list.front().geometry.width();
    }
    return 1024;
}

// right and bottom are left + width and top + height, one past the last pixel, unlike
// QRect::right(), which is left + width - 1.
RECT RectOf(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

namespace keylog {

// Example: owner 300-900, frame 5 on each side, screen 1920: frameLeft 295, frameRight 905; the
// right has 1015 pixels of room, so the window spans 911 to 1915. With no owner (all zero), it
// spans 1 to screenWidth.
RECT RectBesideOwner(const RECT& owner, const QMargins& frame, int screenWidth, int height) {
    const int frameLeft = owner.left - frame.left();
    const int frameRight = owner.right + frame.right();
    // Strictly greater, so equal room on both sides picks the right side.
    if (frameLeft > screenWidth - frameRight)
        return RECT{frame.left(), owner.top, frameLeft - 1 - frame.right(), owner.top + height};
    return RECT{frameRight + 1 + frame.left(), owner.top, screenWidth - frame.right(), owner.top + height};
}

// Any direction of 0 or less counts as down. Example: 24 up gives 48, 48 up stays 48, 12 down
// stays 12, and 36 stays 36 either way.
int NextFontSize(int current, int direction) {
    const bool up = direction > 0;
    switch (current) {
    case 12: return up ? 24 : 12;
    case 24: return up ? 48 : 12;
    case 48: return up ? 48 : 24;
    default: return current;
    }
}

// Example: 8 becomes 24, and 36 stays 36 although NextFontSize never steps to it.
int ShownFontSize(int points) {
    return points >= 12 && points <= 48 ? points : KeylogEditor::kDefaultFontSize;
}

}  // namespace keylog

// ---------------------------------------------------------------------------
// CmRichEdit

CmRichEdit::CmRichEdit(KeylogEditor* parent) : QTextEdit(parent), m_pOwner(parent) {
    setObjectName(QStringLiteral("keylog1005"));
    setReadOnly(true);
    // Selectable but not editable. Together with canInsertFromMimeData returning false, neither
    // typing nor drops can add text.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    // Lines may break after any key.
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setFocusPolicy(Qt::StrongFocus);
    // The renderer is a child of this view and registers itself with the document layout, so it
    // measures and draws every key object.
    m_pRenderer = new keylog::GlyphRenderer(this);
}

CmRichEdit::~CmRichEdit() = default;

int CmRichEdit::TextLength() const {
    // characterCount counts the final paragraph separator, so an empty log gives 0.
    return document()->characterCount() - 1;
}

void CmRichEdit::AppendGlyph(char16_t glyph) {
    if (glyph == 0)
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // m_format carries the current size and face, so a new key matches the keys SetLogFormat last
    // changed.
    end.insertText(QString(QChar::ObjectReplacementCharacter), keylog::GlyphFormat(glyph, m_format));
}

void CmRichEdit::SetLogFormat(int points, const std::optional<QString>& face) {
    QTextCharFormat format;
    format.setFontPointSize(points);
    if (face)
        format.setFontFamilies(QStringList{*face});
    // Merged into m_format for keys still to come, and into the whole document for keys already
    // there. Without a face, the family stays as it was.
    m_format.merge(format);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // FontOf falls back to the document's default font, so its size has to follow as well.
    QFont font = document()->defaultFont();
    font.setPointSizeF(points);
    document()->setDefaultFont(font);
}

// m_format is kept, so keys appended after a clear keep the current size and face.
void CmRichEdit::Clear() {
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
}

void CmRichEdit::CopyToClipboard() {
    // A temporary KeylogClipboard, with this view as the owner of any failure message.
    KeylogClipboard(this).Copy(*this);
}

void CmRichEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
        // Moves the caret; with Shift it selects.
        QTextEdit::keyPressEvent(event);
        return;
    case Qt::Key_Menu:
        // Left to the window: it opens the context menu.
        event->ignore();
        return;
    default: break;
    }
    // Every other key is accepted, so Enter and Escape never reach the dialog and no character is
    // ever inserted; without Ctrl the key does nothing.
    event->accept();
    if (!(event->modifiers() & Qt::ControlModifier))
        return;
    if (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert)
        CopyToClipboard();
    else if (event->key() == Qt::Key_A)
        selectAll();
}

void CmRichEdit::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu opens at the view's top-left corner.
    const QPoint at =
        event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(QPoint(0, 0)) : event->globalPos();
    if (m_pOwner)
        m_pOwner->SendMessage(KeylogEditor::WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this), platform::MakePointParam(at));
    event->accept();
}

QMimeData* CmRichEdit::createMimeDataFromSelection() const {
    // Drags and the X selection use the same builders as Copy, but without the wait cursor or the
    // failure message of KeylogClipboard::Copy.
    const keylog::KeylogForms forms =
        keylog::BuildKeylogForms(KeylogClipboard::SelectedCharacters(*this), keylog::KeylogModel::FromLibrary());
    return platform::NewMimeData(keylog::ClipboardContentOf(forms));
}

// ---------------------------------------------------------------------------
// KeylogEditor

KeylogEditor::KeylogEditor(QWidget* owner, platform::MessageBridge* bridge, platform::WindowHandle ownerHandle)
    : CTessaronDialog(owner), m_pOwner(owner), m_pBridge(bridge), m_hOwner(ownerHandle) {
    Q_INIT_RESOURCE(mainwindow);
    setWindowIcon(QIcon(QStringLiteral(":/icons/128.xpm")));
    // The tool bar is only constructed here; Create runs in OnCreate, and until then
    // m_nToolBarHeight stays 0.
    m_pToolBar = new Tessaron_ToolBar(this, IDR_TOOLBAR_KEYLOG, 5, kKeylogRows);
    m_pEdit = new CmRichEdit(this);
    RegisterMessageMap();
}

KeylogEditor::~KeylogEditor() {
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void KeylogEditor::RegisterMessageMap() {
    using platform::Message;
    platform::DispatchTable& t = MessageMap();
    t.OnMessage(WM_CREATE, [this](const Message&) { return OnCreate(); });
    t.OnMessage(WM_DESTROY, [this](const Message&) -> LRESULT {
        OnDestroy();
        return 0;
    });
    // wParam carries the system command.
    t.OnMessage(WM_SYSCOMMAND, [this](const Message& m) -> LRESULT {
        OnSysCommand(m.wParam);
        return 0;
    });
}

LRESULT KeylogEditor::OnCreate() {
    // The tool bar first, so that the first placement knows its height.
    if (m_pToolBar && m_pToolBar->Create()) {
        m_pToolBar->SetFocusWindow(m_pEdit);
        // Each button's command id reaches the main window as a WM_COMMAND.
        connect(m_pToolBar, &Tessaron_ToolBar::commandTriggered, this, [this](uint32_t id) { SendToOwner(id); });
        m_nToolBarHeight = m_pToolBar->FixedHeight();
    }
    return 0;
}

bool KeylogEditor::OnInitDialog() {
    CTessaronDialog::OnInitDialog();
    setWindowTitle(platform::LoadResourceString(118));
    // Placed before it is shown, using the tool bar height set in OnCreate.
    SetWindowPos(GetInitialRect());
    show();
    raise();
    // The saved size is applied to every key and to keys to come; Layout then places the view and
    // scrolls to the last key.
    m_nFontSize = ProfileSettings::ReadInt(ProfileSettings::KEYLOGFONT);
    SetKeylogFont(m_nFontSize);
    Layout();
    return true;
}

void KeylogEditor::OnDestroy() {
    ProfileSettings record(false);
    // GetInitialRect reads this KEYLOG_RECT entry the next time the window opens.
    record.SetRect(ProfileSettings::KEYLOG_RECT, GetWindowRect());
}

void KeylogEditor::OnSysCommand(WPARAM id) {
    // The low four bits of a system command are used by the system, so they are masked before
    // comparing. Any other command gets the default handling.
    if ((id & 0xFFF0) == SC_CLOSE) {
        // The main window destroys the window once this has returned.
        if (m_pBridge)
            m_pBridge->Post(m_hOwner, WM_APP_KEYLOG_CLOSED);
        EndDialog(platform::IDCANCEL);
        return;
    }
    DefaultSysCommand(id);
}

void KeylogEditor::SendToOwner(uint32_t command) {
    if (m_pBridge)
        m_pBridge->Send(m_hOwner, WM_COMMAND, command);
}

RECT KeylogEditor::GetInitialRect() const {
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::KEYLOG_RECT, &saved);
    // The zero-initialised rectangle is used only when popup::IsUsableRect accepts what was read.
    if (popup::IsUsableRect(saved))
        return saved;
    RECT owner{};
    QMargins frame;
    // Once the main window is gone, the zero owner rectangle and empty frame place the window from
    // the left edge of the screen.
    if (m_pOwner) {
        owner = RectOf(m_pOwner->geometry());
        frame = FrameMarginsOf(m_pOwner);
    }
    return keylog::RectBesideOwner(owner, frame, PrimaryScreenWidth(), m_nToolBarHeight + keylog::kBesideHeight);
}

void KeylogEditor::resizeEvent(QResizeEvent* event) {
    CTessaronDialog::resizeEvent(event);
    Layout();
}

void KeylogEditor::Layout() {
    if (m_pToolBar)
        m_pToolBar->Relayout();
    // The height is clamped at 0 when the window is shorter than the tool bar. Scrolling after
    // every layout keeps the last key in view after a resize.
    m_pEdit->setGeometry(0, m_nToolBarHeight, width(), std::max(0, height() - m_nToolBarHeight));
    ScrollToEnd();
}

void KeylogEditor::ShowContextMenu(QWidget*, const QPoint& globalPos) {
    // No parent: the window's children go with the window, and this menu
    // lives on the stack.
    QMenu menu;
    const std::pair<const char*, uint32_t> items[] = {
        {"&Copy", ID_KEYLOG_MENU_COPY}, {"&Select All", ID_KEYLOG_MENU_SELECT_ALL}, {nullptr, 0},
        {"Clear &All", ID_KEYLOG_MENU_CLEAR}};
    for (const auto& [text, id] : items) {
        if (!text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromLatin1(text));
        connect(action, &QAction::triggered, this, [this, id = id] { SendToOwner(id); });
    }
    // If a handler run by the menu's event loop destroys the window, self becomes null and no
    // member is touched after exec.
    const QPointer<KeylogEditor> self(this);
    // While this is set, ScheduleDelete knows that the menu is open.
    m_pContextMenu = &menu;
    menu.exec(globalPos);
    if (!self)
        return;
    m_pContextMenu = nullptr;
    if (m_bDeleteAfterMenu)
        deleteLater();
}

void KeylogEditor::ScheduleDelete() {
    if (m_pContextMenu) {
        m_bDeleteAfterMenu = true;
        // Closing makes exec return; ShowContextMenu then queues the deletion.
        m_pContextMenu->close();
        return;
    }
    deleteLater();
}

// ---------------------------------------------------------------------------
// The log

int KeylogEditor::AppendKey(int bKI, int bKO) {
    // Checked before appending. With the limit of 1500, the 1500th key is appended and gets 1, and
    // the next call gets 0. A glyph of 0 adds nothing but still gets 1.
    if (m_pEdit->TextLength() >= m_nLimitText)
        return 0;
    m_pEdit->AppendGlyph(Model::GetKeylogCharcterW(bKI, bKO));
    return 1;
}

void KeylogEditor::ScrollToEnd() {
    // Moving the cursor to the end also drops any selection.
    m_pEdit->moveCursor(QTextCursor::End);
    m_pEdit->ensureCursorVisible();
}

void KeylogEditor::SetKeylogFont(int points) {
    // The caret stays where it was but loses its selection before every key is reformatted.
    QTextCursor caret = m_pEdit->textCursor();
    caret.clearSelection();
    m_pEdit->setTextCursor(caret);
    // When KeylogFontFace gives nullopt, the face is left unchanged.
    m_pEdit->SetLogFormat(points, keylog::KeylogFontFace());
}

int KeylogEditor::SetFontSize(int points) {
    // 0 or less only asks for the size. Example: 8 applies 24 and 36 applies 36; each returns the
    // new size.
    if (points >= 1) {
        m_nFontSize = keylog::ShownFontSize(points);
        SetKeylogFont(m_nFontSize);
        ScrollToEnd();
    }
    return m_nFontSize;
}

void KeylogEditor::ClearAll() {
    m_pEdit->Clear();
    ScrollToEnd();
}

void KeylogEditor::SelectAll() {
    m_pEdit->selectAll();
}

void KeylogEditor::CopyToClipboard() {
    m_pEdit->CopyToClipboard();
}
