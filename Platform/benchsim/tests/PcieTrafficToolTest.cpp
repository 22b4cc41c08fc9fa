// The PCIe traffic tool's stand-in, run as the ASPM L1 test runs it: from the
// folder of its dump file, with "-stop", ZEL_BENCH naming the bench.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ShellSignals.h"
#include "WorkingDirectory.h"
#include "benchsim/tools/PcieTrafficTool.h"

namespace {

struct ToolCase {
    const char* name;
    const char* arguments;
    const char* faults; // the bench's "faults" list; null: no ZEL_BENCH
    int status;
    bool recorded;
};

std::string DumpText()
{
    std::ifstream dump(pcie_traffic::kDumpFile);
    return std::string(std::istreambuf_iterator<char>(dump), {});
}

TEST(PcieTrafficTool, StopsWritingItsRecordUnlessItsFaultIsOn)
{
    const ToolCase cases[] = {
        {"stop without a bench", "-stop", nullptr, 0, true},
        {"stop on a conforming bench", "-stop", "[]", 0, true},
        {"stop under its fault", "-stop", "[\"tools.pcie_traffic.no_dump\"]", 0, false},
        {"another argument", "-start", nullptr, 1, false},
        {"no argument", "", nullptr, 1, false},
        {"a bench file that is not one", "-stop", "[\"no.such.fault\"]", 1, false},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ScopedWorkingDirectory inside(folder.Path());
        std::string environment = "env -u ZEL_BENCH";
        if (c.faults) {
            std::ofstream(folder.Path() / "bench.json") << "{ \"faults\": " << c.faults << " }\n";
            environment = "env ZEL_BENCH='" + (folder.Path() / "bench.json").string() + "'";
        }
        const std::string command =
            environment + " '" BENCH_BIN_DIR "/tools/pcie_traffic' " + c.arguments + " 2> stderr.txt";
        EXPECT_EQ(benchtest::RunInAShell(command).exitCode, c.status);
        EXPECT_EQ(DumpText().empty(), !c.recorded) << DumpText();
    }
}

} // namespace
