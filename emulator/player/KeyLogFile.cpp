#include "player/KeyLogFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <new>
#include <system_error>

#include "platform/DesktopFiles.h"

namespace player {

namespace {

bool IsTrailingBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0x20 || b == 0x81 || b == 0x40;
}

// "NNN-" of a log number.
std::string LogPrefix(int number) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d-", number);
    return prefix;
}

// Appends the key tokens of one line that begins with '[', capture tokens
// left out, as long as tokens holds fewer than maxTokens; false once it
// holds that many. The line loses its trailing blanks and is split after
// every ']'; a last token without one gets it appended.
bool SplitKeyLine(std::string_view line, Tokens& tokens, size_t maxTokens) {
    const std::ptrdiff_t last = FindLastNotBlank(line.data(), line.size());
    if (last >= 0)
        line = line.substr(0, static_cast<size_t>(last) + 1);
    size_t start = 0;
    while (start < line.size()) {
        if (tokens.size() >= maxTokens)
            return false;
        const size_t close = line.find(']', start);
        std::string token(line.substr(start, close == std::string_view::npos ? std::string_view::npos
                                                                               : close + 1 - start));
        if (close == std::string_view::npos)
            token.push_back(']');
        start = close == std::string_view::npos ? line.size() : close + 1;
        if (!StartsWith(token, "[Cap."))
            tokens.push_back(std::move(token));
    }
    return tokens.size() < maxTokens;
}

// text := the bytes of the open regular file fd, when there are at most
// limit of them; false when there are more (known from its size at once, or
// when it grew while being read) or a read fails.
enum class ReadEnd { Read, TooLarge, Failed };
ReadEnd ReadAtMost(int fd, std::uintmax_t limit, std::string& text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ReadEnd::Failed;
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit)
        return ReadEnd::TooLarge;
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadEnd::Failed;
        if (n == 0)
            return ReadEnd::Read;
        if (text.size() + static_cast<size_t>(n) > limit)
            return ReadEnd::TooLarge;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

std::ptrdiff_t FindLastNotBlank(const char* data, size_t size) {
    for (size_t i = size; i > 0; --i)
        if (!IsTrailingBlank(data[i - 1]))
            return static_cast<std::ptrdiff_t>(i - 1);
    return -1;
}

void TrimRightBlanks(std::string& s) {
    const std::ptrdiff_t last = FindLastNotBlank(s.data(), s.size());
    if (last >= 0)
        s.resize(static_cast<size_t>(last) + 1);
}

bool StartsWith(std::string_view a, std::string_view b) {
    return a.substr(0, b.size()) == b;
}

void RemoveCapLines(Tokens& tokens) {
    std::erase_if(tokens, [](const std::string& token) { return StartsWith(token, "[Cap."); });
}

Tokens ParseKeyLog(std::string_view text, size_t maxTokens) {
    // Text-mode reading ends at the first Ctrl-Z, as every text reader of
    // the program does.
    text = platform::TextBeforeEnd(text);
    Tokens tokens;
    bool inComment = false;
    while (!text.empty() && tokens.size() < maxTokens) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Text-mode reading: CRLF line ends are line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (StartsWith(line, "/*")) {
            inComment = true;
            continue;
        }
        if (StartsWith(line, "*/")) {
            inComment = false;
            continue;
        }
        if (inComment || !StartsWith(line, "["))
            continue;
        // Capture tokens are left out as each line is split (RemoveCapLines
        // once the whole file is read would keep the same tokens).
        if (!SplitKeyLine(line, tokens, maxTokens))
            break;
    }
    return tokens;
}

bool ReadLogFile(const std::filesystem::path& path, Tokens& tokens, bool* tooLarge) {
    tokens.clear();
    if (tooLarge)
        *tooLarge = false;
    // Only a regular file, opened without waiting: a folder, a FIFO or a
    // file that cannot be read gives no tokens.
    const int fd = platform::OpenRegularFile(path.c_str());
    if (fd < 0)
        return false;
    ReadEnd end = ReadEnd::Failed;
    std::string text;
    try {
        end = ReadAtMost(fd, kMaxLogFileSize, text);
    } catch (const std::bad_alloc&) {
        // Bounded above, but the memory left may be smaller still.
    }
    ::close(fd);
    if (end != ReadEnd::Read) {
        if (tooLarge)
            *tooLarge = end == ReadEnd::TooLarge;
        return false;
    }
    try {
        tokens = ParseKeyLog(text);
    } catch (const std::bad_alloc&) {
        tokens.clear();
        return false;
    }
    return true;
}

int ParseLogNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

int SpinLogNumber(std::string_view text, int delta) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min(value * 10 + (c - '0'), 1000000);
    }
    if (delta >= 0)
        return value - 1 < 0 ? kMaxLogNumber : value - 1;
    return value + 1 > kMaxLogNumber ? 0 : value + 1;
}

std::filesystem::path LogsFolder(const std::filesystem::path& programFolder) {
    return programFolder / "logs";
}

bool HasLogsFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    return std::filesystem::is_directory(LogsFolder(programFolder), error);
}

std::filesystem::path LogFilePath(const std::filesystem::path& programFolder, int number, int part) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d-%02d.log", number, part);
    return LogsFolder(programFolder) / name;
}

int CountLogParts(const std::filesystem::path& programFolder, int number) {
    // "NNN-??.log": exactly two characters between the '-' and ".log".
    const std::string prefix = LogPrefix(number);
    constexpr std::string_view suffix = ".log";
    int highest = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(LogsFolder(programFolder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 2 + suffix.size() || !StartsWith(name, prefix) ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::error_code statError;
        if (!it->is_regular_file(statError))
            continue;
        highest = std::max(highest, ParseLogNumber(std::string_view(name).substr(prefix.size(), 2)));
    }
    return highest;
}

}  // namespace player
