// The tool bar of every window of the program.
//
// A bar is built from a bitmap strip of 17 x 15-pixel images (cyan pixels
// transparent) and a table of rows {command id, image index, string id}:
// row i becomes button i. The owning window creates the bar once it exists
// itself, lays it out across its width after every size change, and handles
// the commands the bar reports. Buttons are set by command id: checking or
// enabling an id that has no button does nothing, and such an id reports as
// not enabled. Clicking a button never changes its check mark; only the owner
// does, through CheckButton.
#pragma once

#include <QImage>
#include <QPointer>
#include <QToolBar>

#include <cstdint>
#include <vector>

class QToolButton;

struct ToolBarButton {
    uint32_t nCommandId;
    int nImage;
    uint32_t nStringId;
};

class Tessaron_ToolBar : public QToolBar {
    Q_OBJECT
public:
    // A bar for parent from bitmap strip bitmapId and count rows (copied).
    Tessaron_ToolBar(QWidget* parent, uint32_t bitmapId, int count, const ToolBarButton* rows);
    // The main window's bar: strip 130 with its four rows (Normal, Fit,
    // Pop-up Display, Capture).
    explicit Tessaron_ToolBar(QWidget* owner);
    ~Tessaron_ToolBar() override;

    // Makes the bar a child of its parent and builds the buttons; call once
    // the parent exists. False (and no buttons) without a parent.
    bool Create();
    // Spans the bar across the parent's width at its fixed height, then
    // hands the keyboard focus to the focus window.
    void Relayout();
    void SetFocusWindow(QWidget* window);

    void CheckButton(uint32_t commandId, bool check);
    void EnableButton(uint32_t commandId, bool enable);
    bool IsButtonEnabled(uint32_t commandId) const;
    bool IsButtonChecked(uint32_t commandId) const;

    int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
    QToolButton* ButtonAt(int index) const;
    QToolButton* ButtonFor(uint32_t commandId) const;
    // Height of the bar laid out horizontally.
    int FixedHeight() const;

    // The strip of a bitmap id with its cyan pixels made transparent; a null
    // image for an unknown id.
    static QImage LoadStrip(uint32_t bitmapId);
    // Image index of a strip (17 x 15); a transparent image past its end.
    static QImage StripImage(const QImage& strip, int index);

    static constexpr int kImageWidth = 17;
    static constexpr int kImageHeight = 15;
    // The main window's four rows.
    static const ToolBarButton kMainRows[4];

signals:
    // A button was clicked.
    void commandTriggered(uint32_t commandId);

private:
    void SetButtonTable(uint32_t bitmapId, int count, const ToolBarButton* rows);

    uint32_t m_nBitmapId = 0;
    std::vector<ToolBarButton> m_rows;  // the button table, one row per button
    QPointer<QWidget> m_pParent;
    QPointer<QWidget> m_pFocusWnd;
    std::vector<QToolButton*> m_buttons;
};
