/*
 * Carries out the log player's loading and playback. LoadLog wraps and clamps the log number and
 * part, reads the file through ReadLogFile and builds the title and progress range. The button
 * handlers move between stopped, playing and paused, and PressKey posts each key to the host and
 * starts its hold timer. A press needs CanPress: no key held and m_bReady set. While playing,
 * OnKeyDone sets ready and OnKeyTimer releases the key, and whichever of them comes second presses
 * the next key.
 */
#include "player/LogPlayer.h"

#include <cstdio>

namespace player {

LogPlayer::LogPlayer(LogPlayerHost& host, const KeyNameTable& names) : m_host(host), m_names(names) {}

std::string LogPlayer::ProgressText() const {
    char text[64];
    std::snprintf(text, sizeof text, "%zu / %zu", m_nTokenIndex, m_tokens.size());
    return text;
}

// ---------------------------------------------------------------------------
// Loading

void LogPlayer::LoadLog(int number, int part) {
    // Wraps the number, so stepping past 999 gives 0 and stepping below 0 gives 999.
    if (number > kMaxLogNumber)
        number = 0;
    else if (number < 0)
        number = kMaxLogNumber;
    // The clamp uses the highest part of the log loaded now; after ResetPlayer that is -1, so any
    // part becomes -1 and then 0.
    if (part > m_nHighestPart)
        part = m_nHighestPart;
    if (part < 0)
        part = 0;

    // Only rewinds here, and the file is not read again; the -1 values set by ResetPlayer never
    // match, so the first load always reads.
    if (number == m_nLogNumber && part == m_nPart) {
        m_nTokenIndex = 0;
        return;
    }
    if (number != m_nLogNumber) {
        m_nHighestPart = CountLogParts(m_programFolder, number);
        part = 0;
    }
    m_nLogNumber = number;
    m_nPart = part;
    m_tokens.clear();
    m_nTokenIndex = 0;
    bool tooLarge = false;
    // The result is not checked: a failed read leaves m_tokens empty, so the title gets " : No
    // data" unless tooLarge is set.
    ReadLogFile(LogFilePath(m_programFolder, number, part), m_tokens, &tooLarge);

    char text[96];
    std::snprintf(text, sizeof text, "Log# %03d", number);
    m_title = text;
    // With highest part 2 and part 0, this appends " (1 of 3)".
    if (m_nHighestPart > 0) {
        std::snprintf(text, sizeof text, " (%d of %d)", part + 1, m_nHighestPart + 1);
        m_title += text;
    }
    const size_t count = m_tokens.size();
    if (tooLarge) {
        // Far larger than a key log: not read, and no count to show.
        m_title += " : Too many log lines";
    } else if (count == 0) {
        m_title += " : No data";
    } else if (count < kProgressLimit) {
        m_nProgressMax = static_cast<int>(count);
    } else {
        std::snprintf(text, sizeof text, " : Too many log lines (%zu)", count);
        m_title += text;
    }
}

void LogPlayer::LoadNextLog() {
    // A highest part below 1 means the log has no further parts, so this moves to part 0 of the
    // next number.
    if (m_nHighestPart < 1 || m_nPart >= m_nHighestPart)
        LoadLog(m_nLogNumber + 1, 0);
    else
        LoadLog(m_nLogNumber, m_nPart + 1);
}

void LogPlayer::LoadPreviousLog() {
    if (m_nHighestPart < 1 || m_nPart <= 0)
        LoadLog(m_nLogNumber - 1, 0);
    else
        LoadLog(m_nLogNumber, m_nPart - 1);
}

void LogPlayer::ResetPlayer() {
    // The key held now is let go at once, so the face does not keep it
    // drawn pressed.
    if (m_bKeyHeld) {
        StopKeyTimer();
        m_host.PostKeyUp();
    }
    m_nState = PLAYER_STOPPED;
    m_nTokenIndex = 0;
    m_nHighestPart = -1;
    m_nLogNumber = -1;
    m_nPart = -1;
    m_tokens.clear();
    m_title.clear();
    m_bReady = true;
}

// ---------------------------------------------------------------------------
// Playback

const KeyName* LogPlayer::FindNextKey() {
    if (m_nTokenIndex >= m_tokens.size())
        return nullptr;
    // The index advances even when Find returns null, so a token naming no key is consumed.
    return m_names.Find(m_tokens[m_nTokenIndex++]);
}

bool LogPlayer::PressKey(const KeyName* entry) {
    if (!CanPress() || !entry)
        return false;
    // Further presses wait until OnKeyDone reports that the firmware asked for a key again.
    m_bReady = false;
    m_host.PostKeyDown(entry->bKI, entry->bKO);
    m_bKeyHeld = true;
    m_host.StartKeyTimer(kKeyHoldMs);
    return true;
}

void LogPlayer::SetPlayState(int state) {
    m_nState = state;
    if (state == PLAYER_STOPPED)
        m_nTokenIndex = 0;
}

void LogPlayer::StopKeyTimer() {
    m_host.KillKeyTimer();
    m_bKeyHeld = false;
}

// ---------------------------------------------------------------------------
// Buttons and messages

void LogPlayer::OnPlayPause() {
    switch (m_nState) {
    case PLAYER_STOPPED:
        if (CanPress() && PressKey(FindNextKey()))
            SetPlayState(PLAYER_PLAYING);
        break;
    case PLAYER_PLAYING:
        SetPlayState(PLAYER_PAUSED);
        break;
    case PLAYER_PAUSED:
        if (!CanPress())
            break;
        // A failed press here stops playback and rewinds to the first token.
        if (PressKey(FindNextKey()))
            SetPlayState(PLAYER_PLAYING);
        else
            Stopping();
        break;
    default:
        break;
    }
}

void LogPlayer::OnNextKey() {
    switch (m_nState) {
    case PLAYER_STOPPED:
        if (CanPress() && PressKey(FindNextKey()))
            SetPlayState(PLAYER_PAUSED);
        break;
    case PLAYER_PLAYING:
        SetPlayState(PLAYER_PAUSED);
        break;
    case PLAYER_PAUSED:
        // Presses one key and stays paused; the end of the tokens or an unknown token stops
        // playback.
        if (CanPress() && !PressKey(FindNextKey()))
            Stopping();
        break;
    default:
        break;
    }
}

void LogPlayer::OnStop() {
    // A key still held is released by its timer.
    Stopping();
}

void LogPlayer::OnNextLog() {
    if (m_nState != PLAYER_STOPPED)
        Stopping();
    LoadNextLog();
}

void LogPlayer::OnPreviousLog() {
    if (m_nState != PLAYER_STOPPED)
        Stopping();
    LoadPreviousLog();
}

void LogPlayer::OnLoad(int number) {
    if (m_nState != PLAYER_STOPPED)
        Stopping();
    LoadLog(number, 0);
}

void LogPlayer::OnKeyDone() {
    m_bReady = true;
    // After the window is hidden, only the ready flag is kept.
    if (!m_bShown)
        return;
    if (m_nState == PLAYER_PLAYING && IsKeyReleased() && !PressKey(FindNextKey()))
        Stopping();
}

void LogPlayer::OnKeyTimer() {
    // The key is released before the next press, so CanPress can pass when ready is already set.
    StopKeyTimer();
    m_host.PostKeyUp();
    // When ready is not yet set, OnKeyDone presses the next key instead.
    if (m_bReady && m_nState == PLAYER_PLAYING && !PressKey(FindNextKey()))
        Stopping();
}

void LogPlayer::OnShowWindow(bool shown) {
    m_bShown = shown;
    if (shown)
        LoadLog(0, 0);
    else
        ResetPlayer();
}

}  // namespace player
