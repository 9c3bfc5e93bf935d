// The batch runner's files on disk: result files beside each script, the run
// log's bytes, what a call closes, keeps and reopens, the guard against
// creating a file over one the runner holds open, the entry list and the
// error list.
#include <gtest/gtest.h>

#include <QDir>

#include "RunnerTestSupport.h"
#include "devtools/runner/RunFiles.h"
#include "devtools/runner/ScriptReader.h"

using namespace runner;
using namespace runner_test;

namespace {

// Adds helpers to RunnerFixture for the file tests: Script writes scripts into the temporary
// folder, Next reads and consumes one token, Write appends to a file the runner holds open, and
// MainAfterItsFirstKey builds the call scenario that several tests share.
class RunnerFiles : public RunnerFixture {
protected:
    // Writes a script file (CP932, CR LF) and returns its path.
    QString Script(const QString& relative, std::initializer_list<QString> lines) {
        const QString path = Path(relative);
        // Cp932Lines ends every line with CR LF, so the reader sees the bytes a real script file
        // holds. WriteBytes first creates any missing folder, such as "t/sub".
        WriteBytes(path, Cp932Lines(lines));
        return path;
    }

    // Reads the next token and consumes it; "" when there is none.
    static QString Next(RunnerState& state) {
        QString token;
        // An empty QString stands for "no token"; callers read state.readStop to learn why.
        if (!ReadNextToken(state, token)) return {};
        // A bracketed token is left in place by ReadNextToken. Moving the position to tokenEnd
        // consumes it, so the next call reads the following token and not the same one again.
        state.position = state.tokenEnd;
        return token;
    }

    static void Write(QFile& file, const QByteArray& bytes) {
        // An ASSERT in this helper only leaves the helper. The test goes on with the failure
        // recorded, and the file's name is shown in the message.
        ASSERT_TRUE(file.isOpen()) << file.fileName().toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A run of "t/main.key" ([1], "#call called", [2]) after its first key,
    // with "ans", "other" and "cpi" and the suffix written into its three
    // replay files; *header gets its log as it stands then.
    std::unique_ptr<RunnerState> MainAfterItsFirstKey(const char* called, const QByteArray& suffix,
                                                      QByteArray* header) {
        // The called path is resolved against the caller's folder "t/", as "sub\\s.key" resolves
        // to t/sub/s.key in a later test.
        const QString main = Script(QStringLiteral("t/main.key"),
                                    {QStringLiteral("[1]"), QStringLiteral("#call ") + QString::fromUtf8(called),
                                     QStringLiteral("[2]")});
        auto state = NewRun({main});
        // Once the first token is read, main's run files are open, so these writes land in
        // t/main_replay.ans, .other and .cpi. The cpi write has no CR LF, so later appends show
        // exactly where each write starts.
        EXPECT_EQ(Next(*state), QStringLiteral("[1]"));
        Write(state->files.replayAns, "ans" + suffix + "\r\n");
        Write(state->files.replayOther, "other" + suffix + "\r\n");
        Write(state->files.replayCpi, "cpi" + suffix);
        *header = ReadBytes(Path(QStringLiteral("t/main.txt")));
        EXPECT_FALSE(header->isEmpty());
        return state;
    }

    // FakeClock::Advance takes milliseconds, so 2 * kSeconds moves the clock by two seconds.
    static constexpr qint64 kSeconds = 1000;
};

// A top-level script's log has the script's base name with ".txt" and sits beside the script, even
// in a non-ASCII folder.
TEST_F(RunnerFiles, TheRunLogOfATopLevelScript) {
    const QString path = Script(QStringLiteral("評価/case.key"), {QStringLiteral("[1]")});
    auto state = NewRun({path});
    ASSERT_EQ(Next(*state), QStringLiteral("[1]"));
    EXPECT_EQ(state->names.log, Path(QStringLiteral("評価/case.txt")));
    EXPECT_TRUE(state->files.log.isOpen());

    // 25 h 3 min 4 s after 2024/03/05 06:07:08 is 2024/03/06 07:10:12. The elapsed line shows 25
    // hours rather than wrapping into a day.
    clock.Advance((25 * 3600 + 3 * 60 + 4) * kSeconds);
    CloseRunFiles(*state);
    // The path, the start stamp and one blank line are written when the script opens. A blank
    // line, the end stamp and the elapsed time are appended when it closes.
    EXPECT_EQ(ReadBytes(state->names.log),
              Cp932Lines({path, QStringLiteral("再生開始日時：2024/03/05  06:07:08"), QString(), QString(),
                          QStringLiteral("再生終了日時：2024/03/06  07:10:12"),
                          QStringLiteral("実行に要した時間：25時間03分04秒")}));
}

// The stamps show whole seconds, and the elapsed time is their difference,
// whatever the milliseconds of the two moments.
TEST_F(RunnerFiles, TheElapsedTimeAgreesWithTheStamps) {
    // startMs is the millisecond part of the start moment, and runMs is how long the run lasts.
    const struct {
        int startMs;
        qint64 runMs;
        const char* end;
        const char* elapsed;
    } cases[] = {
        {900, 1200, "06:07:10", "00時間00分02秒"},
        {999, 1, "06:07:09", "00時間00分01秒"},
        {0, 999, "06:07:08", "00時間00分00秒"},
        {500, 3599 * kSeconds + 600, "07:07:08", "01時間00分00秒"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        // Each case sets its own start and rewrites t/case.key. The exact comparison of the log
        // shows that the new run's log replaces the one from the previous case.
        clock.SetWallClock(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8, c.startMs), Qt::OffsetFromUTC, 9 * 3600));
        const QString path = Script(QStringLiteral("t/case.key"), {QStringLiteral("[1]")});
        auto state = NewRun({path});
        ASSERT_EQ(Next(*state), QStringLiteral("[1]"));
        clock.Advance(c.runMs);
        CloseRunFiles(*state);
        EXPECT_EQ(ReadBytes(state->names.log),
                  Cp932Lines({path, QStringLiteral("再生開始日時：2024/03/05  06:07:08"), QString(), QString(),
                              QStringLiteral("再生終了日時：2024/03/05  ") + QString::fromUtf8(c.end),
                              QStringLiteral("実行に要した時間：") + QString::fromUtf8(c.elapsed)}));
    }
}

TEST_F(RunnerFiles, EmptyFilesGoWhenATopLevelScriptCloses) {
    const QString path = Script(QStringLiteral("t/a.key"), {QStringLiteral("[1]")});
    // Expected files beside the script (same base, ".ans", ".other", ".cpi") are opened when they
    // exist. Here the .ans file is empty and the .cpi file is absent.
    WriteBytes(Path(QStringLiteral("t/a.ans")), "");
    WriteBytes(Path(QStringLiteral("t/a.other")), "expected\r\n");
    auto state = NewRun({path});
    ASSERT_EQ(Next(*state), QStringLiteral("[1]"));
    EXPECT_TRUE(state->files.ans.isOpen());
    EXPECT_TRUE(state->files.other.isOpen());
    EXPECT_FALSE(state->files.cpi.isOpen()) << "a missing expected file is simply not open";
    // The replay files, named base + "_replay" + extension, start empty when the script opens.
    for (QFile* f : {&state->files.replayAns, &state->files.replayOther, &state->files.replayCpi})
        EXPECT_TRUE(f->isOpen() && f->size() == 0) << f->fileName().toStdString();
    Write(state->files.replayOther, "replayed\r\n");

    // Closing a top-level script deletes every expected or replay file left empty. Files with
    // content and the log stay.
    CloseRunFiles(*state);
    EXPECT_FALSE(Exists(Path(QStringLiteral("t/a.ans")))) << "an empty expected file is deleted too";
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/a.other"))), "expected\r\n");
    EXPECT_FALSE(Exists(Path(QStringLiteral("t/a_replay.ans"))));
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/a_replay.other"))), "replayed\r\n");
    EXPECT_FALSE(Exists(Path(QStringLiteral("t/a_replay.cpi"))));
    EXPECT_TRUE(Exists(Path(QStringLiteral("t/a.txt"))));
}

TEST_F(RunnerFiles, ACallSuspendsTheCallersFilesAndReopensThemForAppending) {
    const QString main = Script(QStringLiteral("t/main.key"),
                                {QStringLiteral("[1]"), QStringLiteral("#call sub\\s.key"), QStringLiteral("[2]")});
    const QString sub = Script(QStringLiteral("t/sub/s.key"), {QStringLiteral("[s]")});
    auto state = NewRun({main});
    ASSERT_EQ(Next(*state), QStringLiteral("[1]"));
    Write(state->files.replayAns, "before\r\n");
    // This is what main's log holds while main is suspended: its path, its start stamp and one
    // blank line.
    const QByteArray mainHeader =
        Cp932Lines({main, QStringLiteral("再生開始日時：2024/03/05  06:07:08"), QString()});

    // Two seconds pass, so the called script's log shows 06:07:10.
    clock.Advance(2 * kSeconds);
    ASSERT_EQ(Next(*state), QStringLiteral("[s]"));
    EXPECT_EQ(state->CallDepth(), 1);
    EXPECT_EQ(state->currentScriptPath, sub);
    // Reading from disk during the call already shows the caller's write, so suspending the caller
    // leaves its data on disk.
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "before\r\n");
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main.txt"))), mainHeader);
    // A called script's log header shows the date and time separated by four blanks, with no
    // label, unlike a top-level header.
    const QByteArray subLog = Cp932Lines({sub, QStringLiteral("2024/03/05    06:07:10"), QString()});
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/sub/s.txt"))), subLog);

    clock.Advance(3 * kSeconds);
    // The return comes three seconds later. Main's end stamp 06:07:13 and elapsed time 5 s
    // therefore include the called script's time.
    ASSERT_EQ(Next(*state), QStringLiteral("[2]"));
    EXPECT_EQ(state->CallDepth(), 0);
    // The called script's files stay as they are: no end lines, empty ones kept.
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/sub/s.txt"))), subLog);
    for (const char* name : {"t/sub/s_replay.ans", "t/sub/s_replay.other", "t/sub/s_replay.cpi"})
        EXPECT_TRUE(Exists(Path(QString::fromUtf8(name)))) << name;
    // This write after the return follows "before" in the file, so reopening the caller appends
    // rather than truncates.
    Write(state->files.replayAns, "after\r\n");

    CloseRunFiles(*state);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "before\r\nafter\r\n");
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main.txt"))),
              mainHeader + Cp932Lines({QString(), QStringLiteral("再生終了日時：2024/03/05  06:07:13"),
                                       QStringLiteral("実行に要した時間：00時間00分05秒")}));
}

TEST_F(RunnerFiles, AFailedCallGoesBackToTheCaller) {
    const QString main = Script(QStringLiteral("t/main.key"),
                                {QStringLiteral("[1]"), QStringLiteral("#call nowhere.key // gone"), QStringLiteral("[2]")});
    auto state = NewRun({main});
    ASSERT_EQ(Next(*state), QStringLiteral("[1]"));
    Write(state->files.replayAns, "kept\r\n");
    // The caller's error flag is set before the failed call, to show that the failure neither
    // clears it nor resets it.
    state->scriptError = true;

    QString token;
    // The read stops with CallFailed instead of going on to "[2]"; the next read resumes after the
    // "#call" line.
    EXPECT_FALSE(ReadNextToken(*state, token));
    EXPECT_EQ(state->readStop, ReadStop::CallFailed);
    EXPECT_EQ(state->CallDepth(), 0);
    EXPECT_EQ(state->currentScriptPath, main);
    EXPECT_TRUE(state->scriptError);
    EXPECT_TRUE(state->files.replayAns.isOpen());
    EXPECT_TRUE(state->files.log.isOpen());
    EXPECT_TRUE(HeldOpen(*state, main));
    // A call that fails creates no log for the missing script.
    EXPECT_FALSE(Exists(Path(QStringLiteral("t/nowhere.txt"))));

    ASSERT_EQ(Next(*state), QStringLiteral("[2]"));
    CloseRunFiles(*state);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "kept\r\n");
}

// A called script that is itself a file the runner holds (the caller's
// log, the caller, a caller's replay file) is refused like a recursive
// call: the caller goes on, and its replay data and log header are left as
// they were, not emptied by a file of the refused call.
TEST_F(RunnerFiles, ACallOfAFileTheRunnerHoldsFailsLikeARecursiveOne) {
    // Each name is a file that main's run holds: its log, main itself, and its replay .ans file.
    for (const char* called : {"main.txt", "main.key", "main_replay.ans"}) {
        SCOPED_TRACE(called);
        QByteArray header;
        // The empty suffix leaves the replay files holding "ans\r\n", "other\r\n" and "cpi".
        auto state = MainAfterItsFirstKey(called, "", &header);
        const QString main = Path(QStringLiteral("t/main.key"));

        QString token;
        EXPECT_FALSE(ReadNextToken(*state, token)) << token.toStdString();
        EXPECT_EQ(state->readStop, ReadStop::CallFailed);
        EXPECT_EQ(state->CallDepth(), 0);
        EXPECT_EQ(state->currentScriptPath, main);
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "ans\r\n");
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.other"))), "other\r\n");
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.cpi"))), "cpi");
        // The refused call wrote no header into main.txt.
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main.txt"))), header);

        ASSERT_EQ(Next(*state), QStringLiteral("[2]"));
        Write(state->files.replayAns, "more\r\n");
        CloseRunFiles(*state);
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "ans\r\nmore\r\n");
        const QByteArray log = ReadBytes(Path(QStringLiteral("t/main.txt")));
        // On close, the end lines follow the untouched header.
        EXPECT_TRUE(log.startsWith(header) && log.size() > header.size());
        // Removing "t" makes the next case start with no files left over from this one.
        QDir(Path(QStringLiteral("t"))).removeRecursively();
    }
}

// A called script of the caller's base ("main.inc" or "main" called from
// "main.key") is played, and its result files are the caller's: it writes
// on after what the caller wrote, its log header follows the caller's, and
// the caller writes on after it once the call returns.
TEST_F(RunnerFiles, ACallOfTheSameBaseAppendsToTheCallersResultFiles) {
    // Both "main.inc" and "main" share the base "main" in t/, so their result files are main's
    // files.
    for (const char* called : {"main.inc", "main"}) {
        SCOPED_TRACE(called);
        // The previous case advanced the clock, so each case resets it to the same start.
        clock.SetWallClock(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::OffsetFromUTC, 9 * 3600));
        const QString inc = Script(QStringLiteral("t/") + QString::fromUtf8(called), {QStringLiteral("[3]")});
        QByteArray header;
        // The suffix " 1" marks what main wrote before the call.
        auto state = MainAfterItsFirstKey(called, " 1", &header);

        clock.Advance(2 * kSeconds);
        ASSERT_EQ(Next(*state), QStringLiteral("[3]"));
        EXPECT_EQ(state->readStop, ReadStop::None);
        EXPECT_EQ(state->CallDepth(), 1);
        EXPECT_EQ(state->currentScriptPath, inc);
        // The called script's header lines, stamped 06:07:10, go into main.txt right after main's
        // header.
        const QByteArray withCall = header + Cp932Lines({inc, QStringLiteral("2024/03/05    06:07:10"), QString()});
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main.txt"))), withCall);
        // Because the called script uses main's files, all four stay open during the call.
        for (QFile* f : {&state->files.replayAns, &state->files.replayOther, &state->files.replayCpi, &state->files.log})
            EXPECT_TRUE(f->isOpen()) << f->fileName().toStdString();
        Write(state->files.replayAns, "ans 3\r\n");
        Write(state->files.replayOther, "other 3\r\n");
        Write(state->files.replayCpi, "|cpi 3");

        ASSERT_EQ(Next(*state), QStringLiteral("[2]"));
        EXPECT_EQ(state->CallDepth(), 0);
        Write(state->files.replayAns, "ans 2\r\n");
        Write(state->files.replayCpi, "|cpi 2");
        CloseRunFiles(*state);
        // The order is before the call, during it, and after the return. ".other" has only two
        // lines because nothing was written to it after the return.
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "ans 1\r\nans 3\r\nans 2\r\n");
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.other"))), "other 1\r\nother 3\r\n");
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.cpi"))), "cpi 1|cpi 3|cpi 2");
        // The clock did not move after the call started, so main ends at 06:07:10 with 2 s
        // elapsed.
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main.txt"))),
                  withCall + Cp932Lines({QString(), QStringLiteral("再生終了日時：2024/03/05  06:07:10"),
                                         QStringLiteral("実行に要した時間：00時間00分02秒")}));
        QDir(Path(QStringLiteral("t"))).removeRecursively();
    }
}

// A caller deeper in the chain holds its result files too, and a script
// two calls down that shares them appends to them.
TEST_F(RunnerFiles, EverySuspendedCallerHoldsItsResultFiles) {
    // The chain is main → sub/a.key → ../main.inc. main.inc shares main's folder and base, two
    // calls down.
    const QString main = Script(QStringLiteral("t/main.key"), {QStringLiteral("[1]"), QStringLiteral("#call sub/a.key"),
                                                               QStringLiteral("[4]")});
    Script(QStringLiteral("t/sub/a.key"), {QStringLiteral("#call ../main.inc"), QStringLiteral("[3]")});
    Script(QStringLiteral("t/main.inc"), {QStringLiteral("[2]")});
    auto state = NewRun({main});
    ASSERT_EQ(Next(*state), QStringLiteral("[1]"));
    Write(state->files.replayAns, "ans\r\n");
    // HeldOpen covers the replay files, not only the scripts.
    EXPECT_TRUE(HeldOpen(*state, Path(QStringLiteral("t/main_replay.ans"))));

    // The first line of a.key is the call itself, so the first token after [1] comes from
    // main.inc, two levels deep.
    ASSERT_EQ(Next(*state), QStringLiteral("[2]"));
    EXPECT_EQ(state->CallDepth(), 2);
    // While main is suspended two levels up, its script, its expected files, its replay files and
    // its log all still count as held.
    for (const char* name : {"t/main.key", "t/main.ans", "t/main.other", "t/main.cpi", "t/main_replay.ans",
                             "t/main_replay.other", "t/main_replay.cpi", "t/main.txt"})
        EXPECT_TRUE(HeldOpen(*state, Path(QString::fromUtf8(name)))) << name;
    // Through main.inc, this line goes into main's replay .ans file.
    Write(state->files.replayAns, "inc\r\n");
    EXPECT_EQ(Next(*state), QStringLiteral("[3]"));
    // [3] comes after main.inc returns to a.key, and [4] after a.key returns to main.
    EXPECT_EQ(Next(*state), QStringLiteral("[4]"));
    // Once a.key has returned, its replay file no longer counts as held.
    EXPECT_FALSE(HeldOpen(*state, Path(QStringLiteral("t/sub/a_replay.ans")))) << "a returned script holds nothing";
    CloseRunFiles(*state);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "ans\r\ninc\r\n");
}

// CP932 writes the ideographic space U+3000 as 0x81 0x40. It is white space
// where the reader trims or skips (the end of a plain token, both ends of a
// call's path, before a loop's count), but not a blank between tokens.
TEST_F(RunnerFiles, TheIdeographicSpaceIsTrimmedLikeAnyWhiteSpace) {
    const QString main = Path(QStringLiteral("t/main.key"));
    // The bytes are: "abc" followed by U+3000 and a tab; "#call" with U+3000 before and after the
    // path; a line that begins with U+3000 before [2]; and "#loop" followed by two U+3000 before
    // the count 3.
    WriteBytes(main, "abc\x81\x40\t\r\n#call\x81\x40sub.key\x81\x40 // c\r\n\x81\x40[2]\r\n"
                     "#loop\x81\x40\x81\x40" "3\r\n[3]\r\n#loopend\r\n");
    Script(QStringLiteral("t/sub.key"), {QStringLiteral("[s]")});
    auto state = NewRun({main});
    // The U+3000 and the tab at the end of the plain token are trimmed.
    EXPECT_EQ(Next(*state), QStringLiteral("abc"));
    EXPECT_EQ(Next(*state), QStringLiteral("[s]"));
    EXPECT_EQ(state->readStop, ReadStop::None);
    // The leading U+3000 is not skipped as a blank between tokens, so the whole line comes back as
    // a plain token with the U+3000 kept in front.
    EXPECT_EQ(Next(*state), QStringLiteral("\u3000[2]"));
    // The count 3 is read after both U+3000, which gives three passes.
    for (int pass = 1; pass <= 3; ++pass) EXPECT_EQ(Next(*state), QStringLiteral("[3]")) << "pass " << pass;
    // After the loop the only script ends, so the run ends.
    EXPECT_EQ(Next(*state), QString());
    EXPECT_EQ(state->readStop, ReadStop::EndOfRun);
}

TEST_F(RunnerFiles, AReturnThatCannotReopenTheCallersFilesEndsTheCallersScript) {
    const QString main = Script(QStringLiteral("t/main.key"),
                                {QStringLiteral("[m]"), QStringLiteral("#call sub.key"), QStringLiteral("[never]")});
    const QString last = Script(QStringLiteral("t/last.key"), {QStringLiteral("[last]")});
    Script(QStringLiteral("t/sub.key"), {QStringLiteral("[s]")});
    // With two scripts in the run, the reader can go on to last.key after main ends.
    auto state = NewRun({main, last});
    ASSERT_TRUE(CreateErrorList(*state));
    ASSERT_EQ(Next(*state), QStringLiteral("[m]"));
    // Main is marked failed before the call, so the error list must name it.
    state->scriptError = true;  // the caller has failed
    ASSERT_EQ(Next(*state), QStringLiteral("[s]"));
    // Something takes the place of the caller's log during the call.
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("t/main.txt"))));
    // A folder now stands where the log must be reopened for appending when the call returns.
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("t/main.txt"))));

    QString token;
    // The return fails: the reader stops with ReturnFailed, with no script open and no caller
    // left, so main's "[never]" is never read.
    EXPECT_FALSE(ReadNextToken(*state, token));
    EXPECT_EQ(state->readStop, ReadStop::ReturnFailed);
    EXPECT_EQ(state->CallDepth(), 0);
    EXPECT_FALSE(state->script);
    // The next read opens the run's next top-level script.
    ASSERT_EQ(Next(*state), QStringLiteral("[last]"));
    EXPECT_EQ(CloseErrorList(*state), ErrorListEnd::Kept);
    // The error list holds one line, and it names main.
    EXPECT_EQ(ReadBytes(state->errorListPath), Cp932Lines({ErrorListLine(main)}));
}

TEST_F(RunnerFiles, ClosingInsideCallsDropsEveryCaller) {
    const QString main = Script(QStringLiteral("t/main.key"), {QStringLiteral("#call a.key")});
    const QString a = Script(QStringLiteral("t/a.key"), {QStringLiteral("#call b.key")});
    Script(QStringLiteral("t/b.key"), {QStringLiteral("[b]")});
    auto state = NewRun({main});
    ASSERT_EQ(Next(*state), QStringLiteral("[b]"));
    EXPECT_EQ(state->CallDepth(), 2);
    EXPECT_TRUE(HeldOpen(*state, main));
    EXPECT_TRUE(HeldOpen(*state, a));
    // Closing while two calls deep releases every suspended caller's files and empties the chain.
    CloseRunFiles(*state);
    EXPECT_EQ(state->CallDepth(), 0);
    EXPECT_FALSE(HeldOpen(*state, main));
    EXPECT_FALSE(HeldOpen(*state, a));
}

// A top-level script named x.txt would have t/x.txt, the script itself, as its log.
TEST_F(RunnerFiles, NoFileIsCreatedOverOneTheRunnerHoldsOpen) {
    // A script "x.txt" would be its own log.
    const QByteArray script = Cp932Lines({QStringLiteral("[1]")});
    const QString x = Path(QStringLiteral("t/x.txt"));
    WriteBytes(x, script);
    auto state = NewRun({x});
    QString token;
    // Opening is refused with ScriptNotOpened. The script's bytes stay the same and no replay file
    // is created.
    EXPECT_FALSE(ReadNextToken(*state, token));
    EXPECT_EQ(state->readStop, ReadStop::ScriptNotOpened);
    EXPECT_EQ(ReadBytes(x), script);
    for (const char* name : {"t/x_replay.ans", "t/x_replay.other", "t/x_replay.cpi"})
        EXPECT_FALSE(Exists(Path(QString::fromUtf8(name)))) << name;

    // A called script whose replay file would be the caller's script: the
    // call fails and the caller goes on unharmed.
    const QByteArray callerBytes = Cp932Lines({QStringLiteral("#call k.key"), QStringLiteral("[2]")});
    // Calling k.key from this caller would create t/k_replay.ans as the called script's replay
    // file, and that file is the caller.
    const QString caller = Path(QStringLiteral("t/k_replay.ans"));
    WriteBytes(caller, callerBytes);
    Script(QStringLiteral("t/k.key"), {QStringLiteral("[k]")});
    state = NewRun({caller});
    EXPECT_FALSE(ReadNextToken(*state, token));
    EXPECT_EQ(state->readStop, ReadStop::CallFailed);
    EXPECT_EQ(Next(*state), QStringLiteral("[2]"));
    CloseRunFiles(*state);
    // After closing, the caller still holds its original bytes.
    EXPECT_EQ(ReadBytes(caller), callerBytes);

    // The same through a second name of the file.
    const QString link = Path(QStringLiteral("t/link.txt"));
    const QString target = Path(QStringLiteral("t/link.key"));
    WriteBytes(target, script);
    // The log of link.key would be link.txt, a link to the script itself. The guard catches the
    // same file under a second name, not only an identical path.
    ASSERT_TRUE(QFile::link(target, link));
    state = NewRun({target});
    EXPECT_FALSE(ReadNextToken(*state, token));
    EXPECT_EQ(ReadBytes(target), script);
}

TEST_F(RunnerFiles, TheErrorListCollectsTheFailedScripts) {
    const QString a = Script(QStringLiteral("t/a.key"), {QStringLiteral("[a]")});
    const QString b = Script(QStringLiteral("t/b.key"), {QStringLiteral("[b]")});
    auto state = NewRun({a, b});
    ASSERT_TRUE(CreateErrorList(*state));
    // The name is "rerevurov_errors_" plus the fixture clock's date and time down to the
    // millisecond (2024-03-05 06:07:08.000, Japan time), in the errors folder.
    EXPECT_EQ(state->errorListPath, Path(QStringLiteral("errors/rerevurov_errors_20240305_060708000.htm")));
    EXPECT_TRUE(Exists(state->errorListPath));

    ASSERT_EQ(Next(*state), QStringLiteral("[a]"));
    // The flag is taken into account when a ends, and cleared before b starts.
    state->scriptError = true;
    ASSERT_EQ(Next(*state), QStringLiteral("[b]"));
    EXPECT_FALSE(state->scriptError) << "each script starts unmarked";
    EXPECT_EQ(Next(*state), QString());
    EXPECT_EQ(state->readStop, ReadStop::EndOfRun);

    EXPECT_EQ(CloseErrorList(*state), ErrorListEnd::Kept);
    const QString folderUrl = QStringLiteral("file://") + Path(QStringLiteral("t/"));
    EXPECT_EQ(ReadBytes(state->errorListPath),
              Cp932Lines({QStringLiteral("<a href ='") + folderUrl + QStringLiteral("' target='_blank'> ") + a +
                          QStringLiteral("</a><br>")}));
    // A second close finds no list open.
    EXPECT_EQ(CloseErrorList(*state), ErrorListEnd::NotOpen);

    // No failed script: the list goes.
    state = NewRun({a});
    // The clock moves one millisecond, so the new list's name differs from the kept list's name in
    // its milliseconds.
    clock.Advance(1);
    ASSERT_TRUE(CreateErrorList(*state));
    EXPECT_EQ(Next(*state), QStringLiteral("[a]"));
    EXPECT_EQ(Next(*state), QString());
    const QString empty = state->errorListPath;
    // With no failed script the list is deleted, and DeletedEmpty is returned.
    EXPECT_EQ(CloseErrorList(*state), ErrorListEnd::DeletedEmpty);
    EXPECT_FALSE(Exists(empty));
}

// Every name is in Japan time (UTC+9), whatever the offset of the given moment.
TEST(RunnerErrorList, NameIsJapanTimeWithTheDateCarried) {
    const struct {
        QDateTime now;
        const char* name;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(16, 5, 6, 7), Qt::UTC), "rerevurov_errors_20240306_010506007.htm"},
        {QDateTime(QDate(2024, 12, 31), QTime(15, 0), Qt::UTC), "rerevurov_errors_20250101_000000000.htm"},
        {QDateTime(QDate(2024, 2, 28), QTime(20, 0), Qt::UTC), "rerevurov_errors_20240229_050000000.htm"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 9 * 3600),
         "rerevurov_errors_20241231_235959999.htm"},
        {QDateTime(QDate(2024, 6, 1), QTime(8, 30), Qt::OffsetFromUTC, 2 * 3600), "rerevurov_errors_20240601_153000000.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorListName(c.now).toStdString(), c.name);
}

// In the href, the apostrophe, the space and non-ASCII bytes are percent-encoded as UTF-8. In the
// shown text, ' < > & and " become HTML references.
TEST(RunnerErrorList, LineLinksTheScriptsFolderAndShowsItsPathEscaped) {
    const struct {
        const char* script;
        const char* line;
    } cases[] = {
        {"/e/a.key", "<a href ='file:///e/' target='_blank'> /e/a.key</a><br>"},
        // The folder is the path up to its last separator, even when its
        // name contains the script's name.
        {"/e/11.txt/1.txt", "<a href ='file:///e/11.txt/' target='_blank'> /e/11.txt/1.txt</a><br>"},
        {"/e/a'b/<x>&y\".key",
         "<a href ='file:///e/a%27b/' target='_blank'> /e/a&#39;b/&lt;x&gt;&amp;y&quot;.key</a><br>"},
        {"/e/sp ace/a.key", "<a href ='file:///e/sp%20ace/' target='_blank'> /e/sp ace/a.key</a><br>"},
        {"/評価/a.key", "<a href ='file:///%E8%A9%95%E4%BE%A1/' target='_blank'> /評価/a.key</a><br>"},
        // The list is CP932 text; what that cannot carry goes as a reference.
        {"/e/ø.key", "<a href ='file:///e/' target='_blank'> /e/&#248;.key</a><br>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorListLine(QString::fromUtf8(c.script)).toStdString(), c.line);
}

TEST_F(RunnerFiles, TheEntryListNeedsAPlainRunName) {
    QDir().mkpath(Path(QStringLiteral("program")));
    auto state = NewRun({});
    // Each entry becomes one CP932 line ending in CR LF in "<runName>.efl" in the program folder.
    state->entries = {Path(QStringLiteral("評価/a.key")), QStringLiteral("/x/list.lst")};
    state->runName = QStringLiteral("nightly run");
    ASSERT_TRUE(WriteEntryList(*state));
    // WriteEntryList closes the list once it is written.
    EXPECT_FALSE(state->entryList.isOpen());
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("program/nightly run.efl"))),
              Cp932Lines({Path(QStringLiteral("評価/a.key")), QStringLiteral("/x/list.lst")}));

    // Refused names are those with either slash, an empty name, "." or "..", and a name holding a
    // NUL. For each one, EntryListPath returns an empty path and nothing is written.
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral("a\\b"), QString(),
                                QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a") + QChar(0) + u'b'}) {
        state->runName = name;
        EXPECT_TRUE(EntryListPath(*state).isEmpty()) << name.toStdString();
        EXPECT_FALSE(WriteEntryList(*state)) << name.toStdString();
    }
    EXPECT_FALSE(Exists(Path(QStringLiteral("escape.efl"))));
    // Only the list from the accepted name exists in the program folder.
    EXPECT_EQ(QDir(Path(QStringLiteral("program"))).entryList(QDir::Files), QStringList{QStringLiteral("nightly run.efl")});
}

// Hours are not wrapped into days, 100 hours take three digits, and a negative time shows as zero.
TEST(RunnerLog, ElapsedTimeCountsAllHours) {
    const struct {
        qint64 seconds;
        const char* line;
    } cases[] = {
        {0, "実行に要した時間：00時間00分00秒"},
        {59, "実行に要した時間：00時間00分59秒"},
        {3600 + 2 * 60 + 3, "実行に要した時間：01時間02分03秒"},
        {25 * 3600 + 3 * 60 + 4, "実行に要した時間：25時間03分04秒"},
        {100 * 3600, "実行に要した時間：100時間00分00秒"},
        {-5, "実行に要した時間：00時間00分00秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatElapsedTime(c.seconds).toStdString(), c.line);
}

}  // namespace
