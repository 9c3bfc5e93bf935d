// Key-log files of the log player, any bytes, and the player driven through
// them by any sequence of the window's buttons, the firmware's key-done
// messages and the key timer. Tokens end at their only ']', no capture
// token remains and none holds a Ctrl-Z (0x1A ends the text, as the program
// reads it); a cap on the tokens keeps the first ones and reads no further;
// a file reads as its bytes parse; the player presses only
// keys of its name list, never a second key while one is held, keeps its
// timer in step with the held key and its position within the tokens.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/DesktopFiles.h"
#include "player/KeyLogFile.h"
#include "player/KeyNameTable.h"
#include "player/LogPlayer.h"

namespace {

namespace fs = std::filesystem;
using player::LogPlayer;

void Write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

bool OneHot(uint8_t mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

// The window's side as the player sees it: a pressed key and a key timer.
class Host final : public player::LogPlayerHost {
public:
    void PostKeyDown(uint8_t bKI, uint8_t bKO) override {
        FUZZ_CHECK(!held, "a key pressed while another is held");
        FUZZ_CHECK(OneHot(bKI) && OneHot(bKO), "a pressed key that is no key");
        held = true;
    }
    void PostKeyUp() override { held = false; }
    void StartKeyTimer(int ms) override {
        FUZZ_CHECK(ms == LogPlayer::kKeyHoldMs, "a key held for " + std::to_string(ms) + " ms");
        timer = true;
    }
    void KillKeyTimer() override { timer = false; }

    bool held = false;
    bool timer = false;
};

void CheckTokens(const player::Tokens& tokens) {
    for (const std::string& token : tokens) {
        FUZZ_CHECK(!token.empty() && token.back() == ']' && token.find(']') == token.size() - 1,
                   "a token that does not end at its only ']': " + token);
        FUZZ_CHECK(!player::StartsWith(token, "[Cap."), "a capture token remained: " + token);
        FUZZ_CHECK(token.find(platform::kTextEnd) == std::string::npos, "a token read past Ctrl-Z: " + token);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t options = in.Byte();
    const std::string_view events = in.Bytes(in.Below(48));
    const std::string_view file = in.Rest();

    const player::Tokens tokens = player::ParseKeyLog(file);
    CheckTokens(tokens);
    const size_t cap = options >> 4;
    const player::Tokens capped = player::ParseKeyLog(file, cap);
    FUZZ_CHECK(capped.size() == std::min(cap, tokens.size()) &&
                   std::equal(capped.begin(), capped.end(), tokens.begin()),
               "a cap on the tokens changed the tokens kept");

    // The program folder: log 0 part 0 is the file; with options, a second
    // part and log 1 as well, so the buttons move between files.
    static const fs::path folder = fs::path(fuzz::ScratchFolder()) / "keylog";
    static const bool made = fs::create_directories(player::LogsFolder(folder));
    (void)made;
    for (const auto& entry : fs::directory_iterator(player::LogsFolder(folder))) fs::remove(entry.path());
    Write(player::LogFilePath(folder, 0, 0), file);
    if (options & 1) Write(player::LogFilePath(folder, 0, 1 + options % 7), file.substr(file.size() / 2));
    if (options & 2) Write(player::LogFilePath(folder, 1, 0), file.substr(0, file.size() / 3));

    player::Tokens read;
    FUZZ_CHECK(player::ReadLogFile(player::LogFilePath(folder, 0, 0), read), "the log file cannot be read");
    FUZZ_CHECK(read == tokens, "the file reads differently from its bytes");

    static player::KeyNameTable names;
    if (names.Entries().empty()) player::LoadKeyNameTable(names);
    Host host;
    LogPlayer logPlayer(host, names);
    logPlayer.SetProgramFolder(folder);
    logPlayer.OnShowWindow(true);
    CheckTokens(logPlayer.GetTokens());

    // The events, then the firmware's answers and the timer until playback
    // ends (a bounded number of rounds).
    auto step = [&](uint8_t event) {
        switch (event % 11) {
        case 0: logPlayer.OnPlayPause(); break;
        case 1: logPlayer.OnStop(); break;
        case 2: logPlayer.OnNextKey(); break;
        case 3: logPlayer.OnNextLog(); break;
        case 4: logPlayer.OnPreviousLog(); break;
        case 5: logPlayer.OnLoad(int(event >> 4) - 2); break;
        case 6: logPlayer.OnShowWindow(event & 0x10); break;
        case 7: case 8: logPlayer.OnKeyDone(); break;
        default:
            if (host.timer) logPlayer.OnKeyTimer();
            break;
        }
        FUZZ_CHECK(host.held == !logPlayer.IsKeyReleased(), "the face and the player disagree on the held key");
        FUZZ_CHECK(host.timer == host.held, "the key timer runs without a held key or stops while one is held");
        FUZZ_CHECK(logPlayer.TokenIndex() <= logPlayer.GetTokens().size(), "playback is past the tokens");
        FUZZ_CHECK(logPlayer.LogNumber() >= -1 && logPlayer.LogNumber() <= player::kMaxLogNumber, "log number");
        FUZZ_CHECK(logPlayer.Part() >= -1 && logPlayer.Part() <= 99, "part number");
        (void)logPlayer.ProgressText();
    };
    for (char e : events) step(static_cast<uint8_t>(e));
    for (int round = 0; round < 2000 && logPlayer.State() == player::PLAYER_PLAYING; ++round) step(round % 2 ? 7 : 9);
    return 0;
}
