/*
 * Escapes peer text for printing and limits the log lines about refused or cut-off connections.
 * Note writes the first kBurstLines lines of a burst through the sink and then only counts. A
 * count line goes out once kInterval has passed since counting began or since the last count line:
 * from Tick, from a later Note, or from the destructor. MsUntilDue tells the event loop how long
 * to sleep before it calls Tick.
 */
#include "LinkLog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace locallink {

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char cell[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            // cell takes the five characters of \xNN plus the NUL; ESC, byte 0x1b, prints as \x1b.
            std::snprintf(cell, sizeof cell, "\\x%02x", c);
            out += cell;
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080-U+009F in UTF-8: C1 controls (U+009B is a CSI).
            std::snprintf(cell, sizeof cell, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            out += cell;
            // Skips the continuation byte just printed, so it is not copied again on the next
            // pass.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

ConnectionLog::ConnectionLog(Sink sink, Now now) : m_sink(std::move(sink)), m_now(std::move(now)) {}

ConnectionLog::~ConnectionLog() {
    // Only a count that is still waiting is flushed; lines already written need nothing more.
    if (m_counted > 0)
        WriteCount(Now_());
}

ConnectionLog::Clock::time_point ConnectionLog::Now_() const {
    return m_now ? m_now() : Clock::now();
}

void ConnectionLog::WriteCount(Clock::time_point now) {
    m_sink(std::to_string(m_counted) + (m_counted == 1 ? " more connection" : " more connections") +
           " refused or cut off, not logged one by one");
    m_counted = 0;
    // Restarts the interval, so the next count line comes at least kInterval after this one.
    m_lastCount = now;
}

void ConnectionLog::Note(const std::string& line) {
    const Clock::time_point now = Now_();
    // Runs before the quiet check, so a count that is due is written first and m_counted can drop
    // to zero, which lets a new burst start.
    Tick();
    // Quiet for an interval, everything counted written: a new burst.
    if (m_written > 0 && m_counted == 0 && now - m_lastEvent >= kInterval)
        m_written = 0;
    m_lastEvent = now;
    if (m_written < kBurstLines) {
        m_sink(line);
        // Counting starts when the last plain line goes out. With kBurstLines 5, the sixth
        // connection is counted and its line is due one interval after the fifth.
        if (++m_written == kBurstLines)
            m_lastCount = now;
        return;
    }
    ++m_counted;
    // If the last count line is an interval old, the count is written at once and already holds
    // this connection.
    Tick();
}

void ConnectionLog::Tick() {
    if (m_counted == 0)
        return;
    const Clock::time_point now = Now_();
    if (now - m_lastCount >= kInterval)
        WriteCount(now);
}

int ConnectionLog::MsUntilDue() const {
    if (m_counted == 0)
        return -1;
    // A count that is past due gives a negative left, which the clamp below turns into 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_lastCount + kInterval - Now_()).count();
    // Rounded up, so a wake-up never comes a little early.
    return static_cast<int>(std::max<int64_t>(0, left + 1));
}

}  // namespace locallink
