#include "SuiteRunner.h"

#include "groundwork/ProcessTree.h"
#include "groundwork/ChildSignals.h"
#include "groundwork/ProgramEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace benchmatrix {
namespace {

// The row's home, empty: made at once, so that whatever fills it after is removed with it.
std::filesystem::path MakeHome(const SuiteRow& row, const std::filesystem::path& homes)
{
    std::string pattern = (homes / ("benchmatrix-" + row.name() + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a home for " + row.name() + ": " + std::strerror(errno));
    program_end::Hold(program_end::EHeld::TemporaryFolder, pattern);
    return pattern;
}

// The home's folders, the row's settings with its application registered, and its vendor list.
void FillHome(const SuiteRow& row, const std::filesystem::path& programs, const std::filesystem::path& home)
{
    for (const char* folder : {"Documents", ".local/share", ".cache", "etc-xdg", ".config/Norvane", "tmp"})
        std::filesystem::create_directories(home / folder);
    std::ofstream settings(home / ".config" / "Norvane" / (row.app + ".conf"), std::ios::trunc);
    settings << "[General]\n";
    for (const auto& [key, value] : row.settings)
        settings << key << '=' << value << '\n';
    settings << "\n[Installed]\n" << row.app << "=1\n";
    if (!row.vendorList.empty()) {
        const std::filesystem::path folder = home / "Documents" / "Norvane Test Suite" / "Downloaded Norvane Vendor File";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(programs / row.vendorList, folder / "norvane.json");
    }
}

// The programs' folder as the run sees it: its folders made anew in a folder of the run's own, its files
// linked there, so that the files a suite makes in its working folder (a tool's dump, a copy it removes
// again) stay apart from those of runs beside it.
// Settings stored under absolute keys ("HKEY_LOCAL_MACHINE/...") are files below the working folder:
// whatever another process run in the programs' folder left there (a test's socket budget, say) is
// its state, not the row's, so a row starts without them as it starts with a home of its own.
bool IsAbsoluteSettings(const std::filesystem::path& name)
{
    return name.string().rfind("HKEY_", 0) == 0;
}

// The programs' folders that runs only read (bench files and expectations, suites, VIFs, their test
// data) are linked whole: making their hundreds of entries anew, and removing them again, cost a
// row more than many a suite's run.
constexpr std::array<std::string_view, 4> kReadOnlyFolders = {"benches", "suites", "vifs", "testdata"};

bool IsReadOnlyFolder(const std::filesystem::path& name)
{
    return std::find(kReadOnlyFolders.begin(), kReadOnlyFolders.end(), name.string()) != kReadOnlyFolders.end();
}

void MirrorFolder(const std::filesystem::path& from, const std::filesystem::path& to, bool top)
{
    std::filesystem::create_directories(to);
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(from)) {
        const std::filesystem::path name = entry.path().filename();
        if (IsAbsoluteSettings(name))
            continue;
        if (entry.is_directory() && !(top && IsReadOnlyFolder(name)))
            MirrorFolder(entry.path(), to / name, false);
        else
            std::filesystem::create_symlink(std::filesystem::absolute(entry.path()), to / name);
    }
}

// Heap memory in large pages: a run's saved traces and event copies come to gigabytes of short-lived
// heap, and faulting it in a small page at a time is much of a run's system time.
constexpr const char* kLargePages = "glibc.malloc.hugetlb=1";

// The child's environment: this process's, with the home, its temporary folder (where the bench keeps
// its analyzer's files and device files), the bench and the programs' tools folder put in, and the
// switches that would override a bench file's own settings taken out.
std::vector<std::string> ChildEnvironment(const SuiteRow& row, const std::filesystem::path& programs, const std::filesystem::path& home)
{
    const std::string root = home.string();
    const char* path = std::getenv("PATH");
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::vector<std::pair<std::string, std::string>> overrides = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + "/.config"},
        {"XDG_DATA_HOME", root + "/.local/share"},
        {"XDG_CACHE_HOME", root + "/.cache"},
        {"XDG_CONFIG_DIRS", root + "/etc-xdg"},
        {"TMPDIR", root + "/tmp"},
        {"ZEL_BENCH", row.bench},
        {"PATH", (programs / "tools").string() + (path != nullptr ? std::string(":") + path : std::string())},
        {"GLIBC_TUNABLES", (tunables != nullptr && *tunables != 0 ? std::string(tunables) + ":" : std::string()) + kLargePages},
    };
    const std::vector<std::string> removed = {"MP_EXPLICIT", "ZEL_TIME_SCALE", "ZEL_KEEP_BLOCK_FILES", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_DATA_DIRS"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : overrides)
            replaced = replaced || key == name;
        for (const auto& key : removed)
            replaced = replaced || key == name;
        if (!replaced)
            environment.push_back(text);
    }
    for (const auto& [key, value] : overrides)
        environment.push_back(key + "=" + value);
    return environment;
}

// How long a row's benchcmd, asked to end at once, has to clear what its run left (its keeper ends
// what is left with the one grace and removes the run's folders, which a disk may hold up to 10 s).
constexpr std::chrono::seconds kClearingPatience{60};

int ExitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether the child ends (it is left to be reaped) within the limit; with `stoppable`, no longer
// than until the program is asked to stop.
bool EndsWithin(pid_t child, std::chrono::steady_clock::duration limit, bool stoppable)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t ended{};
        const int result = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        if ((result == 0 && ended.si_pid == child) || (result != 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline || (stoppable && program_end::StopSignal() != 0))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Stops the row's run as a signal to benchcmd does: its run stops with its report; what has not
// ended within the grace is ended at once by a second signal, and benchcmd's keeper (the process
// started here) ends all the run left. It is left to be reaped.
void EndRun(pid_t benchcmd)
{
    kill(benchcmd, SIGTERM);
    if (EndsWithin(benchcmd, program_end::StopGrace(), false))
        return;
    kill(benchcmd, SIGTERM);
    if (EndsWithin(benchcmd, kClearingPatience, false))
        return;
    kill(benchcmd, SIGKILL);
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(benchcmd), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// Reaps the row's benchcmd; its exit status.
int Reap(pid_t benchcmd)
{
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = waitpid(benchcmd, &status, 0)) < 0 && errno == EINTR) {
    }
    return reaped == benchcmd ? ExitStatus(status) : -1;
}

// What a run the matrix ended at its time limit says at the end of its console: benchcmd took the
// matrix's stop for an operator's abort.
std::string LimitNote(std::chrono::seconds limit)
{
    return "benchmatrix: the run took longer than " + std::to_string(limit.count()) +
           " s: the matrix ended it at its time limit, with all it started (the abort above is that end, not an "
           "operator's)\n";
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

} // namespace

std::filesystem::path MakeWorkingFolder(const std::filesystem::path& programs, const std::filesystem::path& home)
{
    const std::filesystem::path folder = home / "programs";
    MirrorFolder(programs, folder, true);
    return folder;
}

namespace {

// The row's run in the home `result` names; what it gave goes into `result`.
void RunInHome(const SuiteRow& row, const std::filesystem::path& programs, std::chrono::seconds timeLimit,
               SuiteRunResult& result)
{
    std::vector<std::string> arguments = {"./benchcmd", "-app", row.app, "-ts", row.suite};
    if (!row.vif.empty()) {
        arguments.push_back("-vif");
        arguments.push_back(row.vif);
    }
    const std::vector<std::string> environment = ChildEnvironment(row, programs, result.home);
    const std::filesystem::path working = MakeWorkingFolder(programs, result.home);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Standard output and error go to the home's console.txt, read once the run has ended: a pipe would
    // wake this process at every line the run writes.
    const std::filesystem::path console = result.home / "console.txt";
    const int output = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0)
        throw std::runtime_error("cannot create " + console.string() + ": " + std::strerror(errno));
    // The signals a shell would give it, not those this program's threads block for its signal
    // thread; in a group of its own, out of reach of the terminal's signals to the matrix: the
    // matrix stops its rows itself.
    const program_end::SChildSignals childSignals = program_end::ChildSignals();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        program_end::TakeChildSignals(childSignals);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 ||
            chdir(working.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (child > 0)
        setpgid(child, child);
    if (child < 0) {
        close(output);
        throw std::runtime_error(std::string("cannot start benchcmd: ") + std::strerror(errno));
    }
    if (!EndsWithin(child, timeLimit, true)) {
        result.stopped = program_end::StopSignal() != 0;
        if (!result.stopped)
            result.endedAtLimit = timeLimit;
        EndRun(child);
    }
    result.exitStatus = Reap(child);
    // Written where the run's output ends: the file's offset is the run's.
    if (result.endedAtLimit) {
        const std::string note = LimitNote(timeLimit);
        [[maybe_unused]] const ssize_t written = write(output, note.data(), note.size());
    }
    close(output);
    result.output = ReadFile(console);

    const std::string marker = "Report saved to: ";
    if (const std::size_t at = result.output.rfind(marker); at != std::string::npos) {
        const std::size_t start = at + marker.size();
        result.reportPath = result.output.substr(start, result.output.find_first_of("\r\n", start) - start);
        result.report = ReadFile(result.reportPath);
    }
}

} // namespace

SuiteRunResult RunSuiteRow(const SuiteRow& row, const std::filesystem::path& programs, const std::filesystem::path& homes,
                           std::chrono::seconds timeLimit)
{
    SuiteRunResult result;
    result.home = MakeHome(row, homes);
    try {
        FillHome(row, programs, result.home);
        RunInHome(row, programs, timeLimit, result);
    } catch (...) {
        // A row that could not run (its home not made whole, its run not started) has nothing to
        // show in its home.
        RemoveHome(result.home);
        throw;
    }
    return result;
}

void KeepHome(const std::filesystem::path& home)
{
    program_end::Release(program_end::EHeld::TemporaryFolder, home.string());
}

void RemoveHome(const std::filesystem::path& home)
{
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    program_end::Release(program_end::EHeld::TemporaryFolder, home.string());
}

} // namespace benchmatrix
