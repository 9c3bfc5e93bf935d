#include "devtools/logtool/LogtoolDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>

#include <algorithm>
#include <climits>

#include "display/DisplayManager.h"
#include "dialogs/DialogUnits.h"
#include "platform/AppMessages.h"
#include "popup/PopupGeometry.h"

namespace {

// The lists, in the order they are added; the combos keep them sorted.
const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4"};
const char* const kSpeeds[] = {"115200", "57600", "38400", "19200", "9600", "2400", "1200"};

// Adds text to a sorted list: before the first item that sorts after it,
// comparing as text without regard to case.
void AddSorted(QComboBox* combo, const QString& text) {
    int at = 0;
    while (at < combo->count() && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0)
        ++at;
    combo->insertItem(at, text);
}

// The first item whose text matches, or -1.
template <typename Match>
int FindItem(const QComboBox* combo, Match match) {
    for (int i = 0; i < combo->count(); ++i) {
        if (match(combo->itemText(i)))
            return i;
    }
    return -1;
}

// Selects item index, or, for -1, no item, with shown in the combo's field.
void SelectOrShow(QComboBox* combo, int index, const QString& shown) {
    combo->setCurrentIndex(index);
    if (index < 0)
        combo->setEditText(shown);
}

QComboBox* NewCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    // Typing never adds to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(8);
    return combo;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

}  // namespace

LogtoolDialog::LogtoolDialog(QWidget* parent, platform::MessageBridge* bridge, platform::WindowHandle owner,
                             const SerialPortSettings& port, const LogToolSettings& settings)
    : CTessaronDialog(parent), m_serialPort(port), m_pBridge(bridge), m_hOwner(owner), m_settings(settings) {
    CreateControls();
    RegisterMessageMap();
}

LogtoolDialog::~LogtoolDialog() {
    DestroyWindow();
}

void LogtoolDialog::CreateControls() {
    setObjectName(QStringLiteral("LogtoolDialog"));
    setWindowTitle(QStringLiteral("LogTool Window"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(12);
    setFont(font);
    const DialogUnits du(font);

    // Created in tab order.
    m_btnCapture = new QPushButton(QStringLiteral("CAPTURE"), this);
    m_btnCapture->setObjectName(QStringLiteral("capture"));
    m_btnCapture->setAutoDefault(false);
    m_btnCapture->setGeometry(du.Rect(90, 7, 83, 53));

    // A combo's template height includes its drop-down list; the field
    // itself is as high as the font makes it.
    m_cmbPort = NewCombo(this, "port");
    m_cmbPort->setGeometry(du.X(6), du.Y(7), du.X(74), m_cmbPort->sizeHint().height());
    m_cmbSpeed = NewCombo(this, "speed");
    m_cmbSpeed->setGeometry(du.X(6), du.Y(28), du.X(74), m_cmbSpeed->sizeHint().height());

    m_chkPlay = NewCheck(this, "play", "Play Keylog");
    m_chkPlay->setGeometry(du.Rect(14, 49, 61, 10));
    m_chkSave = NewCheck(this, "save", "Save Keylog");
    m_chkSave->setGeometry(du.Rect(14, 65, 63, 10));
    m_chkGrid = NewCheck(this, "grid", "Grid");
    m_chkGrid->setGeometry(du.Rect(86, 69, 54, 10));

    (new QGroupBox(QStringLiteral("PLAY Keylog"), this))->setGeometry(du.Rect(6, 83, 167, 50));
    // The group's controls are the window's own, laid over the frame.
    m_chkKeyWait = NewCheck(this, "keyWait", "key wait range");
    m_chkKeyWait->setGeometry(du.Rect(15, 98, 144, 10));
    m_editFirst = NewEdit(this, "firstBound");
    m_editFirst->setGeometry(du.Rect(16, 116, 49, 14));
    (new QLabel(QStringLiteral("mSec ～"), this))->setGeometry(du.Rect(68, 118, 27, 10));
    m_editSecond = NewEdit(this, "secondBound");
    m_editSecond->setGeometry(du.Rect(96, 115, 47, 14));
    (new QLabel(QStringLiteral("mSec"), this))->setGeometry(du.Rect(146, 118, 22, 10));

    // The window is 410 x 300 pixels, or as much as the layout needs in the
    // font it got.
    const QSize layout = du.Size(180, 140);
    setFixedSize(std::max(kWidth, layout.width()), std::max(kHeight, layout.height()));

    connect(m_btnCapture, &QPushButton::clicked, this, [this] { Report(LOGTOOL_CMD_CAPTURE, 0); });
    connect(m_chkGrid, &QCheckBox::clicked, this,
            [this] { Report(LOGTOOL_CMD_GRID, m_chkGrid->isChecked() ? 1 : 0); });
    connect(m_chkPlay, &QCheckBox::clicked, this, [this] { OnPlayKeylog(); });
    connect(m_chkSave, &QCheckBox::clicked, this, [this] { OnSaveKeylog(); });
    connect(m_chkKeyWait, &QCheckBox::clicked, this, [this] { ReportSettings(); });
    // A choice from a list, not typing in the field.
    connect(m_cmbPort, &QComboBox::activated, this, [this] { OnSelchangeCom(); });
    connect(m_cmbSpeed, &QComboBox::activated, this, [this] { OnSelchangeCom(); });
    m_editFirst->installEventFilter(this);
    m_editSecond->installEventFilter(this);
}

void LogtoolDialog::RegisterMessageMap() {
    using platform::Message;
    platform::DispatchTable& t = MessageMap();
    t.OnMessage(WM_MOVE, [this](const Message&) -> LRESULT {
        OnMove();
        return 0;
    });
    t.OnMessage(WM_DESTROY, [this](const Message&) -> LRESULT {
        SavePosition();
        return 0;
    });
}

bool LogtoolDialog::OnInitDialog() {
    CTessaronDialog::OnInitDialog();

    for (const char* port : kPorts)
        AddSorted(m_cmbPort, QLatin1String(port));
    const QString& port = m_serialPort.m_strPortName;
    SelectOrShow(m_cmbPort, FindItem(m_cmbPort, [&](const QString& item) {
                     return QString::compare(item, port, Qt::CaseInsensitive) == 0;
                 }), port);

    for (const char* speed : kSpeeds)
        AddSorted(m_cmbSpeed, QLatin1String(speed));
    const int speed = m_serialPort.m_nSpeed;
    SelectOrShow(m_cmbSpeed, FindItem(m_cmbSpeed, [&](const QString& item) { return LeadingNumber(item) == speed; }),
                 QString::number(speed));

    m_chkPlay->setChecked(m_settings.mode == 1);
    m_chkSave->setChecked(m_settings.mode == 2);

    // At the stored position, with the frame inside the primary work area
    // (until the window manager has framed this window, the main window's
    // frame stands in for its own).
    const int left = ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT);
    const int top = ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP);
    RECT r{left, top, left + width(), top + height()};
    RECT work{};
    if (GetMonitorCount() > 0 && GetMonitorWorkArea(&work, 0, 0)) {
        QMargins frame = FrameMargins();
        if (frame.isNull() && parentWidget())
            frame = FrameMarginsOf(parentWidget()->window());
        popup::FitRectToWorkArea(&r, width(), height(), frame, work);
    }
    SetWindowPos(r);
    raise();
    m_savedPosition = geometry().topLeft();
    m_bPlacing = 0;
    hide();
    return true;
}

// ---------------------------------------------------------------------------
// Settings and reports

int LogtoolDialog::LeadingNumber(const QString& text) {
    long long value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = std::min<long long>(value * 10 + (c.unicode() - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

void LogtoolDialog::GetSettings(LogToolSettings& out) {
    out.mode = 0;
    if (m_chkSave->isChecked())
        out.mode = 2;
    if (m_chkPlay->isChecked())
        out.mode = 1;
    if (m_chkKeyWait->isChecked()) {
        out.keyWaitOn = 1;
        out.firstBound = LeadingNumber(m_editFirst->text());
        out.secondBound = LeadingNumber(m_editSecond->text());
    } else {
        out.keyWaitOn = 0;
    }
}

void LogtoolDialog::SetMode(int mode) {
    m_chkPlay->setChecked(mode == 1);
    m_chkSave->setChecked(mode == 2);
    ReportSettings();
}

void LogtoolDialog::ReportSettings() {
    GetSettings(m_settings);
    Report(LOGTOOL_CMD_MODE, reinterpret_cast<LPARAM>(&m_settings));
}

void LogtoolDialog::OnSelchangeCom() {
    SerialPortSettings chosen;
    const int port = m_cmbPort->currentIndex();
    chosen.m_strPortName = port >= 0 ? m_cmbPort->itemText(port) : m_serialPort.m_strPortName;
    const int speed = m_cmbSpeed->currentIndex();
    chosen.m_nSpeed = speed >= 0 ? LeadingNumber(m_cmbSpeed->itemText(speed)) : m_serialPort.m_nSpeed;
    Report(LOGTOOL_CMD_PORT, reinterpret_cast<LPARAM>(&chosen));
}

void LogtoolDialog::OnPlayKeylog() {
    if (m_chkSave->isChecked())
        m_chkSave->setChecked(false);
    ReportSettings();
}

void LogtoolDialog::OnSaveKeylog() {
    if (m_chkPlay->isChecked())
        m_chkPlay->setChecked(false);
    ReportSettings();
}

void LogtoolDialog::Report(int command, LPARAM data) {
    if (m_bOwnerClosing || !m_pBridge)
        return;
    m_pBridge->Send(m_hOwner, WM_APP_LOGTOOL_COMMAND, static_cast<WPARAM>(command), data);
}

void LogtoolDialog::OwnerClosing() {
    m_bOwnerClosing = true;
}

// ---------------------------------------------------------------------------
// Position

void LogtoolDialog::SavePosition() {
    const RECT r = GetWindowRect();
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_TOP, r.top);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, r.left);
    m_savedPosition = QPoint(r.left, r.top);
    Report(LOGTOOL_CMD_POSITION, 0);
}

void LogtoolDialog::OnMove() {
    // Qt tells a window placed while hidden of that move again when it is
    // first shown; only a real change of place is saved.
    if (m_bPlacing || geometry().topLeft() == m_savedPosition)
        return;
    SavePosition();
}

void LogtoolDialog::moveEvent(QMoveEvent* event) {
    CTessaronDialog::moveEvent(event);
    if (!IsWindowDestroyed())
        SendMessage(WM_MOVE);
}

bool LogtoolDialog::eventFilter(QObject* watched, QEvent* event) {
    // A bound edit that loses the keyboard focus reports the settings (not
    // when its own context menu takes the focus for a moment).
    if ((watched == m_editFirst || watched == m_editSecond) && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        ReportSettings();
    return CTessaronDialog::eventFilter(watched, event);
}
