// Key-log files: text files of key names in the logs folder beside the
// program, replayed by the log player.
//
// A log is a number 0-999, optionally split into parts 0-99:
// "<program folder>/logs/NNN-PP.log". Names are matched exactly, so on Linux
// they are case-sensitive ("007-00.LOG" is not part of log 7).
//
// The file is 8-bit CP932 text read line by line (a CR before the line end
// is dropped); the text ends at its first byte 0x1A (Ctrl-Z), as a
// text-mode read ends there (platform::TextBeforeEnd):
// - a line beginning "/*" opens a comment, one beginning "*/" closes it;
//   these lines and the lines between carry no keys;
// - outside comments only lines beginning '[' carry keys; such a line loses
//   its trailing bytes 0x20, 0x81 and 0x40 (blanks and the ideographic space
//   0x81 0x40), gets a ']' appended when it does not end with one, and is
//   split after every ']': "[SHIFT][1]" gives "[SHIFT]" and "[1]", and a
//   blank between two names becomes part of the second token;
// - tokens beginning "[Cap." (capture keys) go.
// Tokens stay bytes; they are looked up in the key-name list as they are.
//
// A key log is small: one at the player's threshold of 32,768 tokens (where
// its title says " : Too many log lines") is some hundred kilobytes. So that
// no file ends the program for want of memory, or holds it while a huge one
// is read, a file above kMaxLogFileSize is not read at all (its size is
// known from the open file at once), and reading stops once kMaxLogTokens
// tokens are kept; both lie far beyond any key log, whose tokens are all
// kept and can all be played.
//
// Plain code over std::string and std::filesystem, so tools without a window
// can read key logs too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace player {

using Tokens = std::vector<std::string>;

inline constexpr int kMaxLogNumber = 999;

// The largest key-log file read, in bytes (16 MiB).
inline constexpr std::uintmax_t kMaxLogFileSize = std::uintmax_t(16) << 20;
// The most key tokens kept of one file (1,048,576).
inline constexpr size_t kMaxLogTokens = size_t(1) << 20;

// Index of the last byte of data that is none of 0x20, 0x81 and 0x40; -1
// when there is none.
std::ptrdiff_t FindLastNotBlank(const char* data, size_t size);
// Cuts s after its last byte that is none of 0x20, 0x81 and 0x40; a string
// made only of those bytes stays as it is.
void TrimRightBlanks(std::string& s);
// a begins with b (an empty b always does).
bool StartsWith(std::string_view a, std::string_view b);
// Removes the tokens that begin with "[Cap.".
void RemoveCapLines(Tokens& tokens);

// The key tokens of a key-log file's bytes (up to the first 0x1A), at most
// maxTokens of them: the text after the token that reaches it is not read.
Tokens ParseKeyLog(std::string_view text, size_t maxTokens = kMaxLogTokens);
// tokens := the key tokens of the file at path (at most kMaxLogTokens);
// false (and no tokens) when the file cannot be read: it is missing, not a
// regular file (a folder, a FIFO, a device; opened without waiting,
// platform::OpenRegularFile), may not be read, or is larger than
// kMaxLogFileSize (then *tooLarge is set, else cleared). Never throws.
bool ReadLogFile(const std::filesystem::path& path, Tokens& tokens, bool* tooLarge = nullptr);

// text as a decimal number (leading blanks and a sign allowed); 0 when it
// holds anything else or does not fit an int.
int ParseLogNumber(std::string_view text);
// The number shown after a click on the log number's arrows: text's leading
// digits (0 when none), lowered by one for a change of 0 or more (below 0:
// 999), raised by one for a negative change (above 999: 0).
int SpinLogNumber(std::string_view text, int delta);

// "<programFolder>/logs".
std::filesystem::path LogsFolder(const std::filesystem::path& programFolder);
// The logs folder exists as a directory.
bool HasLogsFolder(const std::filesystem::path& programFolder);
// "<programFolder>/logs/NNN-PP.log".
std::filesystem::path LogFilePath(const std::filesystem::path& programFolder, int number, int part);
// The highest part number among the files "NNN-??.log" of log number (the
// two characters read as a number, 0 when they are not one); 0 when there
// is none.
int CountLogParts(const std::filesystem::path& programFolder, int number);

}  // namespace player
