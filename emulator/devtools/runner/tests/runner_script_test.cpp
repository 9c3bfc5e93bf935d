// The batch runner's script reader: tokens, comments, directives, loops,
// calls, the move from one script to the next, and where reading stands
// after each script error.
#include <gtest/gtest.h>

#include "RunnerTestSupport.h"
#include "devtools/runner/KeyToken.h"
#include "devtools/runner/RunFiles.h"
#include "devtools/runner/ScriptReader.h"

using namespace runner;
using namespace runner_test;

namespace {

const char* StopName(ReadStop stop) {
    switch (stop) {
    case ReadStop::None: return "none";
    case ReadStop::EndOfRun: return "end";
    case ReadStop::ScriptNotOpened: return "not opened";
    case ReadStop::StrayCommentEnd: return "stray */";
    case ReadStop::EndsInsideComment: return "ends in comment";
    case ReadStop::EndsInsideLoop: return "ends in loop";
    case ReadStop::LoopEndWithoutLoop: return "loopend without loop";
    case ReadStop::NestedLoop: return "nested loop";
    case ReadStop::BadLoopCount: return "bad loop count";
    case ReadStop::CallInsideLoop: return "call in loop";
    case ReadStop::CallFailed: return "call failed";
    case ReadStop::ReturnFailed: return "return failed";
    }
    return "?";
}

// Reads the run to its end as a host that steps again after every error
// would: each token (consumed at once), each error as "!reason", and
// "again" when an error repeats at the same place (reading stops there).
std::string Play(RunnerState& state, int limit = 200) {
    std::string events;
    int count = 0;
    auto add = [&](const std::string& event) { events += (count++ ? " | " : "") + event; };
    std::array<int, 5> last{};
    bool lastWasError = false;
    QString token;
    while (limit-- > 0) {
        if (ReadNextToken(state, token)) {
            add(token.toStdString());
            state.position = state.tokenEnd;
            lastWasError = false;
            continue;
        }
        if (state.readStop == ReadStop::EndOfRun) return events;
        const std::array<int, 5> here{state.topIndex, state.CallDepth(), state.lineIndex, state.position,
                                      static_cast<int>(state.readStop)};
        if (lastWasError && here == last) {
            add("again");
            return events;
        }
        add(std::string("!") + StopName(state.readStop));
        last = here;
        lastWasError = true;
    }
    add("(limit)");
    return events;
}

class RunnerScripts : public RunnerFixture {
protected:
    // Plays one script held in memory.
    std::string PlayScript(const QString& text) {
        const QString path = Path(QStringLiteral("main.key"));
        scripts.Add(path, text);
        auto state = NewRun({path}, &scripts);
        return Play(*state);
    }
    MemoryScripts scripts;
};

TEST_F(RunnerScripts, TokensCommentsAndDirectives) {
    const struct {
        const char* script;
        const char* events;
    } cases[] = {
        {"[1] [+] [2] [=] // sum", "[1] | [+] | [2] | [=]"},
        {"[1][+][2][=]", "[1] | [+] | [2] | [=]"},
        {"   [1]  \n\n[2]", "[1] | [2]"},
        // Only U+0020 is a blank: a tab starts a plain token.
        {"\t[1]", "\t[1]"},
        // A tab alone is a plain token that trims to nothing.
        {"\t // c\n[1]", " | [1]"},
        {"[AC]** (x)", "[AC]** | (x)"},
        {"[AC]**(x)", "[AC]**(x)"},
        {"[Cap.Screen 0001](a b", "[Cap.Screen 0001](a b"},
        {"[1 // no bracket", "[1 // no bracket"},
        {"[1]]", "[1] | ]"},
        {"abc def \t // c\n[2]", "abc def | [2]"},
        {"[1] /* note */ [2]", "[1] | [2]"},
        {"[1] /* a\nb [x]\n*/[2]", "[1] | [2]"},
        {"/**/[1]/*x*//*y*/[2]", "[1] | [2]"},
        {"a*/b", "a*/b"},
        {"#pass [x]\n#PASSES\n[1]", "[1]"},
        {"#break\n#Breakpoint // c\n[1]", "#break | #Breakpoint | [1]"},
        {"#stop\n[1]", ""},
        {"[1] #stop // after\n[2]", "[1]"},
        {"#loop 3\n[1]\n#loopend", "[1] | [1] | [1]"},
        {"#LOOP5\n[1]\n#LoopEnd\n[2]", "[1] | [1] | [1] | [1] | [1] | [2]"},
        // Tokens before "#loop" on its line run once; before "#loopend", every pass.
        {"[a] #loop 2\n[1]\n[b] #loopend\n[z]", "[a] | [1] | [b] | [1] | [b] | [z]"},
        {"#loop 2\n[1]\n#loopend\n#loop 2\n[2]\n#loopend", "[1] | [1] | [2] | [2]"},
        // Passes that can only read nothing are not counted through one by one.
        {"[a] #loop 2000000000\n// nothing\n#loopend\n[z]", "[a] | [z]"},
        {"#loop 2000000000 /* x */\n/* y\n*/ #pass\n#loopend // z\n[1]", "[1]"},
        // A count past the largest int reads as the largest: skipping its
        // passes must not count past it.
        {"#loop 20000000000000000000\n#loopend\n[1]", "[1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayScript(QString::fromUtf8(c.script)), c.events) << c.script;
}

TEST_F(RunnerScripts, ScriptErrorsAndWhereReadingGoesOn) {
    const struct {
        const char* script;
        const char* events;
    } cases[] = {
        // The position stays at a stray "*/": the same error again.
        {"[1]\n*/ [2]", "[1] | !stray */ | again"},
        {"[1] /* open\n[2]", "[1] | !ends in comment | again"},
        {"#loop 2\n[1]", "[1] | !ends in loop | again"},
        {"#loop 2\n[1]\n#stop\n#loopend\n[2]", "[1] | !ends in loop | again"},
        {"#loopend\n[1]", "!loopend without loop | [1]"},
        // Loops do not nest; the error comes on every pass.
        {"#loop 2\n#loop 3\n[1]\n#loopend", "!nested loop | [1] | !nested loop | [1]"},
        // A bad count leaves the loop open and its body runs once.
        {"#loop 0\n[1]\n#loopend\n[2]", "!bad loop count | [1] | [2]"},
        {"#loop -2\n[1]\n#loopend", "!bad loop count | [1]"},
        {"#loop\n[1]\n#loopend", "!bad loop count | [1]"},
        {"#loop x\n[1]", "!bad loop count | [1] | !ends in loop | again"},
        {"#loop 2\n#call other.key\n[1]\n#loopend", "!call in loop | [1] | !call in loop | [1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayScript(QString::fromUtf8(c.script)), c.events) << c.script;
}

TEST_F(RunnerScripts, CallsRunAnotherScriptAndComeBack) {
    // The called scripts' result files are created beside them, so their
    // folders exist.
    QDir().mkpath(Path(QStringLiteral("lib")));
    QDir().mkpath(Path(QStringLiteral("abs")));
    scripts.Add(Path(QStringLiteral("lib/inner.key")), QStringLiteral("[in]"));
    scripts.Add(Path(QStringLiteral("lib/sub.key")), QStringLiteral("[s1] // one\n#call inner.key\n[s2]"));
    scripts.Add(Path(QStringLiteral("abs/where.key")), QStringLiteral("[abs]"));
    scripts.Add(Path(QStringLiteral("lib/self.key")), QStringLiteral("[a]\n#call self.key\n[b]"));
    scripts.Add(Path(QStringLiteral("lib/ping.key")), QStringLiteral("[p]\n#call pong.key"));
    scripts.Add(Path(QStringLiteral("lib/pong.key")), QStringLiteral("[q]\n#call ..\\lib\\ping.key\n[r]"));
    const struct {
        const char* script;  // $D stands for the test's folder
        const char* events;
    } cases[] = {
        // Relative to the calling script's folder, through nested calls.
        {"[1]\n#call lib/sub.key\n[2]", "[1] | [s1] | [in] | [s2] | [2]"},
        {"#CALL   lib\\sub.key   // the other desktop's separator\n[2]", "[s1] | [in] | [s2] | [2]"},
        {"#call $D/abs/where.key\n#call lib/inner.key\n[2]", "[abs] | [in] | [2]"},
        {"[1] #call lib/inner.key\n[2]", "[1] | [in] | [2]"},
        // A call that fails goes on in the caller after the "#call" token.
        {"[1]\n#call missing.key\n[2]", "[1] | !call failed | [2]"},
        {"#loop 2\n[1]\n#call lib/inner.key\n#loopend", "[1] | !call in loop | [1] | !call in loop"},
        // A script being played is not called again: that call would recur
        // at the same place without end.
        {"[1]\n#call main.key\n[2]", "[1] | !call failed | [2]"},
        {"#call lib/self.key\n[2]", "[a] | !call failed | [b] | [2]"},
        {"#call lib/ping.key\n[2]", "[p] | [q] | !call failed | [r] | [2]"},
    };
    for (const auto& c : cases) {
        const QString script = QString::fromUtf8(c.script).replace(QStringLiteral("$D"), dir.path());
        EXPECT_EQ(PlayScript(script), c.events) << c.script;
    }
}

TEST_F(RunnerScripts, ACalledScriptThatEndsInsideACommentStopsThere) {
    scripts.Add(Path(QStringLiteral("open.key")), QStringLiteral("[c1] /* never closed\n[c2]"));
    auto state = NewRun({Path(QStringLiteral("main.key"))}, &scripts);
    scripts.Add(state->scriptList[0], QStringLiteral("[1]\n#call open.key\n[2]"));
    EXPECT_EQ(Play(*state), "[1] | [c1] | !ends in comment | again");
    EXPECT_EQ(state->CallDepth(), 1);
    EXPECT_EQ(state->currentScriptPath, Path(QStringLiteral("open.key")));
}

TEST_F(RunnerScripts, ScriptsOfARunFollowEachOther) {
    scripts.Add(Path(QStringLiteral("a.key")), QStringLiteral("[a1]\n[a2] /* c */"));
    scripts.Add(Path(QStringLiteral("c.key")), QStringLiteral("[c1]"));
    scripts.Add(Path(QStringLiteral("d.key")), QStringLiteral(""));
    auto state = NewRun({Path(QStringLiteral("a.key")), Path(QStringLiteral("missing.key")), Path(QStringLiteral("d.key")),
                         Path(QStringLiteral("c.key"))},
                        &scripts);
    // A script that cannot be opened stops reading once; the next goes on.
    EXPECT_EQ(Play(*state), "[a1] | [a2] | !not opened | [c1]");
    EXPECT_EQ(state->topIndex, 4);
    // Reading past the end keeps reporting the end.
    QString token;
    EXPECT_FALSE(ReadNextToken(*state, token));
    EXPECT_EQ(state->readStop, ReadStop::EndOfRun);
    EXPECT_EQ(state->topIndex, 4);
}

TEST_F(RunnerScripts, ABracketedTokenIsConsumedOnlyWhenItsEndIsTaken) {
    auto state = NewRun({Path(QStringLiteral("main.key"))}, &scripts);
    scripts.Add(state->scriptList[0], QStringLiteral("  [1]**(x) [2]"));
    QString token;
    ASSERT_TRUE(ReadNextToken(*state, token));
    EXPECT_EQ(token, QStringLiteral("[1]**(x)"));
    EXPECT_EQ(state->position, 2);
    EXPECT_EQ(state->tokenEnd, 10);
    ASSERT_TRUE(ReadNextToken(*state, token));
    EXPECT_EQ(token, QStringLiteral("[1]**(x)"));
    state->position = state->tokenEnd;
    ASSERT_TRUE(ReadNextToken(*state, token));
    EXPECT_EQ(token, QStringLiteral("[2]"));
}

// What a call saves and restores: the caller's error flag and persistent
// marks come back; the called script starts with neither.
TEST_F(RunnerScripts, ACallSavesTheCallersFlagAndMarks) {
    auto state = NewRun({Path(QStringLiteral("main.key"))}, &scripts);
    ASSERT_TRUE(LoadKeyNames(state->keyNames, Fixture("runner_key_names.txt")));
    scripts.Add(state->scriptList[0], QStringLiteral("[Cap.Ans 0001]**\n#call sub.key\n[2]"));
    scripts.Add(Path(QStringLiteral("sub.key")), QStringLiteral("[s1]\n[Cap.Other 0002]**\n[s2]"));
    QString token;
    ASSERT_TRUE(ReadNextToken(*state, token));
    state->position = state->tokenEnd;
    ASSERT_TRUE(ExecuteKeyToken(*state, token));
    state->scriptError = true;
    EXPECT_EQ(state->persistent, (CaptureMarks{true, false, false}));

    ASSERT_TRUE(ReadNextToken(*state, token));  // the called script's first token
    EXPECT_EQ(token, QStringLiteral("[s1]"));
    EXPECT_EQ(state->CallDepth(), 1);
    EXPECT_FALSE(state->scriptError);
    EXPECT_EQ(state->persistent, CaptureMarks{});
    state->position = state->tokenEnd;
    ASSERT_TRUE(ReadNextToken(*state, token));
    state->position = state->tokenEnd;
    ASSERT_TRUE(ExecuteKeyToken(*state, token));
    EXPECT_EQ(state->persistent, (CaptureMarks{false, false, true}));

    ASSERT_TRUE(ReadNextToken(*state, token));
    state->position = state->tokenEnd;
    ASSERT_TRUE(ReadNextToken(*state, token));
    EXPECT_EQ(token, QStringLiteral("[2]"));
    EXPECT_EQ(state->CallDepth(), 0);
    EXPECT_TRUE(state->scriptError);
    EXPECT_EQ(state->persistent, (CaptureMarks{true, false, false}));
    EXPECT_EQ(state->lineIndex, 2);
}

}  // namespace
