// The log player without its window: the embedded key-name list byte for
// byte, the key-log reader (comments, '[' lines, trailing blanks, the split
// after each ']', capture tokens, CRLF, the end at Ctrl-Z), the log-number
// helpers, the part count over a logs folder, and loading logs: titles, part
// and log navigation with the 999/000 wrap, "No data" (also for a name that
// is a folder, a FIFO or no readable file), the token threshold, and files
// far larger than a key log (read in a child short of memory).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MemoryCap.h"
#include "OddPaths.h"
#include "player/KeyLogFile.h"
#include "player/KeyNameTable.h"
#include "player/LogPlayer.h"

namespace fs = std::filesystem;
using namespace player;

namespace {

// The 55 names in list order with their code (KI index, KO index).
struct Row {
    // Two digits: the first is the KI index and the second the KO index, each from 1 to 8.
    const char* code;
    const char* name;
};
// The 55 rows in list order. Codes may repeat (41, 47 and 56 each appear more than once), so
// several names press the same key. Escaped bytes stand for themselves as raw bytes.
constexpr Row kNames[] = {
    {"11", "[1]"},        {"12", "[2]"},          {"13", "[3]"},          {"14", "[+]"},
    {"15", "[-]"},        {"17", "[=]"},          {"21", "[4]"},          {"22", "[5]"},
    {"23", "[6]"},        {"24", "[\x81\x7E]"},   {"25", "[\x81\x80]"},   {"27", "[S<>D]"},
    {"31", "[7]"},        {"32", "[8]"},          {"33", "[9]"},          {"34", "[DEL]"},
    {"35", "[AC]"},       {"37", "[\x81\x7E" "10]"}, {"41", "[Ans]"},     {"42", "[sin]"},
    {"43", "[cos]"},      {"44", "[tan]"},        {"45", "[(]"},          {"46", "[)]"},
    {"47", "[.]"},        {"51", "[x]"},          {"52", "[\x5C]"},       {"53", "[\x81\xE3]"},
    {"54", "[^]"},        {"55", "[x^2]"},        {"56", "[logn]"},       {"57", "[0]"},
    {"61", "[SHIFT]"},    {"62", "[VARIABLE]"},   {"63", "[FUNCTION]"},   {"64", "[\x81\xAB]"},
    {"65", "[CATALOG]"},  {"66", "[TOOLS]"},      {"71", "[SETTINGS]"},   {"72", "[BACK]"},
    {"73", "[\x81\xA9]"}, {"74", "[OK]"},         {"75", "[\x81\xA8]"},   {"76", "[PAGEDOWN]"},
    {"82", "[HOME]"},     {"84", "[\x81\xAA]"},   {"86", "[PAGEUP]"},     {"58", "[Reboot]"},
    {"68", "[Cap.Other]"}, {"78", "[Cap.Ans]"},   {"88", "[Cap.Screen]"}, {"41", "[\x83\xCE]"},
    {"41", "[(-)]"},      {"47", "[,]"},          {"56", "[;]"},
};

// A folder of its own under the system's temporary folder, removed at the
// end; its logs/ is where key logs go.
class TempProgramFolder {
public:
    // mkdtemp replaces the XXXXXX in place; if it fails, m_path stays empty.
    TempProgramFolder() {
        std::string pattern = (fs::temp_directory_path() / "logplayer-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // The error_code overload keeps the destructor from throwing.
    ~TempProgramFolder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& Path() const { return m_path; }
    fs::path Logs() const { return m_path / "logs"; }
    // Creates logs/ on every write. Binary mode writes the bytes unchanged, CRLF and Ctrl-Z
    // included.
    void Write(const std::string& name, const std::string& bytes) const {
        fs::create_directories(Logs());
        std::ofstream(Logs() / name, std::ios::binary) << bytes;
    }

private:
    fs::path m_path;
};

// A host that only records what the player asks for.
class RecordingHost final : public LogPlayerHost {
public:
    // Each request is recorded as text in order, so a test can compare the sequence or check that
    // loading asked for nothing.
    void PostKeyDown(uint8_t bKI, uint8_t bKO) override {
        events.push_back("down " + std::to_string(bKI) + "," + std::to_string(bKO));
    }
    void PostKeyUp() override { events.push_back("up"); }
    void StartKeyTimer(int ms) override { events.push_back("timer " + std::to_string(ms)); }
    void KillKeyTimer() override { events.push_back("kill"); }
    std::vector<std::string> events;
};

// ---------------------------------------------------------------------------
// The key-name list

TEST(KeyNameList, EmbeddedBytesAreTheListInOrder) {
    std::string expected;
    // Each row becomes its code, a tab, its name and CRLF, for example "35\t[AC]\r\n".
    for (const Row& row : kNames) expected += std::string(row.code) + "\t" + row.name + "\r\n";
    EXPECT_EQ(std::size(kNames), 55u);
    EXPECT_EQ(KeyNameListText(), expected);
}

TEST(KeyNameList, EveryNameGivesItsKeysMasks) {
    KeyNameTable table;
    LoadKeyNameTable(table);
    ASSERT_EQ(table.Entries().size(), std::size(kNames));
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const KeyName& entry = table.Entries()[i];
        const Row& row = kNames[i];
        EXPECT_EQ(entry.name, row.name) << i;
        // Each digit becomes a one-bit mask; for example, code 35 gives bKI 1 << 2 = 4 and bKO 1
        // << 4 = 16.
        EXPECT_EQ(entry.bKI, 1 << (row.code[0] - '1')) << row.name;
        EXPECT_EQ(entry.bKO, 1 << (row.code[1] - '1')) << row.name;
        // Find returns a pointer to the stored entry itself, not a copy.
        EXPECT_EQ(table.Find(row.name), &entry) << row.name;
    }
}

TEST(KeyNameList, LookupIsExactAndCaseSensitive) {
    KeyNameTable table;
    LoadKeyNameTable(table);
    // The row coded 52: bKI 1 << 4 = 16 and bKO 1 << 1 = 2.
    const KeyName* backslash = table.Find("[\\]");
    ASSERT_NE(backslash, nullptr);
    EXPECT_EQ(backslash->bKI, 16);
    EXPECT_EQ(backslash->bKO, 2);
    // Near misses in case, brackets, surrounding blanks and a stray CR all fail, so Find applies
    // no trimming or case folding.
    for (const char* token : {"[ac]", "[Shift]", "AC", "[AC", " [AC]", "[AC] ", "[AC]\r", "[", "", "[Cap.Screen"})
        EXPECT_EQ(table.Find(token), nullptr) << token;
}

TEST(KeyNameList, LinesThatNameNoKeyAreSkipped) {
    KeyNameTable table;
    // Index digits outside 1-8, lines too short, and a last line without a
    // CR (its last character counts as the CR).
    table.Load("35\t[AC]\r\n90\t[X]\r\n19\t[Y]\r\n1\r\n\r\n11\t[1]\r\n12\t[2]]");
    ASSERT_EQ(table.Entries().size(), 3u);
    EXPECT_EQ(table.Entries()[0].name, "[AC]");
    EXPECT_EQ(table.Entries()[0].bKI, 4);
    EXPECT_EQ(table.Entries()[0].bKO, 16);
    EXPECT_EQ(table.Entries()[1].name, "[1]");
    EXPECT_EQ(table.Entries()[2].name, "[2]");
}

// ---------------------------------------------------------------------------
// The key-log reader

TEST(KeyLogReader, TokensOfFiles) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> tokens;
    };
    // Each case gives a file's text and the tokens expected from it in order.
    const Case cases[] = {
        {"comment block and a trailing blank", "/*\n[AC]\n*/\n[SHIFT][1] \n", {"[SHIFT]", "[1]"}},
        {"a missing closing bracket", "[1][+\n", {"[1]", "[+]"}},
        {"a blank between names joins the next token", "[1] [2]\n", {"[1]", " [2]"}},
        {"capture tokens go", "[Cap.Screen][1]\n[Cap.Ans][Cap.Other]\n", {"[1]"}},
        {"a capture token after a blank stays", "[1] [Cap.Screen]\n", {"[1]", " [Cap.Screen]"}},
        {"CRLF line ends", "[1]\r\n[2][3]\r\n", {"[1]", "[2]", "[3]"}},
        {"a CR at the very end", "[1]\r", {"[1]"}},
        {"ideographic space and blanks", "[\x81\x7E]\x81\x40 \x81\x40\n", {"[\x81\x7E]"}},
        {"a lone 0x40 and 0x81 go too", "[2]@\n[3]\x81\n", {"[2]", "[3]"}},
        {"trailing blanks then a cut name", "[SHIFT][1 \x81\x40\n", {"[SHIFT]", "[1]"}},
        {"only '[' lines carry keys", " [1]\nx[2]\n\n1]\n", {}},
        {"markers count only at the line start", " /*\n[1]\n", {"[1]"}},
        {"a nested opening stays in the comment", "/*\n/* more\n[1]\n*/ end\n[2]", {"[2]"}},
        {"a closing marker outside a comment", "*/\n[1]\n", {"[1]"}},
        {"an unclosed comment hides the rest", "[1]\n/*\n[2]\n", {"[1]"}},
        {"a doubled bracket", "[1]]\n", {"[1]", "]"}},
        {"an empty file", "", {}},
        {"a line of one bracket", "[\n", {"[]"}},
        // Read as text: the first Ctrl-Z (0x1A) ends the text.
        {"Ctrl-Z on a line of its own", "[1]\r\n\x1A\r\n[2]\r\n", {"[1]"}},
        {"Ctrl-Z within a line", "[1]\x1A[2]\r\n", {"[1]"}},
        {"Ctrl-Z at the end", "[1][2]\r\n\x1A", {"[1]", "[2]"}},
        {"Ctrl-Z first", "\x1A[1]\r\n", {}},
        {"Ctrl-Z inside a comment", "/*\r\n\x1A*/\r\n[1]\r\n", {}},
    };
    // Any failing case is reported by its description.
    for (const Case& c : cases) EXPECT_EQ(ParseKeyLog(c.text), c.tokens) << c.what;
}

TEST(KeyLogReader, TokensMapToKeysUntilTheFirstUnknownOne) {
    KeyNameTable table;
    LoadKeyNameTable(table);
    // The second line splits into "[1]" and " [2]"; the token with the leading blank is not a key
    // name.
    const Tokens tokens = ParseKeyLog("[SHIFT][1]\n[1] [2]\n");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_NE(table.Find(tokens[0]), nullptr);
    EXPECT_NE(table.Find(tokens[1]), nullptr);
    EXPECT_NE(table.Find(tokens[2]), nullptr);
    EXPECT_EQ(table.Find(tokens[3]), nullptr);
}

TEST(KeyLogReader, BlankHelpers) {
    struct Case {
        std::string text;
        std::ptrdiff_t lastNotBlank;
        std::string trimmed;
    };
    // Bytes 0x40 and 0x81 count as blanks along with spaces. A text that is all blanks gives -1,
    // yet TrimRightBlanks leaves it as it is: "  " stays "  ".
    const Case cases[] = {
        {"[1]", 2, "[1]"},
        {"[1] \x81\x40", 2, "[1]"},
        {"[1]\x40\x81", 2, "[1]"},
        {"  ", -1, "  "},
        {"\x81\x40", -1, "\x81\x40"},
        {"", -1, ""},
        {"a b", 2, "a b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLastNotBlank(c.text.data(), c.text.size()), c.lastNotBlank) << c.text;
        std::string s = c.text;
        TrimRightBlanks(s);
        EXPECT_EQ(s, c.trimmed) << c.text;
    }
    EXPECT_TRUE(StartsWith("[Cap.Ans]", "[Cap."));
    // Any text starts with the empty prefix.
    EXPECT_TRUE(StartsWith("x", ""));
    EXPECT_FALSE(StartsWith("[Cap", "[Cap."));

    // Only tokens beginning with "[Cap." go, so "[Cap.]" is removed while "[Cap]" stays.
    Tokens tokens{"[Cap.Ans]", "[1]", "[Cap.]", "[Cap]", "[Cap.Screen]"};
    RemoveCapLines(tokens);
    EXPECT_EQ(tokens, (Tokens{"[1]", "[Cap]"}));
}

TEST(KeyLogReader, ReadsFilesAsText) {
    TempProgramFolder folder;
    // The first line does not start with '[' and gives nothing; the Ctrl-Z line ends the text, so
    // [AC] is never read.
    folder.Write("000-00.log", "1 + 2 =\r\n[1][+][2]\r\n[=]\r\n\x1A\r\n[AC]\r\n");
    // Pre-filled so the test can show that a read replaces the tokens rather than appending to
    // them.
    Tokens tokens{"old"};
    EXPECT_TRUE(ReadLogFile(LogFilePath(folder.Path(), 0, 0), tokens));
    EXPECT_EQ(tokens, (Tokens{"[1]", "[+]", "[2]", "[=]"}));
    // Part 0 of log 001 does not exist: the read fails and leaves the tokens empty.
    EXPECT_FALSE(ReadLogFile(LogFilePath(folder.Path(), 1, 0), tokens));
    EXPECT_TRUE(tokens.empty());
}

// A key-log name that is no readable file: nothing, a folder (which once
// ended the program with an exception), a FIFO that nobody writes to (which
// once held the user-interface thread), a link to nowhere, a file that may
// not be read, and an empty file. Each gives no tokens, and the player's
// title " : No data", at once and without throwing.
TEST(KeyLogReader, NamesThatAreNoReadableFileGiveNoData) {
    TempProgramFolder folder;
    const odd_paths::OddPaths odd(folder.Path(), "logs/000-00.log");
    KeyNameTable names;
    LoadKeyNameTable(names);
    for (const odd_paths::OddPath& path : odd.Paths()) {
        SCOPED_TRACE(path.what);
        Tokens tokens{"old"};
        bool read = true;
        // ReturnsAtOnce checks that the call comes back, with the FIFO given so a blocked open can
        // be detected.
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { read = ReadLogFile(path.path, tokens); }, odd.Fifo()));
        // Only the empty file counts as read.
        EXPECT_EQ(read, path.kind == odd_paths::Kind::Empty);
        EXPECT_TRUE(tokens.empty());

        RecordingHost host;
        LogPlayer player(host, names);
        player.SetProgramFolder(odd_paths::OddPaths::Base(folder.Path(), path));
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { player.OnShowWindow(true); }, odd.Fifo()));
        EXPECT_EQ(player.Title(), "Log# 000 : No data");
        EXPECT_TRUE(player.GetTokens().empty());
        // A log with no data posts no keys and starts no timer.
        EXPECT_TRUE(host.events.empty());
    }
}

// Files far larger than a key log, each read in a child whose memory is
// capped (once the whole of such a file was read into memory: under a cap
// the program ended with std::bad_alloc, without one it sat for half a
// minute on two gigabytes). A file above kMaxLogFileSize is refused at once
// by its size, with " : Too many log lines"; one of exactly that size is
// read as any other; and reading stops once kMaxLogTokens tokens are kept.
TEST(KeyLogReader, FilesFarLargerThanAKeyLogAreRefusedOrCutInBoundedMemory) {
    if (memory_cap::kUnderSanitizer)
        GTEST_SKIP() << "a memory cap does not fit the sanitizers' address space";
    // The child may use 512 MiB (size_t(512) << 20 bytes), far below the sizes of the large files.
    constexpr size_t kHeadroom = size_t(512) << 20;
    std::string manyTokens;
    // kMaxLogTokens + 3 tokens of "[1]", with a newline after every 64th, so 3 tokens lie beyond
    // what is kept.
    for (size_t i = 0; i < kMaxLogTokens + 3; ++i) manyTokens += i % 64 == 63 ? "[1]\n" : "[1]";

    struct Case {
        const char* what;
        std::string head;     // the file's first bytes
        uintmax_t size;       // its size, the rest a hole of zero bytes
        bool tooLarge;
        size_t tokens;
        const char* last;     // the last token kept
        std::string title;
    };
    const Case cases[] = {
        {"4 GiB, nearly all a hole", "[1][2]\r\n", uintmax_t(4) << 30, true, 0, "", "Log# 000 : Too many log lines"},
        {"one byte above the largest size", "[1]\n", kMaxLogFileSize + 1, true, 0, "", "Log# 000 : Too many log lines"},
        {"the largest size", "[1][2]\r\n", kMaxLogFileSize, false, 2, "[2]", "Log# 000"},
        {"more tokens than are kept", manyTokens, manyTokens.size(), false, kMaxLogTokens, "[1]",
         "Log# 000 : Too many log lines (" + std::to_string(kMaxLogTokens) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        folder.Write("000-00.log", c.head);
        const fs::path path = LogFilePath(folder.Path(), 0, 0);
        // truncate extends the file with a hole, so no real disk space is written. Where that
        // fails the test is skipped.
        if (::truncate(path.c_str(), static_cast<off_t>(c.size)) != 0)
            GTEST_SKIP() << "no sparse file of " << c.size << " bytes here";

        // The lambda runs in a capped child; an empty string means the case passed, and any other
        // string describes the failure.
        const memory_cap::ChildEnd end = memory_cap::RunCapped(kHeadroom, [&]() -> std::string {
            Tokens tokens{"old"};
            // Set to the opposite of the expected value so the check proves that ReadLogFile wrote
            // it.
            bool tooLarge = !c.tooLarge;
            const bool read = ReadLogFile(path, tokens, &tooLarge);
            if (read == c.tooLarge || tooLarge != c.tooLarge)
                return "read " + std::to_string(read) + ", too large " + std::to_string(tooLarge);
            if (tokens.size() != c.tokens)
                return std::to_string(tokens.size()) + " tokens";
            if (c.tokens > 0 && (tokens.front() != "[1]" || tokens.back() != c.last))
                return "tokens " + tokens.front() + " ... " + tokens.back();

            KeyNameTable names;
            LoadKeyNameTable(names);
            RecordingHost host;
            LogPlayer player(host, names);
            player.SetProgramFolder(folder.Path());
            player.OnShowWindow(true);
            if (player.Title() != c.title)
                return "the title " + player.Title();
            if (player.GetTokens().size() != c.tokens)
                return "the player holds " + std::to_string(player.GetTokens().size()) + " tokens";
            return {};
        });
        EXPECT_TRUE(end.Ok()) << end.Describe();
    }
}

// ---------------------------------------------------------------------------
// Log numbers and parts

TEST(LogNumbers, ParseAndArrows) {
    // A leading blank and a sign are accepted; a trailing character, a non-digit or a value beyond
    // int gives 0.
    const std::pair<const char*, int> parsed[] = {
        {"7", 7}, {"007", 7}, {"999", 999}, {" 12", 12}, {"+3", 3}, {"-2", -2},
        {"", 0},  {"7a", 0},  {"a7", 0},    {"1 ", 0},   {"99999999999", 0},
    };
    for (const auto& [text, value] : parsed) EXPECT_EQ(ParseLogNumber(text), value) << text;

    struct Spin {
        const char* text;
        int delta;
        int shown;
    };
    // Delta 0 lowers like +1, and 0 and 999 wrap around. Unlike the parse, "12x" uses its leading
    // 12 and gives 13, while "x12" and "" count as 0.
    const Spin spins[] = {
        {"5", 1, 4},   {"5", 0, 4},     {"5", -1, 6},  {"0", 1, 999}, {"999", -1, 0},
        {"998", -1, 999}, {"", -1, 1},  {"", 1, 999},  {"12x", -1, 13}, {"x12", -1, 1},
    };
    for (const Spin& s : spins) EXPECT_EQ(SpinLogNumber(s.text, s.delta), s.shown) << s.text << " " << s.delta;
}

TEST(LogParts, HighestPartOfExactNames) {
    TempProgramFolder folder;
    EXPECT_FALSE(HasLogsFolder(folder.Path()));
    EXPECT_EQ(CountLogParts(folder.Path(), 7), 0);
    // Only names of the form three digits, a dash, two digits and a lowercase .log count.
    for (const char* name : {"007-00.log", "007-01.log", "007-02.log", "007-9.log", "007-ab.log", "007-07.LOG",
                             "0070-08.log", "007-09.log.bak", "7-05.log", "008-06.log"})
        folder.Write(name, "[1]\n");
    // A folder with a part's name is not a part, so log 007 keeps 2 as its highest part.
    fs::create_directories(folder.Logs() / "007-04.log");
    EXPECT_TRUE(HasLogsFolder(folder.Path()));
    EXPECT_EQ(CountLogParts(folder.Path(), 7), 2);
    // The result is the highest part number present, not the number of files: log 008 has only
    // part 06 and gives 6.
    EXPECT_EQ(CountLogParts(folder.Path(), 8), 6);
    EXPECT_EQ(CountLogParts(folder.Path(), 9), 0);
    EXPECT_EQ(LogFilePath(folder.Path(), 7, 2), folder.Logs() / "007-02.log");
}

// ---------------------------------------------------------------------------
// Loading logs

class LogLoading : public ::testing::Test {
protected:
    // The members are declared in the order folder, host, names, player, so the player is built
    // after the empty table it keeps a reference to; the table is filled in the body.
    LogLoading() : player(host, names) {
        LoadKeyNameTable(names);
        player.SetProgramFolder(folder.Path());
        fs::create_directories(folder.Logs());
    }
    std::pair<int, int> Loaded() const { return {player.LogNumber(), player.Part()}; }

    TempProgramFolder folder;
    RecordingHost host;
    KeyNameTable names;
    LogPlayer player;
};

TEST_F(LogLoading, PartsAndLogsInTurn) {
    folder.Write("007-00.log", "[1]\n");
    folder.Write("007-01.log", "[2][3]\n");
    folder.Write("007-02.log", "[4][5][6]\n");
    folder.Write("008-00.log", "[7]\n");

    player.LoadLog(7, 0);
    // A log with more than one part names its part as "(i of n)".
    EXPECT_EQ(player.Title(), "Log# 007 (1 of 3)");
    EXPECT_EQ(player.HighestPart(), 2);
    EXPECT_EQ(player.GetTokens(), (Tokens{"[1]"}));

    const struct {
        bool next;
        std::pair<int, int> loaded;
        const char* title;
    } steps[] = {
        {true, {7, 1}, "Log# 007 (2 of 3)"},  {true, {7, 2}, "Log# 007 (3 of 3)"},
        {true, {8, 0}, "Log# 008"},           {false, {7, 0}, "Log# 007 (1 of 3)"},
        {true, {7, 1}, "Log# 007 (2 of 3)"},  {false, {7, 0}, "Log# 007 (1 of 3)"},
        {false, {6, 0}, "Log# 006 : No data"},
    };
    for (const auto& step : steps) {
        step.next ? player.LoadNextLog() : player.LoadPreviousLog();
        EXPECT_EQ(Loaded(), step.loaded) << step.title;
        EXPECT_EQ(player.Title(), step.title);
    }
    // Loading does not advance the progress.
    EXPECT_EQ(player.ProgressText(), "0 / 0");
    EXPECT_TRUE(host.events.empty());
}

TEST_F(LogLoading, NumbersWrapAndPartsStayInRange) {
    folder.Write("999-00.log", "[1]\n");
    player.LoadLog(999, 0);
    player.LoadNextLog();
    EXPECT_EQ(Loaded(), std::make_pair(0, 0));
    player.LoadPreviousLog();
    EXPECT_EQ(Loaded(), std::make_pair(999, 0));
    player.LoadLog(1000, 0);
    EXPECT_EQ(Loaded(), std::make_pair(0, 0));
    player.LoadLog(-1, 0);
    EXPECT_EQ(Loaded(), std::make_pair(999, 0));

    folder.Write("004-00.log", "[1]\n");
    folder.Write("004-01.log", "[2]\n");
    // A part beyond the highest is clamped: to part 0 for a newly chosen log, to the highest part
    // when the log is already loaded, and to 0 when it is negative.
    player.LoadLog(4, 5);  // another log: part 0
    EXPECT_EQ(Loaded(), std::make_pair(4, 0));
    player.LoadLog(4, 5);  // the same log: its highest part
    EXPECT_EQ(Loaded(), std::make_pair(4, 1));
    EXPECT_EQ(player.Title(), "Log# 004 (2 of 2)");
    player.LoadLog(4, -3);
    EXPECT_EQ(Loaded(), std::make_pair(4, 0));
}

TEST_F(LogLoading, SameLogAndPartRewindsWithoutReading) {
    folder.Write("001-00.log", "[1][2]\n");
    player.LoadLog(1, 0);
    ASSERT_EQ(player.GetTokens().size(), 2u);
    // FindNextKey moves the index to 1 of 2.
    player.FindNextKey();
    EXPECT_EQ(player.ProgressText(), "1 / 2");
    folder.Write("001-00.log", "[1][2][3]\n");
    // The file now holds 3 tokens, but loading the same log and part only rewinds, so there are
    // still 2 tokens.
    player.LoadLog(1, 0);
    EXPECT_EQ(player.ProgressText(), "0 / 2");
}

TEST_F(LogLoading, NoDataAndTooManyTokens) {
    player.LoadLog(5, 0);
    EXPECT_EQ(player.Title(), "Log# 005 : No data");
    EXPECT_EQ(player.ProgressMax(), LogPlayer::kDefaultProgressMax);

    std::string below, at;
    // The first file holds kProgressLimit - 1 tokens and the second kProgressLimit, which is 32768
    // going by the title below.
    for (size_t i = 0; i + 1 < LogPlayer::kProgressLimit; ++i) below += "[1]";
    at = below + "[2]\n";
    below += "\n";
    folder.Write("001-00.log", below);
    folder.Write("002-00.log", at);
    player.LoadLog(1, 0);
    EXPECT_EQ(player.Title(), "Log# 001");
    EXPECT_EQ(player.ProgressMax(), 32767);
    player.LoadLog(2, 0);
    EXPECT_EQ(player.Title(), "Log# 002 : Too many log lines (32768)");
    EXPECT_EQ(player.ProgressMax(), 32767);
    // All 32768 tokens are kept while the progress maximum stays at 32767.
    EXPECT_EQ(player.GetTokens().size(), 32768u);
    player.LoadLog(5, 0);
    // A later log with no data keeps the raised maximum rather than going back to
    // kDefaultProgressMax.
    EXPECT_EQ(player.ProgressMax(), 32767);
}

TEST_F(LogLoading, ShowLoadsLogZeroAndHideResets) {
    folder.Write("000-00.log", "[AC][1]\n");
    player.OnShowWindow(true);
    EXPECT_EQ(Loaded(), std::make_pair(0, 0));
    EXPECT_EQ(player.Title(), "Log# 000");
    player.OnShowWindow(false);
    // After a hide the log and part read -1, the highest part is -1, and the title is empty.
    EXPECT_EQ(Loaded(), std::make_pair(-1, -1));
    EXPECT_EQ(player.HighestPart(), -1);
    EXPECT_TRUE(player.GetTokens().empty());
    EXPECT_EQ(player.Title(), "");
    EXPECT_EQ(player.ProgressText(), "0 / 0");
}

}  // namespace
