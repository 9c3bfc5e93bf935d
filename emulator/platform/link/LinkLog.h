// What the local link writes to its log about peers: the lines about
// refused or cut-off connections held to a few, and text from peers made
// safe to print.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace locallink {

// text with every control character written as an escape, so that text a
// peer chose (a window title, a class) cannot drive the terminal it is
// printed on: C0 controls and DEL as \xNN (\x1b for ESC), C1 controls as
// \u0080-\u009f, the backslash as \\. Anything else, UTF-8 included, stays.
std::string EscapeControls(std::string_view text);

// The lines about refused or cut-off connections. A peer may open
// connections as fast as it likes, so they are not written one by one
// without end: the first few of a burst are written, the rest are counted
// and the count is written at most once per interval. A burst ends once an
// interval has passed without such a connection; the next one starts over.
class ConnectionLog {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Sink = std::function<void(const std::string&)>;

    static constexpr size_t kBurstLines = 5;
    static constexpr std::chrono::milliseconds kInterval{1000};

    // now empty: the steady clock.
    ConnectionLog(Sink sink, Now now = {});
    // Writes a count not yet written.
    ~ConnectionLog();
    ConnectionLog(const ConnectionLog&) = delete;
    ConnectionLog& operator=(const ConnectionLog&) = delete;

    // One refused or cut-off connection, described by line.
    void Note(const std::string& line);
    // Writes the count once it is due (called from the event loop's timer).
    void Tick();
    // Milliseconds until a count is due; -1 when none is waiting.
    int MsUntilDue() const;

private:
    Clock::time_point Now_() const;
    void WriteCount(Clock::time_point now);

    Sink m_sink;
    Now m_now;
    size_t m_written = 0;     // lines written in this burst
    size_t m_counted = 0;     // connections counted since the last count line
    Clock::time_point m_lastEvent{};
    Clock::time_point m_lastCount{};  // when counting began or was last written
};

}  // namespace locallink
