// The sample xHCI suite from start to report on the simulated bench: a
// conforming device passes every test; each planted fault fails the test
// that looks for it, as the report's verdicts show.
#include "SandboxApps.h"
#include "TerminalSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using benchcmdtest::TerminalSession;

constexpr const char* kSummary = "Device Summary";
constexpr const char* kConfigurationSummary = "TD 9.30 Configuration Summary Descriptor Test";
constexpr const char* kDebugTransfer = "Debug Control Transfer Test";
constexpr const char* kInterfaceAssociation = "TD 9.3 Interface Association Descriptor Test";

struct BenchCase {
    const char* name;
    const char* bench; // in the programs' benches/ folder
    std::vector<const char*> passed;
    std::vector<const char*> failed;
};

void PrintTo(const BenchCase& c, std::ostream* out) { *out << c.name; }

const BenchCase kBenches[] = {
    {"Conforming", "xhci-device-framework.json",
     {kSummary, kConfigurationSummary, kInterfaceAssociation, kDebugTransfer}, {}},
    {"StrayConfigurationSummary", "xhci.device.stray_configuration_summary.json",
     {kSummary, kInterfaceAssociation, kDebugTransfer}, {kConfigurationSummary}},
    {"ShortConfiguration", "xhci.device.short_configuration.json",
     {kConfigurationSummary, kDebugTransfer}, {kSummary, kInterfaceAssociation}},
};

std::string XhciSuiteFileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class XhciSuiteTest : public testing::TestWithParam<BenchCase> {};

TEST_P(XhciSuiteTest, TheReportHoldsEachTestsVerdict)
{
    const BenchCase& c = GetParam();
    const std::string folder = benchcmdtest::ProgramFolder();
    benchcmdtest::RegisterApp("xhcisuite");
    ::setenv("ZEL_BENCH", (folder + "/benches/" + c.bench).c_str(), 1);
    ::setenv("ZEL_TIME_SCALE", "1000", 1);
    ::setenv("ZEL_NO_POPUP_OTHER_TESTS_TO_RUN", "1", 1);
    TerminalSession session(folder + "/benchcmd", {"-app", "xhcisuite", "-ts", "XhciDeviceFramework.daduvuvi"}, folder,
                            "/dev/null");
    EXPECT_EQ(session.Finish(), 0) << session.Output();

    const std::string marker = "Report saved to: ";
    const std::size_t at = session.Output().find(marker);
    ASSERT_NE(at, std::string::npos) << session.Output();
    const std::size_t start = at + marker.size();
    const std::string report = session.Output().substr(start, session.Output().find_first_of("\r\n", start) - start);
    ASSERT_TRUE(std::filesystem::exists(report)) << report;
    const std::string html = XhciSuiteFileText(report);
    for (const char* test : c.passed)
        EXPECT_NE(html.find(std::string("name='Test-Pass' content='") + test), std::string::npos) << test;
    for (const char* test : c.failed)
        EXPECT_NE(html.find(std::string("name='Test-Fail' content='") + test), std::string::npos) << test;
}

INSTANTIATE_TEST_SUITE_P(Benches, XhciSuiteTest, testing::ValuesIn(kBenches),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
