/*
 * Drives a LogPlayer from a small Qt window: it builds the five picture buttons, the log-number
 * box with its arrows, the title, the progress bar and the "i / n" label. Every button click and
 * key-timer timeout goes through a DispatchTable as a WM_COMMAND or WM_TIMER message, and each
 * handler calls the player and then refreshes the view from the player's state. The window is the
 * player's host: presses and releases are posted to the main window through the bridge, and the
 * key timer is a single-shot QTimer. Controls are placed in dialog units, mapped once to pixels,
 * then moved and stretched by percentages of the growth past the initial size. Showing the window
 * starts the player and hiding it resets it, but only when the program itself shows or hides it.
 */
#include "player/LogPlayerDialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "dialogs/DialogUnits.h"
#include "platform/AppMessages.h"
#include "platform/Services.h"
#include "player/PlayerPictures.h"

namespace {

// The window's layout in dialog units (4 to a character's average width, 8
// to its height) of its 9-point fixed-pitch font.
constexpr QSize kClientDu(194, 107);
// The buttons sit 37 units apart with a width of 32, so there is a gap of 5; the last one ends at
// 155 + 32 = 187, the same right edge as the title's 7 + 180, which leaves a 7-unit margin in the
// 194-unit client width.
constexpr int kButtonY = 76, kButtonW = 32, kButtonH = 24;
constexpr int kButtonX[] = {7, 44, 81, 118, 155};  // previous, stop, play, next key, next log
constexpr QRect kLogLabelDu(56, 9, 24, 8);
constexpr QRect kLogNumberDu(82, 7, 31, 12);
constexpr QRect kLogSpinDu(82, 21, 31, 12);
constexpr QRect kLoadDu(116, 7, 31, 12);
constexpr QRect kTitleDu(7, 39, 180, 8);
constexpr QRect kProgressDu(7, 51, 180, 6);
constexpr QRect kProgressTextDu(7, 61, 180, 8);
// The largest size is this many times the initial size in each direction.
constexpr int kMaxTrackFactor = 3;

// A flat tool button with room for the 24 x 24 pictures; the icon is set later, in OnInitDialog.
// Tab focus only, so a mouse click does not take the focus.
QToolButton* PictureButton(QWidget* parent, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(QString::fromUtf8(tip));
    button->setIconSize(QSize(24, 24));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

// The log number's arrows (a horizontal up-down): the left arrow proposes a
// change of +1 and lowers the number shown, the right arrow -1 and raises it;
// Left and Down act as the left arrow, Right and Up as the right one. Held
// down, an arrow repeats.
class LogPlayerDialog::LogSpin final : public QWidget {
public:
    // The widget itself takes the focus and the keys, while its two arrows take none, so focus
    // stays here during clicks. The left arrow reports +1 and the right arrow -1.
    LogSpin(QWidget* parent, std::function<void(int)> deltapos) : QWidget(parent), m_deltapos(std::move(deltapos)) {
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(Arrow(Qt::LeftArrow, "logSpinLeft", +1));
        row->addWidget(Arrow(Qt::RightArrow, "logSpinRight", -1));
    }

protected:
    // Keys it handles are accepted here; any other key goes to QWidget and returns before the
    // accept below, leaving the base to decide.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: m_deltapos(+1); break;
        case Qt::Key_Right:
        case Qt::Key_Up: m_deltapos(-1); break;
        default: QWidget::keyPressEvent(event); return;
        }
        event->accept();
    }

private:
    // With auto-repeat, a held arrow keeps emitting clicked, so each repeat calls m_deltapos again
    // with the same captured delta.
    QToolButton* Arrow(Qt::ArrowType type, const char* name, int delta) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(type);
        arrow->setObjectName(QString::fromLatin1(name));
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(arrow, &QToolButton::clicked, this, [this, delta] { m_deltapos(delta); });
        return arrow;
    }

    // Called with +1 or -1 for every arrow click or handled key.
    std::function<void(int)> m_deltapos;
};

// ---------------------------------------------------------------------------
// Construction

LogPlayerDialog::LogPlayerDialog(QWidget* owner, platform::MessageBridge& bridge, platform::WindowHandle mainWindow)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_bridge(bridge),
      m_hMain(mainWindow),
      m_player(*this, m_keyNames) {
    // m_player was built with this window as its host and a reference to m_keyNames, which is
    // declared before it and so exists first; the table is only filled in OnInitDialog.
    setWindowTitle(QStringLiteral("Log Player"));
    setModal(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    setFont(font);

    // A single-shot timer that the player restarts for each step. Its timeout is routed as
    // WM_TIMER carrying kKeyTimerId, so OnTimer can pass over any other id.
    m_keyTimer.setSingleShot(true);
    m_keyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_keyTimer, &QTimer::timeout, this, [this] { SendMessage(WM_TIMER, kKeyTimerId); });

    // Order matters: CreateControls sets m_initialSize and creates the widgets that OnInitDialog
    // sizes and gives icons. The clicks connected there only reach m_dispatch after construction.
    CreateControls();
    RegisterMessageMap();
    OnInitDialog();
}

LogPlayerDialog::~LogPlayerDialog() = default;

// False when there is no program-folder service. The folder's name is converted with
// QFile::encodeName into the 8-bit form the file system expects.
bool LogPlayerDialog::HasLogsFolder() {
    platform::ProgramFolderService* folder = platform::CurrentServices().programFolder;
    return folder && player::HasLogsFolder(QFile::encodeName(folder->Folder()).toStdString());
}

void LogPlayerDialog::CreateControls() {
    m_btnPrevious = PictureButton(this, "Previous Log");
    m_btnStop = PictureButton(this, "Stop");
    m_btnPlay = PictureButton(this, "Play");
    m_btnNextKey = PictureButton(this, "Next Key");
    m_btnNextLog = PictureButton(this, "Next Log");

    m_lblLogNumber = new QLabel(QStringLiteral("Log#"), this);
    m_lblLogNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edtLogNumber = new QLineEdit(this);
    // Digits only, empty allowed; the three-digit limit is set in OnInitDialog.
    m_edtLogNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_spin = new LogSpin(this, [this](int delta) { OnDeltaposLogSpin(delta); });
    m_btnLoad = new QPushButton(QStringLiteral("Load"), this);
    // Without auto-default, Enter does not press Load; accept() and reject() are empty as well.
    m_btnLoad->setAutoDefault(false);

    m_lblTitle = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    // A starting range only; UpdateView sets the range from the player each time.
    m_progress->setRange(0, player::LogPlayer::kDefaultProgressMax);
    m_lblProgress = new QLabel(this);

    // Each click becomes a WM_COMMAND with its control id, so clicks and direct SendMessage calls
    // take the same path to the handlers.
    const std::pair<QAbstractButton*, uint32_t> commands[] = {
        {m_btnPrevious, IDC_PREVIOUS_LOG}, {m_btnStop, IDC_STOP}, {m_btnPlay, IDC_PLAY_PAUSE},
        {m_btnNextKey, IDC_NEXT_KEY},      {m_btnNextLog, IDC_NEXT_LOG}, {m_btnLoad, IDC_LOAD},
    };
    for (const auto& [button, id] : commands)
        connect(button, &QAbstractButton::clicked, this, [this, id = id] { SendMessage(WM_COMMAND, id); });

    // The layout: the buttons move with half the growth in width and all of
    // it in height; the log number's row with half the width; "i / n" with
    // the height; the progress bar grows both ways.
    const DialogUnits units(font());
    QToolButton* row[] = {m_btnPrevious, m_btnStop, m_btnPlay, m_btnNextKey, m_btnNextLog};
    // The five buttons move right by half the extra width and down by all the extra height,
    // keeping their size.
    for (int i = 0; i < 5; ++i)
        m_placements.push_back({row[i], units.MapRounded(QRect(kButtonX[i], kButtonY, kButtonW, kButtonH)), 50, 100, 0, 0});
    m_placements.push_back({m_lblLogNumber, units.MapRounded(kLogLabelDu), 50, 0, 0, 0});
    m_placements.push_back({m_edtLogNumber, units.MapRounded(kLogNumberDu), 50, 0, 0, 0});
    m_placements.push_back({m_spin, units.MapRounded(kLogSpinDu), 50, 0, 0, 0});
    m_placements.push_back({m_btnLoad, units.MapRounded(kLoadDu), 50, 0, 0, 0});
    m_placements.push_back({m_lblTitle, units.MapRounded(kTitleDu), 0, 0, 0, 0});
    m_placements.push_back({m_progress, units.MapRounded(kProgressDu), 0, 0, 100, 100});
    m_placements.push_back({m_lblProgress, units.MapRounded(kProgressTextDu), 0, 100, 0, 0});
    // The client size in pixels for this font; PlaceControls measures all growth from it.
    m_initialSize = units.MapRounded(kClientDu);
}

// Each command id and message gets a handler; for WM_TIMER and WM_SYSCOMMAND only wParam is used
// and 0 is returned.
void LogPlayerDialog::RegisterMessageMap() {
    using platform::Message;
    platform::DispatchTable& t = m_dispatch;
    t.OnCommand(IDC_PLAY_PAUSE, [this] { OnPlayPause(); });
    t.OnCommand(IDC_STOP, [this] { OnStop(); });
    t.OnCommand(IDC_NEXT_KEY, [this] { OnNextKey(); });
    t.OnCommand(IDC_NEXT_LOG, [this] { OnNextLog(); });
    t.OnCommand(IDC_PREVIOUS_LOG, [this] { OnPreviousLog(); });
    t.OnCommand(IDC_LOAD, [this] { OnLoad(); });
    t.OnMessage(WM_APP_PLAYER_KEY_DONE, [this](const Message&) { return OnAppPlayerKeyDone(); });
    t.OnMessage(WM_TIMER, [this](const Message& m) -> LRESULT {
        OnTimer(m.wParam);
        return 0;
    });
    t.OnMessage(WM_SYSCOMMAND, [this](const Message& m) -> LRESULT {
        OnSysCommand(m.wParam);
        return 0;
    });
}

void LogPlayerDialog::OnInitDialog() {
    // Sizable, no minimise or maximise box; from its first size up to three
    // times that.
    setMinimumSize(m_initialSize);
    // With a minimum equal to the initial size, the growth dx and dy in PlaceControls stays at
    // zero or above.
    setMaximumSize(m_initialSize * kMaxTrackFactor);
    resize(m_initialSize);
    // At the initial size dx and dy are 0, so every control gets exactly its mapped rectangle.
    PlaceControls();

    // Without a program-folder service the player is given no folder.
    if (platform::ProgramFolderService* folder = platform::CurrentServices().programFolder)
        m_player.SetProgramFolder(QFile::encodeName(folder->Folder()).toStdString());

    // Both play and pause icons are kept so UpdateView can swap them without drawing again.
    m_playIcon = player::PlayerPicture(player::IDB_PLAY);
    m_pauseIcon = player::PlayerPicture(player::IDB_PAUSE);
    m_btnPlay->setIcon(m_playIcon);
    m_btnStop->setIcon(player::PlayerPicture(player::IDB_STOP));
    m_btnNextKey->setIcon(player::PlayerPicture(player::IDB_NEXT_KEY));
    m_btnNextLog->setIcon(player::PlayerPicture(player::IDB_NEXT_LOG));
    m_btnPrevious->setIcon(player::PlayerPicture(player::IDB_PREVIOUS_LOG));
    m_edtLogNumber->setMaxLength(3);

    // The key names must be loaded before the player is reset and used.
    player::LoadKeyNameTable(m_keyNames);
    m_player.ResetPlayer();
    ShowReset();
}

// Runs the matching handler at once, on this thread, and returns its result.
LRESULT LogPlayerDialog::SendMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return m_dispatch.Dispatch(msg, wParam, lParam);
}

// The "Log#" label has no id and is not returned.
QWidget* LogPlayerDialog::Control(uint32_t id) const {
    switch (id) {
    case IDC_STOP: return m_btnStop;
    case IDC_NEXT_KEY: return m_btnNextKey;
    case IDC_LOG_NUMBER: return m_edtLogNumber;
    case IDC_LOG_SPIN: return m_spin;
    case IDC_PROGRESS: return m_progress;
    case IDC_TITLE: return m_lblTitle;
    case IDC_PROGRESS_TEXT: return m_lblProgress;
    case IDC_NEXT_LOG: return m_btnNextLog;
    case IDC_PREVIOUS_LOG: return m_btnPrevious;
    case IDC_PLAY_PAUSE: return m_btnPlay;
    case IDC_LOAD: return m_btnLoad;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// The player's state on screen

void LogPlayerDialog::ShowReset() {
    m_edtLogNumber->setText(QStringLiteral("0"));
    UpdateView();
}

// Each call sets every view part from the player, so a handler only needs to call this after
// acting on the player.
void LogPlayerDialog::UpdateView() {
    // The title is ASCII; "i / n" too.
    m_lblTitle->setText(QString::fromStdString(m_player.Title()));
    const int max = m_player.ProgressMax();
    m_progress->setRange(0, max);
    // The value is clamped to the range: a log of 32768 tokens has a progress maximum of 32767, so
    // index 32768 shows as 32767.
    m_progress->setValue(static_cast<int>(std::min<size_t>(m_player.TokenIndex(), static_cast<size_t>(max))));
    m_lblProgress->setText(QString::fromStdString(m_player.ProgressText()));
    const int picture = m_player.State() == player::PLAYER_PLAYING ? player::IDB_PAUSE : player::IDB_PLAY;
    // m_nPlayPicture starts at 0, which matches neither picture id, so the first call always sets
    // the icon; after that the icon changes only when playing starts or stops.
    if (picture != m_nPlayPicture) {
        m_nPlayPicture = picture;
        m_btnPlay->setIcon(picture == player::IDB_PAUSE ? m_pauseIcon : m_playIcon);
    }
}

// Integer division truncates: a window 41 px wider than its initial size moves a 50 % control by
// 20 px and widens a 100 % control by 41 px.
void LogPlayerDialog::PlaceControls() {
    const int dx = width() - m_initialSize.width();
    const int dy = height() - m_initialSize.height();
    for (const Placement& p : m_placements) {
        QRect r = p.rect.translated(dx * p.moveX / 100, dy * p.moveY / 100);
        r.setSize(r.size() + QSize(dx * p.sizeX / 100, dy * p.sizeY / 100));
        p.control->setGeometry(r);
    }
}

// ---------------------------------------------------------------------------
// LogPlayerHost

void LogPlayerDialog::PostKeyDown(uint8_t bKI, uint8_t bKO) {
    // Posted, not sent, so this returns before the main window handles the press. bKI goes as
    // wParam and bKO as lParam.
    m_bridge.Post(m_hMain, WM_APP_PLAYER_KEY_DOWN, bKI, bKO);
}

void LogPlayerDialog::PostKeyUp() {
    m_bridge.Post(m_hMain, WM_APP_PLAYER_KEY_UP, 0, 0);
}

// QTimer::start on a running timer restarts it with the new interval.
void LogPlayerDialog::StartKeyTimer(int ms) {
    m_keyTimer.start(ms);
}

void LogPlayerDialog::KillKeyTimer() {
    m_keyTimer.stop();
}

// ---------------------------------------------------------------------------
// Handlers

void LogPlayerDialog::OnPlayPause() {
    // Each handler below hands the action to the player and then refreshes the view.
    m_player.OnPlayPause();
    UpdateView();
}

void LogPlayerDialog::OnStop() {
    m_player.OnStop();
    UpdateView();
}

void LogPlayerDialog::OnNextKey() {
    m_player.OnNextKey();
    UpdateView();
}

void LogPlayerDialog::OnNextLog() {
    m_player.OnNextLog();
    UpdateView();
}

void LogPlayerDialog::OnPreviousLog() {
    m_player.OnPreviousLog();
    UpdateView();
}

void LogPlayerDialog::OnLoad() {
    // A box that is empty or not a number reads as 0. The player maps numbers outside 0 to 999 by
    // wrapping, so 1000 loads log 0 and -1 loads log 999.
    m_player.OnLoad(ReadLogNumber());
    UpdateView();
}

int LogPlayerDialog::ReadLogNumber() const {
    return player::ParseLogNumber(m_edtLogNumber->text().toStdString());
}

void LogPlayerDialog::OnDeltaposLogSpin(int delta) {
    // Only changes the text and does not load. For example, "0" with delta +1 shows 999, and an
    // empty box with -1 shows 1.
    m_edtLogNumber->setText(QString::number(player::SpinLogNumber(m_edtLogNumber->text().toStdString(), delta)));
}

// Reached when WM_APP_PLAYER_KEY_DONE arrives through the dispatch table.
LRESULT LogPlayerDialog::OnAppPlayerKeyDone() {
    m_player.OnKeyDone();
    UpdateView();
    return 0;
}

// Only the key timer's id is handled.
void LogPlayerDialog::OnTimer(WPARAM id) {
    if (id != kKeyTimerId)
        return;
    m_player.OnKeyTimer();
    UpdateView();
}

// The low four bits of a system command are masked off before the compare. Ids other than the
// about box and SC_CLOSE do nothing.
void LogPlayerDialog::OnSysCommand(WPARAM id) {
    // The about-box command has no place here; the close box hides.
    if ((id & 0xFFF0) == IDM_ABOUTBOX)
        return;
    // Closing only hides the window, so it can be shown again with its player intact; the hide
    // resets it.
    if (id == SC_CLOSE)
        hide();
}

// ---------------------------------------------------------------------------
// Events

void LogPlayerDialog::showEvent(QShowEvent* event) {
    // The base handler runs first, whether or not the event is spontaneous.
    QDialog::showEvent(event);
    // Only the program's own showing counts, not the window manager
    // restoring the window with its owner.
    if (event->spontaneous())
        return;
    // The player loads log 000 part 00 here and the view is refreshed.
    m_player.OnShowWindow(true);
    UpdateView();
}

void LogPlayerDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    // The log-number box goes back to "0" along with the reset view.
    m_player.OnShowWindow(false);
    ShowReset();
}

// The close is refused so the window is never destroyed; it goes through the WM_SYSCOMMAND
// handler, whose hide triggers a non-spontaneous hideEvent and the reset.
void LogPlayerDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}

// Each resize places every control again from its initial rectangle.
void LogPlayerDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}
