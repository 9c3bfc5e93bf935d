#include "player/KeyLogFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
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

// Appends the key tokens of one line that begins with '['.
void SplitKeyLine(std::string line, Tokens& tokens) {
    TrimRightBlanks(line);
    if (line.back() != ']')
        line.push_back(']');
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ']')
            continue;
        tokens.push_back(line.substr(start, i + 1 - start));
        start = i + 1;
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

Tokens ParseKeyLog(std::string_view text) {
    // Text-mode reading ends at the first Ctrl-Z, as every text reader of
    // the program does.
    text = platform::TextBeforeEnd(text);
    Tokens tokens;
    bool inComment = false;
    while (!text.empty()) {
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
        SplitKeyLine(std::string(line), tokens);
    }
    RemoveCapLines(tokens);
    return tokens;
}

bool ReadLogFile(const std::filesystem::path& path, Tokens& tokens) {
    tokens.clear();
    // Only a regular file, opened without waiting: a folder, a FIFO or a
    // file that cannot be read gives no tokens.
    std::string text;
    if (!platform::ReadRegularFile(path, text))
        return false;
    tokens = ParseKeyLog(text);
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
