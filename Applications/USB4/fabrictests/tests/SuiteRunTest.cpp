// USB4 suites run whole through benchcmd on a bench file, as an operator runs
// them: the application registered in the sandboxed settings, ZEL_BENCH naming
// the bench, standard input at its end; the verdict is read from the report.
#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// The output of benchcmd on the suite and bench (paths below the build's bin folder).
std::string RunSuite(const std::string& app, const std::string& suite, const std::string& bench)
{
    const std::filesystem::path home = benchtest::SandboxHome();
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(home / ".local" / "share");
    std::filesystem::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / (app + ".conf"), std::ios::trunc)
        << "[General]\n\n[Installed]\n" << app << "=1\n";
    // Every part of the command is this test's own text: nothing outside reaches the shell.
    // The child gets the sandbox's folders and the plain settings names, whatever
    // the application states of earlier tests of this process set.
    const std::string root = home.string();
    const std::string command = "cd '" FABRICTESTS_PROGRAM_FOLDER "' && env -u MP_EXPLICIT HOME='" + root + "' XDG_CONFIG_HOME='" +
                                root + "/.config' XDG_DATA_HOME='" + root + "/.local/share' XDG_CONFIG_DIRS='" + root +
                                "/etc-xdg' ZEL_BENCH='" + bench + "' ./benchcmd -app " + app + " -ts '" + suite +
                                "' < /dev/null 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> chunk{};
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
            output += chunk.data();
        pclose(pipe);
    }
    return output;
}

std::optional<std::string> Report(const std::string& output)
{
    const std::string marker = "Report saved to: ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    std::ifstream file(output.substr(start, output.find_first_of("\r\n", start) - start));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The suite's result as the report states it ("passed", "failed", ...), link markup left out.
std::string Result(const std::string& report)
{
    const std::string marker = "RESULT</STRONG>: ";
    const std::size_t at = report.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + marker.size();
    const std::string line = report.substr(start, report.find("<BR>", start) - start);
    const std::size_t text = line.find('>');
    return text == std::string::npos ? line : line.substr(text + 1, line.find("</A>") - text - 1);
}

TEST(SuiteRunTest, InitialisationAndCleanupOnTheChaptersBench)
{
    const std::string output =
        RunSuite("ftinit", FABRICTESTS_TEST_DATA "/Usb4InitCleanup.daduvuvi", "benches/logical-layer.json");
    EXPECT_NE(output.find("Initialize Test Suite..."), std::string::npos) << output;
    EXPECT_NE(output.find("Cleaning up Test Suite..."), std::string::npos) << output;
    EXPECT_NE(output.find("TEST SUITE COMPLETED SUCCESSFULLY."), std::string::npos) << output;
    const std::optional<std::string> report = Report(output);
    ASSERT_TRUE(report) << output;
    EXPECT_NE(report->find("RESULT</STRONG>: passed"), std::string::npos) << *report;
}

// TD 4.001 from its suite, with the analyzer between the units: a conforming
// bench passes, and each sideband fault fails the test with its requirement.
//
//   [Host]            analyzer computer with the chapter's recording options
//     1 |  Gen 3 x2   and the background sideband check
//   [Device under test]
TEST(SuiteRunTest, InvalidIndexTestOnTheChaptersBenches)
{
    struct Case
    {
        const char* bench;
        const char* result;
        const char* requirement;
    };
    const Case cases[] = {
        {"benches/logical-layer.json", "passed", nullptr},
        {"benches/router.sideband.index7_answered.json", "failed", "4.1.1.2.3.2.9"},
        {"benches/router.sideband.pending_stuck.json", "failed", "8.2.2.4.11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bench);
        const std::string output = RunSuite("ftlogical", "suites/LogicalLayer.daduvuvi", c.bench);
        EXPECT_NE(output.find("TD 4.001 Invalid Index Test"), std::string::npos) << output;
        const std::optional<std::string> report = Report(output);
        ASSERT_TRUE(report) << output;
        EXPECT_EQ(Result(*report), c.result) << *report;
        if (c.requirement != nullptr)
            EXPECT_NE(report->find(c.requirement), std::string::npos) << *report;
        else
            EXPECT_NE(output.find("Analyzer trace check complete"), std::string::npos) << output;
    }
}

} // namespace
