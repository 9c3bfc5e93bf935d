// The log player opened on a huge key log: the program, started offscreen
// from a copy of the build's bin folder with a 2 GiB sparse logs/000-00.log
// beside it, is sent the Log Player command (32840) over its local link,
// which loads log 000 when the player shows. Measured: how long after the
// command the program answers a ping (it answers none while the user-
// interface thread reads), and its resident memory then, now and at its
// peak. Figures only, never a pass or fail; the aims are an answer within
// 2 s and less than 200 MB resident.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uintmax_t kLogSize = uintmax_t(2) << 30;

// A temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "logplayer-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Starts program with args and the environment of this process plus env;
// its process id, or -1.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            bool quiet) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A value of /proc/<pid>/status in MB ("VmRSS", "VmHWM"); -1 when unknown.
double StatusMb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == key + ":") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
    }
    return -1;
}

// The program of the build's bin folder in a folder of its own, with a
// sparse key log 000 of kLogSize bytes, running offscreen with a runtime
// and settings folder of its own.
class ProgramRun {
public:
    bool Begin(std::string* why) {
        const fs::path bin = TESS_BIN_DIR;
        const fs::path folder = m_dir.Path();
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(bin, error)) {
            if (!entry.is_regular_file())
                continue;
            const fs::path to = folder / entry.path().filename();
            fs::create_hard_link(entry.path(), to, error);
            if (error && !fs::copy_file(entry.path(), to, error))
                return Fail(why, "cannot copy " + entry.path().string());
        }
        fs::create_directories(folder / "logs");
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all, error);
        const fs::path log = folder / "logs" / "000-00.log";
        std::ofstream(log, std::ios::binary) << "[1][+][2][=]\r\n";
        if (::truncate(log.c_str(), static_cast<off_t>(kLogSize)) != 0)
            return Fail(why, "no sparse file of 2 GiB here");

        m_env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
                 "XDG_CONFIG_HOME=" + (folder / "config").string()};
        m_pid = Start((folder / "TessaronEmulator").string(), {}, m_env, true);
        if (m_pid < 0)
            return Fail(why, "the program does not start");
        // Up when it answers a ping.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!Link({"--timeout", "2000", "ping"})) {
            if (Clock::now() > deadline)
                return Fail(why, "the program never answered a ping");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    ~ProgramRun() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            for (int i = 0; i < 50 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (::kill(m_pid, 0) == 0) {
                ::kill(m_pid, SIGKILL);
                Wait(m_pid);
            }
        }
    }

    // tessaron-link with args answered (exit status 0).
    bool Link(const std::vector<std::string>& args) const {
        const pid_t pid = Start((m_dir.Path() / "tessaron-link").string(), args, m_env, true);
        return pid > 0 && Wait(pid) == 0;
    }
    pid_t Pid() const { return m_pid; }

private:
    static bool Fail(std::string* why, const std::string& text) {
        *why = text;
        return false;
    }

    TempFolder m_dir;
    std::vector<std::string> m_env;
    pid_t m_pid = -1;
};

void BM_PlayerOpenedOnA2GiBKeyLog(benchmark::State& state) {
    for (auto _ : state) {
        ProgramRun run;
        std::string why;
        if (!run.Begin(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const auto opened = Clock::now();
        if (!run.Link({"command", "32840"})) {
            state.SkipWithError("the Log Player command was refused");
            return;
        }
        // The command is taken at once and runs next; the ping is answered
        // once the user-interface thread is free again.
        if (!run.Link({"--timeout", "120000", "ping"})) {
            state.SkipWithError("no answer to a ping after the Log Player command");
            return;
        }
        const double answeredMs = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
        state.SetIterationTime(answeredMs / 1000.0);
        state.counters["ping_answered_ms"] = answeredMs;
        state.counters["resident_MB"] = StatusMb(run.Pid(), "VmRSS");
        state.counters["peak_resident_MB"] = StatusMb(run.Pid(), "VmHWM");
    }
}
BENCHMARK(BM_PlayerOpenedOnA2GiBKeyLog)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
