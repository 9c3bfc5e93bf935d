// Set-up of the simulated calculator, the host reset, the ON key, the
// identification block and the main window's mailbox handlers, on the real
// simulator library and core with the recording doubles.
#include "T6ControlTestSupport.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace t6test;

// Every test of this file carries the component's name.
class t6control_Setup : public MailboxTest {};

// ---------------------------------------------------------------- interrupt table

TEST(t6control_Table, HoldsTheEighteenSourcesInPriorityOrder)
{
    struct Row {
        UINT vector, ie;
        BYTE ieBit;
        UINT irq;
        BYTE irqBit;
        const char* name;
    };
    const Row rows[] = {
        {0x08, 0, 0, 0xF014, 0, "WDTINT"},          {0x0A, 0xF010, 1, 0xF014, 1, "XI0INT"},
        {0x0C, 0xF010, 2, 0xF014, 2, "XI1INT"},     {0x0E, 0xF010, 3, 0xF014, 3, "XI2INT"},
        {0x10, 0xF010, 4, 0xF014, 4, "XI3INT"},     {0x12, 0xF010, 5, 0xF014, 5, "TM0INT"},
        {0x14, 0xF010, 6, 0xF014, 6, "L256SINT"},   {0x16, 0xF010, 7, 0xF014, 7, "L1024SINT"},
        {0x18, 0xF011, 0, 0xF015, 0, "L4096SINT"},  {0x1A, 0xF011, 1, 0xF015, 1, "L16384SINT"},
        {0x1C, 0xF011, 2, 0xF015, 2, "SIO0INT"},    {0x1E, 0xF011, 3, 0xF015, 3, "I2C0INT"},
        {0x20, 0xF011, 4, 0xF015, 4, "I2C1INT"},    {0x22, 0xF011, 5, 0xF015, 5, "BENDINT"},
        {0x24, 0xF011, 6, 0xF015, 6, "BLOWINT"},    {0x26, 0xF011, 7, 0xF015, 7, "RTCINT"},
        {0x28, 0xF012, 0, 0xF016, 0, "AL0INT"},     {0x2A, 0xF012, 1, 0xF016, 1, "AL1INT"},
    };
    const auto table = T6Control::BuildInterruptTable();
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i].dwVector, rows[i].vector);
        EXPECT_EQ(table[i].dwIEAddr, rows[i].ie);
        EXPECT_EQ(table[i].bIEBit, rows[i].ieBit);
        EXPECT_EQ(table[i].dwIRQAddr, rows[i].irq);
        EXPECT_EQ(table[i].bIRQBit, rows[i].irqBit);
        // The name, then NUL to the end of the 20-character field.
        const size_t n = std::strlen(rows[i].name);
        EXPECT_EQ(std::memcmp(table[i].szName, rows[i].name, n), 0);
        for (size_t k = n; k < sizeof table[i].szName; ++k)
            EXPECT_EQ(table[i].szName[k], 0) << k;
    }
}

// ---------------------------------------------------------------- set-up

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Index of the first line starting with prefix at or after from; -1 if none.
int Find(const std::vector<std::string>& lines, const std::string& prefix, int from = 0)
{
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return -1;
}

} // namespace

// The core's console report (log state 1) shows the configuration calls as
// they arrive, and the run thread reports its callback and wait when it
// starts.
TEST_F(t6control_Setup, SetupConfiguresTheSimulatorInOrder)
{
    ASSERT_EQ(LogStart(), SIM_OK);
    ::testing::internal::CaptureStdout();
    Start({});
    ASSERT_TRUE(WaitFor([] { return ReadByte(kBoots) != 0; }));
    LogStop();
    const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStdout());

    const char* order[] = {" Memory Model: LARGE", " Code Range: 0 - 7ffff", " Data Range: 9000 - 18ffff",
                           " RomWindow Range: 0 - 8fff", " Interrupt Table:", " Callback Func: ",
                           " Wait Time: 0"};
    int at = 0;
    for (const char* label : order) {
        const int found = Find(lines, label, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << label;
        at = found + 1;
    }
    EXPECT_EQ(Find(lines, " Callback Func: NULL"), -1);

    const int table = Find(lines, " Interrupt Table:");
    ASSERT_LT(table + 18, static_cast<int>(lines.size()));
    EXPECT_EQ(lines[table + 1], " 01. Vector: 0008  IE: 0000.0  IRQ: f014.0  Name: WDTINT");
    EXPECT_EQ(lines[table + 2], " 02. Vector: 000a  IE: f010.1  IRQ: f014.1  Name: XI0INT");
    EXPECT_EQ(lines[table + 6], " 06. Vector: 0012  IE: f010.5  IRQ: f014.5  Name: TM0INT");
    EXPECT_EQ(lines[table + 18], " 18. Vector: 002a  IE: f012.1  IRQ: f016.1  Name: AL1INT");
}

TEST_F(t6control_Setup, SetupClearsTheMailboxWritesTheImageAndStartsTheCalculator)
{
    // A first start configures the memories; then leave traces where the
    // set-up must clear. (Memory above the code range is cleared anyway when
    // the memory sizes are set again, so the mailbox and plane 1 only show
    // that nothing writes them afterwards.)
    Start({});
    ASSERT_TRUE(control->Shutdown());
    control.reset();
    std::vector<BYTE> marks(256, 0xEE);
    ASSERT_EQ(WriteDataMemory(T6Control::kMailboxClear, UINT(marks.size()), marks.data()), SIM_OK);
    std::vector<BYTE> planes(T6Control::kPlaneSize, 0xFF);
    ASSERT_EQ(WriteDataMemory(T6Control::kPlane0, T6Control::kPlaneSize, planes.data()), SIM_OK);
    ASSERT_EQ(WriteDataMemory(T6Control::kPlane1, T6Control::kPlaneSize, planes.data()), SIM_OK);
    WriteByte(T6Control::kSetupByte, 0xEE);
    BYTE junk[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(WriteCodeMemory(0x100, 4, junk), SIM_OK);

    ClearProgramState();
    control = std::make_unique<T6Control>(bridge, image);
    control->Setup(kMain);

    for (UINT a = T6Control::kMailboxClear; a < T6Control::kMailboxClear + 256; ++a)
        ASSERT_EQ(ReadByte(a), 0) << Hex(a);
    EXPECT_EQ(ReadByte(T6Control::kSetupByte), 0);
    std::vector<BYTE> back(T6Control::kPlaneSize, 0xAA);
    ASSERT_EQ(ReadDataMemory(T6Control::kPlane0, T6Control::kPlaneSize, back.data()), SIM_OK);
    EXPECT_EQ(back, std::vector<BYTE>(T6Control::kPlaneSize, 0));
    ASSERT_EQ(ReadDataMemory(T6Control::kPlane1, T6Control::kPlaneSize, back.data()), SIM_OK);
    EXPECT_EQ(back, std::vector<BYTE>(T6Control::kPlaneSize, 0));

    // The image, identification block included.
    image.ForEachWrite([](uint32_t address, const uint8_t* bytes, size_t count) {
        std::vector<BYTE> code(count);
        ASSERT_EQ(ReadCodeMemory(address, UINT(count), code.data()), SIM_OK);
        EXPECT_EQ(code, std::vector<BYTE>(bytes, bytes + count)) << Hex(address);
    });

    // The run thread is active: configuration is refused.
    EXPECT_EQ(SetWait(0), SIM_BUSY);

    // The ON-key routine of the creation handler: keys pressed before it are
    // dropped, the QR window is told to close, no warning.
    control->PushKey(kFiveKI, kFiveKO);
    bridge.Clear();
    const uint64_t generation = control->ResetGeneration();
    control->OnPowerKey();
    EXPECT_EQ(control->GetKeyCount(), 0);
    EXPECT_EQ(control->ResetGeneration(), generation + 1);
    const auto records = bridge.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message.msg, WM_APP_QR_DISPLAY);
    EXPECT_EQ(records[0].message.wParam, WPARAM(0));
    EXPECT_TRUE(doubles.messageBox.Calls().empty());
    ASSERT_TRUE(WaitFor([] { return ReadByte(kBoots) != 0; }));
}

TEST_F(t6control_Setup, ResetHostClearsTheHostSideState)
{
    // The program spins at its end: a core reset in HALT would halt again.
    Start({Req(5)}, End::Spin);
    std::vector<BYTE> text{'Q', 'R', 0};
    ASSERT_EQ(WriteDataMemory(T6Control::kText, 3, text.data()), SIM_OK);
    RunRequests(1);
    WriteByte(kGo, 0);
    WriteByte(kBoots, 0);
    WriteByte(T6Control::kAnswerKI, 0x11);
    WriteByte(T6Control::kAnswerKO, 0x22);
    WriteByte(T6Control::kPlane0 + 40, 0xFF);
    WriteByte(T6Control::kPlane1 + 40, 0xFF);
    control->CaptureVram();
    control->SetSaveMode(1);
    control->SetLastKey(kFiveKI, kFiveKO);
    control->StartCaptureSequence(8, 8);
    std::string held;
    int type = 0;
    ASSERT_TRUE(control->GetText(held, type));

    control->ResetHost();

    EXPECT_FALSE(control->GetText(held, type));
    EXPECT_FALSE(control->IsSaveMode());
    EXPECT_FALSE(control->IsPlayMode());
    int ki = -1, ko = -1;
    EXPECT_FALSE(control->GetLastKey(ki, ko));
    EXPECT_EQ(control->CaptureStep(), 0);
    EXPECT_EQ(ReadByte(T6Control::kAnswerKI), 0);
    EXPECT_EQ(ReadByte(T6Control::kAnswerKO), 0);
    EXPECT_EQ(ReadByte(T6Control::kPlane0 + 40), 0);
    EXPECT_EQ(ReadByte(T6Control::kPlane1 + 40), 0);
    const uint8_t* pixels = control->GetPixelBuffer();
    for (size_t i = 0; i < T6Control::kPixelBufferSize; ++i)
        ASSERT_EQ(pixels[i], 0) << i;
    // The core restarted from its reset vector.
    EXPECT_TRUE(WaitFor([] { return ReadByte(kBoots) != 0; }));
}

// ---------------------------------------------------------------- ON key warning

struct PowerKeyCase {
    const char* name;
    bool play, save;
    size_t boxes;
};
void PrintTo(const PowerKeyCase& c, std::ostream* os) { *os << c.name; }

class PowerKeyWarning : public MailboxTest, public ::testing::WithParamInterface<PowerKeyCase> {};

TEST_P(PowerKeyWarning, IsShownOnlyWhileAKeyLogModeIsOn)
{
    const PowerKeyCase c = GetParam();
    Start({});
    platform::DispatchTable table;
    control->AddHandlers(table, nullptr);
    bridge.SetResponder([&table](platform::WindowHandle, const platform::Message& m) { return table.Dispatch(m); });
    control->SetPlayMode(c.play);
    control->SetSaveMode(c.save);
    control->OnPowerKey();
    const auto calls = doubles.messageBox.Calls();
    ASSERT_EQ(calls.size(), c.boxes);
    if (c.boxes != 0) {
        EXPECT_EQ(calls[0].text, QString::fromUtf8("注意！：ONキーが押されました！"));
        EXPECT_EQ(calls[0].caption, T6Control::ApplicationTitle());
        EXPECT_EQ(calls[0].type, platform::MB_OK);
    }
    EXPECT_FALSE(control->IsPlayMode());
    EXPECT_FALSE(control->IsSaveMode());
}

INSTANTIATE_TEST_SUITE_P(t6control, PowerKeyWarning,
                         ::testing::Values(PowerKeyCase{"Neither", false, false, 0},
                                           PowerKeyCase{"Play", true, false, 1},
                                           PowerKeyCase{"Save", false, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- main window handlers

TEST_F(t6control_Setup, SwitchedOffShowsTheNoticeThenPostsThePowerOffPacketByValue)
{
    Start({});
    platform::DispatchTable table;
    control->AddHandlers(table, nullptr);
    bridge.Clear();
    EXPECT_EQ(table.Dispatch(WM_APP_CALC_OFF, 0, 0), 0);

    const auto calls = doubles.messageBox.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QString::fromUtf8("ＯＦＦされました！"));
    EXPECT_EQ(calls[0].caption, T6Control::ApplicationTitle());
    const auto sends = bridge.RecordsOf(WM_APP_TOOL_SEND);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_FALSE(sends[0].sent);
    EXPECT_EQ(sends[0].target, kMain);
    EXPECT_EQ(sends[0].message.wParam, WPARAM(1));
    EXPECT_EQ(sends[0].message.data, std::vector<uint8_t>{0xFF});
}

TEST_F(t6control_Setup, QueryAnswersThePixelBufferAndTheDisplayOffFlag)
{
    Start({});
    platform::DispatchTable table;
    control->AddHandlers(table, nullptr);
    EXPECT_EQ(table.Dispatch(WM_APP_QUERY, 1, 0), reinterpret_cast<LRESULT>(control->GetPixelBuffer()));
    EXPECT_EQ(table.Dispatch(WM_APP_QUERY, 2, 0), 0);
    EXPECT_EQ(table.Dispatch(WM_APP_QUERY, 0, 0), 0);
    EXPECT_EQ(table.Dispatch(WM_APP_QUERY, 3, 0), 0);
}

TEST(t6control_MemoryWrite, RecordsOneRequestAndDropsTheNextWhilePending)
{
    platform::RecordingBridge bridge;
    FirmwareBlocks none;
    T6Control control(bridge, none);
    EXPECT_FALSE(control.GetPendingMemoryWrite().pending);
    control.RequestMemoryWrite(nullptr);
    EXPECT_FALSE(control.GetPendingMemoryWrite().pending);
    const uint8_t on = 16, off = 0;
    control.RequestMemoryWrite(&on);
    control.RequestMemoryWrite(&off);
    const PendingMemoryWrite w = control.GetPendingMemoryWrite();
    EXPECT_TRUE(w.pending);
    EXPECT_EQ(w.address, 0x8B800u);
    EXPECT_EQ(w.length, 1u);
    EXPECT_EQ(w.value, 16);
}

// ---------------------------------------------------------------- identification

struct RomIdCase {
    const char* name;
    std::array<uint8_t, 18> id;
    std::u16string text, kind, version;
};
void PrintTo(const RomIdCase& c, std::ostream* os) { *os << c.name; }

class RomId : public MailboxTest, public ::testing::WithParamInterface<RomIdCase> {};

TEST_P(RomId, IsReadThroughDataMemory)
{
    const RomIdCase c = GetParam();
    image = Program({});
    image.SetIdBlock(c.id);
    StartImage();
    char16_t text[7], kind[3], version[5];
    std::memset(text, 0x55, sizeof text);
    std::memset(kind, 0x55, sizeof kind);
    std::memset(version, 0x55, sizeof version);
    control->ReadRomId(text, kind, version);
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_EQ(std::u16string(kind), c.kind);
    EXPECT_EQ(std::u16string(version), c.version);
}

INSTANTIATE_TEST_SUITE_P(t6control, RomId,
    ::testing::Values(
        // The version word is little-endian, shown high byte first.
        RomIdCase{"Full", {'T', '6', 'T', 'E', 'S', 'T', 'A', 'B', 0x02, 0x01}, u"T6TEST", u"AB", u"0102"},
        // A text ends at its first NUL; hex digits are lower case.
        RomIdCase{"Short", {'X', 'Y', 0, 'Z', 'Z', 'Z', 'Q', 0, 0xCD, 0xAB}, u"XY", u"Q", u"abcd"}),
    [](const auto& info) { return std::string(info.param.name); });

// The block lies outside data memory: every read fails, and each part is an
// empty text rather than what its buffer held before.
TEST_F(t6control_Setup, RomIdPartsThatCannotBeReadAreEmpty)
{
    image = Program({});
    StartImage();
    SimStop();
    ASSERT_TRUE(WaitFor([] { return SetWait(0) != SIM_BUSY; })) << "the run thread does not stop";
    ASSERT_EQ(SetDataMemorySize(0x9000, 0xFFFF), SIM_OK);
    char16_t text[7], kind[3], version[5];
    std::memset(text, 0x55, sizeof text);
    std::memset(kind, 0x55, sizeof kind);
    std::memset(version, 0x55, sizeof version);
    control->ReadRomId(text, kind, version);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(std::u16string(kind), u"");
    EXPECT_EQ(std::u16string(version), u"");
    SetDataMemorySize(0x9000, 0x18FFFF);
}

// ---------------------------------------------------------------- image blocks

TEST(t6control_Image, CutsBytesIntoBlocksWithinSixteenByteLinesAndKeepsTheIdBlockApart)
{
    std::map<uint32_t, uint8_t> bytes;
    for (uint32_t a = 0x0E; a < 0x32; ++a) // 0x0E-0x31: crosses two line boundaries
        bytes[a] = static_cast<uint8_t>(a);
    bytes[0x40] = 0x40;                    // a single byte after a gap
    bytes[0x71FEE] = 'N';
    bytes[0x71FFF] = 0x99;
    FirmwareBlocks image(bytes);

    std::vector<std::pair<uint32_t, size_t>> writes;
    std::vector<uint8_t> id;
    image.ForEachWrite([&](uint32_t address, const uint8_t* data, size_t count) {
        writes.emplace_back(address, count);
        if (address == FirmwareSource::kIdAddress)
            id.assign(data, data + count);
        else
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(data[i], static_cast<uint8_t>(address + i));
    });
    const std::vector<std::pair<uint32_t, size_t>> expected{
        {0x0E, 2}, {0x10, 16}, {0x20, 16}, {0x30, 2}, {0x40, 1}, {0x71FEE, 18}};
    EXPECT_EQ(writes, expected);
    ASSERT_EQ(id.size(), 18u);
    EXPECT_EQ(id[0], 'N');
    EXPECT_EQ(id[17], 0x99);
}

// ---------------------------------------------------------------- key-log state

// Save mode, a capture key taken: the next three key requests report
// Cap.Ans, Cap.Other and Cap.Screen, each pushing Cap.Screen so the firmware
// asks again; the fourth reports nothing.
TEST(t6control_KeyLog, CaptureSequenceReportsAnsOtherScreenThenNothing)
{
    T6Control_KeyLog log;
    EXPECT_FALSE(log.StartCaptureSequence(5, 8)) << "Reboot is an ordinary key";
    EXPECT_FALSE(log.StartCaptureSequence(6, 8)) << "Cap.Other reports unchanged";
    ASSERT_TRUE(log.StartCaptureSequence(8, 8));
    const std::pair<int, int> reports[] = {{64, 128}, {32, 128}, {128, 128}};
    for (const auto& [wantKI, wantKO] : reports) {
        int ki = 0, ko = 0;
        ASSERT_TRUE(log.NextCaptureStep(ki, ko));
        EXPECT_EQ(ki, wantKI);
        EXPECT_EQ(ko, wantKO);
        uint32_t qi = 0, qo = 0;
        ASSERT_TRUE(log.PopKey(qi, qo));
        EXPECT_EQ(qi, 128u);
        EXPECT_EQ(qo, 128u);
    }
    EXPECT_EQ(log.CaptureStep(), -1);
    int ki = 0, ko = 0;
    EXPECT_FALSE(log.NextCaptureStep(ki, ko));
    EXPECT_EQ(log.CaptureStep(), 0);
    EXPECT_EQ(log.GetKeyCount(), 0);
}

TEST(t6control_KeyLog, KeyWaitCountsKeyRequestsPerFiveHundredMilliseconds)
{
    KeyWait wait;
    wait.Enable(1);
    wait.SetRange(1000, 500);
    EXPECT_EQ(wait.Lower(), 500);
    EXPECT_EQ(wait.Upper(), 1000);
    for (int i = 0; i < 20; ++i) {
        const int n = wait.Reload();
        EXPECT_TRUE(n == 1 || n == 2) << n;
    }
    // A countdown of n answers n requests with no key, then one goes on.
    wait.SetRange(600, 700); // narrower than 500 ms: always 1
    EXPECT_EQ(wait.Reload(), 1);
    EXPECT_FALSE(wait.Tick());
    EXPECT_TRUE(wait.Tick());
    EXPECT_EQ(wait.Countdown(), 1);
    EXPECT_FALSE(wait.Tick());
    wait.SetRange(400, 3000);
    EXPECT_FALSE(wait.IsEnabled());
    EXPECT_EQ(wait.Lower(), 0);
    EXPECT_EQ(wait.Upper(), 0);
}

// ---------------------------------------------------------------- built-in firmware

// The program's own firmware boots on the set-up, draws its screen and asks
// for a key; its identification block reads back.
TEST_F(t6control_Setup, BuiltInFirmwareBootsAndAsksForAKey)
{
    ClearProgramState();
    control = std::make_unique<T6Control>(bridge, BuiltinFirmware());
    control->Setup(kMain);
    control->OnPowerKey();
    ASSERT_TRUE(WaitFor([this] { return !bridge.RecordsOf(WM_APP_KEY_POLL).empty(); }))
        << "no key request from the built-in firmware";
    EXPECT_FALSE(bridge.RecordsOf(WM_APP_LCD_CHANGED).empty());

    char16_t text[7], kind[3], version[5];
    control->ReadRomId(text, kind, version);
    EXPECT_EQ(std::u16string(text), u"T6DEMO");
    EXPECT_EQ(std::u16string(kind), u"01");
    EXPECT_EQ(std::u16string(version), u"0100");
}
