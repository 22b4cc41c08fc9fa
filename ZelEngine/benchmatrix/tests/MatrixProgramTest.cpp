// The program itself on a small list of the transport layer's suite: its conforming bench and a
// fault bench. As listed, it exits 0 with the table and the page; a wrong expected verdict makes
// it exit 1 naming the row and the test.
#include "ClosedTerminal.h"
#include "ProgramProcess.h"
#include "SandboxHome.h"
#include "ShellSignals.h"
#include "WorkingDirectory.h"

#include "groundwork/Clock.h"
#include "groundwork/ProcessTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kProgram = BENCHMATRIX_EXE;
const std::string kPrograms = BENCHMATRIX_PROGRAM_FOLDER;

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

benchtest::SShellRun RunMatrix(const std::string& arguments)
{
    return benchtest::RunInAShell(Quoted(kProgram) + " --programs " + Quoted(kPrograms) + " " + arguments + " 2>&1");
}

// The conforming bench's TD 5.001 verdict is given by the caller.
std::string WriteList(const std::string& name, const char* conformingVerdict)
{
    const std::filesystem::path file = benchtest::SandboxHome() / (name + ".json");
    std::ofstream(file, std::ios::trunc) << R"list({"suite": "suites/testdata/TransportLayerMatrix.daduvuvi", "vif": "vifs/usb4-sample.xml",
      "rows": [
        {"bench": "benches/transport-layer.json", "result": "passed", "tests": {
          "TD 5.001 UFP HEC Error Test": {"verdict": ")list" << conformingVerdict << R"list("},
          "TD 5.101 Reserved Bits in Transport Packet Header Test (Hubs Only)": {"verdict": "passed"},
          "TD 5.005 Adapter Enumeration Test": {"verdict": "passed"},
          "TD 5.006 Unconfigured Path Hosts and Hubs Only Test": {"verdict": "passed"}}},
        {"bench": "benches/transport-layer.script-fails.json", "result": "failed", "tests": {
          "TD 5.001 UFP HEC Error Test": {"verdict": "failed", "lines": ["The script found a failure in the trace (planted fault)."]},
          "TD 5.101 Reserved Bits in Transport Packet Header Test (Hubs Only)": {"verdict": "failed"},
          "TD 5.005 Adapter Enumeration Test": {"verdict": "failed"},
          "TD 5.006 Unconfigured Path Hosts and Hubs Only Test": {"verdict": "failed"}}}]})list";
    return file.string();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(MatrixProgram, AListAsExpectedGivesTheTableAndThePage)
{
    const std::filesystem::path page = benchtest::SandboxHome() / "matrix-page" / "BenchMatrix.html";
    const benchtest::SShellRun run = RunMatrix("--jobs 2 --lists " + Quoted(WriteList("matrix-as-listed", "passed")) + " --page " + Quoted(page.string()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* part : {"running benches/transport-layer.json (suites/testdata/TransportLayerMatrix.daduvuvi)",
                             "running benches/transport-layer.script-fails.json",
                             "bench", "requirement logged",
                             "2 rows, 10 test verdicts: 2 rows as expected, 0 differ.", "Slowest: benches/transport-layer"})
        EXPECT_TRUE(Contains(run.output, part)) << part << " in\n" << run.output;
    EXPECT_FALSE(Contains(run.output, "DIFFERS")) << run.output;
    // Each row's end gives its report's warning count.
    for (const char* bench : {"transport-layer.json", "transport-layer.script-fails.json"})
        EXPECT_TRUE(std::regex_search(run.output, std::regex(std::string(R"(\] benches/)") + bench +
                                                             R"(: as expected, [0-9.]+ s, [0-9]+ warnings?\n)")))
            << bench << " in\n" << run.output;
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(Contains(html, "<td>transport-layer.script-fails.json</td><td>TransportLayerMatrix.daduvuvi</td><td>TD 5.001 UFP HEC Error Test</td>"
                               "<td class='failed'>failed</td><td class='failed'>failed</td>")) << html;
}

// Started from a folder of the user's (a work tree) by an account without a documents folder, the
// matrix makes one, as `make run` does, and its page goes there: nothing into the working folder.
TEST(MatrixProgram, ThePageGoesIntoADocumentsFolderItMakesNotTheWorkingFolder)
{
    const ScratchFolder scratch;
    const std::filesystem::path home = scratch.Path() / "home";
    const std::filesystem::path tree = scratch.Path() / "tree";
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(tree);
    const benchtest::SShellRun run = benchtest::RunInAShell(
        "cd " + Quoted(tree.string()) + " && HOME=" + Quoted(home.string()) + " XDG_CONFIG_HOME=" +
        Quoted((home / ".config").string()) + " " + Quoted(kProgram) + " --programs " + Quoted(kPrograms) +
        " --filter _0_ --lists " + Quoted(WriteList("matrix-default-page", "passed")) + " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string pages = (home / "Documents" / "Norvane Test Suite" / "Zel Reports" / "benchmatrix").string() + "/";
    EXPECT_TRUE(Contains(run.output, "Matrix page: " + pages)) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(tree)) << "the working folder holds " << std::filesystem::directory_iterator(tree)->path();
}

TEST(MatrixProgram, AWrongExpectedVerdictExitsNonZeroNamingTheRow)
{
    const benchtest::SShellRun run = RunMatrix("--no-page --lists " + Quoted(WriteList("matrix-wrong", "failed")));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "DIFFERS: matrix_wrong_0_transport_layer (suites/testdata/TransportLayerMatrix.daduvuvi on benches/transport-layer.json)\n"
                                     "    TD 5.001 UFP HEC Error Test: expected failed, got passed\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "! transport-layer.json")) << run.output;
    EXPECT_FALSE(Contains(run.output, "DIFFERS: matrix_wrong_1")) << run.output;
    // The home the differing row kept, which may be in memory, stays for a look once the matrix
    // has ended: its report and console.
    const std::string kept = "    kept: ";
    const std::size_t at = run.output.find(kept);
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::size_t start = at + kept.size();
    const std::filesystem::path home = run.output.substr(start, run.output.find('\n', start) - start);
    EXPECT_TRUE(std::filesystem::exists(home / "console.txt")) << home;
    std::filesystem::remove_all(home);
}

// A matrix of rows that wait until they are stopped, run by the program itself with its homes in
// a temporary folder of the test's own: each row's run (a stand-in benchcmd) says it started,
// and when it is stopped it writes into its home, as a run that writes its report does.
class StoppedMatrix
{
public:
    explicit StoppedMatrix(const std::string& name)
        : m_Folder(benchtest::SandboxHome() / name), m_Programs(m_Folder / "programs"), m_Homes(m_Folder / "homes"),
          m_Started(m_Folder / "started")
    {
        std::filesystem::remove_all(m_Folder); // an earlier run's
        for (const std::filesystem::path& folder : {m_Programs, m_Homes, m_Started})
            std::filesystem::create_directories(folder);
        std::ofstream(m_Programs / "benchcmd")
            << "#!/bin/sh\n"
               "trap 'mkdir -p \"$HOME/Documents/stopped\"; echo aborted > \"$HOME/Documents/stopped/report\"; exit 143' "
               "TERM INT HUP\n"
               "echo $$ > \"$MATRIX_STARTED/$$.part\"; mv \"$MATRIX_STARTED/$$.part\" \"$MATRIX_STARTED/$$\"\n"
               "sleep 600 & wait\n";
        std::filesystem::permissions(m_Programs / "benchcmd", std::filesystem::perms::owner_all);
        const std::filesystem::path list = m_Folder / "stopped.json";
        std::ofstream(list) << R"({"suite": "suites/Waits.daduvuvi", "rows": [)"
                               R"({"bench": "benches/a.json", "result": "passed", "tests": {}},)"
                               R"({"bench": "benches/b.json", "result": "passed", "tests": {}},)"
                               R"({"bench": "benches/c.json", "result": "passed", "tests": {}}]})";
        const std::vector<std::string> arguments = {kProgram, "--programs", m_Programs.string(), "--lists", list.string(),
                                                    "--jobs", "2", "--no-page"};
        const std::vector<std::string> environment = {"TMPDIR=" + m_Homes.string(), "MATRIX_STARTED=" + m_Started.string()};
        const std::string errors = (m_Folder / "errors.txt").string();
        m_Matrix = fork();
        if (m_Matrix == 0) {
            benchtest::TakeAShellsSignals();
            for (const std::string& variable : environment)
                putenv(const_cast<char*>(variable.c_str()));
            const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || dup2(file, STDERR_FILENO) < 0)
                _exit(126);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // A matrix that is killed leaves its rows' keepers to end the runs (they follow their parent).
    ~StoppedMatrix()
    {
        if (m_Matrix > 0 && !m_Ended) {
            kill(m_Matrix, SIGKILL);
            waitpid(m_Matrix, nullptr, 0);
        }
    }
    StoppedMatrix(const StoppedMatrix&) = delete;
    StoppedMatrix& operator=(const StoppedMatrix&) = delete;

    pid_t Pid() const { return m_Matrix; }
    // The pids of the rows' runs that have started.
    std::vector<pid_t> Runs() const
    {
        std::vector<pid_t> runs;
        std::error_code ignored;
        for (std::filesystem::directory_iterator entry(m_Started, ignored), end; !ignored && entry != end;
             entry.increment(ignored))
            if (entry->path().extension() != ".part")
                runs.push_back(static_cast<pid_t>(std::stol(entry->path().filename().string())));
        return runs;
    }
    // True once `count` rows' runs have started.
    bool Started(std::size_t count) const
    {
        const Deadline patience(std::chrono::seconds(60));
        while (Runs().size() < count && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(5));
        return Runs().size() >= count;
    }
    // The program's exit code, -1 when it did not end normally within a minute; once its keeper
    // has ended too, what it held is cleared.
    int Finish()
    {
        const Deadline patience(std::chrono::seconds(60));
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(m_Matrix, &status, WNOHANG)) == 0 && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(5));
        m_Ended = ended == m_Matrix;
        return m_Ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Errors() const
    {
        std::ifstream file(m_Folder / "errors.txt");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // What the rows' homes left in the temporary folder.
    std::vector<std::string> Left() const
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(m_Homes))
            left.push_back(entry.path().filename().string());
        return left;
    }

private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Programs;
    std::filesystem::path m_Homes;
    std::filesystem::path m_Started;
    pid_t m_Matrix = -1;
    bool m_Ended = false;
};

// True once the process is gone or has ended and waits to be reaped.
bool Ends(pid_t process)
{
    const Deadline patience(std::chrono::seconds(60));
    std::optional<SProcess> state;
    while ((state = ReadProcess(process)) && state->state != 'Z' && !patience.expired())
        Clock::real_sleep_for(std::chrono::milliseconds(5));
    return !state || state->state == 'Z';
}

// Ctrl-C, a kill or a hang-up while rows run: the rows in flight are ended with all they started
// and no row starts; the program says so and ends with 128 + the signal, and nothing of the rows'
// homes is left in the temporary folder. A second signal ends it at once, as thoroughly, and so
// does a kill: its keeper kills the rows' runs and removes their homes.
TEST(MatrixProgram, AStopEndsTheRowsInFlightAndLeavesNoHome)
{
    const struct {
        const char* name;
        std::vector<int> sent; // each dealt with before the next
        const char* said;
    } rows[] = {
        {"Ctrl-C", {SIGINT}, "benchmatrix: stopped by a signal (Interrupt): 2 rows in flight were ended with all they "
                             "started, 1 row did not run; the rows' homes are removed."},
        {"SIGTERM", {SIGTERM}, "benchmatrix: stopped by a signal (Terminated): 2 rows in flight"},
        {"a hang-up", {SIGHUP}, "benchmatrix: stopped by a signal (Hangup): 2 rows in flight"},
        {"Ctrl-C twice", {SIGINT, SIGINT}, "The program was ended at once, by a second signal (Interrupt)."},
        {"a kill no program takes", {SIGKILL}, "The program was killed by a signal (Killed)."},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StoppedMatrix matrix("stopped-matrix-" + std::to_string(++index));
        ASSERT_TRUE(matrix.Started(2)) << matrix.Errors();
        for (std::size_t at = 0; at < row.sent.size(); ++at) {
            // A kill no program takes is the program's; a signal goes to the process that was started.
            kill(row.sent[at] == SIGKILL ? benchtest::ProgramOf(matrix.Pid()) : matrix.Pid(), row.sent[at]);
            const Deadline patience(std::chrono::seconds(60));
            while (at + 1 < row.sent.size() && !benchtest::PassedOnAndTaken(matrix.Pid(), row.sent[at]) &&
                   !patience.expired())
                Clock::real_sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(matrix.Finish(), 128 + row.sent.back()) << matrix.Errors();
        EXPECT_TRUE(Contains(matrix.Errors(), row.said)) << matrix.Errors();
        for (const pid_t run : matrix.Runs())
            EXPECT_TRUE(Ends(run)) << "a row's run was left running";
        EXPECT_EQ(matrix.Left(), std::vector<std::string>{}) << "the rows' homes are left";
    }
}

TEST(MatrixProgram, NamesFilterAndRefusals)
{
    const std::string list = Quoted(WriteList("matrix-names", "passed"));
    struct Case { std::string arguments; int exitCode; std::string said; };
    const Case cases[] = {
        {"--names --lists " + list, 0, "matrix_names_0_transport_layer\nmatrix_names_1_transport_layer_script_fails\n"},
        {"--names --lists " + list + " --filter 'script_fails$'", 0, "matrix_names_1_transport_layer_script_fails\n"},
        {"--lists " + list + " --filter nothing_matches", 2, "no row of"},
        {"--jobs 0", 2, "--jobs takes a number from 1 to 256, not \"0\""},
        {"-j2 --names --lists " + list + " --filter 'script_fails$'", 0, "matrix_names_1_transport_layer_script_fails\n"},
        {"-jx", 2, "--jobs takes a number from 1 to 256, not \"x\""},
        {"--filter '('", 2, "is not a regular expression"},
        {"--row-limit 0", 2, "--row-limit takes a number of seconds above 0, not \"0\""},
        {"--row-limit 2 --names --lists " + list + " --filter 'script_fails$'", 0, "matrix_names_1_transport_layer_script_fails\n"},
        {"--frobnicate", 2, "unknown option \"--frobnicate\""},
        {"--lists " + Quoted((benchtest::SandboxHome() / "no-such-list.json").string()), 2, "no-such-list.json: cannot be read"},
    };
    for (const Case& c : cases) {
        const benchtest::SShellRun run = RunMatrix(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(c.exitCode == 0 ? run.output == c.said : Contains(run.output, c.said)) << c.arguments << "\n" << run.output;
    }
}

} // namespace
