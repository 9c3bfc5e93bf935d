// The log player's state and its operations, without a window: which log and
// part is loaded, its key tokens, how far playback has come, and the rules
// that press one key after another.
//
// Playback presses a key (posted to the main window, which presses it as if
// it were clicked), holds it for 300 ms on the key timer and releases it. The
// next key goes only when both the hold has ended and the firmware has asked
// for a key again since the press (the ready flag, set by the key-done
// message); whichever comes last presses it. Playback stops at the end of the
// tokens or at the first token that names no key. A key that the face does
// not have (e.g. [Reboot]) is never taken by the firmware, so no key-done
// follows and playback waits until it is stopped.
//
// The window (LogPlayerDialog) owns one, implements its host and shows its
// state after each operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "player/KeyLogFile.h"
#include "player/KeyNameTable.h"

namespace player {

enum PlayState : int {
    PLAYER_STOPPED = 0,
    PLAYER_PLAYING = 1,
    PLAYER_PAUSED = 2,
};

// What the player needs from its window.
class LogPlayerHost {
public:
    virtual ~LogPlayerHost() = default;
    // Press (bKI, bKO) on the calculator; release the pressed key.
    virtual void PostKeyDown(uint8_t bKI, uint8_t bKO) = 0;
    virtual void PostKeyUp() = 0;
    // The key timer: one shot after ms milliseconds, which must end in
    // LogPlayer::OnKeyTimer; killing it cancels that.
    virtual void StartKeyTimer(int ms) = 0;
    virtual void KillKeyTimer() = 0;
};

class LogPlayer {
public:
    static constexpr int kKeyHoldMs = 300;
    // From this many tokens on, the title says so and the progress bar's
    // range stays as it was.
    static constexpr size_t kProgressLimit = 32768;
    // The progress bar's range before the first log sets it.
    static constexpr int kDefaultProgressMax = 100;

    // names must outlive the player.
    LogPlayer(LogPlayerHost& host, const KeyNameTable& names);
    LogPlayer(const LogPlayer&) = delete;
    LogPlayer& operator=(const LogPlayer&) = delete;

    // The folder whose logs/ holds the key logs.
    void SetProgramFolder(std::filesystem::path folder) { m_programFolder = std::move(folder); }
    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }

    // --- Loading ---
    // Loads part of log number: a number of 1000 or more becomes 0, a
    // negative one 999; the part is kept within 0 and the highest part of the
    // log loaded now. The same log and part as now only rewinds (the file is
    // not read again); another number counts its parts and starts at part 0.
    void LoadLog(int number, int part);
    // The next part, or part 0 of the next log after the last part (or for a
    // log without parts).
    void LoadNextLog();
    // The previous part; from part 0 or a log without parts, part 0 of the
    // previous log.
    void LoadPreviousLog();
    // Stopped, nothing loaded (log, part and highest part -1), ready. A key
    // still held is released now.
    void ResetPlayer();

    // --- Playback ---
    // The key of the next token, moving past it; null at the end or for a
    // token that names no key.
    const KeyName* FindNextKey();
    // Presses entry and starts its hold; refused (false) while a key is held,
    // before the firmware has asked for a key, or for null.
    bool PressKey(const KeyName* entry);
    // 0 stops (and rewinds), 1 plays, 2 pauses.
    void SetPlayState(int state);
    bool IsKeyReleased() const { return !m_bKeyHeld; }
    void StopKeyTimer();

    // --- The window's buttons and messages ---
    void OnPlayPause();
    void OnStop();
    void OnNextKey();
    void OnNextLog();
    void OnPreviousLog();
    // Loads part 0 of number (as read from the log-number box).
    void OnLoad(int number);
    // The firmware asked for the next key.
    void OnKeyDone();
    // The key timer ran out.
    void OnKeyTimer();
    // The window was shown (loads log 000, part 00) or hidden (resets).
    void OnShowWindow(bool shown);

    // --- What the window shows ---
    int LogNumber() const { return m_nLogNumber; }
    int Part() const { return m_nPart; }
    int HighestPart() const { return m_nHighestPart; }
    const Tokens& GetTokens() const { return m_tokens; }
    size_t TokenIndex() const { return m_nTokenIndex; }
    int State() const { return m_nState; }
    bool IsReady() const { return m_bReady; }
    bool IsShown() const { return m_bShown; }
    // "Log# 007 (1 of 3)", with " : No data" or " : Too many log lines (n)";
    // a file larger than kMaxLogFileSize, which is not read, gives
    // " : Too many log lines" (no tokens).
    const std::string& Title() const { return m_title; }
    // The progress bar's range is 0 to this.
    int ProgressMax() const { return m_nProgressMax; }
    // "index / count".
    std::string ProgressText() const;

private:
    bool CanPress() const { return IsKeyReleased() && m_bReady; }
    void Stopping() { SetPlayState(PLAYER_STOPPED); }

    LogPlayerHost& m_host;
    const KeyNameTable& m_names;
    std::filesystem::path m_programFolder;

    int m_nLogNumber = -1;
    int m_nPart = -1;
    int m_nHighestPart = -1;
    Tokens m_tokens;
    size_t m_nTokenIndex = 0;
    int m_nState = PLAYER_STOPPED;
    bool m_bReady = true;
    bool m_bKeyHeld = false;
    bool m_bShown = false;
    std::string m_title;
    int m_nProgressMax = kDefaultProgressMax;
};

}  // namespace player
