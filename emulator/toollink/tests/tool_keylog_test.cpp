// The tool link's key-log behaviour without a window: the key-log steps of
// successive key requests in each mode with the reports, requests and
// packets they give (the capture sequence and its end, a user key queued
// behind a capture key, the key wait with a fixed generator), the requests
// and their packets on their own, the modes and their titles, and the
// commands of the tool link's control window.
//
// A key request here is the key-log steps followed by one poll of the key
// queue, as the firmware service does it; the main window's handlers are the
// recording bridge's responder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "calculator/T6Control.h"
#include "toollink/ToolLink_KeyLog.h"
#include "ToolPacketTestSupport.h"
#include "platform/AppMessages.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"
#include "platform/UiBridge.h"

using namespace tooltest;
using platform::Message;
using platform::RecordingBridge;
using platform::WindowHandle;

namespace {

// The harness registers this handle as the main window. The responder answers only messages sent
// to it, and the destructor clears the registration.
constexpr WindowHandle kMain = 1;

// A key as its two index digits ("78"), from its masks.
std::string KeyName(uint32_t bKI, uint32_t bKO) {
    // The inverse of Key below: the masks {64, 128} read back as "78".
    return std::to_string(T6Control_KeyLog::MaskToIndex(static_cast<int>(bKI))) +
           std::to_string(T6Control_KeyLog::MaskToIndex(static_cast<int>(bKO)));
}

// A key from its two index digits.
std::pair<uint32_t, uint32_t> Key(const char* digits) {
    // Each digit d from 1 to 8 becomes the mask 1 << (d - 1): "35" gives {4, 16}, "88" gives {128,
    // 128}.
    return {1u << (digits[0] - '1'), 1u << (digits[1] - '1')};
}

// A packet as the traces show it: the type, and the index characters of a
// key packet.
std::string PacketName(const std::vector<uint8_t>& p) {
    // A 5-byte key (0x02) or play-key (0x06) packet shows its type and two index characters, as
    // "02 78". Any other packet shows its type alone, as the capture packets do, and an empty one
    // shows "00".
    char type[4];
    std::snprintf(type, sizeof type, "%02X", p.empty() ? 0 : p[0]);
    std::string name = type;
    if (p.size() == 5 && (p[0] == 0x02 || p[0] == 0x06))
        name += std::string(" ") + static_cast<char>(p[1]) + static_cast<char>(p[2]);
    return name;
}

// Runs the key-log path with no window. Reports and tool requests the link sends to kMain come
// back into the same link through the responder. Every message lands in the bridge's records for
// the tests to read.
class ToolLinkHarness {
public:
    ToolLinkHarness() : link(bridge) {
        ToolLink_KeyLog::SetMainWindow(kMain);
        link.SetMemoryReader(&memory);
        // A 63-byte answer record: 'R', a blank, and two 30-character parts with a blank between.
        // The data block's first four characters, 0005, give the length of "1+2=3". The 0A and 0C
        // capture packets below carry these bytes.
        memory.PutAnswer("R  3.0000000000000000000000E+000  0.0000000000000000000000E+000", 63);
        memory.Put(toollink::kDataBlock, "00051+2=3");
        // Stands in for the main window's handlers. A key report goes to ReportKey, and a tool
        // request goes to HandleToolRequest, whose bool becomes the answer 1 or 0. Any other
        // message, or one for another window, answers 0.
        bridge.SetResponder([this](WindowHandle target, const Message& m) -> LRESULT {
            if (target != kMain)
                return 0;
            switch (m.msg) {
            case WM_APP_KEY_REPORT:
                link.ReportKey(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
                return 0;
            case WM_APP_TOOL_REQUEST:
                return link.HandleToolRequest(static_cast<int>(m.wParam), static_cast<int>(m.lParam)) ? 1 : 0;
            default:
                return 0;
            }
        });
    }
    // The main window is set on the class, not on this link, so it is cleared here to keep later
    // tests from seeing kMain.
    ~ToolLinkHarness() { ToolLink_KeyLog::SetMainWindow(0); }

    void Queue(std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            ASSERT_TRUE(link.PushKey(Key(k).first, Key(k).second));
    }

    // One key request: "wait" when the key wait answers it, else what was
    // reported with its packets, then the key taken ("report 78 [02 78] [0A]
    // | take 88").
    std::string KeyRequest() {
        // Records are cleared first, so the line holds only this request's messages. A false
        // KeyLogSteps means the key wait took the request, and then no key is popped either.
        bridge.Clear();
        if (!link.KeyLogSteps(kMain, 0))
            return "wait";
        std::string line;
        // Only reports and packets go into the line, in record order, so a report comes before the
        // packets it caused. The tool requests between them are left out.
        for (const RecordingBridge::Record& r : bridge.Records()) {
            if (r.message.msg == WM_APP_KEY_REPORT)
                line += "report " + KeyName(static_cast<uint32_t>(r.message.wParam), static_cast<uint32_t>(r.message.lParam));
            else if (r.message.msg == WM_APP_TOOL_SEND)
                line += " [" + PacketName(r.message.data) + "]";
        }
        if (!line.empty())
            line += " | ";
        uint32_t ki = 0, ko = 0;
        // Setting the last key is what makes the next request report it: "take 11" is followed by
        // "report 11". Clearing it to 0, 0 on an empty queue means the next request reports
        // nothing.
        if (link.PopKey(ki, ko)) {
            link.SetLastKey(static_cast<int>(ki), static_cast<int>(ko));
            return line + "take " + KeyName(ki, ko);
        }
        link.SetLastKey(0, 0);
        return line + "take none";
    }
    std::vector<std::string> KeyRequests(size_t n) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < n; ++i)
            lines.push_back(KeyRequest());
        return lines;
    }

    // Declared in this order so that bridge and memory exist before link is built from bridge and
    // handed &memory.
    RecordingBridge bridge;
    FakeMemory memory;
    ToolLink_KeyLog link;
};

enum class Mode { Neither, Play, Save };

// One trace entry per key request; the test makes exactly as many requests as there are entries.
struct StepCase {
    const char* name;
    Mode mode;
    std::vector<const char*> queued;
    std::vector<std::string> trace;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class KeyLogSteps : public ::testing::TestWithParam<StepCase> {};

// The two setters get exclusive conditions, so at most one mode is on. Every key is queued before
// the first request, and the queue must be empty when the trace ends, so no capture key is left
// behind.
TEST_P(KeyLogSteps, ReportTheKeyTakenBeforeWithItsPackets) {
    const StepCase& c = GetParam();
    ToolLinkHarness h;
    h.link.SetPlayMode(c.mode == Mode::Play);
    h.link.SetSaveMode(c.mode == Mode::Save);
    for (const char* k : c.queued)
        h.Queue({k});
    EXPECT_EQ(h.KeyRequests(c.trace.size()), c.trace);
    EXPECT_EQ(h.link.GetKeyCount(), 0);
}

// A key taken on one request is reported on the next. Save mode adds a 02 key packet to each
// report and play mode a 06 one; with neither mode, no packet goes out. In save mode, 88 or 78
// starts a sequence that reports 78, 68 and 88, each with its key packet and its 0A, 0C or 0D
// packet, while three 88s are taken unreported. In play mode a capture key gives only its capture
// packet.
INSTANTIATE_TEST_SUITE_P(
    ToolLink, KeyLogSteps,
    ::testing::Values(
        StepCase{"NeitherModeReportsToTheWindowOnly", Mode::Neither, {"11"},
                 {"take 11", "report 11 | take none", "take none"}},
        StepCase{"SaveOrdinaryKey", Mode::Save, {"11"}, {"take 11", "report 11 [02 11] | take none", "take none"}},
        StepCase{"PlayOrdinaryKey", Mode::Play, {"11"}, {"take 11", "report 11 [06 11] | take none", "take none"}},
        StepCase{"SaveRebootIsAnOrdinaryKey", Mode::Save, {"58"}, {"take 58", "report 58 [02 58] | take none"}},
        StepCase{"PlayRebootIsAnOrdinaryKey", Mode::Play, {"58"}, {"take 58", "report 58 [06 58] | take none"}},
        StepCase{"SaveCapScreenRunsTheCaptureSequence", Mode::Save, {"88"},
                 {"take 88", "report 78 [02 78] [0A] | take 88", "report 68 [02 68] [0C] | take 88",
                  "report 88 [02 88] [0D] | take 88", "take none", "take none"}},
        StepCase{"SaveCapAnsRunsTheCaptureSequence", Mode::Save, {"78"},
                 {"take 78", "report 78 [02 78] [0A] | take 88", "report 68 [02 68] [0C] | take 88",
                  "report 88 [02 88] [0D] | take 88", "take none"}},
        StepCase{"SaveCapOtherIsReportedAsItIs", Mode::Save, {"68"},
                 {"take 68", "report 68 [02 68] [0C] | take none", "take none"}},
        StepCase{"PlayCapAnsGivesOnlyTheAnswer", Mode::Play, {"78"}, {"take 78", "report 78 [0A] | take none"}},
        StepCase{"PlayCapScreenGivesOnlyTheScreen", Mode::Play, {"88"}, {"take 88", "report 88 [0D] | take none"}},
        StepCase{"PlayCapOtherGivesOnlyTheDataBlock", Mode::Play, {"68"}, {"take 68", "report 68 [0C] | take none"}},
        StepCase{"NeitherModeCapScreenIsReportedPlain", Mode::Neither, {"88"}, {"take 88", "report 88 | take none"}},
        // A user key queued behind the capture key is taken during the
        // sequence and never reported; the Cap.Screen keys left over start
        // one more round.
        StepCase{"SaveUserKeyQueuedBehindACaptureKey", Mode::Save, {"88", "11"},
                 {"take 88", "report 78 [02 78] [0A] | take 11", "report 68 [02 68] [0C] | take 88",
                  "report 88 [02 88] [0D] | take 88", "take 88", "report 78 [02 78] [0A] | take 88",
                  "report 68 [02 68] [0C] | take 88", "report 88 [02 88] [0D] | take 88", "take none",
                  "take none"}},
        StepCase{"SaveTwoKeys", Mode::Save, {"11", "35"},
                 {"take 11", "report 11 [02 11] | take 35", "report 35 [02 35] | take none", "take none"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Five requests cover the whole save-mode sequence from one queued 88. The sends are gathered
// after each request because KeyRequest clears the records.
TEST(ToolLink, CapturePacketsCarryTheFirmwaresAnswerDataAndScreen) {
    ToolLinkHarness h;
    h.link.SetSaveMode(1);
    h.Queue({"88"});
    std::vector<RecordingBridge::Record> sends;
    for (int i = 0; i < 5; ++i) {
        h.KeyRequest();
        for (const auto& r : h.bridge.RecordsOf(WM_APP_TOOL_SEND))
            sends.push_back(r);
    }
    // The key packets are sent, the capture packets posted, all to the main
    // window, in the order 78 + answer, 68 + data, 88 + screen.
    ASSERT_EQ(sends.size(), 6u);
    // Only the first five sends are compared byte for byte. The sixth, the screen, is checked
    // below by its size and first seven bytes.
    const std::vector<std::vector<uint8_t>> expected = {
        Sealed(0x02, "78"), Sealed(0x0A, "001ER 3.0000000000000000000000E+000"),
        Sealed(0x02, "68"), Sealed(0x0C, "00051+2=3"),
        Sealed(0x02, "88"),
    };
    for (size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i].target, kMain);
        // Even indexes are key packets, which are sent, and odd ones capture packets, which are
        // posted. Either way, wParam carries the packet's length.
        EXPECT_EQ(sends[i].sent, i % 2 == 0) << "key packets sent, capture packets posted";
        EXPECT_EQ(sends[i].message.wParam, WPARAM(sends[i].message.data.size()));
        if (i < expected.size()) {
            EXPECT_EQ(Text(sends[i].message.data), Text(expected[i]));
        }
    }
    const std::vector<uint8_t>& screen = sends[5].message.data;
    // The 0D packet starts with its type, the length field "00DB0", then '2'.
    EXPECT_EQ(screen.size(), toollink::kOwnSymbolPrefix + toollink::kScreenRowBytes + 9);
    EXPECT_EQ(std::string(screen.begin(), screen.begin() + 7), "\x0D" "00DB02");
}

TEST(ToolLink, RequestsBuildTheirPacketsWhichTravelByValue) {
    ToolLinkHarness h;
    // Types 2 and 6 build a key or play-key packet from the key's two bytes (0x305 gives "35") and
    // send it. Types 10, 11 and 12 build the answer, screen and data packets and post them. Type 1
    // returns true with no packet. Every other type shown, 0 and -1 included, returns false.
    const struct {
        int type;
        int key;
        bool result;
        const char* packet;  // "" none
        bool sent;
    } cases[] = {
        {0, 0, false, "", false},   {1, 1, true, "", false},        {2, 0x305, true, "02 35", true},
        {3, 1, false, "", false},   {5, 1, false, "", false},       {6, 0x101, true, "06 11", true},
        {7, 1, false, "", false},   {9, 1, false, "", false},       {10, 1, true, "0A", false},
        {11, 1, true, "0D", false}, {12, 1, true, "0C", false},     {13, 1, false, "", false},
        {-1, 1, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        h.bridge.Clear();
        EXPECT_EQ(h.link.HandleToolRequest(c.key, c.type), c.result);
        const auto sends = h.bridge.RecordsOf(WM_APP_TOOL_SEND);
        // A request with no packet must also empty GetPacket, so a packet from an earlier case
        // can't pass for this one's.
        if (*c.packet == '\0') {
            EXPECT_TRUE(sends.empty());
            EXPECT_TRUE(h.link.GetPacket().empty()) << "the previous packet is given up";
            continue;
        }
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(PacketName(sends[0].message.data), c.packet);
        EXPECT_EQ(sends[0].sent, c.sent);
        EXPECT_EQ(sends[0].message.data, h.link.GetPacket());
    }

    // A posted packet keeps its bytes while the next ones are built.
    h.bridge.Clear();
    // The answer's bytes are copied out before two more packets are built. The first record must
    // still hold them afterwards, so a posted message keeps its own bytes rather than the link's
    // current packet.
    h.link.HandleToolRequest(1, ToolLink_KeyLog::TOOLREQ_ANS);
    const std::vector<uint8_t> answer = h.link.GetPacket();
    h.link.HandleToolRequest(1, ToolLink_KeyLog::TOOLREQ_DATA);
    h.link.HandleToolRequest(0x808, ToolLink_KeyLog::TOOLREQ_KEY);
    const auto sends = h.bridge.RecordsOf(WM_APP_TOOL_SEND);
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].message.data, answer);
    EXPECT_EQ(Text(sends[1].message.data), Text(Sealed(0x0C, "00051+2=3")));
}

TEST(ToolLink, ReportOfNoKeyAsksForNothing) {
    ToolLinkHarness h;
    h.link.SetSaveMode(1);
    // In save mode, a report of no key sends, posts and requests nothing.
    h.link.ReportKey(0, 0);
    EXPECT_TRUE(h.bridge.Records().empty());
}

TEST(ToolLink, PowerOffPacketIsPostedInEveryMode) {
    for (const Mode mode : {Mode::Neither, Mode::Play, Mode::Save}) {
        ToolLinkHarness h;
        h.link.SetPlayMode(mode == Mode::Play);
        h.link.SetSaveMode(mode == Mode::Save);
        // The 0xFF byte is posted, not sent, with wParam 1, whichever mode is on.
        h.link.SendPowerOffPacket();
        const auto sends = h.bridge.RecordsOf(WM_APP_TOOL_SEND);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_FALSE(sends[0].sent);
        EXPECT_EQ(sends[0].message.wParam, WPARAM(1));
        EXPECT_EQ(sends[0].message.data, std::vector<uint8_t>{0xFF});
    }
}

// ---------------------------------------------------------------- key wait

TEST(ToolLink, KeyWaitInPlayModeAnswersWholeRequestsWithNoKey) {
    ToolLinkHarness h;
    h.link.SetPlayMode(1);
    // The fake generator hands out 0, 1, 0, 1 and counts its calls. With the range 500 to 1000,
    // these give the countdowns 1, 2, 1, 2: the number of requests answered "wait" between a key
    // being taken and its report.
    std::deque<uint32_t> numbers = {0, 1, 0, 1};
    int draws = 0;
    h.link.GetKeyWait().SetRandom([&] {
        ++draws;
        const uint32_t n = numbers.front();
        numbers.pop_front();
        return n;
    });
    h.link.GetKeyWait().Enable(1);
    h.link.GetKeyWait().SetRange(500, 1000);
    h.Queue({"11", "12", "13"});
    // Countdowns 1, 2, 1, 2: one or two requests for every 500 ms.
    EXPECT_EQ(h.KeyRequests(9), (std::vector<std::string>{"take 11", "wait", "report 11 [06 11] | take 12", "wait",
                                                          "wait", "report 12 [06 12] | take 13", "wait",
                                                          "report 13 [06 13] | take none", "wait"}));
    // Four countdowns, one draw each; the first request takes 11 without waiting.
    EXPECT_EQ(draws, 4);
}

TEST(ToolLink, KeyWaitRunsOnlyInPlayModeAndIsSwitchedOffBelowFiveHundred) {
    // The wait is enabled with a wide range in save mode and in neither mode, yet the first
    // request still takes the key, so the wait applies only in play mode.
    for (const Mode mode : {Mode::Save, Mode::Neither}) {
        ToolLinkHarness h;
        h.link.SetSaveMode(mode == Mode::Save);
        h.link.GetKeyWait().Enable(1);
        h.link.GetKeyWait().SetRange(1000, 3000);
        h.Queue({"11"});
        EXPECT_EQ(h.KeyRequest(), "take 11");
    }
    ToolLinkHarness h;
    h.link.SetPlayMode(1);
    KeyWait& wait = h.link.GetKeyWait();
    wait.Enable(1);
    // A lower bound of 400 turns the enabled wait off at once, and requests then go through with
    // no "wait".
    wait.SetRange(400, 1000);
    EXPECT_FALSE(wait.IsEnabled());
    h.Queue({"11"});
    EXPECT_EQ(h.KeyRequests(2), (std::vector<std::string>{"take 11", "report 11 [06 11] | take none"}));
    // A range narrower than 500 ms counts one request, whatever the bounds.
    wait.SetRandom([] { return 7u; });
    wait.Enable(1);
    wait.SetRange(2000, 2000);
    EXPECT_EQ(wait.Reload(), 1);
    wait.SetRange(1000, 3000);
    EXPECT_EQ(wait.Reload(), 2 + 7 % 5);
}

// ---------------------------------------------------------------- modes

TEST(ToolLink, SetLogModeTurnsTheModesOverAndNamesThemInTheTitle) {
    // Modes are applied in order; 1 is play and 2 save. Asking for the mode already on turns it
    // off ({1, 1} gives 0), and another mode replaces it ({1, 2} gives 2). 3 turns any mode off,
    // while 0 and 4 leave it as it was. With no control window, each call asks for a title update.
    const struct {
        std::vector<int> modes;
        int current;
        const char* title;  // "" the normal title
    } cases[] = {
        {{1}, 1, " [Play Mode]"},  {{1, 1}, 0, ""}, {{2}, 2, " [Save Mode]"}, {{2, 2}, 0, ""},
        {{1, 2}, 2, " [Save Mode]"}, {{2, 1}, 1, " [Play Mode]"}, {{1, 3}, 0, ""}, {{2, 3}, 0, ""},
        {{3}, 0, ""}, {{1, 0}, 1, " [Play Mode]"}, {{2, 4}, 2, " [Save Mode]"},
    };
    for (const auto& c : cases) {
        ToolLinkHarness h;
        for (int mode : c.modes)
            EXPECT_TRUE(h.link.ChangeLogMode(mode)) << "the title is to be updated";
        EXPECT_EQ(h.link.CurrentLogMode(), c.current);
        EXPECT_EQ(h.link.IsPlayMode(), c.current == 1);
        EXPECT_EQ(h.link.IsSaveMode(), c.current == 2);
        EXPECT_EQ(h.link.LogModeTitle().value_or(QString()), QString::fromUtf8(c.title));
    }
}

// A control window double: GetSettings reports shown as the window's mode, and SetMode appends
// each mode it is told to the test's vector.
class FakeLogTool final : public LogToolWindow {
public:
    explicit FakeLogTool(std::vector<int>& told) : m_told(told) {}
    void GetSettings(LogToolSettings& out) override { out.mode = shown; }
    void SetMode(int mode) override { m_told.push_back(mode); }
    int shown = 0;

private:
    std::vector<int>& m_told;
};

TEST(ToolLink, WithAControlWindowTheWindowIsToldTheMode) {
    ToolLinkHarness h;
    std::vector<int> told;
    auto window = std::make_unique<FakeLogTool>(told);
    // A raw pointer is kept so the test can change shown after the link takes ownership of the
    // window.
    FakeLogTool* tool = window.get();
    h.link.SetLogTool(std::move(window));
    ASSERT_TRUE(h.link.HasLogTool());
    h.link.SetSaveMode(1);
    // With a window, ChangeLogMode returns false, tells the window a mode and leaves the flags
    // alone. The mode comes from the window's shown value: with 0 shown, 1 tells 1; with 1 shown,
    // 1 tells 0, 2 tells 2 and 3 tells 3.
    EXPECT_FALSE(h.link.ChangeLogMode(1)) << "no title update";
    tool->shown = 1;
    EXPECT_EQ(h.link.CurrentLogMode(), 1) << "the window's mode, not the flags";
    EXPECT_FALSE(h.link.ChangeLogMode(1));
    EXPECT_FALSE(h.link.ChangeLogMode(2));
    EXPECT_FALSE(h.link.ChangeLogMode(3));
    EXPECT_EQ(told, (std::vector<int>{1, 0, 2, 3}));
    EXPECT_TRUE(h.link.IsSaveMode()) << "the flags wait for the window's report";
}

// ---------------------------------------------------------------- control window commands

class ToolLinkSettings : public ::testing::Test {
protected:
    // Each test reads and writes its own settings file in a fresh temporary directory, and
    // TearDown clears the override.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::SettingsStore::SetFilePathOverride(dir.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override { platform::SettingsStore::SetFilePathOverride(QString()); }

    QTemporaryDir dir;
    // Declared before scoped, which is built from doubles.services().
    platform::RecordingServices doubles;
    platform::ScopedServices scoped{doubles.services()};
    RecordingBridge bridge;
};

TEST_F(ToolLinkSettings, ConstructionReadsThePortValuesAndTheAnswerDigits) {
    {
        ToolLink_KeyLog link(bridge);
        EXPECT_EQ(link.GetSerialPort().m_strPortName, QStringLiteral("COM1"));
        EXPECT_EQ(link.GetSerialPort().m_nSpeed, 115200);
        EXPECT_EQ(link.GetAnsDigits(), 23);
        EXPECT_FALSE(link.IsLoopBack());
        EXPECT_FALSE(link.HasLogTool());
    }
    // Values written through a ProfileSettings record are read by the next link when it is
    // constructed.
    ProfileSettings record(false);
    record.SetString(ProfileSettings::COM_PORT, QStringLiteral("COM3"));
    record.SetInt(ProfileSettings::COM_SPEED, 9600);
    record.SetInt(ProfileSettings::ANS_DIGITS, 15);
    ToolLink_KeyLog link(bridge);
    EXPECT_EQ(link.GetSerialPort().m_strPortName, QStringLiteral("COM3"));
    EXPECT_EQ(link.GetSerialPort().m_nSpeed, 9600);
    EXPECT_EQ(link.GetAnsDigits(), 15);
}

TEST_F(ToolLinkSettings, ControlWindowCommandsSetPortModesKeyWaitAndCapture) {
    T6Control control(bridge);

    SerialPortSettings port;
    port.m_strPortName = QStringLiteral("COM4");
    port.m_nSpeed = 57600;
    // The port command changes the control's port and also stores it, as the reads of COM_PORT and
    // COM_SPEED show.
    EXPECT_TRUE(control.OnLogToolCommand(LOGTOOL_CMD_PORT, &port));
    EXPECT_EQ(control.GetSerialPort().m_strPortName, QStringLiteral("COM4"));
    QString stored;
    EXPECT_EQ(ProfileSettings::ReadString(ProfileSettings::COM_PORT, stored), QStringLiteral("COM4"));
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::COM_SPEED), 57600);

    // Mode 1 is play, 2 save, 0 and 3 neither. The pair 1500, 500 comes back as lower 500 and
    // upper 1500. A 0 in the second place leaves the wait off but keeps its bounds, while 400 as a
    // bound leaves it off with both bounds 0.
    const struct {
        LogToolSettings settings;
        bool play, save, wait;
        int lower, upper;
    } modes[] = {
        {{1, 1, 1500, 500}, true, false, true, 500, 1500},
        {{2, 0, 2000, 3000}, false, true, false, 2000, 3000},
        {{0, 1, 400, 900}, false, false, false, 0, 0},
        {{3, 1, 700, 700}, false, false, true, 700, 700},
    };
    for (const auto& m : modes) {
        EXPECT_TRUE(control.OnLogToolCommand(LOGTOOL_CMD_MODE, &m.settings));
        EXPECT_EQ(control.IsPlayMode(), m.play) << m.settings.mode;
        EXPECT_EQ(control.IsSaveMode(), m.save) << m.settings.mode;
        EXPECT_EQ(control.GetKeyWait().IsEnabled(), m.wait) << m.settings.mode;
        EXPECT_EQ(control.GetKeyWait().Lower(), m.lower);
        EXPECT_EQ(control.GetKeyWait().Upper(), m.upper);
    }

    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_TOP, 33);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 44);
    // The position command with no data returns true and leaves the stored 33 and 44 as they were.
    EXPECT_TRUE(control.OnLogToolCommand(LOGTOOL_CMD_POSITION, nullptr));
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), 33);
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), 44);

    // Capture queues key 88, the key that starts the capture sequence in save mode.
    EXPECT_TRUE(control.OnLogToolCommand(LOGTOOL_CMD_CAPTURE, nullptr));
    uint32_t ki = 0, ko = 0;
    ASSERT_TRUE(control.PopKey(ki, ko));
    EXPECT_EQ(KeyName(ki, ko), "88");

    // Grid, an unknown code and a mode command without settings all return false. The queue is
    // empty again after the capture key was popped, so no other command queued a key.
    EXPECT_FALSE(control.OnLogToolCommand(LOGTOOL_CMD_GRID, nullptr));
    EXPECT_FALSE(control.OnLogToolCommand(9, nullptr));
    EXPECT_FALSE(control.OnLogToolCommand(LOGTOOL_CMD_MODE, nullptr)) << "no settings";
    EXPECT_EQ(control.GetKeyCount(), 0);
}

}  // namespace
