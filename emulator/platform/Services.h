// Seams between the program's logic and the desktop: message boxes, the
// clipboard, the screens, web addresses and local files to open, the
// program's folder, the clock and the file-open dialog.
// Each has a Qt implementation (QtServices) and a recording test double
// (platform/TestDoubles.h), so logic runs in tests without a window.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QMimeData;
class QUrl;
class QWidget;
QT_END_NAMESPACE

namespace platform {

// Message box buttons and icons (combined in the type argument) and answers.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows a modal message box (owner may be null) on the user-interface
    // thread and returns the button chosen (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int Show(QWidget* owner, const QString& text, const QString& caption,
                     unsigned type) = 0;
};

// What the program puts on the clipboard at once: a picture, or text in up to
// three forms (plain, "text/rtf", "text/html"). An empty member is left out.
struct ClipboardContent {
    QImage image;
    std::optional<QString> text;
    std::optional<QByteArray> rtf;
    std::optional<QByteArray> html;

    bool IsEmpty() const { return image.isNull() && !text && !rtf && !html; }
};

// content as one MIME object: the picture, the text as text/plain, the rich
// text as text/rtf and application/rtf, the HTML as text/html. The caller
// owns it.
QMimeData* NewMimeData(const ClipboardContent& content);

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Replaces the clipboard's content; false when the clipboard is not
    // available.
    virtual bool SetContent(const ClipboardContent& content) = 0;
    virtual ClipboardContent Content() = 0;
};

// One monitor: its whole rectangle and its work area (without panels) in
// desktop coordinates, its colour depth in bits per pixel and its name.
struct ScreenInfo {
    QRect geometry;
    QRect workArea;
    int depth = 32;
    QString name;

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

class ScreenService {
public:
    virtual ~ScreenService() = default;
    // The monitors, the primary one first.
    virtual std::vector<ScreenInfo> Screens() = 0;
};

class UrlService {
public:
    virtual ~UrlService() = default;
    // Opens url in the user's web browser when it is an absolute http or
    // https address; anything else is refused (false) and nothing runs.
    bool OpenWebUrl(const QString& url);
    // Opens a local file with the desktop's program for its type when path
    // is absolute and names an existing regular file; anything else is
    // refused (false) and nothing runs. No shell is involved.
    bool OpenLocalFile(const QString& path);

protected:
    virtual bool Launch(const QUrl& url) = 0;
};

// True when text parses as an absolute http or https URL with a host and
// holds no blank or control character of any script.
bool IsWebUrl(const QString& text);

class ProgramFolderService {
public:
    virtual ~ProgramFolderService() = default;
    // The folder the program file lies in (no trailing slash).
    virtual QString Folder() = 0;
};

class ClockService {
public:
    virtual ~ClockService() = default;
    // Milliseconds of a monotonic clock.
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int64_t ms) = 0;
    // The date and time of day: local time carrying its offset from UTC, so
    // toUTC() gives universal time. The default reads the system clock.
    virtual QDateTime WallClock();
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Shows the modal file-open dialog (owner may be null) for one existing
    // file of any type and returns its path; empty when it was cancelled.
    virtual QString GetOpenFileName(QWidget* owner) = 0;
};

struct Services {
    MessageBoxService* messageBox = nullptr;
    ClipboardService* clipboard = nullptr;
    ScreenService* screens = nullptr;
    UrlService* urls = nullptr;
    ProgramFolderService* programFolder = nullptr;
    ClockService* clock = nullptr;
    FileDialogService* fileDialog = nullptr;
};

// The Qt implementations (one process-wide set). The message box, clipboard,
// screens and file dialog need a QApplication and the user-interface thread.
Services& QtServices();

// The services the program's logic uses: QtServices unless a test has put
// its own in place. Readable from any thread.
const Services& CurrentServices();

// Puts services in place of the current ones for its lifetime (tests).
class ScopedServices {
public:
    explicit ScopedServices(const Services& services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    const Services* m_previous;
    Services m_services;
};

}  // namespace platform
