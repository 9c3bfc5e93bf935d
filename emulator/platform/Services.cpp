/*
 * Supplies the Qt-backed implementations of the desktop seams and the process-wide switch that
 * decides which set the logic sees. QtServices builds one static set on first call.
 * CurrentServices returns the set that a live ScopedServices has put in place, or else that static
 * set. ScopedServices fills its null members from the current set, publishes its copy through an
 * atomic pointer and restores the previous pointer when destroyed. Services that need the GUI
 * first check for the application's thread and a GUI application, and otherwise return a neutral
 * result. Web addresses and files are checked in UrlService before the virtual Launch runs.
 */
#include "platform/Services.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

constexpr const char* kRtfMime = "text/rtf";
constexpr const char* kRtfMimeAlias = "application/rtf";
constexpr const char* kHtmlMime = "text/html";

// True only when an application object exists and the caller runs on the thread that owns it; with
// no application object it is false.
bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

class QtMessageBox final : public MessageBoxService {
public:
    int Show(QWidget* owner, const QString& text, const QString& caption, unsigned type) override {
        // Off the GUI thread, or without a QGuiApplication, no box is built; 0 matches none of
        // IDOK, IDCANCEL, IDYES or IDNO.
        if (!OnGuiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            qWarning("message box outside the user-interface thread: %s", qPrintable(text));
            return 0;
        }
        QMessageBox box(owner);
        box.setText(text);
        box.setWindowTitle(caption);
        // The high nibble selects the icon: MB_YESNO | MB_ICONQUESTION is 0x24, which gives 0x20
        // here (Question) and 0x4 below (Yes/No); any other icon value leaves the box without an
        // icon.
        switch (type & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        // The low nibble selects the buttons; MB_OK and any value not listed give a single OK
        // button.
        switch (type & 0x0F) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        }
        // Any result other than the three listed maps to IDCANCEL.
        switch (box.exec()) {
        case QMessageBox::Ok: return IDOK;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        default: return IDCANCEL;
        }
    }
};

class QtClipboard final : public ClipboardService {
public:
    bool SetContent(const ClipboardContent& content) override {
        QClipboard* clipboard = Clipboard();
        if (!clipboard) return false;
        // The clipboard takes ownership of the new object from NewMimeData.
        clipboard->setMimeData(NewMimeData(content));
        return true;
    }

    ClipboardContent Content() override {
        ClipboardContent out;
        QClipboard* clipboard = Clipboard();
        if (!clipboard) return out;
        const QMimeData* data = clipboard->mimeData();
        if (!data) return out;
        // Each format is read on its own, and an absent one stays empty; rich text is read back
        // only under text/rtf, not under the alias.
        if (data->hasImage()) out.image = qvariant_cast<QImage>(data->imageData());
        if (data->hasText()) out.text = data->text();
        if (data->hasFormat(kRtfMime)) out.rtf = data->data(kRtfMime);
        if (data->hasFormat(kHtmlMime)) out.html = data->data(kHtmlMime);
        return out;
    }

private:
    // One gate for both methods: a null result makes SetContent return false and Content return an
    // empty value.
    static QClipboard* Clipboard() {
        if (!OnGuiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return nullptr;
        return QGuiApplication::clipboard();
    }
};

class QtScreens final : public ScreenService {
public:
    std::vector<ScreenInfo> Screens() override {
        std::vector<ScreenInfo> out;
        // Without a GUI application the list is empty and no screen is queried.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
        QScreen* primary = QGuiApplication::primaryScreen();
        auto add = [&out](QScreen* s) {
            out.push_back(ScreenInfo{s->geometry(), s->availableGeometry(), s->depth(), s->name()});
        };
        // The primary screen comes first and is skipped by pointer in the loop, so it is never
        // listed twice; a null primary is simply left out.
        if (primary) add(primary);
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary) add(s);
        return out;
    }
};

class QtUrls final : public UrlService {
protected:
    // Reached only through OpenWebUrl and OpenLocalFile, after their checks.
    bool Launch(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class QtProgramFolder final : public ProgramFolderService {
public:
    QString Folder() override {
        // Without an application object, the folder comes from resolving /proc/self/exe to the
        // program file.
        if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
        return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
            .absolutePath();
    }
};

class SystemClock final : public ClockService {
public:
    int64_t NowMs() override {
        using namespace std::chrono;
        // The steady clock does not follow changes to the wall clock; its epoch is arbitrary, so
        // only differences between readings mean anything.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int64_t ms) override {
        // Zero or a negative value returns at once.
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

class QtFileDialog final : public FileDialogService {
public:
    QString GetOpenFileName(QWidget* owner) override {
        // This needs a full QApplication, not only a QGuiApplication; otherwise the empty string
        // looks the same as a cancelled dialog.
        if (!OnGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
        return QFileDialog::getOpenFileName(owner);
    }
};

// Null while no ScopedServices is alive; CurrentServices then falls back to QtServices.
std::atomic<const Services*> g_current{nullptr};

}  // namespace

QMimeData* NewMimeData(const ClipboardContent& content) {
    auto* data = new QMimeData;
    // Only members that are present are set, so an empty content gives a MIME object with no
    // formats.
    if (!content.image.isNull()) data->setImageData(content.image);
    if (content.text) data->setText(*content.text);
    if (content.rtf) {
        data->setData(kRtfMime, *content.rtf);
        // The rich text is stored under both names, so a reader that looks for either name finds
        // it.
        data->setData(kRtfMimeAlias, *content.rtf);
    }
    if (content.html) data->setData(kHtmlMime, *content.html);
    return data;
}

QDateTime ClockService::WallClock() { return QDateTime::currentDateTime(); }

bool IsWebUrl(const QString& text) {
    // The parser takes some blanks of other scripts (the ideographic space in
    // a host name, for one) and maps them away; an address that holds any
    // blank or control character is not opened, whatever the parser makes of it.
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    // In strict mode, malformed input makes the URL invalid rather than corrected.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    // "http:/path" has a scheme, so it is not relative, but its host is empty and it is refused
    // here.
    return !url.host().isEmpty();
}

bool UrlService::OpenWebUrl(const QString& url) {
    if (!IsWebUrl(url)) return false;
    // The URL is parsed again in the same mode it was checked in, so the address launched is the
    // one that was validated.
    return Launch(QUrl(url, QUrl::StrictMode));
}

bool UrlService::OpenLocalFile(const QString& path) {
    // A relative path is refused, so the current directory never picks the file; folders and
    // missing paths fail isFile.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile()) return false;
    return Launch(QUrl::fromLocalFile(path));
}

Services& QtServices() {
    static QtMessageBox messageBox;
    static QtClipboard clipboard;
    static QtScreens screens;
    static QtUrls urls;
    static QtProgramFolder folder;
    static SystemClock clock;
    static QtFileDialog fileDialog;
    // Function-local statics are built once, even when threads race on the first call; the set
    // points at them until the process exits.
    static Services services{&messageBox, &clipboard, &screens, &urls, &folder, &clock, &fileDialog};
    return services;
}

const Services& CurrentServices() {
    // Acquire pairs with the release store in ScopedServices, so a thread that sees the pointer
    // also sees the members filled before it was stored.
    const Services* s = g_current.load(std::memory_order_acquire);
    return s ? *s : QtServices();
}

// The previous pointer is taken before filling, and base may be an outer scope's set, so a nested
// scope inherits the outer scope's replacements.
ScopedServices::ScopedServices(const Services& services)
    : m_previous(g_current.load(std::memory_order_acquire)), m_services(services) {
    // Fill what the caller left out with the current services.
    const Services& base = CurrentServices();
    if (!m_services.messageBox) m_services.messageBox = base.messageBox;
    if (!m_services.clipboard) m_services.clipboard = base.clipboard;
    if (!m_services.screens) m_services.screens = base.screens;
    if (!m_services.urls) m_services.urls = base.urls;
    if (!m_services.programFolder) m_services.programFolder = base.programFolder;
    if (!m_services.clock) m_services.clock = base.clock;
    if (!m_services.fileDialog) m_services.fileDialog = base.fileDialog;
    // The set is published only after every member is filled, so no reader sees a null service.
    g_current.store(&m_services, std::memory_order_release);
}

ScopedServices::~ScopedServices() {
    // This restores the set that was current at construction, so nested scopes must end innermost
    // first.
    g_current.store(m_previous, std::memory_order_release);
}

}  // namespace platform
