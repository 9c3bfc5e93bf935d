// The build tools' outputs on every kind of path: what stands there after a
// run that succeeds, one whose work fails (a source with errors, a QR text
// too long for its version) and one whose write fails. A regular file or a
// missing one is replaced through a new temporary file; a link is written at
// its target and stays; a device, a FIFO or a pipe is written directly and
// never replaced or removed; a name of one of the tool's own descriptors is
// written through it; a failure leaves what stood at the output paths as it
// was (but for a rename the system refuses after others, which the message
// tells). The tools run as a shell starts them: SIGPIPE at its default. Run
// as root, every device given to a tool is a node of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SocketFile.h"
#include "TestDevices.h"

namespace {

namespace fs = std::filesystem;
using test_devices::Device;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Everything a descriptor gives until its end.
std::string ReadAll(int fd)
{
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) out.append(buffer, size_t(n));
    return out;
}

// How the tool is started. A write is made to fail with a file-size limit
// (with SIGXFSZ ignored, the write returns an error instead of killing).
struct RunSetup {
    bool smallFiles = false;
    bool asOrdinaryUser = false; // when run as root: as the user "nobody"
    int out = -1;                // the tool's standard output, when given
    int err = -1;                // its standard error instead of the errors file
    // Made in the child before the switch of user: "" or why it failed.
    std::function<std::string()> prepare;
};

// The exit codes of a child that did not start the tool; the reason is then
// on its standard error.
constexpr int kNotPrepared = 125, kNotSwitched = 126, kNotStarted = 127;

// A tool run in a child process, with SIGPIPE at its default and no signal
// blocked, as a shell starts a program (the test runner may ignore SIGPIPE,
// and that is inherited); the alarm ends a tool that waits. "@PID@" in an
// argument is the tool's process ID.
class ToolRun {
public:
    ToolRun(std::vector<std::string> args, const RunSetup& setup, const fs::path& errors)
    {
        m_pid = fork();
        if (m_pid != 0) return;
        const auto stop = [](int code, const std::string& why) {
            const std::string line = why + "\n";
            [[maybe_unused]] const ssize_t n = write(2, line.data(), line.size());
            _exit(code);
        };
        for (std::string& arg : args)
            for (size_t at; (at = arg.find("@PID@")) != std::string::npos;)
                arg.replace(at, 5, std::to_string(getpid()));
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        alarm(10);
        const int err = setup.err >= 0 ? setup.err : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err >= 0) dup2(err, 2);
        if (setup.out >= 0) dup2(setup.out, 1);
        if (setup.smallFiles) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.prepare) {
            if (const std::string why = setup.prepare(); !why.empty()) stop(kNotPrepared, why);
        }
        if (setup.asOrdinaryUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            stop(kNotSwitched, std::string("the switch to the user nobody is refused: ") + std::strerror(errno));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        stop(kNotStarted, args[0] + " cannot be started: " + std::strerror(errno));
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

// A reader of a FIFO that takes a few bytes once the tool has begun to write
// and then goes away while the tool still writes.
void ReadAFewBytesAndLeave(int reader, const ToolRun& run)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int queued = 0;
    while (run.Running() && std::chrono::steady_clock::now() < until &&
           (ioctl(reader, FIONREAD, &queued) != 0 || queued == 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    char buffer[16];
    EXPECT_GT(read(reader, buffer, sizeof buffer), 0) << "the tool wrote nothing into the FIFO";
    close(reader);
}

// The test's device nodes (the machine's own for an ordinary user).
struct Nodes {
    std::string null, full;
};

Nodes MakeNodes(const fs::path& dir)
{
    return {test_devices::Node(Device::Null, dir / "nodes"), test_devices::Node(Device::Full, dir / "nodes")};
}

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
// writes when it succeeds, and its name, which starts its messages.
struct Tool {
    std::function<std::vector<std::string>(Work, const std::string& output)> command;
    std::string output;
    std::string name;

    // The message of a write at path that failed for the reason errno gives.
    std::string CannotWrite(const std::string& path, int error) const
    {
        return name + ": cannot write " + path + ": " + std::strerror(error) + "\n";
    }
};

fs::path FreshDir(const std::string& name)
{
    const fs::path dir = fs::path(TOOLS_TEST_TMP) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    return dir;
}

void CheckRow(const Tool& tool, const Row& row, const fs::path& dir, const Nodes& nodes = {})
{
    SCOPED_TRACE(std::string(Name(row.kind)) + ", " + Name(row.work));
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("out", 0) == 0 || e.path().filename().string().rfind("target", 0) == 0)
            fs::remove(e.path());

    std::string path;  // the path the tool is given
    fs::path holder;   // the regular file that holds the output, if any
    int reader = -1;
    int failure = 0;   // why a write fails
    switch (row.kind) {
    case Kind::Missing:
        path = (dir / "out").string();
        holder = path;
        failure = EFBIG;
        break;
    case Kind::Regular:
        path = (dir / "out").string();
        holder = path;
        std::ofstream(path) << kOld;
        failure = EFBIG;
        break;
    case Kind::Link:
        // A relative link: its target is taken beside it.
        path = (dir / "out").string();
        holder = dir / "target";
        std::ofstream(holder) << kOld;
        fs::create_symlink("target", path);
        failure = EFBIG;
        break;
    case Kind::Device:
        path = row.work == Work::WriteFails ? nodes.full : nodes.null;
        failure = ENOSPC;
        break;
    case Kind::Fifo:
        path = (dir / "out").string();
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader, 0);
        failure = EPIPE;
        break;
    }

    RunSetup setup;
    setup.smallFiles = row.work == Work::WriteFails && row.kind != Kind::Device && row.kind != Kind::Fifo;
    const fs::path errors = dir / "errors.txt";
    ToolRun run(tool.command(row.work, path), setup, errors);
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
        EXPECT_EQ(ReadFile(errors), tool.CannotWrite(path, failure));
    }
    if (reader >= 0) {
        piped = ReadAll(reader);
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

// The rows on files, links and FIFOs; the devices have their own table. The
// FIFO's reader that goes away makes a failed write, not the end of the tool.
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

// The null device takes everything, the full device refuses every write.
const std::vector<Row> kDeviceRows = {
    {Kind::Device, Work::Succeeds, 0, Holds::Nothing},
    {Kind::Device, Work::Fails, 1, Holds::Nothing},
    {Kind::Device, Work::WriteFails, 2, Holds::Nothing},
};

// t6asm: a small source, one with an error, and one whose HEX text (about
// 180 KB) and listing are larger than the file-size limit and than a pipe.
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
    tool.name = "t6asm";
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
    tool.name = "qrgen";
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

// A folder that every user can reach (each folder on its path may be passed
// by others), made fresh in the temporary folder and removed at the end,
// holding copies of files: a tool run as another user cannot start from a
// build tree inside a private folder.
class ReachableFolder {
public:
    ReachableFolder()
    {
        std::error_code ec;
        const fs::path base = fs::absolute(fs::temp_directory_path(ec), ec);
        if (ec) {
            m_why = "no folder that an ordinary user can reach: there is no temporary folder";
            return;
        }
        for (fs::path p = base;; p = p.parent_path()) {
            struct stat st {};
            if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) {
                m_why = "no folder that an ordinary user can reach: " + p.string() +
                        " may not be passed by every user";
                return;
            }
            if (p == p.parent_path()) break;
        }
        std::string pattern = (base / "tools-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()) || chmod(pattern.c_str(), 0755) != 0) {
            m_why = "no folder that an ordinary user can reach: none can be made in " + base.string();
            return;
        }
        m_path = pattern;
    }
    ~ReachableFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }

    // Empty, with Why(), when none could be made.
    const fs::path& Path() const { return m_path; }
    // Why the folder or a runnable copy in it is missing.
    const std::string& Why() const { return m_why; }

    // A copy of file in the folder, readable and runnable by everyone.
    fs::path Copy(const fs::path& file) const
    {
        const fs::path copy = m_path / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy;
    }

    // A copy of a program with the shared libraries of its own folder that it
    // names (it finds them beside itself: its run path is $ORIGIN).
    fs::path CopyProgram(const fs::path& program) const
    {
        const std::string image = ReadFile(program);
        for (const fs::directory_entry& e : fs::directory_iterator(program.parent_path())) {
            const std::string name = e.path().filename().string();
            if (name.find(".so") != std::string::npos && image.find(name + '\0') != std::string::npos) Copy(e.path());
        }
        return Copy(program);
    }

    // A copy of a program (as CopyProgram) that the ordinary user can run:
    // tried once with no arguments, which makes a tool print its usage.
    // Empty, with Why(), where that fails: the folder will not run programs
    // (a noexec mount) or the switch to the ordinary user is refused.
    fs::path RunnableCopy(const fs::path& program)
    {
        if (m_path.empty()) return {};
        const fs::path copy = CopyProgram(program);
        RunSetup setup;
        setup.asOrdinaryUser = true;
        const fs::path errors = m_path / "tried.txt";
        ToolRun run({copy.string()}, setup, errors);
        const int code = run.Wait();
        if (code == kNotSwitched || code == kNotStarted) {
            m_why = "a program in " + m_path.string() + " cannot be run as an ordinary user: " + ReadFile(errors);
            if (!m_why.empty() && m_why.back() == '\n') m_why.pop_back();
            return {};
        }
        return copy;
    }

private:
    fs::path m_path;
    std::string m_why;
};

// Devices are written directly and neither is ever replaced or removed. Run
// as root the tools get the test's own nodes; the machine's /dev/null, the
// usual way to only check a source, is given only to an ordinary user, who
// cannot replace it.
TEST(ToolOutputs, DevicesAreWrittenAndKept)
{
    const fs::path dir = FreshDir("devices");
    const Tool t6asm = T6asm(dir), qrgen = Qrgen(dir);
    const Nodes nodes = MakeNodes(dir);
    if (!nodes.null.empty() && !nodes.full.empty()) {
        for (const Row& row : kDeviceRows) CheckRow(t6asm, row, dir, nodes);
        for (const Row& row : kDeviceRows) CheckRow(qrgen, row, dir, nodes);
    }

    ReachableFolder folder;
    const fs::path tool = folder.RunnableCopy(T6ASM_EXE);
    if (!tool.empty()) {
        SCOPED_TRACE("the machine's null device, as an ordinary user");
        const fs::path source = folder.Copy(dir / "small.asm");
        RunSetup setup;
        setup.asOrdinaryUser = true;
        ToolRun run({tool.string(), "-o", "/dev/null", source.string()}, setup, dir / "errors.txt");
        EXPECT_EQ(run.Wait(), 0) << ReadFile(dir / "errors.txt");
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }

    if (nodes.null.empty() || nodes.full.empty()) {
        GTEST_SKIP() << test_devices::NoNodeReason(nodes.null.empty() ? Device::Null : Device::Full);
    }
    if (tool.empty()) {
        GTEST_SKIP() << "the machine's null device was not tried as an ordinary user: " << folder.Why();
    }
}

// What stands at the temporary name FILE.tmp is never written into or
// followed: a stale file there (here one that shares its bytes with another
// name) or a link is removed, the file it shared with or led to keeps its
// bytes, a device it led to stays, and FILE ends as a regular file holding
// the new output, or the old one after a failed write.
void CheckTemporaryNames(const Tool& tool, const fs::path& dir, const Nodes& nodes)
{
    enum class AtTmp { Nothing, SharedFile, LinkToFile, LinkToDevice };
    const std::string precious = "precious bytes\n";
    const fs::path out = dir / "out", tmp = dir / "out.tmp", other = dir / "precious.txt";
    for (const AtTmp at : {AtTmp::Nothing, AtTmp::SharedFile, AtTmp::LinkToFile, AtTmp::LinkToDevice}) {
        for (const Work work : {Work::Succeeds, Work::WriteFails}) {
            const char* names[] = {"nothing", "a file that shares its bytes", "a link to a file", "a link to a device"};
            SCOPED_TRACE(std::string("at the temporary name: ") + names[int(at)] + ", " + Name(work));
            for (const fs::path& p : {out, tmp, other}) fs::remove(p);
            std::ofstream(out) << kOld;
            std::ofstream(other) << precious;
            switch (at) {
            case AtTmp::Nothing: break;
            case AtTmp::SharedFile: fs::create_hard_link(other, tmp); break;
            case AtTmp::LinkToFile: fs::create_symlink("precious.txt", tmp); break;
            case AtTmp::LinkToDevice: fs::create_symlink(nodes.null, tmp); break;
            }
            RunSetup setup;
            setup.smallFiles = work == Work::WriteFails;
            ToolRun run(tool.command(work, out.string()), setup, dir / "errors.txt");
            const int code = run.Wait();
            if (work == Work::Succeeds) {
                EXPECT_EQ(code, 0) << ReadFile(dir / "errors.txt");
            } else {
                EXPECT_EQ(code, 2);
                EXPECT_EQ(ReadFile(dir / "errors.txt"), tool.CannotWrite(out.string(), EFBIG));
            }
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out))) << "the output is no regular file";
            EXPECT_EQ(ReadFile(out), work == Work::Succeeds ? tool.output : kOld);
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp))) << "something is left at the temporary name";
            EXPECT_EQ(ReadFile(other), precious);
            EXPECT_TRUE(fs::is_character_file(nodes.null));
        }
    }
}

TEST(ToolOutputs, TheTemporaryNameIsAlwaysANewFile)
{
    const fs::path dir = FreshDir("temporary_names");
    const Nodes nodes = MakeNodes(dir);
    if (nodes.null.empty()) GTEST_SKIP() << test_devices::NoNodeReason(Device::Null);
    CheckTemporaryNames(T6asm(dir), dir, nodes);
    CheckTemporaryNames(Qrgen(dir), dir, nodes);
}

// The names of the standard output and error are what the descriptor is: a
// pipe is written directly, as a FIFO is. The names in /dev are given to
// the tools, when the test runs as root, only as an ordinary user (copies of
// the tools in a folder that user can reach): a tool that took such a name
// for a file could otherwise put a file of its own in the machine's /dev.
TEST(ToolOutputs, StandardOutputSpellingsIntoAPipe)
{
    const fs::path dir = FreshDir("standard_outputs");
    struct Spelling {
        const char* path;
        bool isStderr;
    };
    const Spelling spellings[] = {
        {"/dev/stdout", false}, {"/dev/fd/1", false}, {"/proc/self/fd/1", false}, {"/dev/stderr", true}};
    const bool root = geteuid() == 0;
    ReachableFolder folder;
    const Tool t6asm = T6asm(dir), qrgen = Qrgen(dir);
    struct Copies {
        const Tool& tool;
        std::vector<std::string> args; // as an ordinary user: the copies' command line
    };
    std::vector<Copies> tools{{t6asm, {}}, {qrgen, {}}};
    const fs::path t6asmCopy = folder.RunnableCopy(T6ASM_EXE);
    const fs::path qrgenCopy = t6asmCopy.empty() ? fs::path() : folder.RunnableCopy(QRGEN_EXE);
    if (!qrgenCopy.empty()) {
        tools[0].args = {t6asmCopy.string(), "-o", "", folder.Copy(dir / "small.asm").string()};
        tools[1].args = {qrgenCopy.string(), "-o", "", "q=1:hello"};
    }
    bool skipped = false;
    for (const Copies& copies : tools) {
        for (const Spelling& spelling : spellings) {
            SCOPED_TRACE(copies.tool.name + " -o " + spelling.path);
            const bool inDev = std::string(spelling.path).rfind("/dev/", 0) == 0;
            RunSetup setup;
            std::vector<std::string> args = copies.tool.command(Work::Succeeds, spelling.path);
            if (root && inDev) {
                if (copies.args.empty()) {
                    skipped = true;
                    continue;
                }
                setup.asOrdinaryUser = true;
                args = copies.args;
                args[2] = spelling.path;
            }
            int pipeEnds[2];
            ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
            // A pipe is opened again by its name in /proc with the rights of
            // its owner, the test: the ordinary user is let in.
            if (setup.asOrdinaryUser) {
                ASSERT_EQ(fchmod(pipeEnds[1], 0666), 0);
            }
            (spelling.isStderr ? setup.err : setup.out) = pipeEnds[1];
            ToolRun run(args, setup, dir / "errors.txt");
            close(pipeEnds[1]);
            const std::string piped = ReadAll(pipeEnds[0]);
            close(pipeEnds[0]);
            EXPECT_EQ(run.Wait(), 0) << (spelling.isStderr ? piped : ReadFile(dir / "errors.txt"));
            EXPECT_EQ(piped, copies.tool.output);
        }
    }
    if (skipped) {
        GTEST_SKIP() << "the names in /dev were not tried: " << folder.Why();
    }
}

// A character device node at path whose number no driver has taken (major
// 60, kept for local use): its open gives ENXIO, as a FIFO that nobody reads
// does. "" when it was made, otherwise why not.
std::string MakeNodeWithoutDriver(const fs::path& path)
{
    if (geteuid() != 0) return "only root makes device nodes";
    std::ifstream devices("/proc/devices");
    for (std::string line; std::getline(devices, line) && line != "Block devices:";)
        if (line.rfind(" 60 ", 0) == 0) return "a driver has taken the device number 60 here";
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(60, 0)) != 0)
        return std::string("mknod refused: ") + std::strerror(errno);
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) return "";
    const std::string why = fd < 0 ? std::strerror(errno) : "it opens";
    if (fd >= 0) close(fd);
    fs::remove(path);
    return "the node does not give ENXIO: " + why;
}

// A FIFO that nobody reads, a socket file, a device node without its driver,
// a folder and a link that leads round in a circle cannot be written: the
// tool says so at once, in words that fit what stands there, and leaves them
// as they are. A later output that cannot be opened leaves no earlier one
// behind.
TEST(ToolOutputs, T6asmRefusesAtOnceAndRemovesOnlyItsOwnFiles)
{
    const fs::path dir = FreshDir("t6asm_refused");
    T6asm(dir);
    const std::string source = (dir / "small.asm").string();
    ASSERT_EQ(mkfifo((dir / "fifo.hex").c_str(), 0666), 0);
    ASSERT_TRUE(test_sockets::MakeSocketFile(dir / "socket.hex"));
    fs::create_directory(dir / "folder.hex");
    fs::create_symlink("circle2.hex", dir / "circle1.hex");
    fs::create_symlink("circle1.hex", dir / "circle2.hex");
    std::vector<std::pair<std::string, std::string>> refused = {{"fifo.hex", "it is a FIFO that nobody reads"},
                                                                {"socket.hex", "it is a socket"},
                                                                {"folder.hex", std::strerror(EISDIR)},
                                                                {"circle1.hex", std::strerror(ELOOP)}};
    if (const std::string why = MakeNodeWithoutDriver(dir / "nodriver.hex"); why.empty())
        refused.push_back({"nodriver.hex", std::strerror(ENXIO)});
    else
        std::printf("row \"a device node without its driver\" skipped: %s\n", why.c_str());
    for (const auto& [name, reason] : refused) {
        SCOPED_TRACE(name);
        ToolRun run({T6ASM_EXE, "-o", (dir / name).string(), source}, {}, dir / "errors.txt");
        EXPECT_EQ(run.Wait(), 2);
        EXPECT_EQ(ReadFile(dir / "errors.txt"), "t6asm: cannot write " + (dir / name).string() + ": " + reason + "\n");
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.hex"));
    EXPECT_TRUE(fs::is_socket(dir / "socket.hex"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.hex"));
    EXPECT_TRUE(fs::is_symlink(dir / "circle1.hex"));
    EXPECT_FALSE(fs::exists(dir / "fifo.hex.tmp"));

    const fs::path hex = dir / "first.hex";
    ToolRun run({T6ASM_EXE, "-o", hex.string(), "--list", (dir / "fifo.hex").string(), source}, {}, dir / "errors.txt");
    EXPECT_EQ(run.Wait(), 2);
    EXPECT_FALSE(fs::exists(hex));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.hex"));
}

// A run whose later output fails leaves the outputs of an earlier run as they
// were: the regular outputs go to their temporary files first, the devices
// and FIFOs next, and the renames come only when all of it succeeded. The
// message names the output that failed and why.
TEST(ToolOutputs, T6asmKeepsTheOldOutputsWhenALaterOneFails)
{
    const fs::path dir = FreshDir("t6asm_later_fails");
    T6asm(dir);
    const Nodes nodes = MakeNodes(dir);
    const fs::path hex = dir / "out.hex", symbols = dir / "out.sym", fifo = dir / "list.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    struct Case {
        const char* name;
        std::string list; // the --list output, which fails
        const char* source;
        int error;
    };
    const Case cases[] = {
        {"the full device", nodes.full, "small.asm", ENOSPC},
        {"in a missing folder", (dir / "none" / "out.lst").string(), "small.asm", ENOENT},
        {"a FIFO whose reader goes away", fifo.string(), "large.asm", EPIPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.list.empty()) continue; // no full device node; skipped below
        std::ofstream(hex) << kOld;
        std::ofstream(symbols) << kOld;
        const int reader = c.error == EPIPE ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ToolRun run({T6ASM_EXE, "-o", hex.string(), "--symbols", symbols.string(), "--list", c.list,
                     (dir / c.source).string()},
                    {}, dir / "errors.txt");
        if (reader >= 0) ReadAFewBytesAndLeave(reader, run);
        EXPECT_EQ(run.Wait(), 2);
        EXPECT_EQ(ReadFile(dir / "errors.txt"), "t6asm: cannot write " + c.list + ": " + std::strerror(c.error) + "\n");
        EXPECT_EQ(ReadFile(hex), kOld);
        EXPECT_EQ(ReadFile(symbols), kOld);
        EXPECT_FALSE(fs::exists(dir / "out.hex.tmp"));
        EXPECT_FALSE(fs::exists(dir / "out.sym.tmp"));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    if (nodes.full.empty()) GTEST_SKIP() << "the full device's row: " << test_devices::NoNodeReason(Device::Full);
}

// The assembler's source and the files it includes are never outputs of its
// run: each kind of output, given the path of one of them or a link to it, is
// refused before anything is written, with a message that names both.
TEST(ToolOutputs, T6asmRefusesToWriteItsSourceOrAnInclude)
{
    const fs::path dir = FreshDir("t6asm_inputs");
    const fs::path source = dir / "prog.asm", include = dir / "inc.asm", other = dir / "other.out";
    const std::string sourceText =
        "  .ORG 0\n  .INCLUDE \"inc.asm\"\n  .ORG 0x71FEE\n  .TEXT \"ABCDEF\", \"GH\"\n  .DW 0x0102\n  .FILL 8\n";
    const std::string includeText = "  .DB 1, 2, 3\n";
    fs::create_symlink("prog.asm", dir / "source.link");
    fs::create_symlink("inc.asm", dir / "include.link");

    for (const char* option : {"-o", "--cpp", "--list", "--symbols"}) {
        for (const bool throughLink : {false, true}) {
            for (const fs::path& input : {source, include}) {
                const fs::path output = !throughLink ? input : dir / (input == source ? "source.link" : "include.link");
                SCOPED_TRACE(std::string(option) + " " + output.string());
                std::ofstream(source) << sourceText;
                std::ofstream(include) << includeText;
                fs::remove(other);
                // Another output, which must not be written either.
                const char* otherOption = std::string(option) == "-o" ? "--symbols" : "-o";
                ToolRun run({T6ASM_EXE, otherOption, other.string(), option, output.string(), source.string()}, {},
                            dir / "errors.txt");
                EXPECT_EQ(run.Wait(), 2);
                EXPECT_EQ(ReadFile(dir / "errors.txt"),
                          "t6asm: cannot write " + output.string() + ": it is the input file " + input.string() + "\n");
                EXPECT_EQ(ReadFile(source), sourceText);
                EXPECT_EQ(ReadFile(include), includeText);
                EXPECT_TRUE(fs::is_symlink(dir / "source.link"));
                EXPECT_FALSE(fs::exists(other));
                EXPECT_FALSE(fs::exists(output.string() + ".tmp"));
            }
        }
    }
}

// Names the run would lose through its temporary files are refused before
// anything is written: one file named as two outputs, an output whose
// temporary name is another output, a temporary name that is the source.
// Two outputs into one device are fine.
TEST(ToolOutputs, T6asmRefusesNamesItsTemporaryFilesWouldTake)
{
    const fs::path dir = FreshDir("t6asm_names");
    T6asm(dir);
    const Nodes nodes = MakeNodes(dir);
    const std::string small = (dir / "small.asm").string(), out = (dir / "out").string();
    const std::string tmpSource = (dir / "prog.tmp").string(), prog = (dir / "prog").string();
    struct Case {
        std::vector<std::string> args;
        std::string message; // "" for a run that succeeds
    };
    std::vector<Case> cases = {
        {{"-o", out, "--list", out, small}, "t6asm: cannot write " + out + ": it is the output " + out + " as well\n"},
        {{"-o", out + ".tmp", "--list", out, small},
         "t6asm: cannot write " + out + ": its temporary name " + out + ".tmp is the output " + out + ".tmp\n"},
        {{"-o", prog, tmpSource},
         "t6asm: cannot write " + prog + ": its temporary name " + tmpSource + " is the input file " + tmpSource + "\n"},
    };
    if (!nodes.null.empty()) cases.push_back({{"-o", nodes.null, "--list", nodes.null, small}, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + (c.args.size() > 4 ? " " + c.args[3] + " " + c.args[4] : ""));
        std::ofstream(out) << kOld;
        std::ofstream(tmpSource) << "  .DB 7\n";
        fs::remove(out + ".tmp");
        fs::remove(prog);
        std::vector<std::string> command{T6ASM_EXE};
        command.insert(command.end(), c.args.begin(), c.args.end());
        ToolRun run(command, {}, dir / "errors.txt");
        EXPECT_EQ(run.Wait(), c.message.empty() ? 0 : 2);
        EXPECT_EQ(ReadFile(dir / "errors.txt"), c.message);
        EXPECT_EQ(ReadFile(out), kOld);
        EXPECT_FALSE(fs::exists(out + ".tmp"));
        EXPECT_EQ(ReadFile(tmpSource), "  .DB 7\n");
        EXPECT_FALSE(fs::exists(prog));
    }
}

// How the shell hands the tool its standard output.
enum class Handed { FileTruncated, FileAppended, Pipe, Socket, RootsPipe };

const char* Name(Handed handed)
{
    switch (handed) {
    case Handed::FileTruncated: return "a file opened with >";
    case Handed::FileAppended: return "a file opened with >>";
    case Handed::Pipe: return "a pipe";
    case Handed::Socket: return "a socket";
    case Handed::RootsPipe: return "a pipe of root's, to an ordinary user's run";
    }
    return "";
}

// An output that names one of the tool's own descriptors is written through
// it, as a program writes its standard output, whatever it is: a file the
// shell opened with > keeps what was written into it before the tool and
// takes what comes after (a grouped redirection), one opened with >> is
// appended to, a pipe and a socket take the bytes, and an ordinary user
// writes into a pipe of root's, which it may not open again by its name.
// Every name of the descriptor is tried, a user's link to /dev/stdout too.
// Run as root, the names in /dev (and the link) are given only to an
// ordinary user (copies of the tools in a folder that user can reach), as
// in the test above.
TEST(ToolOutputs, OwnDescriptorsAreWrittenThrough)
{
    const fs::path dir = FreshDir("own_descriptors");
    const Tool t6asm = T6asm(dir), qrgen = Qrgen(dir);
    const bool root = geteuid() == 0;
    ReachableFolder folder;
    const fs::path t6asmCopy = folder.RunnableCopy(T6ASM_EXE);
    const fs::path qrgenCopy = t6asmCopy.empty() ? fs::path() : folder.RunnableCopy(QRGEN_EXE);
    struct Copies {
        const Tool& tool;
        std::vector<std::string> args; // as an ordinary user: the copies' command line
    };
    std::vector<Copies> tools{{t6asm, {}}, {qrgen, {}}};
    if (!qrgenCopy.empty()) {
        tools[0].args = {t6asmCopy.string(), "-o", "", folder.Copy(dir / "small.asm").string()};
        tools[1].args = {qrgenCopy.string(), "-o", "", "q=1:hello"};
    }
    // The link lies where the ordinary user can reach it, when there is
    // such a folder.
    const fs::path link = (folder.Path().empty() ? dir : folder.Path()) / "stdout.link";
    fs::create_symlink("/dev/stdout", link);
    // A folder of the user's that is a link to /dev: its stdout is /dev's.
    const fs::path devLink = link.parent_path() / "dev.link";
    fs::create_symlink("/dev", devLink);
    const std::string spellings[] = {"/dev/stdout",
                                     "/dev/fd/1",
                                     "/proc/self/fd/1",
                                     "/proc/thread-self/fd/1",
                                     "/proc/@PID@/fd/1",
                                     "/proc/@PID@/task/@PID@/fd/1",
                                     link.string(),
                                     (devLink / "stdout").string(),
                                     (devLink / "fd" / "1").string()};
    const fs::path file = dir / "stdout.txt";
    const std::string before = "earlier line\n", after = "later line\n";

    std::vector<std::string> skipped;
    const auto skip = [&](const std::string& why) {
        if (std::find(skipped.begin(), skipped.end(), why) == skipped.end()) skipped.push_back(why);
    };
    for (const Copies& copies : tools) {
        for (const Handed handed :
             {Handed::FileTruncated, Handed::FileAppended, Handed::Pipe, Handed::Socket, Handed::RootsPipe}) {
            for (const std::string& spelling : spellings) {
                SCOPED_TRACE(copies.tool.name + " -o " + spelling + " into " + Name(handed));
                const bool inDev = spelling.rfind("/proc/", 0) != 0;
                if (handed == Handed::RootsPipe && !root) {
                    skip("the run into a pipe of root's needs root");
                    continue;
                }
                RunSetup setup;
                setup.asOrdinaryUser = root && (inDev || handed == Handed::RootsPipe);
                std::vector<std::string> args = copies.tool.command(Work::Succeeds, spelling);
                if (setup.asOrdinaryUser) {
                    if (copies.args.empty()) {
                        skip(folder.Why());
                        continue;
                    }
                    args = copies.args;
                    args[2] = spelling;
                }
                // The tool's end and the test's end (for a file, the same).
                int ends[2] = {-1, -1};
                switch (handed) {
                case Handed::FileTruncated:
                    ends[1] = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                    ASSERT_EQ(write(ends[1], before.data(), before.size()), ssize_t(before.size()));
                    break;
                case Handed::FileAppended:
                    std::ofstream(file) << before;
                    ends[1] = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    break;
                case Handed::Pipe:
                case Handed::RootsPipe:
                    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
                    break;
                case Handed::Socket:
                    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
                    break;
                }
                ASSERT_GE(ends[1], 0);
                setup.out = ends[1];
                ToolRun run(args, setup, dir / "errors.txt");
                std::string got;
                if (ends[0] >= 0) {
                    close(ends[1]);
                    got = ReadAll(ends[0]);
                    close(ends[0]);
                }
                EXPECT_EQ(run.Wait(), 0) << ReadFile(dir / "errors.txt");
                EXPECT_EQ(ReadFile(dir / "errors.txt"), "");
                if (ends[0] < 0) {
                    // What the shell writes after the tool, at the offset the
                    // tool left.
                    EXPECT_EQ(write(ends[1], after.data(), after.size()), ssize_t(after.size()));
                    close(ends[1]);
                    EXPECT_EQ(ReadFile(file), before + copies.tool.output + after);
                    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
                } else {
                    EXPECT_EQ(got, copies.tool.output);
                }
            }
        }
    }
    if (!skipped.empty()) {
        std::string why;
        for (const std::string& s : skipped) why += (why.empty() ? "" : "; ") + s;
        GTEST_SKIP() << "some runs were not tried: " << why;
    }
}

// An output named as a descriptor is checked as the file the descriptor has
// open: when that file is the source, the file another output would be
// renamed over (directly or through a link), or another output's temporary
// name, the run is refused before anything is written, and the file keeps
// what it held. Two names of one descriptor are fine: both are written
// through it, one after the other.
TEST(ToolOutputs, T6asmChecksADescriptorOutputAsItsFile)
{
    const fs::path dir = FreshDir("descriptor_checks");
    const Tool tool = T6asm(dir);
    const std::string source = (dir / "small.asm").string(), sourceText = ReadFile(source);
    const std::string log = (dir / "build.log").string(), link = (dir / "log.link").string();
    const std::string out = (dir / "out").string();
    fs::create_symlink("build.log", link);
    const std::string fd1 = "/proc/self/fd/1", fd1Again = "/proc/thread-self/fd/1";
    const std::string earlier = "earlier line\n";
    struct Case {
        const char* name;
        std::string handed; // the file the tool's standard output appends to
        std::vector<std::string> args;
        std::string message; // "" for a run that succeeds
    };
    const Case cases[] = {
        {"a later output is that file", log, {"-o", fd1, "--list", log},
         "t6asm: cannot write " + log + ": it is the output " + fd1 + " as well\n"},
        {"an earlier output is that file", log, {"-o", log, "--list", fd1},
         "t6asm: cannot write " + fd1 + ": it is the output " + log + " as well\n"},
        {"another output is a link to that file", log, {"-o", fd1, "--symbols", link},
         "t6asm: cannot write " + link + ": it is the output " + fd1 + " as well\n"},
        {"that file is another output's temporary name", out + ".tmp", {"-o", out, "--list", fd1},
         "t6asm: cannot write " + out + ": its temporary name " + out + ".tmp is the output " + fd1 + "\n"},
        {"that file is the source", source, {"-o", fd1}, "t6asm: cannot write " + fd1 + ": it is the input file " +
                                                             source + "\n"},
        {"two names of the descriptor", log, {"-o", fd1, "--list", fd1Again}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(source) << sourceText;
        if (c.handed != source) std::ofstream(c.handed) << earlier;
        fs::remove(out);
        const std::string held = ReadFile(c.handed);
        RunSetup setup;
        setup.out = open(c.handed.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(setup.out, 0);
        std::vector<std::string> command{T6ASM_EXE};
        command.insert(command.end(), c.args.begin(), c.args.end());
        command.push_back(source);
        ToolRun run(command, setup, dir / "errors.txt");
        close(setup.out);
        EXPECT_EQ(run.Wait(), c.message.empty() ? 0 : 2);
        EXPECT_EQ(ReadFile(dir / "errors.txt"), c.message);
        if (c.message.empty()) {
            // The image, then the listing.
            const std::string now = ReadFile(c.handed);
            EXPECT_EQ(now.substr(0, held.size() + tool.output.size()), held + tool.output);
            EXPECT_GT(now.size(), held.size() + tool.output.size()) << "no listing after the image";
        } else {
            EXPECT_EQ(ReadFile(c.handed), held);
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.handed)));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadFile(source), sourceText);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(log + ".tmp"));
    }
}

// qrgen refuses a NAME given twice at once, with the NAME in the message and
// exit code 1 (its symbols would be defined twice, an error only when the
// include is assembled), and writes nothing; names that differ in case are
// two names. A socket file at the output path is refused as such.
TEST(ToolOutputs, QrgenRefusesANameGivenTwiceAndASocket)
{
    const fs::path dir = FreshDir("qrgen_refused");
    const fs::path out = dir / "out.inc", socket = dir / "socket.inc";
    ASSERT_TRUE(test_sockets::MakeSocketFile(socket));
    struct Case {
        bool oldOutput; // an earlier output stands at the path
        std::string path;
        std::vector<std::string> codes;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {false, out.string(), {"A=1:x", "A=1:y"}, 1, "qrgen: the NAME A is given twice\n"},
        {true, out.string(), {"B=1:x", "A=1:y", "B=2:z"}, 1, "qrgen: the NAME B is given twice\n"},
        {true, out.string(), {"A=1:x", "a=1:y"}, 0, ""},
        {false, socket.string(), {"A=1:x"}, 2, "qrgen: cannot write " + socket.string() + ": it is a socket\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.codes[0] + " " + c.codes[1 % c.codes.size()]);
        fs::remove(out);
        if (c.oldOutput) std::ofstream(out) << kOld;
        std::vector<std::string> command{QRGEN_EXE, "-o", c.path};
        command.insert(command.end(), c.codes.begin(), c.codes.end());
        ToolRun run(command, {}, dir / "errors.txt");
        EXPECT_EQ(run.Wait(), c.exitCode);
        EXPECT_EQ(ReadFile(dir / "errors.txt"), c.message);
        if (c.exitCode == 0) {
            const std::string written = ReadFile(out);
            EXPECT_NE(written.find("\nA_rows:"), std::string::npos) << written;
            EXPECT_NE(written.find("\na_rows:"), std::string::npos) << written;
        } else {
            EXPECT_EQ(fs::exists(out), c.oldOutput);
            if (c.oldOutput) {
                EXPECT_EQ(ReadFile(out), kOld);
            }
        }
        EXPECT_FALSE(fs::exists(c.path + ".tmp"));
        EXPECT_TRUE(fs::is_socket(socket));
    }
}

// A rename that the system refuses after an earlier one succeeded leaves the
// earlier output replaced: the message names it after the reason. A refusal
// of the first rename changes nothing. Two set-ups give a refusal: a sticky
// folder, where an ordinary user may not rename over a file of root's (for
// a test run as root), and a mount namespace of the tool's own in which a
// file is mounted over an output, which no rename replaces (EBUSY; an
// ordinary user needs a user namespace for it, which a system may refuse).
TEST(ToolOutputs, T6asmNamesTheOutputsReplacedBeforeARefusedRename)
{
    const fs::path dir = FreshDir("refused_renames");
    const Tool tool = T6asm(dir);
    struct SetUp {
        std::string name;
        fs::path folder;        // where the outputs lie
        std::string program, source;
        RunSetup run;           // how the tool runs
        int error;              // what the refused rename gives
        std::string why;        // when not "": why it cannot be made here
    };
    std::vector<SetUp> setUps;

    // The sticky folder: the output the ordinary user may replace is its
    // own, the refused one root's.
    ReachableFolder folder;
    SetUp sticky{"a sticky folder", folder.Path() / "sticky", "", "", {}, EPERM, ""};
    sticky.run.asOrdinaryUser = true;
    if (geteuid() != 0) {
        sticky.why = "only root has a file of another user's for an ordinary user's run";
    } else if (const fs::path copy = folder.RunnableCopy(T6ASM_EXE); copy.empty()) {
        sticky.why = folder.Why();
    } else {
        sticky.program = copy.string();
        sticky.source = folder.Copy(dir / "small.asm").string();
        fs::create_directory(sticky.folder);
        chmod(sticky.folder.c_str(), 01777);
    }
    setUps.push_back(sticky);

    // The mount namespace: made in the child before the tool starts.
    SetUp bound{"a file mounted over the output", dir / "bound", T6ASM_EXE, (dir / "small.asm").string(), {}, EBUSY,
                ""};
    fs::create_directory(bound.folder);
    std::ofstream(bound.folder / "mounted.txt") << "mounted\n";
    const std::string target = (bound.folder / "theirs.lst").string(), mounted = (bound.folder / "mounted.txt").string();
    bound.run.prepare = [target, mounted]() -> std::string {
        const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
        const auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0) close(fd);
            return written;
        };
        if (geteuid() != 0) {
            // An ordinary user mounts in a user namespace of its own, where
            // it is itself.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(errno);
            if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", uid + " " + uid + " 1") ||
                !put("/proc/self/gid_map", gid + " " + gid + " 1"))
                return std::string("the user namespace's IDs cannot be set: ") + std::strerror(errno);
        } else if (unshare(CLONE_NEWNS) != 0) {
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mount --make-rprivate /: ") + std::strerror(errno);
        if (mount(mounted.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("mount --bind: ") + std::strerror(errno);
        return "";
    };
    setUps.push_back(bound);

    std::vector<std::string> skipped;
    for (const SetUp& s : setUps) {
        SCOPED_TRACE(s.name);
        if (!s.why.empty()) {
            skipped.push_back(s.name + ": " + s.why);
            continue;
        }
        const fs::path mine = s.folder / "mine.hex", theirs = s.folder / "theirs.lst";
        // Renamed first, then refused; refused first.
        for (const bool refusedFirst : {false, true}) {
            SCOPED_TRACE(refusedFirst ? "the first rename refused" : "a later rename refused");
            // New files: a file of another user's in a sticky folder may be
            // refused to an open that could create it, root's included.
            fs::remove(mine);
            fs::remove(theirs);
            std::ofstream(mine) << kOld;
            std::ofstream(theirs) << kOld;
            if (s.run.asOrdinaryUser) {
                ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
            }
            std::vector<std::string> command = {s.program, "-o", mine.string(), "--list", theirs.string(), s.source};
            if (refusedFirst) command = {s.program, "-o", theirs.string(), "--list", mine.string(), s.source};
            ToolRun run(command, s.run, dir / "errors.txt");
            const int code = run.Wait();
            if (code == kNotPrepared) {
                std::string why = ReadFile(dir / "errors.txt");
                if (!why.empty() && why.back() == '\n') why.pop_back();
                skipped.push_back(s.name + ": " + why);
                break;
            }
            EXPECT_EQ(code, 2);
            EXPECT_EQ(ReadFile(dir / "errors.txt"),
                      "t6asm: cannot write " + theirs.string() + ": " + std::strerror(s.error) +
                          (refusedFirst ? "" : " (already replaced: " + mine.string() + ")") + "\n");
            EXPECT_EQ(ReadFile(mine), refusedFirst ? kOld : tool.output);
            EXPECT_EQ(ReadFile(theirs), kOld);
            EXPECT_FALSE(fs::exists(mine.string() + ".tmp"));
            EXPECT_FALSE(fs::exists(theirs.string() + ".tmp"));
        }
    }
    if (skipped.size() == setUps.size()) {
        std::string why;
        for (const std::string& s : skipped) why += (why.empty() ? "" : "; ") + s;
        GTEST_SKIP() << "no rename could be made to fail: " << why;
    }
    for (const std::string& s : skipped) std::printf("set-up skipped: %s\n", s.c_str());
}

} // namespace
