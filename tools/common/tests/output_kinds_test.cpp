// The build tools' outputs on every kind of path: what stands there after a
// run that succeeds, one whose work fails (a source with errors, a QR text
// too long for its version) and one whose write fails. A regular file or a
// missing one is replaced through a temporary file; a link is written at its
// target and stays; a device or a FIFO is written directly and never
// replaced or removed; a failure removes only what the run itself made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// How the tool's write is made to fail on a regular file: a file-size limit
// (with SIGXFSZ ignored, the write returns an error instead of killing).
struct Limits {
    bool smallFiles = false;
    bool asOrdinaryUser = false; // when run as root: as the user "nobody"
};

// A tool run in a child process. SIGPIPE is ignored, so a reader that goes
// away makes a write fail rather than end the tool; the alarm ends a tool that
// waits.
class ToolRun {
public:
    ToolRun(const std::vector<std::string>& args, const Limits& limits, const fs::path& errors)
    {
        m_pid = fork();
        if (m_pid != 0) return;
        signal(SIGPIPE, SIG_IGN);
        alarm(10);
        if (limits.smallFiles) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.asOrdinaryUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err >= 0) dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }

    bool Running() const { return !m_done && waitpid(m_pid, &m_status, WNOHANG) == 0; }

    // The exit code; 1000 + the signal that ended the tool.
    int Wait()
    {
        if (!m_done && waitpid(m_pid, &m_status, 0) == m_pid) m_done = true;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 1000 + WTERMSIG(m_status);
    }

private:
    pid_t m_pid = -1;
    mutable int m_status = 0;
    mutable bool m_done = false;
};

enum class Kind { Missing, Regular, Link, Device, Fifo };
enum class Work { Succeeds, Fails, WriteFails };
// What the file (for a link: its target; for a FIFO: its reader) holds after the run.
enum class Holds { Nothing, Old, New, Anything };

struct Row {
    Kind kind;
    Work work;
    int exitCode;
    Holds holds;
};

const char* Name(Kind kind)
{
    switch (kind) {
    case Kind::Missing: return "missing";
    case Kind::Regular: return "regular file";
    case Kind::Link: return "link to a file";
    case Kind::Device: return "character device";
    case Kind::Fifo: return "FIFO with a reader";
    }
    return "";
}

const char* Name(Work work)
{
    switch (work) {
    case Work::Succeeds: return "succeeds";
    case Work::Fails: return "work fails";
    case Work::WriteFails: return "write fails";
    }
    return "";
}

const std::string kOld = "old contents\n";

// One tool: its command line for a run of each kind of work, the output it
// writes when it succeeds, the exit code and message of a failed write.
struct Tool {
    std::function<std::vector<std::string>(Work, const std::string& output)> command;
    std::string output;
    std::string writeError; // the start of the message of a failed write
};

fs::path FreshDir(const std::string& name)
{
    const fs::path dir = fs::path(TOOLS_TEST_TMP) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    return dir;
}

void CheckRow(const Tool& tool, const Row& row, const fs::path& dir, const Limits& extra = {})
{
    SCOPED_TRACE(std::string(Name(row.kind)) + ", " + Name(row.work));
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("out", 0) == 0 || e.path().filename().string().rfind("target", 0) == 0)
            fs::remove(e.path());

    std::string path;  // the path the tool is given
    fs::path holder;   // the regular file that holds the output, if any
    int reader = -1;
    switch (row.kind) {
    case Kind::Missing:
        path = (dir / "out").string();
        holder = path;
        break;
    case Kind::Regular:
        path = (dir / "out").string();
        holder = path;
        std::ofstream(path) << kOld;
        break;
    case Kind::Link:
        // A relative link: its target is taken beside it.
        path = (dir / "out").string();
        holder = dir / "target";
        std::ofstream(holder) << kOld;
        fs::create_symlink("target", path);
        break;
    case Kind::Device:
        path = row.work == Work::WriteFails ? "/dev/full" : "/dev/null";
        break;
    case Kind::Fifo:
        path = (dir / "out").string();
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader, 0);
        break;
    }

    Limits limits = extra;
    limits.smallFiles = row.work == Work::WriteFails && row.kind != Kind::Device && row.kind != Kind::Fifo;
    const fs::path errors = dir / "errors.txt";
    ToolRun run(tool.command(row.work, path), limits, errors);
    std::string piped;
    if (reader >= 0) {
        // The reader takes what comes; for a failed write it goes away once
        // the pipe is full and the tool waits to write more.
        const int capacity = fcntl(reader, F_GETPIPE_SZ);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (run.Running() && std::chrono::steady_clock::now() < until) {
            int queued = 0;
            ioctl(reader, FIONREAD, &queued);
            if (row.work == Work::WriteFails && queued >= capacity) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (row.work == Work::WriteFails) {
            close(reader);
            reader = -1;
        }
    }
    EXPECT_EQ(run.Wait(), row.exitCode) << ReadFile(errors);
    if (row.exitCode == 2) {
        EXPECT_EQ(ReadFile(errors).rfind(tool.writeError, 0), 0u) << ReadFile(errors);
    }
    if (reader >= 0) {
        char buffer[65536];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) piped.append(buffer, size_t(n));
        close(reader);
    }

    // What stands at the path is still of its kind.
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;
    switch (row.kind) {
    case Kind::Missing:
    case Kind::Regular:
        EXPECT_EQ(exists && S_ISREG(st.st_mode), row.holds != Holds::Nothing) << "what stands at the path";
        break;
    case Kind::Link:
        EXPECT_TRUE(exists && S_ISLNK(st.st_mode)) << "the link is gone or replaced";
        break;
    case Kind::Device:
        EXPECT_TRUE(exists && S_ISCHR(st.st_mode)) << "the device is gone or replaced";
        break;
    case Kind::Fifo:
        EXPECT_TRUE(exists && S_ISFIFO(st.st_mode)) << "the FIFO is gone or replaced";
        break;
    }
    // What holds the output holds what it should.
    const std::string held = row.kind == Kind::Fifo ? piped : holder.empty() ? "" : ReadFile(holder);
    switch (row.holds) {
    case Holds::Nothing: EXPECT_EQ(held, ""); break;
    case Holds::Old: EXPECT_EQ(held, kOld); break;
    case Holds::New: EXPECT_EQ(held, tool.output); break;
    case Holds::Anything: break;
    }
    // No temporary file is left, beside the path or beside a link's target.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    if (!holder.empty()) {
        EXPECT_FALSE(fs::exists(holder.string() + ".tmp"));
    }
}

// The rows on files, links and FIFOs; the devices have their own table.
const std::vector<Row> kFileRows = {
    {Kind::Missing, Work::Succeeds, 0, Holds::New},
    {Kind::Missing, Work::Fails, 1, Holds::Nothing},
    {Kind::Missing, Work::WriteFails, 2, Holds::Nothing},
    {Kind::Regular, Work::Succeeds, 0, Holds::New},
    {Kind::Regular, Work::Fails, 1, Holds::Old},
    {Kind::Regular, Work::WriteFails, 2, Holds::Old},
    {Kind::Link, Work::Succeeds, 0, Holds::New},
    {Kind::Link, Work::Fails, 1, Holds::Old},
    {Kind::Link, Work::WriteFails, 2, Holds::Old},
    {Kind::Fifo, Work::Succeeds, 0, Holds::New},
    {Kind::Fifo, Work::Fails, 1, Holds::Nothing},
    {Kind::Fifo, Work::WriteFails, 2, Holds::Anything},
};

// /dev/null takes everything, /dev/full refuses every write.
const std::vector<Row> kDeviceRows = {
    {Kind::Device, Work::Succeeds, 0, Holds::Nothing},
    {Kind::Device, Work::Fails, 1, Holds::Nothing},
    {Kind::Device, Work::WriteFails, 2, Holds::Nothing},
};

// t6asm: a small source, one with an error, and one whose HEX text (about
// 180 KB) is larger than the file-size limit and than a pipe.
Tool T6asm(const fs::path& dir)
{
    std::ofstream(dir / "small.asm") << "  .ORG 0\n  .DB 1, 2, 3\n";
    std::ofstream(dir / "bad.asm") << "  NOP\n  BNE nowhere\n";
    std::ofstream(dir / "large.asm") << "  .ORG 0\n  .FILL 0x10000, 0x55\n";
    Tool tool;
    tool.command = [dir](Work work, const std::string& output) {
        const char* source = work == Work::Succeeds ? "small.asm" : work == Work::Fails ? "bad.asm" : "large.asm";
        return std::vector<std::string>{T6ASM_EXE, "-o", output, (dir / source).string()};
    };
    tool.output = ":03000000010203F7\n:00000001FF\n";
    tool.writeError = "t6asm: cannot write an output file";
    return tool;
}

// qrgen: one small code, a text too long for its version, and four of the
// largest codes (about 100 KB of text).
Tool Qrgen(const fs::path& dir)
{
    Tool tool;
    tool.command = [](Work work, const std::string& output) {
        std::vector<std::string> args{QRGEN_EXE, "-o", output};
        if (work == Work::Succeeds) args.push_back("q=1:hello");
        if (work == Work::Fails) args.push_back("q=1:" + std::string(100, 'x'));
        if (work == Work::WriteFails)
            for (const char* arg : {"a=40:a", "b=40:b", "c=40:c", "d=40:d"}) args.push_back(arg);
        return args;
    };
    const fs::path reference = dir / "reference.inc";
    ToolRun run(tool.command(Work::Succeeds, reference.string()), {}, dir / "errors.txt");
    EXPECT_EQ(run.Wait(), 0);
    tool.output = ReadFile(reference);
    EXPECT_EQ(tool.output.rfind("; QR code matrices made by qrgen", 0), 0u) << tool.output;
    tool.writeError = "qrgen: cannot write ";
    return tool;
}

TEST(ToolOutputs, T6asmOnFilesLinksAndFifos)
{
    const fs::path dir = FreshDir("t6asm_files");
    const Tool tool = T6asm(dir);
    for (const Row& row : kFileRows) CheckRow(tool, row, dir);
}

TEST(ToolOutputs, QrgenOnFilesLinksAndFifos)
{
    const fs::path dir = FreshDir("qrgen_files");
    const Tool tool = Qrgen(dir);
    for (const Row& row : kFileRows) CheckRow(tool, row, dir);
}

// Devices are written directly: /dev/null is the usual way to only check a
// source, also for a user who cannot make a file in /dev, and neither
// device is ever replaced or removed.
TEST(ToolOutputs, DevicesAreWrittenAndKept)
{
    const fs::path dir = FreshDir("devices");
    const Tool t6asm = T6asm(dir), qrgen = Qrgen(dir);
    for (const Row& row : kDeviceRows) CheckRow(t6asm, row, dir);
    for (const Row& row : kDeviceRows) CheckRow(qrgen, row, dir);
    CheckRow(t6asm, kDeviceRows[0], dir, Limits{false, true});
}

// A FIFO that nobody reads, a folder and a link that leads round in a circle
// cannot be written: the tool says so at once and leaves them as they are.
// After a later output fails, the outputs the run already wrote are removed,
// but a device written before is not.
TEST(ToolOutputs, T6asmRefusesAtOnceAndRemovesOnlyItsOwnFiles)
{
    const fs::path dir = FreshDir("t6asm_refused");
    T6asm(dir);
    const std::string source = (dir / "small.asm").string();
    ASSERT_EQ(mkfifo((dir / "fifo.hex").c_str(), 0666), 0);
    fs::create_directory(dir / "folder.hex");
    fs::create_symlink("circle2.hex", dir / "circle1.hex");
    fs::create_symlink("circle1.hex", dir / "circle2.hex");
    for (const char* name : {"fifo.hex", "folder.hex", "circle1.hex"}) {
        SCOPED_TRACE(name);
        ToolRun run({T6ASM_EXE, "-o", (dir / name).string(), source}, {}, dir / "errors.txt");
        EXPECT_EQ(run.Wait(), 2);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.hex"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.hex"));
    EXPECT_TRUE(fs::is_symlink(dir / "circle1.hex"));
    EXPECT_FALSE(fs::exists(dir / "fifo.hex.tmp"));

    const fs::path hex = dir / "first.hex";
    ToolRun run({T6ASM_EXE, "-o", hex.string(), "--list", (dir / "fifo.hex").string(), source}, {}, dir / "errors.txt");
    EXPECT_EQ(run.Wait(), 2);
    EXPECT_FALSE(fs::exists(hex));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.hex"));
}

} // namespace
