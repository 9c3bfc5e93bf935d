// The batch runner's key names: the key-name file, the lookup of key tokens,
// the capture tokens' columns and marks, and the key packets sent.
#include <gtest/gtest.h>

#include "RunnerTestSupport.h"
#include "devtools/runner/KeyNames.h"
#include "devtools/runner/KeyToken.h"

using namespace runner;
using namespace runner_test;

namespace {

// The code a name looks up to, -1 when it is not found.
int CodeOf(const KeyNameTable& table, const QString& name) {
    char out[3] = {};
    int code = -1;
    if (!LookupKeyName(table, name, out, &code)) return -1;
    // LookupKeyName also writes the code into out as two upper-case hex digits, and each
    // successful lookup checks that they agree with the code, so 0x35 must come with "35".
    EXPECT_EQ(QString::fromLatin1(out, 2), QString::asprintf("%02X", code)) << name.toStdString();
    return code;
}

// Besides the name of each code, loading fills the special fields for shift, AC, zero and the
// three capture keys from the names the fixture file gives them.
TEST(RunnerKeyNames, TheKeyNameListGivesItsCodesAndSpecialKeys) {
    KeyNameTable table;
    ASSERT_TRUE(LoadKeyNames(table, Fixture("runner_key_names.txt")));
    EXPECT_EQ(table.shift, 0x61);
    EXPECT_EQ(table.ac, 0x35);
    EXPECT_EQ(table.zero, 0x57);
    EXPECT_EQ(table.capAns, 0x78);
    EXPECT_EQ(table.capScreen, 0x88);
    EXPECT_EQ(table.capOther, 0x68);

    // Each case pairs a token with the code the table must give, -1 for none: A-Z fold in either
    // case, any other character must match exactly, and trailing text is refused except after a
    // capture key's name.
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"[AC]", 0x35},
        {"[ac]", 0x35},
        {"[Shift]", 0x61},
        {"[X]", 0x51},
        {"[×]", 0x24},
        {"[÷]", 0x25},
        {"[\\]", 0x52},   // 0x5C in the file is a backslash, not a yen sign
        {"[√]", 0x53},
        {"[↑]", 0x84},
        {"[x^2]", 0x55},
        {"[S<>D]", 0x27},
        {"[Reboot]", 0x58},
        // A code named twice keeps its last name: 41 ends as "[(-)]".
        {"[(-)]", 0x41},
        {"[Ans]", -1},
        {"[π]", -1},
        {"[,]", 0x47},
        {"[.]", -1},
        // Only A-Z fold: a Greek capital is another name.
        {"[Π]", -1},
        {"[(-)] ", -1},
        {"[AC]*", -1},
        {"", -1},
        // Capture keys also match by their prefix.
        {"[Cap.Ans]", 0x78},
        {"[Cap.Ans 0001]**", 0x78},
        {"[cap.ans", 0x78},
        {"[Cap.An", -1},
        {"[CAP.SCREEN 0002](fig)", 0x88},
        {"[Cap.Other 0003]", 0x68},
        {"[Cap.Otherwise]", 0x68},
    };
    // Capture tokens match by their start: "[cap.ans" and "[Cap.Ans 0001]**" both find 0x78, while
    // "[Cap.An", one letter short, finds nothing.
    for (const auto& c : cases) EXPECT_EQ(CodeOf(table, QString::fromUtf8(c.name)), c.code) << c.name;
}

// An empty line or a line without a tab ends loading, so later lines are lost. A bad code, a code
// above FF, a blank before the tab or a leading tab skips only its own line.
TEST(RunnerKeyNames, LinesThatStopOrAreSkipped) {
    const struct {
        const char* name;
        QByteArray file;
        std::vector<std::pair<const char*, int>> lookups;
    } cases[] = {
        {"an empty third line ends the file", "11\t[1]\r\n12\t[2]\r\n\r\n13\t[3]\r\n",
         {{"[1]", 0x11}, {"[2]", 0x12}, {"[3]", -1}}},
        {"a line without a tab ends the file", "11\t[1]\n12 [2]\n13\t[3]\n", {{"[1]", 0x11}, {"[3]", -1}}},
        {"a code that stops before the tab is skipped", "3G\t[g]\r\n13\t[3]", {{"[g]", -1}, {"[3]", 0x13}}},
        {"a code above FF is skipped", "100\t[big]\r\n13\t[3]", {{"[big]", -1}, {"[3]", 0x13}}},
        {"a blank between code and tab is skipped", "12 \t[x]\r\n13\t[3]", {{"[x]", -1}, {"[3]", 0x13}}},
        {"a line that starts with the tab is skipped", "\t[x]\r\n13\t[3]", {{"[x]", -1}, {"[3]", 0x13}}},
        {"codes read as by %x", " 0x2a\t[star]\n+1F\t[plus]\n-0\t[zero]\n-1\t[minus]\nfe\t[fe]",
         {{"[star]", 0x2A}, {"[plus]", 0x1F}, {"[zero]", 0x00}, {"[minus]", -1}, {"[fe]", 0xFE}}},
        {"the name is kept as it stands", "12\t[a]\t b\r\n", {{"[a]\t b", 0x12}, {"[a]", -1}}},
        {"a name loaded for FF is never found", "FF\t[ff]\r\n", {{"[ff]", -1}}},
        {"a later line replaces a name", "12\t[old]\r\n12\t[new]\r\n", {{"[old]", -1}, {"[new]", 0x12}}},
    };
    // One folder serves every case: names.txt is rewritten each time and read into a fresh table,
    // so no name carries over from an earlier case.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.path() + QStringLiteral("/names.txt");
        WriteBytes(path, c.file);
        KeyNameTable table;
        ASSERT_TRUE(LoadKeyNames(table, path)) << c.name;
        for (const auto& [name, code] : c.lookups) EXPECT_EQ(CodeOf(table, QString::fromUtf8(name)), code) << c.name << ": " << name;
    }
}

// The special fields follow the last matching line: 36 and 62 take AC and shift from 35 and 61.
// Cap.Screen and Cap.Other are named by no line, so they stay -1.
TEST(RunnerKeyNames, SpecialCodesFollowTheLastLineThatNamesThem) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/names.txt");
    WriteBytes(path, "35\t[AC]\r\n36\t[ac/on]\r\n57\t[0]\r\n61\t[SHIFT]\r\n62\t[shift]\r\n78\t[CAP.ANS]\r\n");
    KeyNameTable table;
    ASSERT_TRUE(LoadKeyNames(table, path));
    EXPECT_EQ(table.ac, 0x36);
    EXPECT_EQ(table.zero, 0x57);
    EXPECT_EQ(table.shift, 0x62);
    EXPECT_EQ(table.capAns, 0x78);
    EXPECT_EQ(table.capScreen, -1);
    EXPECT_EQ(table.capOther, -1);
    // Without a Cap.Screen name its tokens are unknown.
    EXPECT_EQ(CodeOf(table, QStringLiteral("[Cap.Screen 0001]")), -1);

    // A file that cannot be read leaves every name unknown.
    EXPECT_FALSE(LoadKeyNames(table, dir.path() + QStringLiteral("/missing.txt")));
    // A failed load resets the table instead of keeping the names loaded before it, so both the AC
    // field and an [AC] lookup fail afterwards.
    EXPECT_EQ(table.ac, -1);
    EXPECT_EQ(table.capAns, -1);
    EXPECT_EQ(CodeOf(table, QStringLiteral("[AC]")), -1);
}

// The expected digits equal 0x100 minus the sum of the two code characters: '3' + '5' = 0x33 +
// 0x35 = 0x68, and 0x100 - 0x68 = 0x98, which gives "98".
TEST(RunnerKeyNames, KeyPacketIsTheToolsKeyPacketInAHundredBytes) {
    char checksum[3] = {};
    const uint8_t code[2] = {'3', '5'};
    MakeKeyChecksum(code, checksum);
    EXPECT_STREQ(checksum, "98");

    const KeyPacketBuffer packet = MakeKeyPacket("35");
    // The packet is 0x02, the two code characters and the two checksum characters. The sixth byte,
    // index 5, is the first of the zero padding that the next check requires to the end of the
    // buffer.
    const uint8_t head[] = {0x02, '3', '5', '9', '8', 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), packet.begin()));
    EXPECT_TRUE(std::all_of(packet.begin() + 5, packet.end(), [](uint8_t b) { return b == 0; }));
}

class RunnerKeyTokens : public RunnerFixture {
protected:
    // Each test gets a new run state with key message 0x8123, so the message each packet carries
    // can be checked against a non-zero value.
    void SetUp() override {
        state = NewRun({});
        state->keyMessage = 0x8123;
        ASSERT_TRUE(LoadKeyNames(state->keyNames, Fixture("runner_key_names.txt")));
    }
    std::unique_ptr<RunnerState> state;
};

TEST_F(RunnerKeyTokens, AKeyTokenSendsItsPacketToTheSink) {
    // Both spellings send the same packet. lastKey keeps the code's two characters, keySent is
    // set, and captureKey stays false for a key that is not a capture key.
    for (const char* token : {"[ac]", "[AC]"}) {
        sink.packets.clear();
        ASSERT_TRUE(ExecuteKeyToken(*state, QString::fromUtf8(token))) << token;
        ASSERT_EQ(sink.packets.size(), 1u);
        EXPECT_EQ(sink.packets[0].message, 0x8123u);
        const KeyPacketBuffer expected = MakeKeyPacket("35");
        EXPECT_EQ(sink.packets[0].bytes, expected);
        EXPECT_EQ(state->lastKey, (std::array<char, 2>{'3', '5'}));
        EXPECT_TRUE(state->keySent);
        EXPECT_FALSE(state->captureKey);
    }
    sink.packets.clear();
    // An unknown name, an empty token, trailing text and a directive all return false and clear
    // keySent, which the loop above left set, and none of them sends a packet.
    for (const char* token : {"[nope]", "", "[AC]*", "#break"}) {
        EXPECT_FALSE(ExecuteKeyToken(*state, QString::fromUtf8(token))) << token;
        EXPECT_FALSE(state->keySent);
    }
    EXPECT_TRUE(sink.packets.empty());
}

// Shift toggles the pending flag, and any other key that is sent clears it. An unknown token sends
// nothing, so it leaves the flag as it was.
TEST_F(RunnerKeyTokens, ShiftPendingTogglesOnShiftAndClearsOnOtherKeys) {
    const struct {
        const char* token;
        bool pending;
    } steps[] = {{"[SHIFT]", true}, {"[shift]", false}, {"[SHIFT]", true}, {"[1]", false}, {"[SHIFT]", true},
                 {"[unknown]", true}};
    for (const auto& s : steps) {
        ExecuteKeyToken(*state, QString::fromUtf8(s.token));
        EXPECT_EQ(state->shiftPending, s.pending) << s.token;
    }
}

// The number is read from the four columns after the name and one unchecked separator column:
// "[Cap.Ans 12345]" gives 1234, and "-001" gives -1, which wraps to UINT64_MAX in the unsigned
// screen number. The marks differ by key: for Ans and Other, "**" sets both one-shot and
// persistent. For Screen, "**" sets persistent alone, and a parenthesised group counts as one-shot
// and becomes the suffix.
TEST_F(RunnerKeyTokens, CaptureTokensReadTheirNumberAndMarksFromFixedColumns) {
    struct Expect {
        const char* token;
        bool sent;
        int ans;
        uint64_t screen;
        int other;
        CaptureMarks oneShot;
        CaptureMarks persistent;
        const char* suffix;
    };
    // The three flags are, in order, Ans, Screen and Other, as the named values below show.
    const CaptureMarks none{};
    const CaptureMarks ans{true, false, false};
    const CaptureMarks screen{false, true, false};
    const CaptureMarks other{false, false, true};
    const struct {
        const char* name;
        std::vector<Expect> steps;
    } cases[] = {
        {"the name alone has no number", {{"[Cap.Ans]", false, 0, 0, 0, none, none, ""}}},
        {"three digits and the bracket", {{"[Cap.Ans 123]", false, 0, 0, 0, none, none, ""}}},
        {"a blank inside the number", {{"[Cap.Ans 1 23]", false, 0, 0, 0, none, none, ""}}},
        {"four columns, leading blanks count", {{"[Cap.Ans    7]", true, 7, 0, 0, none, none, ""}}},
        {"a fifth digit is left to the unchecked column", {{"[Cap.Ans 12345]", true, 1234, 0, 0, none, none, ""}}},
        {"a sign", {{"[Cap.Ans -001]", true, -1, 0, 0, none, none, ""}}},
        {"one-shot, then persistent, then neither",
         {{"[Cap.Ans 0001]*", true, 1, 0, 0, ans, none, ""},
          {"[Cap.Ans 0002]**", true, 2, 0, 0, ans, ans, ""},
          {"[Cap.Ans 0003]", true, 3, 0, 0, none, ans, ""}}},
        {"the separator column is not checked", {{"[cap.ansX0042]*", true, 42, 0, 0, ans, none, ""}}},
        {"a screen's group becomes its suffix",
         {{"[Cap.Screen 0042]*", true, 0, 42, 0, screen, none, ""},
          {"[Cap.Screen 0043](fig a)", true, 0, 43, 0, screen, none, "(fig a)"},
          {"[Cap.Screen 0044]", true, 0, 44, 0, none, none, ""},
          {"[Cap.Screen 0045]**", true, 0, 45, 0, none, screen, ""}}},
        {"a negative screen number wraps", {{"[Cap.Screen -001]", true, 0, UINT64_MAX, 0, none, none, ""}}},
        {"other keys' marks",
         {{"[Cap.Other 0005]*", true, 0, 0, 5, other, none, ""},
          {"[Cap.Other 0006]**", true, 0, 0, 6, other, other, ""},
          {"[Cap.Other 0007]", true, 0, 0, 7, none, other, ""}}},
        {"a word after the other key's name", {{"[Cap.Otherwise]", false, 0, 0, 0, none, none, ""}}},
    };
    // Each case starts from a fresh run, so no marks or numbers leak between cases. Within a case
    // the steps share one state, which is how a persistent mark carries over to the plain token
    // after it.
    for (const auto& c : cases) {
        state = NewRun({});
        ASSERT_TRUE(LoadKeyNames(state->keyNames, Fixture("runner_key_names.txt")));
        sink.packets.clear();
        std::string codes;
        for (const Expect& e : c.steps) {
            const std::string where = std::string(c.name) + ": " + e.token;
            EXPECT_EQ(ExecuteKeyToken(*state, QString::fromUtf8(e.token)), e.sent) << where;
            EXPECT_EQ(state->captureKey, e.sent) << where;
            EXPECT_EQ(state->capAnsNumber, e.ans) << where;
            EXPECT_EQ(state->capScreenNumber, e.screen) << where;
            EXPECT_EQ(state->capOtherNumber, e.other) << where;
            EXPECT_EQ(state->oneShot, e.oneShot) << where;
            EXPECT_EQ(state->persistent, e.persistent) << where;
            EXPECT_EQ(state->capScreenSuffix, QString::fromUtf8(e.suffix)) << where;
            // Each case plays one capture key; its number tells which.
            if (e.sent) codes += std::string(codes.empty() ? "" : " ") + (e.ans ? "78" : e.screen ? "88" : "68");
        }
        // A step whose token was refused adds nothing to the expected codes, so an unsent capture
        // must also send no packet.
        EXPECT_EQ(sink.Codes(), codes) << c.name;
    }
}

}  // namespace
