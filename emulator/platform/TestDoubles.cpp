/*
 * Provides test doubles for each service that record calls and return scripted answers instead of
 * touching the desktop. Most guard their state with a mutex, so worker threads and the test can
 * use them together. Queued answers are used first in, first out, and a fallback applies once the
 * queue is empty. FakeClock moves its virtual time only when slept, and its wall clock follows
 * that time.
 */
#include "platform/TestDoubles.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

// Every call is recorded, including those answered by the default.
int RecordingMessageBox::Show(QWidget* owner, const QString& text, const QString& caption,
                              unsigned type) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(Call{owner, text, caption, type});
    if (m_answers.empty()) return m_default;
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void RecordingMessageBox::QueueAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

void RecordingMessageBox::SetDefaultAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_default = answer;
}

std::vector<RecordingMessageBox::Call> RecordingMessageBox::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// The queued answers and the recorded calls are dropped, but the default answer is kept.
void RecordingMessageBox::Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_answers.clear();
}

bool RecordingClipboard::SetContent(const ClipboardContent& content) {
    std::lock_guard lock(m_mutex);
    // While it is set unavailable, it refuses as the real clipboard does off the GUI thread; the
    // content and the count stay unchanged.
    if (!m_available) return false;
    m_content = content;
    ++m_sets;
    return true;
}

ClipboardContent RecordingClipboard::Content() {
    std::lock_guard lock(m_mutex);
    return m_content;
}

void RecordingClipboard::SetAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_available = available;
}

int RecordingClipboard::SetCount() const {
    std::lock_guard lock(m_mutex);
    return m_sets;
}

// One 1920x1080 screen whose work area is 40 pixels shorter (1080 - 1040).
FakeScreens::FakeScreens()
    : m_screens{ScreenInfo{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 32,
                           QStringLiteral("FAKE-1")}} {}

std::vector<ScreenInfo> FakeScreens::Screens() {
    std::lock_guard lock(m_mutex);
    return m_screens;
}

void FakeScreens::SetScreens(std::vector<ScreenInfo> screens) {
    std::lock_guard lock(m_mutex);
    m_screens = std::move(screens);
}

QStringList RecordingUrls::Launched() const {
    std::lock_guard lock(m_mutex);
    return m_launched;
}

// Only URLs that passed the checks in OpenWebUrl or OpenLocalFile reach this; each one is recorded
// and reported as launched.
bool RecordingUrls::Launch(const QUrl& url) {
    std::lock_guard lock(m_mutex);
    m_launched.push_back(url.toString());
    return true;
}

FixedProgramFolder::FixedProgramFolder(QString folder) : m_folder(std::move(folder)) {}

QString FixedProgramFolder::Folder() {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

void FixedProgramFolder::SetFolder(QString folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

// Sleeping is what advances virtual time: SleepMs(5) at 100 makes it 105. The count rises even for
// zero or negative values, and the yield lets other threads run so that waiting loops do not spin.
void FakeClock::SleepMs(int64_t ms) {
    ++m_sleeps;
    if (ms > 0) {
        m_slept += ms;
        m_now += ms;
    }
    std::this_thread::yield();
}

// Wall time is a stored base plus virtual now, so it advances with every sleep.
QDateTime FakeClock::WallClock() {
    return QDateTime::fromMSecsSinceEpoch(m_wallEpochMs.load() + m_now.load(), Qt::OffsetFromUTC,
                                          m_wallOffset.load());
}

void FakeClock::SetWallClock(const QDateTime& start) {
    m_wallOffset = start.offsetFromUtc();
    // The base is start minus the current virtual now: with now at 300, the base is start - 300,
    // so WallClock returns exactly start until the next sleep.
    m_wallEpochMs = start.toMSecsSinceEpoch() - m_now.load();
}

int64_t FastClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void FastClock::SleepMs(int64_t ms) {
    // Real time passes, but it is capped at 2 ms per call, and negatives become 0: SleepMs(1000)
    // sleeps 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(ms, 0, 2)));
}

QString ScriptedFileDialog::GetOpenFileName(QWidget*) {
    std::lock_guard lock(m_mutex);
    ++m_calls;
    // An empty queue answers as a cancelled dialog does.
    if (m_answers.empty()) return {};
    QString path = m_answers.front();
    m_answers.pop_front();
    return path;
}

void ScriptedFileDialog::QueueAnswer(QString path) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(path));
}

int ScriptedFileDialog::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// This also resets the call count to zero.
void ScriptedFileDialog::Clear() {
    std::lock_guard lock(m_mutex);
    m_answers.clear();
    m_calls = 0;
}

}  // namespace platform
