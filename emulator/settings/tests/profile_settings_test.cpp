// The settings record over the INI settings file: defaults, the KEYLOGFONT
// range, values taken as stored, what each save writes, records seeing each
// other's writes, a save that fails (the old file kept, one line saying
// why), and where the file lands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OddPaths.h"
#include "settings/ProfileSettings.h"
#include "platform/SettingsStore.h"

using platform::SettingsStore;

namespace {

// Points the settings store at settings.ini in a fresh temporary folder for each test, so records
// and static reads see only that file and tests cannot see each other's values.
class ProfileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("settings.ini"));
        // Set before any record is built; every SettingsStore opened later in the test uses this
        // path.
        SettingsStore::SetFilePathOverride(m_path);
    }
    // Clearing the override returns the store to its normal location for whatever runs next.
    void TearDown() override { SettingsStore::SetFilePathOverride(QString()); }

    // Raw access to the file, as another program (or a person) would see it.
    void Put(const char* name, const QVariant& value) {
        // A QSettings of its own writes the file when it is destroyed at the end of the call, so a
        // record built afterwards reads the value.
        QSettings s(m_path, QSettings::IniFormat);
        // Keys go under the group the store uses, which the location test finds as the first line
        // of the file.
        s.setValue(QStringLiteral("qn-Tessaron/") + QString::fromLatin1(name), value);
    }
    QVariant Get(const char* name) const {
        QSettings s(m_path, QSettings::IniFormat);
        return s.value(QStringLiteral("qn-Tessaron/") + QString::fromLatin1(name));
    }
    // An invalid QVariant means the key is absent from the file; the save tests use this to show
    // that something was not written.
    bool Has(const char* name) const { return Get(name).isValid(); }

    QTemporaryDir m_dir;
    QString m_path;
};

// The values a record holds before any load: the empty rectangles and the defaults from the header
// and kIntRows. Both a fresh record and one loaded from an empty or unusable store must match
// them.
void ExpectConstructionValues(const ProfileSettings& p) {
    EXPECT_EQ(p.m_rcMain, RECT{});
    EXPECT_EQ(p.m_rcPopup, RECT{});
    EXPECT_EQ(p.m_rcKeylog, RECT{});
    EXPECT_EQ(p.m_rcQR, RECT{});
    EXPECT_EQ(p.m_nPopupDisp, 0);
    EXPECT_EQ(p.m_nFrame, 0);
    EXPECT_EQ(p.m_nCaptDot, 0);
    EXPECT_EQ(p.m_nOsUpdate, 1);
    EXPECT_EQ(p.m_nCaptZoom, 1);
    EXPECT_EQ(p.m_nPosTop, 0);
    EXPECT_EQ(p.m_nPosLeft, 0);
    EXPECT_TRUE(p.m_strRomVersion.isEmpty());
    EXPECT_EQ(p.m_nSizeMaxZoom, 0);
    EXPECT_EQ(p.m_nKeylogFont, 24);
    EXPECT_EQ(p.m_nQRZoom, 1);
    EXPECT_EQ(p.m_nLogWin, 0);
    EXPECT_EQ(p.m_nLogWinTop, 0);
    EXPECT_EQ(p.m_nLogWinLeft, 0);
    EXPECT_EQ(p.m_strComPort, QStringLiteral("COM1"));
    EXPECT_EQ(p.m_nComSpeed, 115200);
    EXPECT_EQ(p.m_nAnsDigits, 23);
    EXPECT_EQ(p.m_nRamBackup, 0);
}

// Every field set to a value of its own, none of them a default.
void FillDistinct(ProfileSettings& p) {
    p.m_rcMain = RECT{1, 2, 3, 4};
    p.m_rcPopup = RECT{5, 6, 7, 8};
    p.m_rcQR = RECT{9, 10, 11, 12};
    p.m_rcKeylog = RECT{13, 14, 15, 16};
    p.m_nPopupDisp = 1;
    p.m_nFrame = 1;
    p.m_nCaptDot = 1;
    p.m_nCaptZoom = 3;
    p.m_nPosTop = 70;
    p.m_nPosLeft = 80;
    p.m_strRomVersion = QStringLiteral("ROM-1");
    p.m_nQRZoom = 4;
    p.m_nOsUpdate = 0;
    p.m_nSizeMaxZoom = 1;
    p.m_nAnsDigits = 15;
    p.m_nRamBackup = 1;
    p.m_nLogWin = 1;
    p.m_nLogWinTop = 510;
    p.m_nLogWinLeft = 520;
    p.m_strComPort = QStringLiteral("COM3");
    p.m_nComSpeed = 9600;
    p.m_nKeylogFont = 30;
}

TEST_F(ProfileSettingsTest, EmptyStoreGivesTheConstructionValues) {
    ExpectConstructionValues(ProfileSettings(false));
    ExpectConstructionValues(ProfileSettings(true));
    // Loading from a missing file must give the same values as not loading, and must not create
    // the file.
    EXPECT_FALSE(QFile::exists(m_path));  // reading writes nothing
}

TEST_F(ProfileSettingsTest, KeylogFontOutsideItsRangeReadsAsTheDefault) {
    // Each stored value paired with the value that both ReadInt and Load must give. Text that is
    // no integer, or a number beyond int such as 3000000000, also yields the default 24.
    const struct {
        QVariant stored;
        int expected;
    } cases[] = {
        {5, 24}, {6, 6}, {72, 72}, {73, 24}, {-1, 24}, {0, 24},
        {QStringLiteral("big"), 24}, {QStringLiteral("3000000000"), 24},
    };
    for (const auto& c : cases) {
        // The same key is overwritten each round, so each case sees only its own value.
        Put("KEYLOGFONT", c.stored);
        EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::KEYLOGFONT), c.expected)
            << c.stored.toString().toStdString();
        EXPECT_EQ(ProfileSettings(true).m_nKeylogFont, c.expected);
    }
}

TEST_F(ProfileSettingsTest, OtherValuesComeBackAsStored) {
    // Only KEYLOGFONT has a range, so other integers keep values that look out of place, such as
    // zoom 0 or speed -5. Missing rectangle coordinates read as 0, giving {-20, 0, 0, 900}.
    Put("CAPTZOOM", 9);
    Put("QR_ZOOM", 0);
    Put("COM_SPEED", -5);
    Put("ANS_DIGITS", 1000);
    Put("M_DISPPOS_X1", -20);
    Put("M_DISPPOS_Y2", 900);
    Put("R_VER", QStringLiteral("版 1.0"));
    Put("COM_PORT", QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::CAPTZOOM), 9);
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::QR_ZOOM), 0);
    ProfileSettings p(true);
    EXPECT_EQ(p.m_nCaptZoom, 9);
    EXPECT_EQ(p.m_nQRZoom, 0);
    EXPECT_EQ(p.m_nComSpeed, -5);
    EXPECT_EQ(p.m_nAnsDigits, 1000);
    EXPECT_EQ(p.m_rcMain, (RECT{-20, 0, 0, 900}));
    EXPECT_EQ(p.m_strRomVersion, QStringLiteral("版 1.0"));
    EXPECT_EQ(p.m_strComPort, QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(ProfileSettingsTest, UnreadableValuesReadAsTheDefault) {
    // Text that is not an integer reads as that setting's default (1, 1 and 115200), and a
    // non-numeric coordinate reads as 0.
    Put("CAPTZOOM", QStringLiteral("two"));
    Put("OSUPDATE", QString());
    Put("COM_SPEED", QStringLiteral("9600baud"));
    Put("QRPOS_X1", QStringLiteral("left"));
    ProfileSettings p(true);
    EXPECT_EQ(p.m_nCaptZoom, 1);
    EXPECT_EQ(p.m_nOsUpdate, 1);
    EXPECT_EQ(p.m_nComSpeed, 115200);
    EXPECT_EQ(p.m_rcQR, RECT{});
}

// Coordinates from a damaged or hand-edited file come back within the range
// of window positions; an inverted rectangle stays inverted.
TEST_F(ProfileSettingsTest, RectangleCoordinatesAreClamped) {
    constexpr int L = ProfileSettings::kCoordinateLimit;
    struct Case {
        const char* what;
        QString x1, y1, x2, y2;
        RECT expected;
    };
    // Each row stores four strings and expects the clamped rectangle. 99999999999 does not fit an
    // int, so it reads as the default 0 instead of being clamped.
    const Case cases[] = {
        {"ordinary", "-300", "20", "500", "700", {-300, 20, 500, 700}},
        {"huge", "2147483647", "2000000000", "2147483647", "2147483647", {L, L, L, L}},
        {"huge negative", "-2147483648", "-2147483648", "-5", "40000", {-L, -L, -5, L}},
        {"inverted", "900", "800", "-2147483648", "100", {900, 800, -L, 100}},
        {"beyond int", "99999999999", "-99999999999", "7", "8", {0, 0, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("M_DISPPOS_X1", c.x1);
        Put("M_DISPPOS_Y1", c.y1);
        Put("M_DISPPOS_X2", c.x2);
        Put("M_DISPPOS_Y2", c.y2);
        // ReadRect and Load both go through ReadRectFrom, so they must clamp in the same way.
        EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, nullptr), c.expected);
        EXPECT_EQ(ProfileSettings(true).m_rcMain, c.expected);
    }
}

TEST_F(ProfileSettingsTest, IndexesWithoutASetting) {
    Put("POPUPDISP", 1);
    // Indexes 1, 16, 99 and -1 name no setting, and MAIN_RECT and R_VER are no integers, so all
    // give 0 even with POPUPDISP stored.
    for (int index : {1, 16, 99, -1, int(ProfileSettings::MAIN_RECT), int(ProfileSettings::R_VER)})
        EXPECT_EQ(ProfileSettings::ReadInt(index), 0) << index;

    Put("DISPPOS_X1", 5);
    RECT r{7, 7, 7, 7};
    // FRAME is no rectangle; the test expects the 7s in r to be replaced by the empty rectangle.
    EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::FRAME, &r), RECT{});
    EXPECT_EQ(r, RECT{});
    // Only X1 is stored, so the other three coordinates read as 0.
    EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, &r), (RECT{5, 0, 0, 0}));
    EXPECT_EQ(r, (RECT{5, 0, 0, 0}));
    EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, nullptr), (RECT{5, 0, 0, 0}));

    QString text = QStringLiteral("kept");
    // COM_SPEED is no text setting, so text is neither read nor changed.
    EXPECT_EQ(ProfileSettings::ReadString(ProfileSettings::COM_SPEED, text), QStringLiteral("kept"));
    EXPECT_EQ(text, QStringLiteral("kept"));
    // COM_PORT is absent from the file, so its default replaces the caller's text.
    EXPECT_EQ(ProfileSettings::ReadString(ProfileSettings::COM_PORT, text), QStringLiteral("COM1"));
    EXPECT_EQ(text, QStringLiteral("COM1"));
}

TEST_F(ProfileSettingsTest, SaveAllWithTheSkipFlagLeavesWindowStateAlone) {
    ProfileSettings p(false);
    // FillDistinct makes every written value differ from its default, so a written key can be told
    // from one read back as a default.
    FillDistinct(p);
    p.SaveAll(true);

    EXPECT_EQ(Get("POPUPDISP").toInt(), 1);
    EXPECT_EQ(Get("FRAME").toInt(), 1);
    EXPECT_EQ(Get("CAPTDOT").toInt(), 1);
    EXPECT_EQ(Get("CAPTZOOM").toInt(), 3);
    EXPECT_EQ(Get("R_VER").toString(), QStringLiteral("ROM-1"));
    EXPECT_EQ(Get("QR_ZOOM").toInt(), 4);
    EXPECT_EQ(Get("OSUPDATE").toInt(), 0);
    EXPECT_EQ(Get("SIZE_MAXZOOM").toInt(), 1);
    EXPECT_EQ(Get("ANS_DIGITS").toInt(), 15);
    EXPECT_EQ(Get("RAM_BACKUP").toInt(), 1);
    EXPECT_EQ(Get("LOGWIN").toInt(), 1);
    EXPECT_EQ(Get("LOGWIN_TOP").toInt(), 510);
    EXPECT_EQ(Get("LOGWIN_LEFT").toInt(), 520);
    EXPECT_EQ(Get("COM_PORT").toString(), QStringLiteral("COM3"));
    EXPECT_EQ(Get("COM_SPEED").toInt(), 9600);
    // POS_TOP and POS_LEFT are never saved by SaveAll; the skip flag leaves out KEYLOGFONT and the
    // rectangle keys.
    for (const char* name : {"KEYLOGFONT", "POS_TOP", "POS_LEFT", "M_DISPPOS_X1", "M_DISPPOS_Y2",
                             "DISPPOS_X1", "QRPOS_X1", "KEYLOGPOS_X1", "KEYLOGPOS_Y2"})
        EXPECT_FALSE(Has(name)) << name;
}

TEST_F(ProfileSettingsTest, SaveAllWithoutTheSkipFlagWritesWindowStateToo) {
    ProfileSettings p(false);
    FillDistinct(p);
    p.SaveAll(false);

    EXPECT_FALSE(Has("POS_TOP"));
    EXPECT_FALSE(Has("POS_LEFT"));
    EXPECT_EQ(Get("KEYLOGFONT").toInt(), 30);
    // Reading back through a new record checks the names and order of all four coordinates at
    // once; m_nPosTop comes back 0 because POS_TOP was never written.
    ProfileSettings back(true);
    EXPECT_EQ(back.m_rcMain, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(back.m_rcPopup, (RECT{5, 6, 7, 8}));
    EXPECT_EQ(back.m_rcQR, (RECT{9, 10, 11, 12}));
    EXPECT_EQ(back.m_rcKeylog, (RECT{13, 14, 15, 16}));
    EXPECT_EQ(back.m_nKeylogFont, 30);
    EXPECT_EQ(back.m_nCaptZoom, 3);
    EXPECT_EQ(back.m_nPosTop, 0);
    EXPECT_EQ(Get("M_DISPPOS_X1").toInt(), 1);
    EXPECT_EQ(Get("M_DISPPOS_Y1").toInt(), 2);
    EXPECT_EQ(Get("M_DISPPOS_X2").toInt(), 3);
    EXPECT_EQ(Get("M_DISPPOS_Y2").toInt(), 4);
}

TEST_F(ProfileSettingsTest, ASecondRecordsWriteIsSeenByTheFirstRecordsReread) {
    // Stands for the main window's long-lived record beside a short-lived record of another
    // window.
    ProfileSettings main(true);
    {
        ProfileSettings other(false);
        other.m_nLogWinTop = 77;
        other.SaveInt(ProfileSettings::LOGWIN_TOP);
        other.m_strComPort = QStringLiteral("COM4");
        // SaveInt also writes text settings such as COM_PORT.
        other.SaveInt(ProfileSettings::COM_PORT);
    }
    // ReadInt is static, so calling it through main reads the store and not main's field.
    EXPECT_EQ(main.ReadInt(ProfileSettings::LOGWIN_TOP), 77);
    EXPECT_EQ(main.m_nLogWinTop, 0);  // the field itself changes only on a read into it
    main.m_nLogWinTop = main.ReadInt(ProfileSettings::LOGWIN_TOP);
    // ReadString writes into whatever it is given as dest; passing the field refreshes that one
    // value in the record.
    main.ReadString(ProfileSettings::COM_PORT, main.m_strComPort);
    EXPECT_EQ(main.m_nLogWinTop, 77);
    EXPECT_EQ(main.m_strComPort, QStringLiteral("COM4"));
}

// SetInt stores the value before it saves, for every integer setting.
TEST_F(ProfileSettingsTest, SetIntStoresAndSavesEveryIntegerSetting) {
    // Every integer index. Values 41 to 56 in this order give CAPTDOT 43, POS_TOP 45, POS_LEFT 46,
    // ANS_DIGITS 50 and COM_SPEED 56. KEYLOGFONT (18) gets 52, inside 6..72.
    const int indexes[] = {2, 3, 4, 5, 7, 8, 10, 12, 13, 14, 15, 18, 50, 51, 52, 54};
    ProfileSettings p(false);
    int value = 40;
    for (int index : indexes) {
        ++value;  // 41.. stays inside KEYLOGFONT's range
        p.SetInt(index, value);
        EXPECT_EQ(ProfileSettings::ReadInt(index), value) << index;
    }
    ProfileSettings back(true);
    EXPECT_EQ(back.m_nCaptDot, 43);
    // POS_TOP and POS_LEFT are stored by SetInt even though SaveAll never writes them.
    EXPECT_EQ(back.m_nPosTop, 45);
    EXPECT_EQ(back.m_nPosLeft, 46);
    EXPECT_EQ(back.m_nAnsDigits, 50);
    EXPECT_EQ(p.m_nCaptDot, 43);
    EXPECT_EQ(p.m_nComSpeed, 56);
}

TEST_F(ProfileSettingsTest, SetIntOnAnotherIndexSavesThatIndexUnchanged) {
    ProfileSettings p(false);
    p.m_rcQR = RECT{1, 1, 2, 2};
    // QR_RECT has no integer field, so the rectangle keeps its value, but SaveInt still writes it.
    p.SetInt(ProfileSettings::QR_RECT, 99);
    EXPECT_EQ(p.m_rcQR, (RECT{1, 1, 2, 2}));
    EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, nullptr), (RECT{1, 1, 2, 2}));
    // The key list is taken first, so it can show that saves of the unused indexes 1 and 16 add no
    // key.
    const QStringList before = QSettings(m_path, QSettings::IniFormat).allKeys();
    p.SetInt(1, 5);
    p.SetInt(16, 5);
    EXPECT_EQ(QSettings(m_path, QSettings::IniFormat).allKeys(), before);
}

TEST_F(ProfileSettingsTest, SaveIntWritesIntegersRectanglesAndTexts) {
    ProfileSettings p(false);
    FillDistinct(p);
    p.SaveInt(ProfileSettings::CAPTDOT);
    EXPECT_EQ(Get("CAPTDOT").toInt(), 1);
    p.SaveInt(ProfileSettings::R_VER);
    p.SaveInt(ProfileSettings::COM_PORT);
    EXPECT_EQ(Get("R_VER").toString(), QStringLiteral("ROM-1"));
    EXPECT_EQ(Get("COM_PORT").toString(), QStringLiteral("COM3"));
    p.SaveInt(ProfileSettings::KEYLOG_RECT);
    EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::KEYLOG_RECT, nullptr), (RECT{13, 14, 15, 16}));

    const QStringList before = QSettings(m_path, QSettings::IniFormat).allKeys();
    p.SaveInt(1);
    p.SaveInt(16);
    // FRAME is no rectangle, so SaveRect writes nothing for it.
    p.SaveRect(ProfileSettings::FRAME);
    EXPECT_EQ(QSettings(m_path, QSettings::IniFormat).allKeys(), before);
}

TEST_F(ProfileSettingsTest, SetRectAndSetString) {
    ProfileSettings p(false);
    p.SetRect(ProfileSettings::POPUP_RECT, RECT{10, 20, 300, 400});
    EXPECT_EQ(p.m_rcPopup, (RECT{10, 20, 300, 400}));
    EXPECT_EQ(ProfileSettings(true).m_rcPopup, (RECT{10, 20, 300, 400}));
    // A rectangle sent to an integer index is dropped, and nothing is written under CAPTZOOM.
    p.SetRect(ProfileSettings::CAPTZOOM, RECT{1, 1, 1, 1});
    EXPECT_FALSE(Has("CAPTZOOM"));

    p.SetString(ProfileSettings::R_VER, QStringLiteral("JP 2.01"));
    EXPECT_EQ(p.m_strRomVersion, QStringLiteral("JP 2.01"));
    EXPECT_EQ(ProfileSettings(true).m_strRomVersion, QStringLiteral("JP 2.01"));
    p.SetString(ProfileSettings::CAPTZOOM, QStringLiteral("x"));
    EXPECT_FALSE(Has("CAPTZOOM"));
}

// Sets or clears the immutable flag of path, which stops root too; false
// when the file system or the process's rights do not allow it.
bool SetImmutable(const QString& path, bool on) {
    // O_NONBLOCK keeps the open from waiting on a special file. The flags are read, changed and
    // written back, so the file's other flags stay as they were.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// The immutable flag on a file or folder for as long as it lives.
class Immutable {
public:
    // m_set records whether setting the flag worked, so the destructor clears only a flag this
    // object set, and the temporary folder can then be removed.
    explicit Immutable(QString path) : m_path(std::move(path)), m_set(SetImmutable(m_path, true)) {}
    ~Immutable() {
        if (m_set) SetImmutable(m_path, false);
    }
    bool IsSet() const { return m_set; }

private:
    QString m_path;
    bool m_set;
};

// A missing or unreadable file gives an empty array, which callers compare with the bytes they
// expect.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The whole record saved to path, CAPTZOOM 2: the old file of a failed save.
QByteArray SaveOldFile(const QString& path) {
    // Leaves the override pointing at path, which callers either rely on or replace.
    SettingsStore::SetFilePathOverride(path);
    ProfileSettings old(false);
    old.m_nCaptZoom = 2;
    old.SaveAll(false);
    return Contents(path);
}

QStringList Entries(const QString& folder) {
    // Hidden entries are listed too, so a leftover file whose name starts with a dot still shows.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// How a save on a full file system went, in a child of its own: a private
// mount of a small tmpfs at fs holds the old file in config/ and a filler
// that takes the rest of its room.
enum FullDiskEnd : int { kFullDiskAsExpected = 0, kFullDiskFileChanged = 1, kFullDiskLeftovers = 2, kFullDiskNoMount = 77 };
// Runs in a forked child, so the mount namespace, the tmpfs and the full disk stay out of the test
// process; the exit code carries the result back.
int SaveOnAFullDisk(const QString& fs, const QString& path) {
    // Flushing stdio before fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // In the child, alarm(20) ends a run that hangs, and the parent then reports 128 plus the
    // signal number.
    if (pid == 0) {
        ::alarm(20);
        const QByteArray mountPoint = QFile::encodeName(fs);
        // A mount namespace of its own, with / made private recursively, keeps the tmpfs mount out
        // of the parent's view. A failure, for instance without the right to mount, exits with
        // kFullDiskNoMount so that the row is skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(kFullDiskNoMount);
        // The tmpfs hides whatever was under fs, so the config folder and the old file are made
        // afresh on it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray oldBytes = SaveOldFile(path);
        // Writes 4096-byte blocks until write fails, which on a 64k tmpfs means the file system is
        // full.
        const int filler = ::open((mountPoint + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<char> block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        // The save under test: a record loaded from the old file sets CAPTZOOM to 3, which cannot
        // be stored.
        ProfileSettings(true).SetInt(ProfileSettings::CAPTZOOM, 3);
        std::fflush(nullptr);
        // _exit skips the destructors and atexit handlers copied from the test process, so the
        // child ends without running gtest's teardown.
        if (Contents(path) != oldBytes) ::_exit(kFullDiskFileChanged);
        if (Entries(QFileInfo(path).absolutePath()) != QStringList{QStringLiteral("settings.ini")})
            ::_exit(kFullDiskLeftovers);
        ::_exit(kFullDiskAsExpected);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal, e.g. by the alarm, gives 128 plus the signal number, which
    // differs from every FullDiskEnd code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A save that cannot be stored: the value is lost, the old file stays as it
// was, and standard error gets one line that names the file and the reason
// (once nothing at all was said). Each failure stops root too; the full file
// system and the immutable flag need rights a test may not have (then the
// row is skipped). Qt keeps a lost change in memory for the file, so the
// file itself is looked at, not read through the settings.
TEST_F(ProfileSettingsTest, AFailedSaveKeepsTheOldFileAndSaysWhyInOneLine) {
    enum class Failure { ParentIsAFile, FullDisk, ImmutableFile, ImmutableFolder, FolderInItsPlace };
    struct Row {
        const char* what;
        Failure failure;
        const char* reason;
    };
    // Each reason is the text expected after the colon in the single line on standard error.
    const Row rows[] = {
        {"its folder cannot be made: the parent is a regular file", Failure::ParentIsAFile, "Not a directory"},
        {"a full file system", Failure::FullDisk, "No space left on device"},
        {"the file made immutable", Failure::ImmutableFile, "Operation not permitted"},
        {"its folder made immutable", Failure::ImmutableFolder, "Operation not permitted"},
        {"a folder in its place", Failure::FolderInItsPlace, "It is not a file (a folder, a pipe or a device)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("config"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QString path = folder + QStringLiteral("/settings.ini");
        // Every row starts from a complete old file in config/, which must stay byte for byte the
        // same.
        const QByteArray oldBytes = SaveOldFile(path);
        ASSERT_FALSE(oldBytes.isEmpty());

        std::unique_ptr<Immutable> immutable;
        switch (row.failure) {
        // A regular file named blocker stands where a folder is needed, so blocker/sub cannot be
        // made.
        case Failure::ParentIsAFile: {
            const QString blocker = dir.filePath(QStringLiteral("blocker"));
            QFile f(blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            path = blocker + QStringLiteral("/sub/settings.ini");
            break;
        }
        case Failure::FullDisk:
            // A path on the tmpfs that the child mounts; fs is made here as its mount point.
            path = dir.filePath(QStringLiteral("fs/config/settings.ini"));
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("fs"))));
            break;
        case Failure::ImmutableFile: immutable = std::make_unique<Immutable>(path); break;
        case Failure::ImmutableFolder: immutable = std::make_unique<Immutable>(folder); break;
        case Failure::FolderInItsPlace:
            path = dir.filePath(QStringLiteral("place/settings.ini"));
            // mkpath makes settings.ini itself a folder.
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        }
        // Setting the flag needs rights the process may lack; in that case the row is skipped.
        if (immutable && !immutable->IsSet()) {
            std::printf("(%s: skipped, the immutable flag cannot be set here)\n", row.what);
            continue;
        }
        SettingsStore::SetFilePathOverride(path);

        // The capture redirects the standard error descriptor, which the forked child inherits, so
        // the child's line is captured too.
        testing::internal::CaptureStderr();
        int fullDisk = kFullDiskAsExpected;
        if (row.failure == Failure::FullDisk) {
            fullDisk = SaveOnAFullDisk(dir.filePath(QStringLiteral("fs")), path);
        } else {
            ProfileSettings p(true);
            p.SetInt(ProfileSettings::CAPTZOOM, 3);
            // The field takes the value even though the save fails; the value then lives only in
            // memory.
            EXPECT_EQ(p.m_nCaptZoom, 3);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // A child that could not mount leaves nothing to check.
        if (fullDisk == kFullDiskNoMount) {
            std::printf("(%s: skipped, no file system can be mounted here)\n", row.what);
            continue;
        }
        EXPECT_EQ(fullDisk, kFullDiskAsExpected) << "1: the old file changed, 2: files left beside it";

        EXPECT_EQ(said, "settings: \"" + path.toStdString() + "\" could not be written: " + row.reason + "\n");
        // The old file is checked where it was written in config/, which for several rows is not
        // path.
        EXPECT_EQ(Contents(folder + QStringLiteral("/settings.ini")), oldBytes);
        EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("settings.ini")}) << "nothing left beside the file";
        // blocker/sub/settings.ini must not exist, and the folder standing in place of the file
        // must stay empty.
        if (row.failure == Failure::ParentIsAFile) {
            EXPECT_FALSE(QFileInfo::exists(path));
        } else if (row.failure == Failure::FolderInItsPlace) {
            EXPECT_TRUE(Entries(path).isEmpty());
        }
    }
}

// Every setting is saved by a store of its own, so one exit saves many
// times: a file whose saves fail is named once, not once a setting, and
// again only after a save of it has succeeded in between.
TEST_F(ProfileSettingsTest, AFileWhoseSavesFailIsNamedOnceUntilASaveSucceeds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("place/settings.ini"));
    const std::string line =
        "settings: \"" + path.toStdString() + "\" could not be written: It is not a file (a folder, a pipe or a device).\n";
    SettingsStore::SetFilePathOverride(path);
    // Each call saves the whole record and then one setting, many store openings that all fail in
    // the same way, and returns everything said on standard error.
    const auto saveAll = [] {
        testing::internal::CaptureStderr();
        ProfileSettings(true).SaveAll(false);
        ProfileSettings(true).SetInt(ProfileSettings::CAPTZOOM, 3);
        return testing::internal::GetCapturedStderr();
    };
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(saveAll(), line) << "the first failing saves";
    EXPECT_EQ(saveAll(), "") << "still failing: already said";
    // Removing the folder lets the next saves create the file and succeed, which resets the
    // once-only notice.
    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_EQ(saveAll(), "") << "a save that succeeds";
    // The file made by the good save is replaced by a folder again, so the failure must be named
    // anew.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(saveAll(), line) << "failing again after a good save";
}

// The settings file's place taken by something that is no readable file:
// the settings read as their defaults at once, and what stands there is left
// alone (a save into it is lost). A missing or an empty file is simply an
// empty store, which the save fills.
TEST_F(ProfileSettingsTest, ASettingsFileThatIsNoReadableFileGivesTheDefaultsAtOnce) {
    using odd_paths::Kind;
    // Paths() gives each case with its kind, its path and a description for the trace.
    const odd_paths::OddPaths odd(m_dir.filePath(QStringLiteral("odd")).toStdString(), "settings.ini");
    for (const odd_paths::OddPath& path : odd.Paths()) {
        SCOPED_TRACE(path.what);
        SettingsStore::SetFilePathOverride(QString::fromStdString(path.path));
        int stored = 0;
        // The whole load, set, save and read must return at once; this matters most for a FIFO,
        // where an open for reading can wait for a writer.
        EXPECT_TRUE(odd_paths::ReturnsAtOnce(
            [&] {
                ProfileSettings p(true);
                ExpectConstructionValues(p);
                p.SetInt(ProfileSettings::CAPTZOOM, 3);
                p.SaveAll(false);
                stored = ProfileSettings::ReadInt(ProfileSettings::CAPTZOOM);
            },
            odd.Fifo()));
        struct stat st {};
        switch (path.kind) {
        case Kind::Missing:
        // A missing or empty file works as an empty store, so CAPTZOOM 3 is saved and read back.
        case Kind::Empty: EXPECT_EQ(stored, 3); break;
        case Kind::Folder:
            // 1 is CAPTZOOM's default: the save was lost and the read fell back to it.
            EXPECT_EQ(stored, 1);
            EXPECT_TRUE(QDir(QString::fromStdString(path.path)).isEmpty()) << "nothing written into the folder";
            break;
        case Kind::Fifo:
            EXPECT_EQ(stored, 1);
            EXPECT_TRUE(::stat(path.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
            break;
        case Kind::DanglingLink: break;  // the save may go where the link points
        case Kind::Unreadable:
            EXPECT_EQ(stored, 1);
            // An unchanged size of 5 bytes shows the file was not rewritten.
            EXPECT_TRUE(::stat(path.path.c_str(), &st) == 0 && st.st_size == 5) << "the file is left as it was";
            break;
        }
    }
}

// Uses the real location instead of the override, so it changes XDG_CONFIG_HOME and HOME and puts
// them back at the end.
TEST(SettingsStoreLocation, FileLandsUnderTheConfigFolderInItsGroup) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    // An empty override makes FilePath build the location from the environment.
    SettingsStore::SetFilePathOverride(QString());

    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString expected = dir.path() + QStringLiteral("/VARNE/T6EMU/TESSARON/") +
                             QStringLiteral("emu_profile_settings_test.ini");
    // The base name of the file is the program name, here the test binary's.
    EXPECT_EQ(SettingsStore::ProgramName(), QStringLiteral("emu_profile_settings_test"));
    EXPECT_EQ(SettingsStore::FilePath(), expected);
    ProfileSettings p(false);
    p.SetInt(ProfileSettings::CAPTZOOM, 2);
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The first line is the group header, and each value sits beneath it as plain key=value.
    EXPECT_EQ(lines.value(0).trimmed(), QByteArray("[qn-Tessaron]"));
    EXPECT_TRUE(lines.contains(QByteArray("CAPTZOOM=2")));

    // Without XDG_CONFIG_HOME (or with a relative one): ~/.config.
    qputenv("HOME", dir.path().toUtf8());
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, the same as when it is
    // unset.
    qputenv("XDG_CONFIG_HOME", QByteArray("relative/path"));
    EXPECT_EQ(SettingsStore::FilePath(),
              dir.path() + QStringLiteral("/.config/VARNE/T6EMU/TESSARON/emu_profile_settings_test.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStore::FilePath(),
              dir.path() + QStringLiteral("/.config/VARNE/T6EMU/TESSARON/emu_profile_settings_test.ini"));

    // A null QByteArray means the variable was unset before, so it is unset again instead of being
    // set empty.
    if (oldXdg.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldXdg);
    if (oldHome.isNull()) qunsetenv("HOME"); else qputenv("HOME", oldHome);
}

}  // namespace
