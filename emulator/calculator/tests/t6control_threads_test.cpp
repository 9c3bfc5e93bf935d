// The mailbox between the run thread and the user-interface thread: the ON
// key pressed while a request is in flight, shutdown while the run thread
// polls, pauses or waits for the user-interface thread, the ON key's warning
// shown on the user-interface thread, and the run thread serving screen
// requests while the user-interface thread draws and presses ON (run this
// file under ThreadSanitizer too).
#include "T6ControlTestSupport.h"

#include "QtTestApp.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace t6test;

namespace {

// Runs the ON key on a thread of its own, as the user-interface thread would
// while the run thread waits inside a request.
void PressOnFromAnotherThread(T6Control* control)
{
    std::thread ui([control] { control->OnPowerKey(); });
    ui.join();
}

} // namespace

class t6control_Threads : public MailboxTest {};

// ---------------------------------------------------------------- ON key in flight

struct InFlightCase {
    const char* name;
    uint32_t msg;      // the ON key is pressed while the run thread sends this
    WPARAM wParam;
    bool keyQueued;
};
void PrintTo(const InFlightCase& c, std::ostream* os) { *os << c.name; }

class OnKeyInFlight : public MailboxTest, public ::testing::WithParamInterface<InFlightCase> {};

// The held text is freed once, and the answer of the request in flight is
// never written into the restarted firmware.
TEST_P(OnKeyInFlight, LeavesNoAnswerForTheRestartedFirmware)
{
    const InFlightCase c = GetParam();
    Start({Req(7), Req(1)});
    std::vector<BYTE> text{'Q', 'R', 0};
    ASSERT_EQ(WriteDataMemory(T6Control::kText, 3, text.data()), SIM_OK);
    if (c.keyQueued)
        control->PushKey(kFiveKI, kFiveKO);
    T6Control* target = control.get();
    std::atomic<int> presses{0};
    bridge.SetResponder([&, target](platform::WindowHandle, const platform::Message& m) -> LRESULT {
        if (m.msg == c.msg && m.wParam == c.wParam && presses.fetch_add(1) == 0) {
            WriteByte(kGo, 0); // the restarted program waits
            PressOnFromAnotherThread(target);
        }
        return 0;
    });
    const uint64_t generation = control->ResetGeneration();
    WriteByte(kBoots, 0);
    Go();
    ASSERT_TRUE(WaitFor([] { return ReadByte(kBoots) != 0; })) << "the calculator was not reset";

    EXPECT_EQ(presses.load(), 1);
    EXPECT_EQ(control->ResetGeneration(), generation + 1);
    EXPECT_EQ(ReadByte(kCount), 1) << "only the text request was answered";
    EXPECT_EQ(ReadByte(T6Control::kIrqRegister), 0) << "an answer reached the restarted firmware";
    EXPECT_EQ(ReadByte(T6Control::kAnswerKI), 0);
    EXPECT_EQ(ReadByte(T6Control::kAnswerKO), 0);
    std::string held;
    int type = 0;
    EXPECT_FALSE(control->GetText(held, type));
    EXPECT_EQ(control->GetKeyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    t6control, OnKeyInFlight,
    ::testing::Values(InFlightCase{"WhileTheTextIsAnnounced", WM_APP_QR_DISPLAY, 1, false},
                      InFlightCase{"WhilePolling", WM_APP_KEY_POLL, 0, false},
                      InFlightCase{"AfterAKeyWasTaken", WM_APP_KEY_TAKEN, kFiveKI, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- shutdown

TEST_F(t6control_Threads, ShutdownEndsTheKeyPollsEarly)
{
    Start({Req(1)});
    T6Control* target = control.get();
    std::atomic<bool> polling{false};
    clock.SetHook([&polling, target](int64_t ms, int index) {
        if (ms != T6Control::kKeyPollIntervalMs || index != 2)
            return;
        polling = true;
        // Hold the run thread in its third poll until shutdown has begun.
        WaitFor([target] { return target->IsShuttingDown(); });
    });
    clock.Clear();
    Go();
    ASSERT_TRUE(WaitFor([&polling] { return polling.load(); }));
    EXPECT_TRUE(control->Shutdown());

    EXPECT_EQ(clock.CountOf(T6Control::kKeyPollIntervalMs), 3) << "the polls went on";
    EXPECT_EQ(clock.CountOf(T6Control::kStopWaitMs), 1) << "the fixed wait after SimStop";
    EXPECT_EQ(ReadByte(T6Control::kIrqRegister), 0);
    EXPECT_EQ(ReadByte(kCount), 0);
    // The library's callback is gone: a later start calls nobody.
    EXPECT_EQ(SetCallbackFunc(nullptr, 0), SIM_OK);
}

TEST_F(t6control_Threads, ShutdownCutsALongPauseShort)
{
    // 0xFFFF eighths of a millisecond: over 8 s.
    Start({Poke(T6Control::kPauseLow, 0xFF), Poke(T6Control::kPauseHigh, 0xFF), Req(0)});
    T6Control* target = control.get();
    std::atomic<bool> pausing{false};
    clock.SetHook([&pausing, target](int64_t ms, int index) {
        if (index != 0 || ms == T6Control::kStopWaitMs)
            return;
        pausing = true;
        WaitFor([target] { return target->IsShuttingDown(); });
    });
    clock.Clear();
    Go();
    ASSERT_TRUE(WaitFor([&pausing] { return pausing.load(); }));
    EXPECT_TRUE(control->Shutdown());
    int64_t paused = 0;
    for (int64_t ms : clock.Sleeps())
        paused += ms == T6Control::kStopWaitMs ? 0 : ms;
    EXPECT_EQ(paused, 100) << "the pause went on after shutdown began";
}

// ---------------------------------------------------------------- with the UI bridge

// The calculator with the real UI bridge; this thread is the user-interface
// thread and must pump the bridge while the run thread sends.
class t6control_UiThread : public MailboxTest {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        ui = std::make_unique<platform::UiBridge>();
        mainWindow = ui->Register(&table);
    }
    void TearDown() override
    {
        MailboxTest::TearDown();
        ui->Unregister(mainWindow);
        ui.reset();
    }
    platform::MessageBridge& Bridge() override { return *ui; }

    template <class Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ui->DrainQueue();
            std::this_thread::sleep_for(200us);
        }
        return true;
    }

    platform::DispatchTable table;
    std::unique_ptr<platform::UiBridge> ui;
};

TEST_F(t6control_UiThread, ShutdownReleasesASendThatTheUiNeverAnswers)
{
    Start({Req(1)});
    Go();
    // The run thread serves the key request and sends LCD_CHANGED, which this
    // thread never handles.
    ASSERT_TRUE(WaitFor([] { return ReadByte(T6Control::kRequest) == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(control->Shutdown()) << "the run thread did not end";
    EXPECT_EQ(ReadByte(T6Control::kIrqRegister), 0);
}

TEST_F(t6control_UiThread, OnKeyWarningFromTheRunThreadIsShownOnTheUiThread)
{
    Start({Req(1)});
    control->AddHandlers(table, nullptr);
    std::atomic<int> notices{0};
    std::thread::id noticeThread;
    T6Control* target = control.get();
    table.OnMessage(WM_APP_POWER_KEY_NOTICE, [&, target](const platform::Message&) -> LRESULT {
        noticeThread = std::this_thread::get_id();
        ++notices;
        return target->OnPowerKeyNotice(nullptr);
    });
    table.OnMessage(WM_APP_KEY_TAKEN, [](const platform::Message&) -> LRESULT {
        WriteByte(kGo, 0); // the restarted program waits
        return 0;
    });
    control->SetPlayMode(1);
    control->PushKey(0, 0);
    WriteByte(kBoots, 0);
    Go();
    ASSERT_TRUE(PumpUntil([&] { return notices.load() == 1 && ReadByte(kBoots) != 0; }));

    EXPECT_TRUE(noticeThread == std::this_thread::get_id());
    const auto calls = doubles.messageBox.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QString::fromUtf8("注意！：ONキーが押されました！"));
    EXPECT_FALSE(control->IsPlayMode());
}

namespace {

// Draws three pictures over and over: all dots grey 1 with a screen update
// (posted), grey 2 with the busy screen (sent), grey 3 with a key request
// (sent, no key: 36 polls on the fake clock).
const char* kScreenLoop = R"(
        .ORG 0
        .DW 0xE000
        .DW start
        .ORG 0x100
start:
        LD R0, [0x9104]
        ADD R0, #1
        ST R0, [0x9104]
        MOV R0, #0x22
        ST R0, [0xF010]
        MOV R0, #0
        ST R0, [0xF014]
loop:
        MOV R0, #0xFF
        MOV R1, #0
        CALL fill
        MOV R0, #4
        CALL request
        MOV R0, #0
        MOV R1, #0xFF
        CALL fill
        MOV R0, #2
        CALL request
        MOV R0, #0xFF
        MOV R1, #0xFF
        CALL fill
        MOV R0, #1
        CALL request
        BAL loop
; R0 into plane 0xF800, R1 into plane 0x89000, 2,048 bytes each.
fill:
        MOV R2, #0x00
        MOV R3, #0xF8
        MOV R4, #0x00
        MOV R5, #0x90
.next:
        ST R0, [ER2]
        DSR #8
        ST R1, [ER4]
        ADD ER2, #1
        ADD ER4, #1
        MOV R6, R2
        OR R6, R3
        BNE .next
        RT
)";

// A picture that mixes two captures holds two different grey levels (a
// reset in the middle of a capture may only blank dots).
bool MixesTwoCaptures(const uint8_t* pixels)
{
    uint8_t seen = 0;
    for (int y = 0; y < T6Control::kPixelHeight; ++y) {
        for (int x = 0; x < T6Control::kPixelWidth; ++x) {
            const uint8_t v = pixels[y * T6Control::kPixelWidth + x];
            if (x >= 192) {
                if (v != 0)
                    return true;
                continue;
            }
            if (v == 0)
                continue;
            if (seen != 0 && v != seen)
                return true;
            seen = v;
        }
    }
    return false;
}

} // namespace

TEST_F(t6control_UiThread, RunThreadServesScreensWhileTheUiDrawsAndPressesOn)
{
    T6Control* target = nullptr;
    std::atomic<int> frames{0};
    int mixed = 0;
    table.OnMessage(WM_APP_LCD_CHANGED, [&](const platform::Message&) -> LRESULT {
        // What the LCD handler draws.
        if (MixesTwoCaptures(target->GetPixelBuffer()))
            ++mixed;
        ++frames;
        return 0;
    });
    image = FirmwareBlocks(Assemble(std::string(kScreenLoop) + kRequestRoutine + kIdBlockSource));
    waitsForGo = false;
    StartImage();
    target = control.get();

    int presses = 0;
    int nextPress = 4;
    ASSERT_TRUE(PumpUntil([&] {
        // Drawing at any moment, between the messages too.
        if (MixesTwoCaptures(control->GetPixelBuffer()))
            ++mixed;
        if (frames.load() >= nextPress) {
            control->OnPowerKey();
            ++presses;
            nextPress = frames.load() + 4;
        }
        return frames.load() >= 60 && presses >= 10;
    })) << frames.load() << " frames, " << presses << " ON presses";
    EXPECT_EQ(mixed, 0) << "a drawing mixed two captures";

    // The capture command refills the buffer on this thread meanwhile.
    const int until = frames.load() + 20;
    ASSERT_TRUE(PumpUntil([&] {
        control->CaptureVram();
        return frames.load() >= until;
    }));
}
