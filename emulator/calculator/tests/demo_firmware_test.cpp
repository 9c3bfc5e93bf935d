// The program's own demo firmware, run on the real simulator library and core
// with its mailbox served by T6Control as the program serves it: the
// calculator typed on keys, the answer record and data block, the busy
// computation with AC, OFF, both QR screens (decoded back with libzbar), the
// pauses of the animation and the precision-check protocol driven by a host
// loop. Every screen is written as a PNG picture into the build folder.
#include "T6ControlTestSupport.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LcdText.h"
#include "QrDecode.h"
#include "precision/PrecisionFiles.h"

using namespace t6test;

namespace {

using Clock = std::chrono::steady_clock;

// Face keys (bKI, bKO).
struct FaceKey {
    uint8_t ki, ko;
};
constexpr FaceKey kAc{4, 16}, kDel{4, 8}, kExe{1, 64}, kShift{32, 1};
constexpr FaceKey kF1{128, 2}, kF2{128, 32}, kF3{64, 1}, kF4{64, 2}, kF5{64, 32}, kF6{32, 2};

// The key of a character of a typed expression: digits . + - ( ) as they
// are, * / the operators, ~ (-), E x10^x, ^ x², r the square root,
// A Ans (SHIFT (-)), = EXE, D DEL, C AC.
std::vector<FaceKey> KeysOf(const std::string& text)
{
    static const FaceKey digits[10] = {{16, 64}, {1, 1}, {1, 2}, {1, 4}, {2, 1}, {2, 2}, {2, 4}, {4, 1}, {4, 2}, {4, 4}};
    std::vector<FaceKey> out;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out.push_back(digits[c - '0']);
            continue;
        }
        switch (c) {
        case '.': out.push_back({8, 64}); break;
        case '+': out.push_back({1, 8}); break;
        case '-': out.push_back({1, 16}); break;
        case '*': out.push_back({2, 8}); break;
        case '/': out.push_back({2, 16}); break;
        case '(': out.push_back({8, 16}); break;
        case ')': out.push_back({8, 32}); break;
        case '~': out.push_back({8, 1}); break;
        case 'E': out.push_back({4, 64}); break;
        case '^': out.push_back({16, 16}); break;
        case 'r': out.push_back({16, 4}); break;
        case 'A': out.push_back(kShift), out.push_back({8, 1}); break;
        case '=': out.push_back(kExe); break;
        case 'D': out.push_back(kDel); break;
        case 'C': out.push_back(kAc); break;
        default: ADD_FAILURE() << "no key for '" << c << "'";
        }
    }
    return out;
}

// The QR code in the square of n dots at (x, y) of the pixel buffer, as
// libzbar reads it (every non-zero dot black, a quiet zone of four modules,
// four pixels a dot); empty when it finds none.
std::string DecodeQr(const uint8_t* pixels, int x, int y, int n)
{
    constexpr int kScale = 4, kQuiet = 4;
    const int side = (n + 2 * kQuiet) * kScale;
    std::vector<uint8_t> grey(size_t(side) * side, 255);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (pixels[(y + r) * T6Control::kPixelWidth + x + c])
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx)
                        grey[size_t((kQuiet + r) * kScale + dy) * side + (kQuiet + c) * kScale + dx] = 0;
    return qrtest::DecodeQrGrey(grey.data(), side, side);
}

// A clock that really sleeps and keeps every sleep.
class RealClock final : public platform::ClockService {
public:
    int64_t NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
    void SleepMs(int64_t ms) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sleeps.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    int CountOf(int64_t ms) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (int64_t s : m_sleeps) n += s == ms ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_sleeps;
};

// Rows of the main screen.
constexpr int kRowTitle = 2, kRowCaption = 42, kRowEntry = 54;

class DemoFirmware : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_symbols = fwtest::LoadSymbols(FIRMWARE_SYM_PATH);
        m_reader = std::make_unique<fwtest::LcdReader>(m_symbols);
        ASSERT_TRUE(m_reader->Loaded()) << "no firmware symbols at " << FIRMWARE_SYM_PATH;
    }
    void TearDown() override
    {
        if (m_control) {
            EXPECT_TRUE(m_control->Shutdown());
            m_control.reset();
        }
    }

    // The main window's creation: set-up and the ON-key routine; then the
    // firmware's boot up to its first key request.
    void Start(platform::ClockService* clock = nullptr)
    {
        platform::Services services = m_doubles.services();
        services.clock = clock ? clock : &m_clock;
        m_scoped = std::make_unique<platform::ScopedServices>(services);
        m_control = std::make_unique<T6Control>(m_bridge, BuiltinFirmware());
        m_control->Setup(kMain);
        m_control->OnPowerKey();
        ASSERT_TRUE(WaitForKeyRequest()) << "the firmware does not ask for a key";
        ASSERT_TRUE(WaitForLine(kRowTitle, "T6 DEMO FIRMWARE"));
    }

    // Whether the firmware took all n keys pushed since the last Clear and
    // asks for the next one.
    bool Idle(size_t n) const
    {
        const auto records = m_bridge.Records();
        size_t taken = 0, lastTaken = 0, lastPoll = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].message.msg == WM_APP_KEY_TAKEN) ++taken, lastTaken = i + 1;
            if (records[i].message.msg == WM_APP_KEY_POLL) lastPoll = i + 1;
        }
        return taken >= n && lastPoll > lastTaken;
    }

    // Pushes the keys and waits until the firmware took them all and asks
    // for the next one. Keys taken by an AC poll (busy computation,
    // animation, precision check) are not counted: pass how many of the
    // keys go through key requests.
    void Press(const std::vector<FaceKey>& keys, size_t taken = size_t(-1))
    {
        m_bridge.Clear();
        for (const FaceKey& k : keys) m_control->PushKey(k.ki, k.ko);
        if (taken == size_t(-1)) taken = keys.size();
        ASSERT_TRUE(WaitFor([&] { return Idle(taken); }, 60s)) << "the keys were not all taken";
    }
    void Type(const std::string& text) { Press(KeysOf(text)); }
    // Waits for a key request recorded since the last Clear: the firmware
    // has drawn its screen and waits for a key.
    bool WaitForKeyRequest()
    {
        return WaitFor([this] { return !m_bridge.RecordsOf(WM_APP_KEY_POLL).empty(); });
    }

    const uint8_t* Pixels() { return m_control->CaptureVram(); }
    std::string Line(int row) { return m_reader->Trimmed(Pixels(), row); }
    std::string Entry() { return Line(kRowEntry); }
    std::string Caption() { return Line(kRowCaption); }
    bool WaitForLine(int row, const std::string& text)
    {
        return WaitFor([&] { return Line(row) == text; });
    }
    void Picture(const std::string& name)
    {
        fwtest::WriteLcdPicture(Pixels(), std::string(FIRMWARE_PICTURE_DIR) + "/demo_" + name + ".png");
    }

    std::vector<uint8_t> Read(UINT address, UINT count)
    {
        std::vector<uint8_t> out(count);
        EXPECT_EQ(ReadDataMemory(address, count, out.data()), SIM_OK);
        return out;
    }
    std::string ReadText(UINT address, UINT max)
    {
        const std::vector<uint8_t> bytes = Read(address, max);
        std::string out;
        for (uint8_t b : bytes) {
            if (b == 0) break;
            out += char(b);
        }
        return out;
    }

    int SentCount(uint32_t msg, bool sent) const
    {
        int n = 0;
        for (const auto& r : m_bridge.RecordsOf(msg)) n += r.sent == sent ? 1 : 0;
        return n;
    }

    platform::RecordingServices m_doubles;
    ProgrammableClock m_clock;
    RealClock m_realClock; // for the tests that need real time
    std::unique_ptr<platform::ScopedServices> m_scoped;
    ModelKeys m_keys;
    platform::RecordingBridge m_bridge;
    std::unique_ptr<T6Control> m_control;
    std::map<std::string, int64_t> m_symbols;
    std::unique_ptr<fwtest::LcdReader> m_reader;
    std::atomic<int> m_busyScreens{0}; // LCD-changed messages sent with the display off
};

struct CalcCase {
    const char* keys;
    const char* caption;
    const char* entry;
};

// Expressions typed on the face; every result checked by hand.
TEST_F(DemoFirmware, TypedExpressionsGiveTheirResults)
{
    Start();
    const CalcCase cases[] = {
        {"1+2*3=", "1+2\u00D73", "7"},
        {"2/3=", "2\u00F73", "0.666666666666667"},
        {"1+2=", "1+2", "3"},
        {"(1+2)^=", "(1+2)\u00B2", "9"},
        {"~5-3=", "\u207B5-3", "-8"},
        {"1.000000000000005=", "1.000000000000005", "1.00000000000001"}, // rounded at the 15th digit
        {"1.000000000000004=", "1.000000000000004", "1"},
        {"123456789*987654321=", "123456789\u00D7987654321", "1.21932631112635E17"},
        {"2E~10*3=", "2E\u207B10\u00D73", "6E-10"},
        {"r2=", "\u221A(2", "1.4142135623731"},
        {"r(9)+2(3=", "\u221A((9)+2(3", "3.87298334620742"},
        {"1/0=", "Error   AC: clear   DEL: edit", "Division by zero"},
        {"1+*2=", "Error   AC: clear   DEL: edit", "Invalid expression"},
        {"9E99*10=", "Error   AC: clear   DEL: edit", "Result out of range"},
        {"r~4=", "Error   AC: clear   DEL: edit", "Root of a negative"},
    };
    bool first = true;
    for (const CalcCase& c : cases) {
        Type(std::string("C") + c.keys);
        EXPECT_EQ(Entry(), c.entry) << c.keys;
        EXPECT_EQ(Caption(), c.caption) << c.keys;
        if (first) Picture("result");
        first = false;
    }
    Picture("error");
}

TEST_F(DemoFirmware, EditingAnsAndTheStatesAfterAResult)
{
    Start();
    Type("12+3");
    EXPECT_EQ(Entry(), "12+3");
    EXPECT_EQ(Caption(), "KEY 13  #4");
    Picture("editing");
    Type("D4=");
    EXPECT_EQ(Entry(), "16");
    // An operator continues from Ans; EXE again computes it again.
    Type("/4=");
    EXPECT_EQ(Caption(), "Ans\u00F74");
    EXPECT_EQ(Entry(), "4");
    Type("=");
    EXPECT_EQ(Entry(), "1");
    // A digit starts a new expression; Ans is SHIFT (-).
    Type("5+A=");
    EXPECT_EQ(Caption(), "5+Ans");
    EXPECT_EQ(Entry(), "6");
    // DEL under a result edits the expression again.
    Type("D");
    EXPECT_EQ(Entry(), "5+Ans");
    Type("D2=");
    EXPECT_EQ(Entry(), "7");
    // In the error state digits do nothing; DEL edits, AC clears.
    Type("/0=");
    EXPECT_EQ(Entry(), "Division by zero");
    Type("5");
    EXPECT_EQ(Entry(), "Division by zero");
    Type("D");
    EXPECT_EQ(Entry(), "Ans\u00F70");
    Type("C");
    EXPECT_EQ(Entry(), "0");
    EXPECT_EQ(Caption(), "KEY 35  #26");
}

// After a result: the answer record (length 63, the mode character, the
// 23-digit form of the result, the second part 0) and the data block (its
// length in four hex digits, the expression in plain characters, '=' and
// the result as shown).
TEST_F(DemoFirmware, ResultWritesTheAnswerRecordAndTheDataBlock)
{
    Start();
    Type("2/3=");
    const std::vector<uint8_t> length = Read(0x88E10, 2);
    EXPECT_EQ(length[0] | length[1] << 8, 63);
    const std::string answer = ReadText(0x88E12, 80);
    EXPECT_EQ(answer, "R  6.6666666666666700000000E-001  0.0000000000000000000000E+000");
    ASSERT_EQ(answer.size(), 63u);
    EXPECT_EQ(answer[2 + 25], 'E');
    EXPECT_EQ(answer[33 + 25], 'E');
    EXPECT_EQ(ReadText(0x89800, 4 + 21), "00152/3=0.666666666666667");

    Type("C~r2)^*1E20=");
    EXPECT_EQ(Entry(), "-2.00000000000001E20");
    EXPECT_EQ(ReadText(0x88E12, 80), "R -2.0000000000000100000000E+020  0.0000000000000000000000E+000");
    EXPECT_EQ(ReadText(0x89800, 4 + 36), "0024-sqrt(2)^2*1E20=-2.00000000000001E20");
    // An error leaves both as they were.
    Type("C1/0=");
    EXPECT_EQ(ReadText(0x89800, 4 + 36), "0024-sqrt(2)^2*1E20=-2.00000000000001E20");
}

// F3: each round asks with request 2 (the busy screen and AC poll); AC
// stops it with "BREAK". F4: request 8 (the AC poll alone). Both end with
// the sum as the result when no AC comes.
TEST_F(DemoFirmware, BusyComputationStopsOnAcOrGivesItsSum)
{
    Start();
    m_bridge.SetResponder([this](platform::WindowHandle, const platform::Message& m) -> LRESULT {
        if (m.msg == WM_APP_LCD_CHANGED && m_control->IsDisplayOff()) ++m_busyScreens;
        return 0;
    });
    Press({kF3, kAc}, 1);
    EXPECT_EQ(Entry(), "BREAK");
    EXPECT_EQ(Caption(), "Stopped by AC at k = 1");
    Picture("busy_break");

    m_busyScreens = 0;
    Press({kAc, kF3});
    EXPECT_EQ(Entry(), "1.64473408684652");
    EXPECT_EQ(Caption(), "Sum of 1/k^2, k = 1 to 5000");
    // 5000 busy requests, each sent to the window with the display off;
    // the status symbols light up as progress and are back afterwards.
    EXPECT_EQ(m_busyScreens.load(), 5000);
    EXPECT_EQ(ReadText(0x89800, 60), "0025sum(1/k^2,k=1..5000)=1.64473408684652");
    EXPECT_NE(Pixels()[39], 0); // the angle symbol D again
    Picture("busy_sum");

    Press({kF4, kAc}, 1);
    EXPECT_EQ(Entry(), "BREAK");
    m_busyScreens = 0;
    Press({kAc, kF4});
    EXPECT_EQ(Entry(), "1.64488406809831");
    EXPECT_EQ(Caption(), "Sum of 1/k^2, k = 1 to 20000");
    // Without the busy screen: screen updates (posted) for the progress.
    EXPECT_EQ(m_busyScreens.load(), 0);
    EXPECT_GE(SentCount(WM_APP_LCD_CHANGED, false), 20000 / 250);
    Type("*2=");
    EXPECT_EQ(Entry(), "3.28976813619662");
}

// SHIFT AC: a blank screen, request 3 (the host's "switched off"), and then
// every key is taken and ignored until ON resets the calculator.
TEST_F(DemoFirmware, OffBlanksTheScreenAndIgnoresKeysUntilOn)
{
    Start();
    Type("12");
    Press({kShift, kAc});
    EXPECT_EQ(m_bridge.RecordsOf(WM_APP_CALC_OFF).size(), 1u);
    auto blank = [&] {
        const uint8_t* p = Pixels();
        for (size_t i = 0; i < T6Control::kPixelBufferSize; ++i)
            if (p[i]) return false;
        return true;
    };
    EXPECT_TRUE(blank());
    Picture("off");
    Type("345=");
    Press({kF1, kShift, kAc});
    EXPECT_TRUE(blank());
    EXPECT_TRUE(m_bridge.RecordsOf(WM_APP_CALC_OFF).empty());

    // The boot draws the entry line last.
    m_control->OnPowerKey();
    ASSERT_TRUE(WaitForLine(kRowEntry, "0"));
    EXPECT_EQ(Line(kRowTitle), "T6 DEMO FIRMWARE");
}

struct QrCase {
    const char* name;
    FaceKey key;
    bool shift;
    int type;
    int size;         // the square's side in dots
    size_t length;    // of the text
};

// F1 and F2 (SHIFT for the long texts): the code drawn in the square the
// QR window reads, decodable to the short address; the text at 0x8A800
// announced with request 7 or 5 and held by the host; AC leaves with
// request 6.
TEST_F(DemoFirmware, QrScreensDrawTheCodeAndHandTheTextToTheHost)
{
    Start();
    const QrCase cases[] = {
        {"qr3", kF1, false, 3, 58, 30},
        {"qr11", kF2, false, 11, 61, 31},
        {"qr3_long", kF1, true, 3, 58, 5000},
        {"qr11_long", kF2, true, 11, 61, 4096},
    };
    for (const QrCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FaceKey> keys;
        if (c.shift) keys.push_back(kShift);
        keys.push_back(c.key);
        Press(keys);
        const std::string address = c.type == 3 ? "https://example.com/t6demo/qr3" : "https://example.com/t6demo/qr11";
        std::string text;
        int type = 0;
        ASSERT_TRUE(m_control->GetText(text, type));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(text.size(), c.length);
        EXPECT_EQ(text.substr(0, address.size()), address);
        if (c.length > address.size()) {
            EXPECT_EQ(text.substr(address.size(), 5), "?pad=");
            for (size_t i = address.size() + 5; i < text.size(); ++i) ASSERT_TRUE(text[i] >= '0' && text[i] <= '9') << i;
        }
        EXPECT_EQ(ReadText(0x8A800, 6000), text);
        // The key requests announce the held text to the QR window.
        const auto shown = m_bridge.RecordsOf(WM_APP_QR_DISPLAY);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().message.wParam, 1u);
        EXPECT_EQ(shown.back().message.lParam, c.type);

        const uint8_t* pixels = Pixels();
        EXPECT_EQ(DecodeQr(pixels, 64, 2, c.size), address);
        // The square holds black and white only; the code fills its corner.
        for (int y = 2; y < 2 + c.size; ++y)
            for (int x = 64; x < 64 + c.size; ++x) ASSERT_TRUE(pixels[y * 256 + x] == 0 || pixels[y * 256 + x] == 3);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(pixels[2 * 256 + 64 + i], 3) << "finder pattern";
        EXPECT_EQ(m_reader->Text(pixels, 0, 4, 7), "QR code");
        Picture(c.name);

        Press({kAc});
        EXPECT_FALSE(m_control->GetText(text, type));
        const auto closed = m_bridge.RecordsOf(WM_APP_QR_DISPLAY);
        ASSERT_FALSE(closed.empty());
        EXPECT_EQ(closed.back().message.wParam, 0u);
        EXPECT_EQ(Line(kRowTitle), "T6 DEMO FIRMWARE");
    }
}

// F5: one 50 ms pause request (v = 400 eighths of a millisecond) and one
// screen update per frame, AC polled after each; the pauses really take
// their time.
TEST_F(DemoFirmware, AnimationIsPacedByPauseRequests)
{
    RealClock& clock = m_realClock;
    Start(&clock);
    const auto start = Clock::now();
    m_control->PushKey(kF5.ki, kF5.ko);
    ASSERT_TRUE(WaitFor([&] { return clock.CountOf(50) >= 8; }));
    Picture("animation");
    EXPECT_EQ(m_reader->Trimmed(Pixels(), 2), "Animation");
    m_control->PushKey(kAc.ki, kAc.ko);
    ASSERT_TRUE(WaitForLine(kRowTitle, "T6 DEMO FIRMWARE"));
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const int pauses = clock.CountOf(50);
    EXPECT_GE(pauses, 8);
    EXPECT_LT(pauses, 96);
    // Loose bounds: at least the pauses; not far beyond them.
    EXPECT_GE(elapsed, 50.0 * pauses * 0.95);
    EXPECT_LT(elapsed, 50.0 * pauses + 5000.0);
}

// The precision-check protocol as the host drives it: a line at 0xA100
// (written as the host writes it: cut to 255 bytes, and its NUL), status 0
// at 0x9E03, bit 0 of 0x9E04 set; the firmware clears the bit and answers
// 0x0B for each chunk at 0xA200 and 1 when the line is done.
class PrecisionHost {
public:
    // One test line; the chunks the firmware returned for it.
    std::vector<std::string> Send(const std::string& line, int* handshakes = nullptr)
    {
        WriteLine(line);
        std::vector<std::string> chunks;
        int n = 0;
        for (;;) {
            ++n;
            const uint8_t status = Handshake();
            EXPECT_EQ(ReadByte(0x9E04) & 1, 0) << "the firmware clears the request bit";
            if (status == 0) {
                ADD_FAILURE() << "no answer to \"" << line << "\"";
                break;
            }
            if (status < 0x0B) break;
            uint8_t chunk[256];
            EXPECT_EQ(ReadDataMemory(0xA200, 256, chunk), SIM_OK);
            chunks.emplace_back(reinterpret_cast<const char*>(chunk), strnlen(reinterpret_cast<const char*>(chunk), 256));
            if (chunks.size() > 8) break;
        }
        if (handshakes) *handshakes = n;
        return chunks;
    }
    // A new line and its first handshake only, as a host that drops the
    // line afterwards does: the chunk returned (empty when the line was
    // done at once).
    std::string SendFirst(const std::string& line)
    {
        WriteLine(line);
        return Again();
    }
    // One more handshake for the same line: its next chunk, or empty.
    std::string Again()
    {
        const uint8_t status = Handshake();
        EXPECT_NE(status, 0) << "no answer";
        if (status < 0x0B) return {};
        char chunk[256];
        EXPECT_EQ(ReadDataMemory(0xA200, 256, reinterpret_cast<uint8_t*>(chunk)), SIM_OK);
        return std::string(chunk, strnlen(chunk, 256));
    }

private:
    static void WriteLine(const std::string& line)
    {
        QByteArray bytes = precision::LineForMemory(QByteArray::fromStdString(line));
        EXPECT_EQ(WriteDataMemory(0xA100, UINT(bytes.size()), reinterpret_cast<uint8_t*>(bytes.data())), SIM_OK);
    }
    static uint8_t Handshake()
    {
        WriteByte(0x9E03, 0);
        EXPECT_EQ(WriteBitDataMemory(0x9E04, 0, 1), SIM_OK);
        uint8_t status = 0;
        WaitFor([&] { return (status = ReadByte(0x9E03)) != 0; });
        return status;
    }
};

TEST_F(DemoFirmware, PrecisionCheckModeAnswersTheHostsLines)
{
    Start();
    Type("5=");
    // The mode makes no key requests: F6 and AC are taken by its AC polls
    // and the key request before it.
    m_control->PushKey(kF6.ki, kF6.ko);
    ASSERT_TRUE(WaitForLine(kRowTitle, "Precision check"));
    PrecisionHost host;
    using Chunks = std::vector<std::string>;
    struct LineCase {
        std::string line;
        Chunks chunks;
        int handshakes;
    };
    const std::string japanese = "'\x83\x65\x83\x58\x83\x67 \x82\xA0"; // CP932 text after the quote
    const LineCase cases[] = {
        {"// a comment", {}, 1},
        {"", {}, 1},
        {"CP1", {}, 1},
        {"TN 4", {}, 1},
        {"1+2*3", {"7\n"}, 2},
        {"2/3=", {"0.666666666666667\n"}, 2},
        {"2/3==", {"0.666666666666667\n", " 6.6666666666666700000000E-001\n"}, 3},
        {" -3^2 + sqrt(16) = ", {"-5\n"}, 2},
        {"Ans*-2", {"10\n"}, 2},
        {"1e3+2E-1", {"1000.2\n"}, 2},
        {"1/0", {"Division by zero\n"}, 2},
        {"1+", {"Invalid expression\n"}, 2},
        {"2 x 3", {"Invalid expression\n"}, 2},
        // 0xFF is the byte the firmware fills a taken line with: as the
        // first byte of a new line it is just an unusual byte.
        {"\xFF" "2*3", {"Invalid expression\n"}, 2},
        {"\x80" "1+1", {"Invalid expression\n"}, 2},
        {japanese, {japanese.substr(1) + "\n"}, 2},
        {"END", {}, 1},
        {"0.1+0.2", {"0.3\n"}, 2}, // the next file of a list
        {"END", {}, 1},
    };
    for (const LineCase& c : cases) {
        int handshakes = 0;
        EXPECT_EQ(host.Send(c.line, &handshakes), c.chunks) << c.line;
        EXPECT_EQ(handshakes, c.handshakes) << c.line;
    }
    // The status comes before the screen's redraw: wait for the counts.
    EXPECT_TRUE(WaitForLine(14, "lines  19")) << Line(14);
    EXPECT_TRUE(WaitForLine(23, "chunks 14")) << Line(23);
    EXPECT_TRUE(WaitForLine(32, "files  2")) << Line(32);
    Picture("precision");

    // AC (the firmware's AC poll) leaves the mode; the last result stays.
    m_bridge.Clear();
    m_control->PushKey(kAc.ki, kAc.ko);
    ASSERT_TRUE(WaitForKeyRequest());
    EXPECT_EQ(Entry(), "0.3");
    EXPECT_EQ(Line(kRowTitle), "T6 DEMO FIRMWARE");
    EXPECT_EQ(Caption(), "0.1+0.2");
}

// A line of up to 255 bytes, the longest the host writes, is read whole: it
// gets the answer of its items whatever its length. A longer line gets the
// answer of the 255 bytes the host sends of it.
TEST_F(DemoFirmware, PrecisionCheckAnswersLinesUpToTheLongestWhole)
{
    Start();
    m_control->PushKey(kF6.ki, kF6.ko);
    ASSERT_TRUE(WaitForLine(kRowTitle, "Precision check"));
    PrecisionHost host;
    const auto repeat = [](const std::string& part, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += part;
        return out;
    };
    struct LengthCase {
        std::string line;
        std::string answer;
    };
    const LengthCase cases[] = {
        {repeat("0", 250) + "2*3", "6"},
        {repeat("0", 251) + "2*3", "6"},
        {repeat("0", 252) + "2*3", "6"},
        {"2*3" + repeat("+0", 125), "6"},
        {"2*3" + repeat("+0", 124) + "+00", "6"},
        {"2*3" + repeat("+0", 126), "6"},
        {"1" + repeat("0", 252), "Result out of range"},
        {"1" + repeat("0", 253), "Result out of range"},
        {"1" + repeat("0", 254), "Result out of range"},
        {"1+1" + repeat(" ", 250), "2"},
        {"1+1" + repeat(" ", 251), "2"},
        {"1+1" + repeat(" ", 252), "2"},
        // 300 bytes: what stands after the first 255 is not sent.
        {repeat("0", 252) + "2*3" + repeat("+1", 22) + "+", "6"},
        {"2*3" + repeat("+0", 126) + repeat("+1", 22) + "+", "6"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.line.size()) + " bytes: " + c.line.substr(0, 6) + "..." +
                     c.line.substr(c.line.size() - 6));
        EXPECT_EQ(host.Send(c.line), std::vector<std::string>{c.answer + "\n"});
    }
    // The data block holds the whole 255-byte line of the last case.
    const std::string sent = cases[std::size(cases) - 1].line.substr(0, 255);
    EXPECT_EQ(ReadText(0x89800, 4 + 257), "0101" + sent + "=6");
}

// While a run goes on the firmware watches the request bit without pausing,
// so lines sent back to back are answered without a 10 ms pause between
// them; with no more requests it falls back to its pauses (and its idle
// cost).
TEST_F(DemoFirmware, PrecisionCheckAnswersBackToBackLinesWithoutPausing)
{
    RealClock& clock = m_realClock;
    Start(&clock);
    m_control->PushKey(kF6.ki, kF6.ko);
    ASSERT_TRUE(WaitForLine(kRowTitle, "Precision check"));
    // Idle in the mode: 10 ms pauses.
    ASSERT_TRUE(WaitFor([&] { return clock.CountOf(10) >= 3; }));
    PrecisionHost host;
    using Chunks = std::vector<std::string>;
    host.Send("1+1");
    const int before = clock.CountOf(10);
    constexpr int kLines = 50;
    for (int k = 0; k < kLines; ++k)
        EXPECT_EQ(host.Send(std::to_string(k) + "*6"), Chunks{std::to_string(k * 6) + "\n"});
    // One pause or more per handshake when every request waits for the
    // next pause; a few at most under heavy load.
    EXPECT_LT(clock.CountOf(10) - before, 10);
    const int after = clock.CountOf(10);
    EXPECT_TRUE(WaitFor([&] { return clock.CountOf(10) >= after + 3; })) << "no pauses after the run";
}

// The host can drop a line before its last answer (Cancel, a result file
// that cannot be written) and then sends a new line: the new line is
// answered, nothing of the dropped one comes back.
TEST_F(DemoFirmware, PrecisionCheckAnswersANewLineAfterADroppedOne)
{
    Start();
    m_control->PushKey(kF6.ki, kF6.ko);
    ASSERT_TRUE(WaitForLine(kRowTitle, "Precision check"));
    PrecisionHost host;
    using Chunks = std::vector<std::string>;
    struct DropCase {
        const char* name;
        std::function<void()> drop;
        std::string next;  // the new line and its answer
        std::string answer;
    };
    const auto dropFirstOfTwo = [&] { EXPECT_EQ(host.SendFirst("2/3=="), "0.666666666666667\n"); };
    const DropCase cases[] = {
        {"a == line after its first chunk", dropFirstOfTwo, "1+1", "2\n"},
        {"a == line after its second chunk", [&] {
             EXPECT_EQ(host.SendFirst("2/3=="), "0.666666666666667\n");
             EXPECT_EQ(host.Again(), " 6.6666666666666700000000E-001\n");
         }, "1+1", "2\n"},
        {"a plain line after its chunk", [&] { EXPECT_EQ(host.SendFirst("7*6"), "42\n"); }, "1+1", "2\n"},
        {"a quoted line after its chunk", [&] { EXPECT_EQ(host.SendFirst("'text"), "text\n"); }, "1+1", "2\n"},
        // A new line that starts with the byte the firmware fills a taken
        // line with is a new line all the same.
        {"a == line after its first chunk, then a line starting with 0xFF", dropFirstOfTwo, "\xFF" "1+1",
         "Invalid expression\n"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.drop();
        int handshakes = 0;
        EXPECT_EQ(host.Send(c.next, &handshakes), Chunks{c.answer});
        EXPECT_EQ(handshakes, 2);
        // The line after it follows its own course too.
        EXPECT_EQ(host.Send("2/3==", &handshakes), (Chunks{"0.666666666666667\n", " 6.6666666666666700000000E-001\n"}));
        EXPECT_EQ(handshakes, 3);
    }
    // The last line is shown as it was sent (the status comes before the
    // screen's redraw, so the test waits for it).
    EXPECT_TRUE(WaitForLine(44, "2/3")) << Line(44);
    EXPECT_TRUE(WaitForLine(14, "lines  15")) << Line(14);
}

} // namespace
