// The key log window: one key-log glyph for every calculator key pressed
// while it is open, in a read-only rich text view under a tool bar of five
// buttons (copy, select all, clear all, larger font, smaller font), so that
// a key sequence can be read back and copied to other programs.
//
// - The main window opens and closes it, appends the glyph of every pressed
//   key (AppendKey) and asks whether to clear the log once it is full; the
//   buttons and the context menu ("&Copy", "&Select All", "Clear &All") are
//   the main window's commands.
// - At most 1,500 characters; the text lives only in the window (it starts
//   empty and is lost when the window closes).
// - Keys: only the arrows, Home, End and the page keys (with Shift they
//   select), Ctrl+C and Ctrl+Insert (copy) and Ctrl+A (select all) act;
//   every other key is swallowed, and Enter and Escape never close it.
// - Font sizes in points (the KEYLOGFONT setting); the window shows a size
//   outside 12-48 as 24.
// - Placement: the saved key log rectangle, or beside the main window on
//   the side with more room, 120 pixels plus the tool bar high. The window
//   saves its rectangle when it is destroyed. The close box posts
//   WM_APP_KEYLOG_CLOSED to the main window, which then destroys it.
//
// How the keys are held and drawn: keylog/KeylogGlyphs.h; the copy:
// keylog/KeylogClipboard.h.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>

#include <optional>

#include "dialogs/TessaronDialog.h"
#include "platform/UiBridge.h"

class QMenu;
class Tessaron_ToolBar;
class KeylogEditor;

namespace keylog {

class GlyphRenderer;

// The log's height below the tool bar where it opens beside the main window.
inline constexpr int kBesideHeight = 120;

// The window beside owner (its rectangle without the window manager's frame,
// frame round it and round the new window alike) on the side with more room
// on a screen screenWidth wide: from the screen's left edge to just left of
// the owner's frame, or from just right of it to the screen's right edge;
// at the owner's top, height high.
RECT RectBesideOwner(const RECT& owner, const QMargins& frame, int screenWidth, int height);

// The font size one step up (direction > 0) or down from current: 12, 24 and
// 48 step to each other (and stay at the ends); any other size stays.
int NextFontSize(int current, int direction);
// The size the window shows for points: points within 12-48, else 24.
int ShownFontSize(int points);

}  // namespace keylog

// The read-only rich text view of the key log (control 1005).
class CmRichEdit final : public QTextEdit {
    Q_OBJECT

public:
    explicit CmRichEdit(KeylogEditor* parent);
    ~CmRichEdit() override;

    // The log's length in characters (one per key).
    int TextLength() const;
    // Appends one key with glyph at the end, in the log's format; glyph 0
    // appends nothing.
    void AppendGlyph(char16_t glyph);
    // The log's size in points for every key and for keys to come, and its
    // face when given.
    void SetLogFormat(int points, const std::optional<QString>& face);
    const QTextCharFormat& LogFormat() const { return m_format; }
    // Empties the log.
    void Clear();
    // The selection to the clipboard (nothing when the selection is empty).
    void CopyToClipboard();
    keylog::GlyphRenderer* Renderer() const { return m_pRenderer; }
    // What a drag or the X selection carries: the forms of a copy of the
    // selection.
    QMimeData* createMimeDataFromSelection() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }

private:
    KeylogEditor* m_pOwner;
    keylog::GlyphRenderer* m_pRenderer = nullptr;
    QTextCharFormat m_format;
};

class KeylogEditor final : public CTessaronDialog {
    Q_OBJECT

public:
    static constexpr int kDefaultFontSize = 24;
    static constexpr int kTextLimit = 1500;

    // owner is the main window: it owns this window and gets its commands
    // and the closed message through bridge (at ownerHandle).
    KeylogEditor(QWidget* owner, platform::MessageBridge* bridge, platform::WindowHandle ownerHandle);
    ~KeylogEditor() override;

    // Appends the glyph of key (bKI, bKO) (GetKeylogCharcterW; nothing for
    // glyph 0) and returns 1 while the log holds fewer characters than its
    // limit; 0, the log unchanged, once it is full.
    int AppendKey(int bKI, int bKO);
    // The caret after the last key, which is brought into view.
    void ScrollToEnd();
    // points for every key (the selection is cleared first); the key-log
    // face too when the model gives one that fits.
    void SetKeylogFont(int points);
    // A size of 1 or more becomes the window's size (outside 12-48: 24) and is
    // applied; the window's size.
    int SetFontSize(int points);
    int GetFontSize() const { return m_nFontSize; }
    void ClearAll();
    void SelectAll();
    void CopyToClipboard();
    // The rectangle to open at: the saved one, or beside the main window.
    RECT GetInitialRect() const;
    // Deletes the object once none of its handlers runs any more: deferred
    // as deleteLater does; while its context menu is open, the menu is
    // closed and the object goes once the menu has returned (a deferred
    // deletion would otherwise be served by the menu's own event loop,
    // under the menu's handler).
    void ScheduleDelete();
    bool IsContextMenuOpen() const { return m_pContextMenu != nullptr; }

    int GetTextLimit() const { return m_nLimitText; }
    int GetToolBarHeight() const { return m_nToolBarHeight; }
    CmRichEdit* GetRichEdit() const { return m_pEdit; }
    Tessaron_ToolBar* GetToolBar() const { return m_pToolBar; }

protected:
    bool OnInitDialog() override;
    // Enter and Escape never close the window.
    void OnOK() override {}
    void OnCancel() override {}
    // Menu 151: "&Copy", "&Select All", separator, "Clear &All"; the chosen
    // command goes to the main window.
    void ShowContextMenu(QWidget* target, const QPoint& globalPos) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RegisterMessageMap();
    LRESULT OnCreate();
    void OnDestroy();
    void OnSysCommand(WPARAM id);
    // The view fills the window below the tool bar.
    void Layout();
    void SendToOwner(uint32_t command);

    QPointer<QWidget> m_pOwner;
    platform::MessageBridge* m_pBridge;
    platform::WindowHandle m_hOwner;
    int m_nFontSize = kDefaultFontSize;
    int m_nToolBarHeight = 0;
    int m_nLimitText = kTextLimit;
    Tessaron_ToolBar* m_pToolBar = nullptr;
    CmRichEdit* m_pEdit = nullptr;
    // The context menu while it is open, and whether the object is to go
    // once it has returned.
    QMenu* m_pContextMenu = nullptr;
    bool m_bDeleteAfterMenu = false;
};
