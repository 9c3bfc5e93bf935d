// The firmware service mailbox, served on the real simulator library and
// core: each test runs a small firmware program whose requests the
// T6Control answers, and looks at what the program logged, what went through
// the bridge and what the clock was asked to sleep.
#include "T6ControlTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using namespace t6test;

// Every test of this file carries the component's name.
class t6control_Mailbox : public MailboxTest {};
using platform::RecordingBridge;

namespace {

void WriteText(const std::string& text)
{
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    ASSERT_EQ(WriteDataMemory(T6Control::kText, static_cast<UINT>(bytes.size()), bytes.data()), SIM_OK);
}

// Each plane row is 32 bytes, so row 3 byte 0 lands at plane + 96; bit k of byte b lights column
// 8b + (7 - k) of that row in the captured picture.
void WritePlaneByte(UINT plane, int row, int byte, BYTE value)
{
    WriteByte(plane + static_cast<UINT>(row * 32 + byte), value);
}

// Gives the message numbers of every record in the order they went through the bridge, sent and
// posted alike, so a test can compare the whole sequence at once.
std::vector<uint32_t> MessageNumbers(const RecordingBridge& bridge)
{
    std::vector<uint32_t> out;
    for (const auto& r : bridge.Records())
        out.push_back(r.message.msg);
    return out;
}

} // namespace

// ---------------------------------------------------------------- key request

struct KeyCase {
    const char* name;
    bool queuedBefore; // [5] waits in the queue before the request
    int pushAtSleep;   // -1: nothing pushed; else [5] pushed during that poll's sleep
    // The interrupt byte the answer should carry: 0x02 when a key was handed over, 0x20 when the
    // request ends with none.
    BYTE irq;
    // The key expected both in the answer bytes and from GetLastKey; 0, 0 when no key was taken.
    BYTE ki, ko;
    int pollSleeps;    // sleeps of 15 ms
};
// gtest prints the parameter through this, so failures and listings show the case name rather than
// raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyRequest : public MailboxTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRequest, AnswersTheKeyOrNoneAfterThirtySixPolls)
{
    const KeyCase c = GetParam();
    // A program with a single key request; the setup below decides what the queue holds when it
    // runs.
    Start({Req(1)});
    if (c.queuedBefore)
        control->PushKey(kFiveKI, kFiveKO);
    if (c.pushAtSleep >= 0) {
        T6Control* target = control.get();
        const int at = c.pushAtSleep;
        // Only the polls sleep once the clock is cleared below.
        clock.SetHook([target, at](int64_t ms, int index) {
            if (ms == T6Control::kKeyPollIntervalMs && index == at)
                target->PushKey(kFiveKI, kFiveKO);
        });
    }
    // Clearing after Start keeps the boot's sleeps and messages out of the counts and the hook's
    // indices.
    clock.Clear();
    bridge.Clear();
    RunRequests(1);

    const Answer a = LoggedAnswer(0);
    EXPECT_EQ(a.irq, c.irq);
    EXPECT_EQ(a.ki, c.ki);
    EXPECT_EQ(a.ko, c.ko);
    EXPECT_EQ(clock.CountOf(T6Control::kKeyPollIntervalMs), c.pollSleeps);
    // Set to -1 first so that a GetLastKey that writes nothing cannot pass as the expected 0, 0.
    int ki = -1, ko = -1;
    control->GetLastKey(ki, ko);
    EXPECT_EQ(ki, c.ki);
    EXPECT_EQ(ko, c.ko);
    // Sent in this order; the taken key is announced, an empty poll is not.
    std::vector<uint32_t> expected{WM_APP_LCD_CHANGED, WM_APP_KEY_POLL};
    if (c.ki != 0)
        expected.push_back(WM_APP_KEY_TAKEN);
    EXPECT_EQ(MessageNumbers(bridge), expected);
    // Every message of a key request is sent, waiting for the window, rather than posted.
    for (const auto& r : bridge.Records())
        EXPECT_TRUE(r.sent) << std::hex << r.message.msg;
    if (c.ki != 0) {
        const auto taken = bridge.RecordsOf(WM_APP_KEY_TAKEN);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].message.wParam, WPARAM(kFiveKI));
        EXPECT_EQ(taken[0].message.lParam, LPARAM(kFiveKO));
    }
}

// An empty queue costs 36 poll sleeps and answers 0x20; a key already waiting is answered at once
// with no sleep; a key pushed at sleep index 4 is answered after five sleeps.
INSTANTIATE_TEST_SUITE_P(t6control, KeyRequest,
    ::testing::Values(KeyCase{"EmptyQueue", false, -1, 0x20, 0, 0, 36},
                      KeyCase{"KeyWaiting", true, -1, 0x02, kFiveKI, kFiveKO, 0},
                      KeyCase{"PushedDuringPolling", false, 4, 0x02, kFiveKI, kFiveKO, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(t6control_Mailbox, OnKeyFromTheQueueResetsAndLeavesNoAnswer)
{
    Start({Req(1)});
    // The 0, 0 key is the ON key the test name speaks of; the 5 queued behind it must be dropped
    // with the rest of the queue.
    control->PushKey(0, 0);
    control->PushKey(kFiveKI, kFiveKO);
    // The restarted program must wait for the test again.
    bridge.SetResponder([](platform::WindowHandle, const platform::Message& m) -> LRESULT {
        if (m.msg == WM_APP_KEY_TAKEN)
            WriteByte(kGo, 0);
        return 0;
    });
    // Read before the reset so the check below can demand a rise of exactly one.
    const uint64_t generation = control->ResetGeneration();
    // Zeroed so the wait below can only succeed through the restarted program's boot.
    WriteByte(kBoots, 0);
    bridge.Clear();
    Go();
    ASSERT_TRUE(WaitFor([] { return ReadByte(kBoots) != 0; })) << "the calculator was not reset";

    // The reset interrupts the request, so neither the interrupt byte nor the key bytes may have
    // been written.
    EXPECT_EQ(ReadByte(T6Control::kIrqRegister), 0) << "an answer bit was written";
    EXPECT_EQ(ReadByte(T6Control::kAnswerKI), 0);
    EXPECT_EQ(ReadByte(T6Control::kAnswerKO), 0);
    EXPECT_EQ(ReadByte(kCount), 0);
    EXPECT_EQ(control->GetKeyCount(), 0) << "the ON key empties the queue";
    EXPECT_EQ(control->ResetGeneration(), generation + 1);
    // The QR window is told to close after the key was announced.
    EXPECT_EQ(MessageNumbers(bridge),
              (std::vector<uint32_t>{WM_APP_LCD_CHANGED, WM_APP_KEY_POLL, WM_APP_KEY_TAKEN, WM_APP_QR_DISPLAY}));
    EXPECT_EQ(bridge.RecordsOf(WM_APP_QR_DISPLAY)[0].message.wParam, WPARAM(0));
}

TEST_F(t6control_Mailbox, LastKeyIsReportedAtTheNextKeyRequestAndThePlayerIsTold)
{
    Start({Req(1), Req(1)});
    // With a player window set, the next key request also notifies that window that the previous
    // key was done.
    control->SetLogPlayerWindow(kPlayer);
    control->PushKey(kFiveKI, kFiveKO);
    bridge.Clear();
    RunRequests(2);

    // The second request first reports the key taken by the first one, then tells the player, and
    // only then polls.
    EXPECT_EQ(MessageNumbers(bridge),
              (std::vector<uint32_t>{WM_APP_LCD_CHANGED, WM_APP_KEY_POLL, WM_APP_KEY_TAKEN,  // first request
                                     WM_APP_LCD_CHANGED, WM_APP_KEY_REPORT, WM_APP_PLAYER_KEY_DONE,
                                     WM_APP_KEY_POLL}));
    const auto report = bridge.RecordsOf(WM_APP_KEY_REPORT);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(report[0].sent);
    EXPECT_EQ(report[0].target, kMain);
    EXPECT_EQ(report[0].message.wParam, WPARAM(kFiveKI));
    EXPECT_EQ(report[0].message.lParam, LPARAM(kFiveKO));
    const auto done = bridge.RecordsOf(WM_APP_PLAYER_KEY_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].sent);
    EXPECT_EQ(done[0].target, kPlayer);
    // By the second request the queue is empty, so it answers without a key.
    EXPECT_EQ(LoggedAnswer(1).irq, 0x20);
}

TEST_F(t6control_Mailbox, KeyRequestWithTheScreenLockedNeitherCapturesNorAnnounces)
{
    Start({Req(1)});
    control->SetLockScreen(true);
    // Lights pixel (0, 3); with the screen locked it must not reach the pixel buffer at index 3 *
    // 256.
    WritePlaneByte(T6Control::kPlane0, 3, 0, 0x80);
    bridge.Clear();
    RunRequests(1);
    EXPECT_EQ(MessageNumbers(bridge), (std::vector<uint32_t>{WM_APP_KEY_POLL}));
    EXPECT_EQ(control->GetPixelBuffer()[3 * 256], 0);
}

// ---------------------------------------------------------------- AC poll

struct AcCase {
    const char* name;
    // Keys pushed before the poll, oldest first, as (ki, ko) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> queue;
    bool play;
    // Expected in the request byte: 1 when AC was taken, 0 otherwise.
    BYTE answer;
    int left; // keys left in the queue
};
void PrintTo(const AcCase& c, std::ostream* os) { *os << c.name; }

class AcPoll : public MailboxTest, public ::testing::WithParamInterface<AcCase> {};

TEST_P(AcPoll, AnswersWhetherAcWasTaken)
{
    const AcCase c = GetParam();
    Start({Req(8)});
    // Play mode is set before any key is pushed, so the poll sees both the mode and the queue.
    control->SetPlayMode(c.play ? 1 : 0);
    for (const auto& [ki, ko] : c.queue)
        control->PushKey(ki, ko);
    RunRequests(1);
    const Answer a = LoggedAnswer(0);
    EXPECT_EQ(a.request, c.answer);
    EXPECT_EQ(a.irq, 0x20);
    EXPECT_EQ(control->GetKeyCount(), c.left);
}

// A 5 at the front is dropped even though it is not AC; AC at the front answers 1 and empties the
// queue including the 5 behind it; AC behind a 5 stays queued; play mode takes nothing.
INSTANTIATE_TEST_SUITE_P(t6control, AcPoll,
    ::testing::Values(AcCase{"Empty", {}, false, 0, 0},
                      AcCase{"FiveIsDropped", {{kFiveKI, kFiveKO}}, false, 0, 0},
                      AcCase{"AcFirstEmptiesTheQueue", {{kAcKI, kAcKO}, {kFiveKI, kFiveKO}}, false, 1, 0},
                      AcCase{"OnlyTheOldestIsLookedAt", {{kFiveKI, kFiveKO}, {kAcKI, kAcKO}}, false, 0, 1},
                      AcCase{"PlayModeTakesNothing", {{kAcKI, kAcKO}}, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- screens

class BusyScreen : public MailboxTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BusyScreen, SetsDisplayOffCapturesAndSendsUnlessLocked)
{
    const bool locked = GetParam();
    // The program spins at the end, so no later callback clears the flag.
    Start({Req(2)}, End::Spin);
    control->SetLockScreen(locked);
    // Bit 7 of row 1 byte 0 in plane 1 is pixel (0, 1) with value 2, which is buffer index 256.
    WritePlaneByte(T6Control::kPlane1, 1, 0, 0x80);
    bool offWhenSent = false;
    T6Control* target = control.get();
    // Records whether the display was already off at the moment the LCD message went out, not just
    // afterwards.
    bridge.SetResponder([&offWhenSent, target](platform::WindowHandle, const platform::Message& m) -> LRESULT {
        if (m.msg == WM_APP_LCD_CHANGED)
            offWhenSent = target->IsDisplayOff();
        return 0;
    });
    bridge.Clear();
    RunRequests(1);

    const auto lcd = bridge.RecordsOf(WM_APP_LCD_CHANGED);
    if (locked) {
        EXPECT_TRUE(lcd.empty());
        EXPECT_EQ(control->GetPixelBuffer()[256], 0) << "captured while locked";
    } else {
        ASSERT_EQ(lcd.size(), 1u);
        EXPECT_TRUE(lcd[0].sent);
        EXPECT_TRUE(offWhenSent) << "the LCD is drawn with the display off";
        EXPECT_EQ(control->GetPixelBuffer()[256], 2);
    }
    EXPECT_TRUE(control->IsDisplayOff());
    // After the busy screen, query 2 reports the display-off state as 1, whether or not the screen
    // was locked.
    EXPECT_EQ(control->OnAppQuery(2), 1);
    // The AC poll half: nothing taken.
    EXPECT_EQ(LoggedAnswer(0).request, 0);
    EXPECT_EQ(LoggedAnswer(0).irq, 0x20);
}

INSTANTIATE_TEST_SUITE_P(t6control, BusyScreen, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Locked" : "Unlocked"; });

// AC in the queue during a busy request: the poll half answers 1, takes the key and turns the
// display back on.
TEST_F(t6control_Mailbox, BusyScreenWithAcTakenClearsDisplayOff)
{
    Start({Req(2)}, End::Spin);
    control->PushKey(kAcKI, kAcKO);
    RunRequests(1);
    EXPECT_EQ(LoggedAnswer(0).request, 1);
    EXPECT_FALSE(control->IsDisplayOff());
    EXPECT_EQ(control->GetKeyCount(), 0);
}

class ScreenUpdate : public MailboxTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScreenUpdate, CapturesAndPostsUnlessLocked)
{
    const bool locked = GetParam();
    Start({Req(4)});
    control->SetLockScreen(locked);
    // Bit 0 of row 10 byte 5 is column 8 * 5 + 7 = 47, so pixel index 10 * 256 + 47 should become
    // 1.
    WritePlaneByte(T6Control::kPlane0, 10, 5, 0x01);
    bridge.Clear();
    RunRequests(1);
    const auto lcd = bridge.RecordsOf(WM_APP_LCD_CHANGED);
    if (locked) {
        EXPECT_TRUE(lcd.empty());
        EXPECT_EQ(control->GetPixelBuffer()[10 * 256 + 47], 0);
    } else {
        ASSERT_EQ(lcd.size(), 1u);
        // Unlike the busy screen, this update is posted to the main window, so the firmware does
        // not wait for it.
        EXPECT_FALSE(lcd[0].sent) << "the screen update is posted";
        EXPECT_EQ(lcd[0].target, kMain);
        EXPECT_EQ(control->GetPixelBuffer()[10 * 256 + 47], 1);
    }
    EXPECT_EQ(LoggedAnswer(0).irq, 0x20);
}

INSTANTIATE_TEST_SUITE_P(t6control, ScreenUpdate, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Locked" : "Unlocked"; });

// The pixel at column 8b + (7 - k), row r takes bit k of byte 32r + b of
// each plane: plane 0xF800 gives value bit 0, plane 0x89000 value bit 1.
TEST_F(t6control_Mailbox, CaptureVramMapsThePlanesIntoThePixelBuffer)
{
    // No requests are needed: CaptureVram reads the planes directly from the test thread.
    Start({});
    struct Poke {
        UINT plane;
        int row, byte;
        BYTE value;
    };
    const Poke pokes[] = {
        {T6Control::kPlane0, 0, 0, 0x80},  // (0, 0) bit 0
        {T6Control::kPlane1, 0, 0, 0x80},  // (0, 0) bit 1 too: 3
        {T6Control::kPlane1, 1, 2, 0x10},  // (19, 1): 2
        {T6Control::kPlane0, 2, 1, 0xA0},  // (8, 2) and (10, 2): 1
        {T6Control::kPlane0, 5, 23, 0x01}, // (191, 5): the last shown column
        {T6Control::kPlane0, 63, 0, 0x40}, // (1, 63): the last row
        {T6Control::kPlane0, 7, 24, 0xFF}, // bytes 24-31 of a row are not shown
        {T6Control::kPlane1, 9, 31, 0xFF},
    };
    for (const Poke& p : pokes)
        WritePlaneByte(p.plane, p.row, p.byte, p.value);
    struct Pixel {
        int x, y;
        uint8_t value;
    };
    // The pokes into bytes 24-31 have no entry here: only columns 0 to 191 are shown, so they must
    // leave the buffer zero.
    const Pixel expected[] = {{0, 0, 3}, {19, 1, 2}, {8, 2, 1}, {10, 2, 1}, {191, 5, 1}, {1, 63, 1}};

    const uint8_t* pixels = control->CaptureVram();
    ASSERT_NE(pixels, nullptr);
    std::vector<uint8_t> want(T6Control::kPixelBufferSize, 0);
    for (const Pixel& p : expected)
        want[size_t(p.y) * 256 + size_t(p.x)] = p.value;
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(pixels[i], want[i]) << "column " << i % 256 << ", row " << i / 256;
    // CaptureVram returns the same contents that GetPixelBuffer exposes afterwards.
    EXPECT_EQ(std::memcmp(control->GetPixelBuffer(), want.data(), want.size()), 0);
    // Query 1 answers with the pixel buffer's address cast to LRESULT.
    EXPECT_EQ(control->OnAppQuery(1), reinterpret_cast<LRESULT>(control->GetPixelBuffer()));
}

// ---------------------------------------------------------------- texts

class TextLength : public MailboxTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TextLength, IsHeldWholeAcrossChunks)
{
    const size_t n = GetParam();
    std::string text(n, ' ');
    // The repeating alphabet makes a lost, doubled or shifted chunk show up as a mismatch.
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    Start({Req(7)});
    WriteText(text);
    RunRequests(1);
    std::string held;
    int type = 0;
    ASSERT_TRUE(control->GetText(held, type));
    EXPECT_EQ(held.size(), n);
    EXPECT_EQ(held, text);
    // Request 7 holds the text as type 3.
    EXPECT_EQ(type, 3);
    EXPECT_EQ(LoggedAnswer(0).irq, 0x20);
}

// 5,000 bytes take two chunks; exactly 4,096 bytes take two, the second
// empty.
INSTANTIATE_TEST_SUITE_P(t6control, TextLength, ::testing::Values(size_t(1), size_t(4095), size_t(4096), size_t(5000)));

TEST_F(t6control_Mailbox, TextIsAnnouncedAtEveryKeyRequestUntilItEnds)
{
    // Type 11, then an empty text announced as type 3 (the text stays), two
    // key requests, the end of the text, one more key request.
    Start({Req(5), Poke(T6Control::kText, 0), Req(7), Req(1), Req(1), Req(6), Req(1)});
    WriteText("https://example.com/q?x=1");
    bridge.Clear();
    // Six requests run; the Poke step between them writes memory and is not counted.
    RunRequests(6);

    const auto qr = bridge.RecordsOf(WM_APP_QR_DISPLAY);
    // Only the two key requests and request 6 produce QR messages; requests 5 and 7 just hold the
    // text.
    ASSERT_EQ(qr.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(qr[i].sent);
        EXPECT_EQ(qr[i].message.wParam, WPARAM(1));
        EXPECT_EQ(qr[i].message.lParam, LPARAM(3));
    }
    EXPECT_EQ(qr[2].message.wParam, WPARAM(0)) << "request 6 closes the QR window";
    std::string held;
    int type = 0;
    EXPECT_FALSE(control->GetText(held, type));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(LoggedAnswer(i).irq, 0x20) << i;
}

TEST_F(t6control_Mailbox, TextOfLengthZeroKeepsThePreviousOne)
{
    // Request 5 holds FIRST; the NUL poked at kText gives request 7 an empty text, which keeps
    // FIRST but still changes the type to 3.
    Start({Req(5), Poke(T6Control::kText, 0), Req(7)});
    WriteText("FIRST");
    RunRequests(2);
    std::string held;
    int type = 0;
    ASSERT_TRUE(control->GetText(held, type));
    EXPECT_EQ(held, "FIRST");
    EXPECT_EQ(type, 3);
}

// A text without a NUL up to the end of data memory ends where reading
// stops, instead of being measured forever.
TEST_F(t6control_Mailbox, UnterminatedTextEndsAtTheEndOfDataMemory)
{
    Start({Req(7)});
    // The text area is filled with 'Z' right up to this last address, leaving no NUL to end it.
    const UINT end = 0x18FFFF;
    std::vector<BYTE> fill(end - T6Control::kText + 1, 'Z');
    ASSERT_EQ(WriteDataMemory(T6Control::kText, static_cast<UINT>(fill.size()), fill.data()), SIM_OK);
    RunRequests(1);
    std::string held;
    int type = 0;
    ASSERT_TRUE(control->GetText(held, type));
    // Every whole chunk that could be read.
    EXPECT_EQ(held.size(), size_t(0x18F800 - T6Control::kText));
    EXPECT_EQ(held.find_first_not_of('Z'), std::string::npos);
    // Zeroes the filled bytes again so no NUL-less text stays in data memory.
    fill.assign(fill.size(), 0);
    WriteDataMemory(T6Control::kText, static_cast<UINT>(fill.size()), fill.data());
}

// ---------------------------------------------------------------- pause

struct PauseCase {
    // Request code written for the case; the expected sleeps show each of these codes pausing.
    int code;
    unsigned v; // 1/8 ms
    // Expected sleep in whole milliseconds, v / 8 with the remainder dropped, but 1 for v = 0.
    int64_t ms;
};

TEST_F(t6control_Mailbox, PauseSleepsAnEighthMillisecondPerUnitAtLeastOneForZero)
{
    const PauseCase cases[] = {
        {0, 0x0000, 1},  // v = 0 sleeps 1 ms
        {0, 0x0010, 2},  // 16 x 0.125
        {9, 0x0001, 0},  // 1-7 sleep 0 ms
        {9, 0x0007, 0},
        {0xFF, 0x0008, 1},
        {0x80, 0x0321, 100}, // 801 x 0.125 = 100.125, cut
    };
    std::vector<Step> steps;
    for (const PauseCase& c : cases) {
        // v is split into low and high bytes; 0x0321 becomes low 0x21 and high 0x03.
        steps.push_back(Poke(T6Control::kPauseLow, int(c.v & 0xFF)));
        steps.push_back(Poke(T6Control::kPauseHigh, int(c.v >> 8)));
        // 0x55 in both answer bytes lets the check below prove that the pause writes them back to
        // 0.
        steps.push_back(Poke(T6Control::kAnswerKI, 0x55));
        steps.push_back(Poke(T6Control::kAnswerKO, 0x55));
        steps.push_back(Req(c.code));
    }
    Start(steps);
    clock.Clear();
    RunRequests(static_cast<int>(std::size(cases)));
    std::vector<int64_t> expected;
    for (const PauseCase& c : cases)
        expected.push_back(c.ms);
    // One recorded sleep per request, in order, including the 0 ms ones for v from 1 to 7.
    EXPECT_EQ(clock.Sleeps(), expected);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Answer a = LoggedAnswer(static_cast<int>(i));
        EXPECT_EQ(a.irq, 0x20) << i;
        EXPECT_EQ(a.ki, 0) << i;
        EXPECT_EQ(a.ko, 0) << i;
    }
}

// ---------------------------------------------------------------- switched off

TEST_F(t6control_Mailbox, SwitchedOffIsSentAndAnswered)
{
    // Request 3 sends WM_APP_CALC_OFF to the main window and answers like the other requests.
    Start({Req(3)});
    bridge.Clear();
    RunRequests(1);
    const auto off = bridge.RecordsOf(WM_APP_CALC_OFF);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_TRUE(off[0].sent);
    EXPECT_EQ(off[0].target, kMain);
    EXPECT_EQ(LoggedAnswer(0).irq, 0x20);
}
