// The platform seams without a window: which web addresses and local files
// may be opened, the test doubles, and putting doubles in place of the real
// services.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <thread>

#include "platform/Services.h"
#include "platform/TestDoubles.h"

using namespace platform;

namespace {

// Each case is checked twice, by IsWebUrl and by the recording double's OpenWebUrl, so the double
// accepts exactly what the check accepts. Only an absolute http or https address with a host
// passes, whatever the case of the scheme. Other schemes, scheme-relative or bare host names, an
// empty host and any whitespace inside, including non-ASCII spaces, are refused, while a non-ASCII
// host name passes.
TEST(WebUrl, OnlyAbsoluteHttpAndHttpsAddressesOpen) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"http://example.com/", true},
        {"https://example.com/path?q=1#top", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"http://192.0.2.1:8080/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:someone@example.com", false},
        {"example.com", false},
        {"//example.com/x", false},
        {"http://", false},
        {"http:///path", false},
        {"http://exa mple.com/", false},
        {"http://exa\u3000mple.com/", false},
        {"http://example.com/a\u00A0b", false},
        {"http://example.com/\u0085", false},
        {"http://\u4F8B\u3048.jp/", true},
        {"", false},
    };
    // Refused addresses are not recorded as launched.
    RecordingUrls urls;
    for (const auto& c : cases) {
        EXPECT_EQ(IsWebUrl(QString::fromUtf8(c.url)), c.opens) << c.url;
        EXPECT_EQ(urls.OpenWebUrl(QString::fromUtf8(c.url)), c.opens) << c.url;
    }
    // Five cases open: the two plain addresses, the upper-case one, the numeric host with a port
    // and the non-ASCII host. So five launches are recorded.
    EXPECT_EQ(urls.Launched().size(), 5);
}

// The file name mixes non-ASCII letters and a space, so the path-to-URL step must carry both.
TEST(ServicesSeam, OnlyExistingLocalFilesOpen) {
    // QTemporaryDir removes the folder and the file in it when it goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/評価 list.htm");
    QFile created(file);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();
    RecordingUrls urls;
    const struct {
        QString path;
        bool opens;
    } cases[] = {
        {file, true},
        {dir.path(), false},                                 // a folder
        {dir.path() + QStringLiteral("/missing.htm"), false},
        {QStringLiteral("relative.htm"), false},
        {QString(), false},
        {QStringLiteral("https://example.com/"), false},     // not a path
    };
    // Only the existing regular file opens; a folder, a missing file, a relative path, an empty
    // string and a web address are all refused.
    for (const auto& c : cases) EXPECT_EQ(urls.OpenLocalFile(c.path), c.opens) << c.path.toStdString();
    // Exactly one launch is recorded, in the form QUrl::fromLocalFile gives for the file.
    EXPECT_EQ(urls.Launched(), QStringList{QUrl::fromLocalFile(file).toString()});
}

// Each ScopedServices puts its members in place for its lifetime, and the previous set comes back
// when it is destroyed, innermost scope first.
TEST(ServicesSeam, ScopedDoublesReplaceAndRestore) {
    const Services& real = CurrentServices();
    // With no scope active, the current services are the Qt ones.
    EXPECT_EQ(real.clock, QtServices().clock);
    {
        RecordingServices doubles;
        ScopedServices scope(doubles.services());
        EXPECT_EQ(CurrentServices().messageBox, &doubles.messageBox);
        EXPECT_EQ(CurrentServices().clock, &doubles.clock);
        {
            // Members left out stay those of the services in place before.
            FakeClock other;
            // Value-initialised, so every member but clock is null; the checks below show null
            // members fall through to the enclosing scope's doubles.
            Services only{};
            only.clock = &other;
            ScopedServices inner(only);
            EXPECT_EQ(CurrentServices().clock, &other);
            EXPECT_EQ(CurrentServices().messageBox, &doubles.messageBox);
        }
        // Leaving the inner scope brings back the outer doubles' clock.
        EXPECT_EQ(CurrentServices().clock, &doubles.clock);
    }
    // After both scopes end, the Qt clock and message box are back.
    EXPECT_EQ(CurrentServices().clock, QtServices().clock);
    EXPECT_EQ(CurrentServices().messageBox, QtServices().messageBox);
}

// Queued answers are handed out in the order queued. Once none is left, Show answers IDOK, as the
// second call shows even with MB_YESNO.
TEST(ServicesSeam, RecordingMessageBoxKeepsCallsAndAnswersInOrder) {
    RecordingMessageBox box;
    box.QueueAnswer(IDNO);
    EXPECT_EQ(box.Show(nullptr, QString::fromUtf8("ＯＦＦされました！"), QStringLiteral("Title"), MB_OK),
              IDNO);
    EXPECT_EQ(box.Show(nullptr, QStringLiteral("second"), QString(), MB_YESNO), IDOK);
    // Each call keeps its text, caption and type, in call order.
    auto calls = box.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, QString::fromUtf8("ＯＦＦされました！"));
    EXPECT_EQ(calls[0].caption, QStringLiteral("Title"));
    EXPECT_EQ(calls[1].type, MB_YESNO);
}

// While the clipboard is unavailable, SetContent fails and leaves the earlier content as it was.
TEST(ServicesSeam, RecordingClipboardCanBeUnavailable) {
    RecordingClipboard clipboard;
    ClipboardContent content;
    content.text = QStringLiteral("1+2=");
    content.rtf = QByteArray("{\\rtf1 1+2=}");
    EXPECT_TRUE(clipboard.SetContent(content));
    clipboard.SetAvailable(false);
    ClipboardContent other;
    other.text = QStringLiteral("lost");
    EXPECT_FALSE(clipboard.SetContent(other));
    EXPECT_EQ(clipboard.Content().text, QStringLiteral("1+2="));
    EXPECT_EQ(clipboard.Content().rtf, QByteArray("{\\rtf1 1+2=}"));
    // Forms never set stay empty optionals.
    EXPECT_FALSE(clipboard.Content().html.has_value());
    // Only the successful set is counted, so the refused one leaves the count at 1.
    EXPECT_EQ(clipboard.SetCount(), 1);
}

// Time is virtual: NowMs moves only through SleepMs and Advance, not with real time.
TEST(ServicesSeam, FakeClockMovesOnlyWhenSleptOn) {
    FakeClock clock;
    EXPECT_EQ(clock.NowMs(), 0);
    // The sleeps run on a second thread and are read after join: 36 sleeps of 15 ms give 540 ms.
    std::thread sleeper([&] {
        for (int i = 0; i < 36; ++i) clock.SleepMs(15);
    });
    sleeper.join();
    EXPECT_EQ(clock.NowMs(), 540);
    EXPECT_EQ(clock.SleepCount(), 36);
    // Advance moves the clock without counting as sleep, so NowMs becomes 550 while SleptMs stays
    // 540.
    clock.Advance(10);
    EXPECT_EQ(clock.NowMs(), 550);
    EXPECT_EQ(clock.SleptMs(), 540);
}

// The wall clock starts at a fixed UTC midnight and, once set, follows the virtual clock from the
// moment it was set.
TEST(ServicesSeam, FakeWallClockKeepsItsOffsetAndMovesWithTheClock) {
    FakeClock clock;
    EXPECT_EQ(clock.WallClock(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    // Time advanced before SetWallClock does not shift the wall time that is set.
    clock.Advance(5000);
    const QDateTime tokyo(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, 9 * 3600);
    clock.SetWallClock(tokyo);
    EXPECT_EQ(clock.WallClock().time(), QTime(23, 59, 58));
    // 2.5 s after 23:59:58 the wall time reads 00:00:00.500 on the next day, still at +9 h, which
    // is 15:00:00.500 in UTC.
    clock.Advance(2500);
    const QDateTime later = clock.WallClock();
    EXPECT_EQ(later.date(), QDate(2025, 1, 1));
    EXPECT_EQ(later.time(), QTime(0, 0, 0, 500));
    EXPECT_EQ(later.offsetFromUtc(), 9 * 3600);
    EXPECT_EQ(later.toUTC().time(), QTime(15, 0, 0, 500));
}

// Uses the real Qt clock, so only a lower bound holds: at least 20 ms pass across a 20 ms sleep.
TEST(ServicesSeam, SystemClockSleeps) {
    ClockService* clock = QtServices().clock;
    const int64_t start = clock->NowMs();
    clock->SleepMs(20);
    EXPECT_GE(clock->NowMs() - start, 20);
}

}  // namespace
