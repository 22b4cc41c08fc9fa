// The program itself on a small list of the transport layer's suite: its conforming bench and a
// fault bench. As listed, it exits 0 with the table and the page; a wrong expected verdict makes
// it exit 1 naming the row and the test.
#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

const std::string kProgram = BENCHMATRIX_EXE;
const std::string kPrograms = BENCHMATRIX_PROGRAM_FOLDER;

struct ProgramRun
{
    int exitCode = -1;
    std::string output;
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProgramRun RunMatrix(const std::string& arguments)
{
    ProgramRun run;
    FILE* pipe = popen((Quoted(kProgram) + " --programs " + Quoted(kPrograms) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        run.output.append(chunk, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
    const ProgramRun run = RunMatrix("--jobs 2 --lists " + Quoted(WriteList("matrix-as-listed", "passed")) + " --page " + Quoted(page.string()));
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

TEST(MatrixProgram, AWrongExpectedVerdictExitsNonZeroNamingTheRow)
{
    const ProgramRun run = RunMatrix("--no-page --lists " + Quoted(WriteList("matrix-wrong", "failed")));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "DIFFERS: matrix_wrong_0_transport_layer (suites/testdata/TransportLayerMatrix.daduvuvi on benches/transport-layer.json)\n"
                                     "    TD 5.001 UFP HEC Error Test: expected failed, got passed\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "! transport-layer.json")) << run.output;
    EXPECT_FALSE(Contains(run.output, "DIFFERS: matrix_wrong_1")) << run.output;
    // The home the differing row kept, which may be in memory.
    const std::string kept = "    kept: ";
    if (const std::size_t at = run.output.find(kept); at != std::string::npos) {
        const std::size_t start = at + kept.size();
        std::filesystem::remove_all(run.output.substr(start, run.output.find('\n', start) - start));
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
        const ProgramRun run = RunMatrix(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(c.exitCode == 0 ? run.output == c.said : Contains(run.output, c.said)) << c.arguments << "\n" << run.output;
    }
}

} // namespace
