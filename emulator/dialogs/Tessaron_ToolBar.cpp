/*
 * Builds the program's tool bars. The constructor copies a row table, and Create, once the parent
 * exists, loads each row's image from a bitmap strip in Qt resources, makes one checkable button
 * per row and reports its clicks as commandTriggered with the row's command id. Create pushes
 * buttons in row order, so m_buttons[i] belongs to m_rows[i], and ButtonFor relies on that to map
 * a command id to its button. The owner sets check marks and enabled state by command id, and
 * Relayout stretches the bar across the parent.
 */
#include "dialogs/Tessaron_ToolBar.h"

#include <QToolButton>

#include "platform/AppMessages.h"
#include "platform/ResourceStrings.h"

// Runs before each strip load so that the ":/toolbars/" paths resolve even when the static
// library's resources were not registered at start-up.
static void InitToolBarResources() {
    // The strips live in the emulator's static library; make sure they are
    // linked and registered.
    Q_INIT_RESOURCE(toolbars);
}

namespace {

// A button whose check mark changes only when the owner sets it.
class BarButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Left empty so that a click still emits clicked but the check mark stays as CheckButton last
    // set it.
    void nextCheckState() override {}
};

}  // namespace

// Each row holds the command id, the image index in the strip and the string id of the tool tip.
const ToolBarButton Tessaron_ToolBar::kMainRows[4] = {
    {ID_TB_NORMAL, 0, 110},
    {ID_TB_FIT, 1, 111},
    {ID_TB_POPUP_DISPLAY, 2, 112},
    {ID_TB_CAPTURE, 3, 113},
};

Tessaron_ToolBar::Tessaron_ToolBar(QWidget* parent, uint32_t bitmapId, int count,
                                   const ToolBarButton* rows)
    : m_pParent(parent) {
    SetButtonTable(bitmapId, count, rows);
}

Tessaron_ToolBar::Tessaron_ToolBar(QWidget* owner) : m_pParent(owner) {
    SetButtonTable(IDR_TOOLBAR_MAIN, 4, kMainRows);
}

Tessaron_ToolBar::~Tessaron_ToolBar() = default;

void Tessaron_ToolBar::SetButtonTable(uint32_t bitmapId, int count, const ToolBarButton* rows) {
    m_nBitmapId = bitmapId;
    // A null rows pointer or a count of zero or less gives an empty table, so Create builds no
    // buttons instead of reading through rows.
    const int n = count > 0 && rows ? count : 0;
    m_rows.assign(rows, rows + n);
}

QImage Tessaron_ToolBar::LoadStrip(uint32_t bitmapId) {
    InitToolBarResources();
    QImage strip(QStringLiteral(":/toolbars/%1.xpm").arg(bitmapId));
    if (strip.isNull()) return strip;
    // ARGB32 makes every pixel one QRgb with an alpha channel, so the scan lines can be rewritten
    // in place.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // Mask colour: red 0, green 255, blue 255.
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        // Only the low 24 bits are compared, so the mask colour matches whatever alpha the file
        // gives it.
        for (int x = 0; x < strip.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x0000FFFF) line[x] = qRgba(0, 0, 0, 0);
    }
    return strip;
}

QImage Tessaron_ToolBar::StripImage(const QImage& strip, int index) {
    // Image i starts at x = i * 17. For a strip 68 wide, index 3 covers columns 51 to 67, while
    // index 4 (68 + 17 > 68) gets the transparent fallback.
    const int x = index * kImageWidth;
    if (strip.isNull() || index < 0 || x + kImageWidth > strip.width()) {
        QImage empty(kImageWidth, kImageHeight, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        return empty;
    }
    return strip.copy(x, 0, kImageWidth, kImageHeight);
}

bool Tessaron_ToolBar::Create() {
    if (!m_pParent) return false;
    // A second call keeps the existing buttons and does not build them again.
    if (!m_buttons.empty()) return true;
    setParent(m_pParent);
    setObjectName(QStringLiteral("toolbar%1").arg(m_nBitmapId));
    setOrientation(Qt::Horizontal);
    setMovable(false);
    setFloatable(false);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(kImageWidth, kImageHeight));

    const QImage strip = LoadStrip(m_nBitmapId);
    for (const ToolBarButton& row : m_rows) {
        auto* button = new BarButton(this);
        button->setIcon(QIcon(QPixmap::fromImage(StripImage(strip, row.nImage))));
        button->setIconSize(QSize(kImageWidth, kImageHeight));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        const QString tip = platform::LoadResourceString(row.nStringId);
        // A blank or whitespace-only string sets no tool tip.
        if (!tip.trimmed().isEmpty()) button->setToolTip(tip);
        const uint32_t id = row.nCommandId;
        connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
        addWidget(button);
        m_buttons.push_back(button);
    }
    show();
    return true;
}

void Tessaron_ToolBar::Relayout() {
    if (!m_pParent || parentWidget() != m_pParent) return;
    // Before Create the bar is not yet the parent's child, so this returns early and nothing is
    // laid out.
    setGeometry(0, 0, m_pParent->width(), FixedHeight());
    update();
    if (m_pFocusWnd) m_pFocusWnd->setFocus(Qt::OtherFocusReason);
}

void Tessaron_ToolBar::SetFocusWindow(QWidget* window) {
    m_pFocusWnd = window;
}

int Tessaron_ToolBar::FixedHeight() const {
    return sizeHint().height();
}

QToolButton* Tessaron_ToolBar::ButtonAt(int index) const {
    if (index < 0 || index >= ButtonCount()) return nullptr;
    return m_buttons[static_cast<size_t>(index)];
}

QToolButton* Tessaron_ToolBar::ButtonFor(uint32_t commandId) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_rows[i].nCommandId == commandId) return m_buttons[i];
    return nullptr;
}

void Tessaron_ToolBar::CheckButton(uint32_t commandId, bool check) {
    if (QToolButton* b = ButtonFor(commandId)) b->setChecked(check);
}

void Tessaron_ToolBar::EnableButton(uint32_t commandId, bool enable) {
    if (QToolButton* b = ButtonFor(commandId)) b->setEnabled(enable);
}

bool Tessaron_ToolBar::IsButtonEnabled(uint32_t commandId) const {
    QToolButton* b = ButtonFor(commandId);
    // setEnabled(false) on the button itself sets WA_ForceDisabled. This reports what EnableButton
    // set, not whether a disabled parent greys the button.
    return b && !b->testAttribute(Qt::WA_ForceDisabled);
}

bool Tessaron_ToolBar::IsButtonChecked(uint32_t commandId) const {
    QToolButton* b = ButtonFor(commandId);
    return b && b->isChecked();
}
