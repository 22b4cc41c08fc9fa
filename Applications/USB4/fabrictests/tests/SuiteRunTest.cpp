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

} // namespace
