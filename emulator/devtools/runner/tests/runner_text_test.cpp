// The batch runner's text and path helpers: lines of CP932 text files, a
// script's base and folder, paths written in lists and calls, plain file
// names and the ASCII-only case folding.
#include <gtest/gtest.h>

#include "devtools/runner/RunnerPaths.h"
#include "devtools/runner/RunnerText.h"

using namespace runner;

namespace {

// Cases that pin down how SplitTextLines reads bytes. CR LF and a bare LF both end a line, and a
// lone CR stays inside its line. A line end at the very end adds no empty line, but empty lines
// before text do count. The first 0x1A byte ends the text even in the middle of a line, so
// "a\x1A\r\nb" yields only "a". Byte pairs are read as CP932.
TEST(RunnerText, LinesOfEightBitText) {
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"no line end at the end", "a\r\nb", {"a", "b"}},
        {"empty lines count", "\r\n\r\na", {"", "", "a"}},
        {"a lone CR stays", "a\rb\r", {"a\rb\r"}},
        {"nothing", "", {}},
        // The text ends at its first 0x1A, wherever it stands.
        {"0x1A ends the text", QByteArray("a\x1A\r\nb"), {"a"}},
        {"0x1A after the last line end", QByteArray("a\r\nb\r\n\x1A"), {"a", "b"}},
        {"0x1A at the start", QByteArray("\x1A" "a\r\n"), {}},
        {"0x1A between CP932 characters", QByteArray("[\x83\xCE]\x1A[\x83\xCE]\r\n"), {QStringLiteral("[π]")}},
        {"CP932", "[\x81\x7E]\t[\x83\xCE]\r\n[\\]", {QStringLiteral("[×]\t[π]"), QStringLiteral("[\\]")}},
    };
    // The whole list is compared, so an extra trailing empty line or a line kept past 0x1A fails
    // the case.
    for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.bytes), c.lines) << c.name;
}

// ScriptBase drops only the last dot suffix of the last path part: "/t/a.b/key.x.y" gives
// "/t/a.b/key.x". A dot that appears only in a folder leaves the path whole, and "/t/.hidden"
// loses its entire name. ScriptFolder drops the last part and its slash, so "/case.key" gives ""
// rather than "/".
TEST(RunnerPaths, BaseAndFolderOfAScript) {
    const struct {
        const char* path;
        const char* base;
        const char* folder;
    } cases[] = {
        {"/t/case.key", "/t/case", "/t"},
        {"/t/a.b/key", "/t/a.b/key", "/t/a.b"},
        {"/t/a.b/key.x.y", "/t/a.b/key.x", "/t/a.b"},
        {"/t/.hidden", "/t/", "/t"},
        {"/case.key", "/case", ""},
        {"case.key", "case", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptBase(QString::fromUtf8(c.path)).toStdString(), c.base) << c.path;
        EXPECT_EQ(ScriptFolder(QString::fromUtf8(c.path)).toStdString(), c.folder) << c.path;
    }
}

// ResolveWrittenPath turns backslashes into slashes and joins a relative name to the folder of the
// file beside it: "lib\\sub.key" beside "/s/main.key" gives "/s/lib/sub.key". ".." is kept, not
// collapsed. Trailing dots and spaces are trimmed, and a leading slash or backslash makes the path
// absolute.
TEST(RunnerPaths, WrittenPathsAreTakenBesideTheirFile) {
    const struct {
        const char* beside;
        const char* written;
        const char* path;
    } cases[] = {
        {"/s/main.key", "sub.key", "/s/sub.key"},
        {"/s/main.key", "lib\\sub.key", "/s/lib/sub.key"},
        {"/s/main.key", "../up.key", "/s/../up.key"},
        {"/s/main.key", "/abs/x.key", "/abs/x.key"},
        {"/s/main.key", "\\abs\\x.key", "/abs/x.key"},
        {"/s/main.key", "sub.key. . ", "/s/sub.key"},
        {"/s/main.key", "dir/..", "/s/dir/.."},
        {"/s/main.key", "評価\\テスト.key", "/s/評価/テスト.key"},
        // A drive letter means nothing here: the name stays relative.
        {"/s/main.key", "C:\\t\\x.key", "/s/C:/t/x.key"},
        {"/main.key", "x.key", "/x.key"},
        {"main.key", "x.key", "x.key"},
    };
    // When the beside file has no folder ("main.key"), the written name comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(ResolveWrittenPath(QString::fromUtf8(c.beside), QString::fromUtf8(c.written)).toStdString(), c.path)
            << c.written;
}

// FileInFolder joins only a plain name and returns empty for anything else. "..efl" is plain,
// while an empty name, "." or "..", either separator, a leading slash or an embedded NUL is not.
TEST(RunnerPaths, NamesThatStayInsideTheirFolder) {
    EXPECT_EQ(FileInFolder(QStringLiteral("/p"), QStringLiteral("run.efl")), QStringLiteral("/p/run.efl"));
    EXPECT_EQ(FileInFolder(QStringLiteral("/p"), QStringLiteral("..efl")), QStringLiteral("/p/..efl"));
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                               QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("/abs"),
                               QStringLiteral("a") + QChar(0)}) {
        EXPECT_FALSE(IsPlainFileName(bad)) << bad.toStdString();
        EXPECT_TRUE(FileInFolder(QStringLiteral("/p"), bad).isEmpty()) << bad.toStdString();
    }
}

// Only ASCII letters fold, so Greek and accented capitals stay distinct, and lengths must match
// exactly.
TEST(RunnerText, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase(u"[AC/On]", u"[ac/on]"));
    EXPECT_FALSE(EqualsNoCase(u"[π]", u"[Π]"));
    EXPECT_FALSE(EqualsNoCase(u"[é]", u"[É]"));
    EXPECT_FALSE(EqualsNoCase(u"[AC]", u"[AC] "));
    // A five-character prefix check cannot tell "#loopend" from "#loop", and a text shorter than
    // the count ("#pa") never matches.
    EXPECT_TRUE(PrefixEqualsNoCase(u"#LOOPEND", u"#loop", 5));
    EXPECT_TRUE(PrefixEqualsNoCase(u"#breakpoint", u"#break", 6));
    EXPECT_FALSE(PrefixEqualsNoCase(u"#pa", u"#pass", 5));
}

}  // namespace
