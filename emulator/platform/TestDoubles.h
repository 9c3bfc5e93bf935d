// Recording test doubles of the platform seams (platform/Services.h). They
// never open a window; they keep what the program asked for so a test can
// look at it, and give the answers the test sets. All are thread-safe.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include <QStringList>
#include <QUrl>

#include "platform/Services.h"

namespace platform {

class RecordingMessageBox final : public MessageBoxService {
public:
    struct Call {
        QWidget* owner = nullptr;
        QString text;
        QString caption;
        unsigned type = 0;
    };

    int Show(QWidget* owner, const QString& text, const QString& caption, unsigned type) override;
    // Answers given in order; once they run out, the default answer (IDOK).
    void QueueAnswer(int answer);
    void SetDefaultAnswer(int answer);
    std::vector<Call> Calls() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::deque<int> m_answers;
    int m_default = IDOK;
};

class RecordingClipboard final : public ClipboardService {
public:
    bool SetContent(const ClipboardContent& content) override;
    ClipboardContent Content() override;
    // While unavailable, SetContent fails and leaves the content alone.
    void SetAvailable(bool available);
    int SetCount() const;

private:
    mutable std::mutex m_mutex;
    ClipboardContent m_content;
    bool m_available = true;
    int m_sets = 0;
};

class FakeScreens final : public ScreenService {
public:
    FakeScreens();  // one 1920 x 1080 screen, work area without a 40-pixel panel at the bottom
    std::vector<ScreenInfo> Screens() override;
    void SetScreens(std::vector<ScreenInfo> screens);

private:
    mutable std::mutex m_mutex;
    std::vector<ScreenInfo> m_screens;
};

class RecordingUrls final : public UrlService {
public:
    // The URLs that passed the checks and were handed to the desktop (web
    // addresses and file URLs of local files).
    QStringList Launched() const;

protected:
    bool Launch(const QUrl& url) override;

private:
    mutable std::mutex m_mutex;
    QStringList m_launched;
};

class FixedProgramFolder final : public ProgramFolderService {
public:
    explicit FixedProgramFolder(QString folder = {});
    QString Folder() override;
    void SetFolder(QString folder);

private:
    mutable std::mutex m_mutex;
    QString m_folder;
};

// A clock that moves only when slept on or advanced: sleeping returns at once
// (after a yield, so polling loops stay fair) and adds to the time. Its wall
// clock starts at a set moment (2000-01-01 00:00:00 UTC until one is set) and
// moves with it.
class FakeClock final : public ClockService {
public:
    int64_t NowMs() override { return m_now.load(); }
    void SleepMs(int64_t ms) override;
    void Advance(int64_t ms) { m_now += ms; }
    QDateTime WallClock() override;
    // The wall clock reads start (kept with its offset from UTC) at the
    // present NowMs().
    void SetWallClock(const QDateTime& start);
    int SleepCount() const { return m_sleeps.load(); }
    int64_t SleptMs() const { return m_slept.load(); }

private:
    std::atomic<int64_t> m_now{0};
    std::atomic<int> m_sleeps{0};
    std::atomic<int64_t> m_slept{0};
    // The wall clock at NowMs() == 0: milliseconds since the epoch and the
    // offset from UTC in seconds.
    std::atomic<int64_t> m_wallEpochMs{946684800000};
    std::atomic<int> m_wallOffset{0};
};

// Real time, but every sleep is cut to at most 2 ms: the fixed waits of the
// shutdown and the key polling go by quickly and still let the run thread
// move on.
class FastClock final : public ClockService {
public:
    int64_t NowMs() override;
    void SleepMs(int64_t ms) override;
};

// Answers the file-open dialog with the paths queued, then with an empty
// path (cancelled); counts the dialogs shown.
class ScriptedFileDialog final : public FileDialogService {
public:
    QString GetOpenFileName(QWidget* owner) override;
    void QueueAnswer(QString path);
    int Calls() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<QString> m_answers;
    int m_calls = 0;
};

// All doubles together.
struct RecordingServices {
    RecordingMessageBox messageBox;
    RecordingClipboard clipboard;
    FakeScreens screens;
    RecordingUrls urls;
    FixedProgramFolder programFolder;
    FakeClock clock;
    ScriptedFileDialog fileDialog;

    Services services() {
        return Services{&messageBox, &clipboard, &screens, &urls, &programFolder, &clock, &fileDialog};
    }
};

}  // namespace platform
