#include "precision/PCHKDIALOG.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "dialogs/DialogUnits.h"
#include "platform/Services.h"

namespace {

// The window's size in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
constexpr int kWidthUnits = 318;
constexpr int kHeightUnits = 97;

// Qt draws a bar whose range is 0..0 as a busy animation; the window's bars
// show an empty bar instead, so a count of 0 gets the range 0..1.
void SetBarRange(QProgressBar* bar, int count) {
    bar->setRange(0, std::max(1, count));
}

QProgressBar* NewBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    SetBarRange(bar, 0);
    bar->setValue(0);
    return bar;
}

QLabel* NewLine(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // A long path is cut at the window's edge instead of widening it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

PCHKDIALOG::PCHKDIALOG()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Precision Log"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_staticLst = NewLine(QStringLiteral("LST:"), this);
    m_progressFiles = NewBar(this);
    m_staticTxt = NewLine(QStringLiteral("TXT:"), this);
    m_progressLines = NewBar(this);
    m_btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // A plain button: the window is activated when the run begins, so Enter
    // (an auto-repeated one from closing the start message, say) must not
    // cancel it. Click, Space on the button, Escape and the close box do.
    m_btnCancel->setAutoDefault(false);
    m_btnCancel->setDefault(false);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnBnClickedCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_staticLst);
    layout->addWidget(m_progressFiles);
    layout->addWidget(m_staticTxt);
    layout->addWidget(m_progressLines);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);

    const QSize size = DialogUnits(font()).Size(kWidthUnits, kHeightUnits);
    setFixedSize(size.expandedTo(layout->minimumSize()));
    // The window exists from here on, as a window of its own.
    winId();
}

int PCHKDIALOG::PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return m_bCancelled;
}

void PCHKDIALOG::OnBnClickedCancel() {
    m_bCancelled = 1;
    hide();
}

void PCHKDIALOG::closeEvent(QCloseEvent* event) {
    OnBnClickedCancel();
    event->accept();
}

void PCHKDIALOG::reject() {
    OnBnClickedCancel();
}

namespace precision {

ProgressWindowView::ProgressWindowView(QWidget* mainWindow, std::function<void(bool)> enableMainWindow)
    : m_mainWindow(mainWindow), m_enableMainWindow(std::move(enableMainWindow)) {
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(1);
}

ProgressWindowView::~ProgressWindowView() {
    End();
}

void ProgressWindowView::Begin(int fileCount) {
    m_window = new PCHKDIALOG;
    // Kept above the main window by the window manager, without being its
    // child.
    if (m_mainWindow && m_mainWindow->windowHandle() && m_window->windowHandle())
        m_window->windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    if (m_enableMainWindow) {
        m_enableMainWindow(false);
        m_mainDisabled = true;
    }
    SetBarRange(m_window->m_progressFiles, fileCount);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_tick.start();
}

void ProgressWindowView::BeginFile(int filesBefore, const QString& listText, const QString& testText,
                                   int lineCount) {
    if (!m_window)
        return;
    m_window->m_staticLst->setText(listText);
    m_window->m_staticTxt->setText(testText);
    m_window->m_progressFiles->setValue(filesBefore);
    SetBarRange(m_window->m_progressLines, lineCount);
    m_window->m_progressLines->setValue(0);
}

void ProgressWindowView::BeginLine(int linesBefore) {
    if (m_window)
        m_window->m_progressLines->setValue(linesBefore);
}

bool ProgressWindowView::Cancelled() const {
    // A window that is gone can no longer show the run: that ends it too.
    return !m_window || m_window->m_bCancelled != 0;
}

bool ProgressWindowView::PumpMessages() {
    // The run pumps once a status has come: the next wait is a new one.
    m_waiting = false;
    if (m_window)
        m_window->PumpMessages();
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return Cancelled();
}

bool ProgressWindowView::WaitForFirmware() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (!m_waiting) {
        m_waiting = true;
        m_waitStart = now;
    }
    if (now - m_waitStart < kFastWait) {
        // The answer is due any moment: serve what is pending and let the
        // status be read again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        while (Clock::now() - now < kFastReadInterval) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        return Cancelled();
    }
    // Returns after the next event, the 1 ms tick at the latest: the
    // firmware's status is read again, and nothing spins in between.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return Cancelled();
}

void ProgressWindowView::EnableMainWindow() {
    if (!m_mainDisabled)
        return;
    m_mainDisabled = false;
    m_enableMainWindow(true);
}

void ProgressWindowView::End() {
    m_tick.stop();
    delete m_window.data();
    m_window = nullptr;
    EnableMainWindow();
}

Outcome RunPrecisionCheck(DataMemory& memory, QWidget* mainWindow, const QString& caption,
                          std::function<void(bool)> enableMainWindow) {
    platform::FileDialogService* dialog = platform::CurrentServices().fileDialog;
    const QString path = dialog ? dialog->GetOpenFileName(mainWindow) : QString();
    if (path.isEmpty())
        return Outcome::NotChosen;
    ProgressWindowView view(mainWindow, std::move(enableMainWindow));
    PrecisionRunner runner(memory, view, mainWindow, caption);
    return runner.Run(path);
}

}  // namespace precision
