#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ShellSignals.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/hostif/HostInterface.h"
#include "groundwork/TimeScale.h"
#include "SandboxHome.h"

namespace {

// Counts how many of itself are alive, to see attachments go with their bench.
struct CountedAttachment {
    explicit CountedAttachment(Bench& bench) : models(bench.allModels().size()) { ++alive; }
    ~CountedAttachment() { --alive; }
    std::size_t models;
    static inline int alive = 0;
};

TEST(Bench, NoneServesTheProcessUntilOneIsInstalled)
{
    EXPECT_EQ(Bench::Current(), nullptr);
    {
        // [Host]
        ScopedBench outer = BenchBuilder().host().install();
        EXPECT_EQ(Bench::Current(), &*outer);
        {
            ScopedBench inner = BenchBuilder().install();
            EXPECT_EQ(Bench::Current(), &*inner);
        }
        EXPECT_EQ(Bench::Current(), &*outer) << "the replaced bench comes back";
    }
    EXPECT_EQ(Bench::Current(), nullptr);
}

TEST(Bench, AttachmentsAreMadeOnceAndGoWithTheirBench)
{
    {
        Bench bench = BenchBuilder().host().build();
        CountedAttachment& first = bench.attachment<CountedAttachment>();
        EXPECT_EQ(&bench.attachment<CountedAttachment>(), &first);
        EXPECT_EQ(first.models, bench.allModels().size());
        EXPECT_EQ(CountedAttachment::alive, 1);
    }
    EXPECT_EQ(CountedAttachment::alive, 0);
}

TEST(Bench, SerialsTellBenchesApart)
{
    const Bench first;
    const Bench second;
    EXPECT_NE(first.serial(), second.serial());
}

TEST(Bench, DescribesItsModelsAndFaults)
{
    //   [Host] host interface 0000:00:0d.2
    const Bench bench = BenchBuilder().host().fault("host_interface.interrupt.lost").timeScale(100).build();
    std::ostringstream out;
    bench.describe(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("Bench: builder\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Time scale: 100 times real time\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  host interface 0000:00:0d.2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    device file /dev/kestrel_pci_0000:00:0d.2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Faults switched on:\n  host_interface.interrupt.lost: "), std::string::npos) << text;
}

class AttachedBench : public ::testing::Test
{
protected:
    ~AttachedBench() override
    {
        (void)Bench::Install(nullptr);
        unsetenv("ZEL_TIME_SCALE");
    }
    std::string WriteFile(const std::string& text)
    {
        // Tests run side by side, each in a process of its own: each writes below its own home.
        const std::string path = (benchtest::SandboxHome() / "attached-bench.json").string();
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(AttachedBench, IsMadeOnceFromTheFile)
{
    const std::string file = WriteFile(R"({"host": {"hostInterfaces": [{"platform": 4}]}})");
    Bench& bench = Bench::Attach(file);
    EXPECT_EQ(Bench::Current(), &bench);
    EXPECT_EQ(bench.source(), file);
    EXPECT_EQ(&Bench::Attach("/another/file.json"), &bench) << "the process keeps its bench";
}

TEST_F(AttachedBench, LeavesTheClockToZelTimeScale)
{
    setenv("ZEL_TIME_SCALE", "1", 1);
    (void)Bench::Attach(WriteFile(R"({"timeScale": 1000})"));
    EXPECT_EQ(InstalledTimeScale(), 1u);
}

// A bench that judges elapsed time finely is not undone by the environment.
TEST_F(AttachedBench, RunsTheProcessOnTheSteppedClockWhateverZelTimeScaleSays)
{
    setenv("ZEL_TIME_SCALE", "1000", 1);
    const Bench& bench = Bench::Attach(WriteFile(R"({"timeScale": "stepped"})"));
    EXPECT_TRUE(bench.stepped());
    EXPECT_TRUE(SteppedClockInstalled());
    std::ostringstream out;
    bench.describe(out);
    EXPECT_NE(out.str().find("Time scale: stepped"), std::string::npos) << out.str();
    InstallTimeScale(1);
}

// The models power on at the present time of the clock the file asks for: on the stepped clock the
// host router's local time then counts that clock's steps, and none of the real time it took to
// make them.
TEST_F(AttachedBench, PowersTheModelsOnOnTheClockOfTheFile)
{
    using namespace std::chrono_literals;
    Bench& bench = Bench::Attach(WriteFile(
        R"({"timeScale": "stepped", "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}})"));
    const fabric::Fabric* fabric = bench.find<fabric::Fabric>();
    ASSERT_NE(fabric, nullptr);
    const std::chrono::nanoseconds local(fabric->hostRouter().tmuCounter(Clock::now()).ns);
    EXPECT_EQ(local % kSteppedClockStep, 0ns) << local.count();
    EXPECT_LT(local, 1ms) << local.count();
    InstallTimeScale(1);
}

// The conforming benches of the suites whose checks judge time finer than a loaded machine's
// scheduling (the TMU posting's 100 ms, path tear-down's 500 ms, a link's time to CL0 in whole
// milliseconds) keep the bench's time while the machine holds the run up: the host router's local
// time moves by the clock's steps, not by the stall.
TEST_F(AttachedBench, ConformingBenchesKeepTheirTimeWhileTheRunIsHeldUp)
{
    using namespace std::chrono_literals;
    for (const char* file :
         {"logical-layer.json", "logical-layer-hub.json", "logical-layer-gen4.json", "clx-nacks-enabled-state.json",
          "time-sync.json", "time-sync-multi-port.json", "time-sync-2nd-hop.json", "time-sync-3rd-hop.json",
          "transport-layer.json", "transport-layer-two-analyzers.json", "transport-layout-upstream-on-port-2.json",
          "transport-layout-pcie-upstream-above-downstream.json", "transport-layout-usb3-upstream-above-downstream.json",
          "configuration-layer.json", "configuration-layer-v1.json", "configuration-layer-host.json",
          "configuration-layer-two-analyzers.json", "configuration-space.json", "configuration-space-v1.json",
          "configuration-space-unlisted-vendor.json", "configuration-space-tbt3-product-id.json", "routerops.json",
          "routerops-v1.json", "routerops-device.json", "routerops-hub.json", "routerops-drom-entries.json",
          "routerops-drom-header.json", "routerops-drom-tbt3.json", "usb3-host.json", "usb3-device.json",
          "usb3-hub-dfp.json", "usb3-hub-ufp.json", "dp-tunnelling.json", "dp-tunnelling-one-dp-in.json",
          "dp-tunnelling-host-dp-out.json", "dp-tunnelling-dock.json", "dp-tunnelling-hub.json", "pcie-tunnelling.json",
          "pcie-tunnelling-device.json", "pcie-tunnelling-hub.json", "pcie-tunnelling-hub-ufp.json",
          "pcie-rootports.json", "pcie-rootports-v1.json", "hostinterface-v1.json", "hostinterface-v2.json",
          "hostinterface-two-rings.json", "tbt3-hub.json", "tbt3-device.json", "summary.json"}) {
        const Bench& bench = Bench::Attach(std::string(BENCH_DATA_DIR) + "/" + file);
        const fabric::Router& host = bench.find<fabric::Fabric>()->hostRouter();
        const std::chrono::nanoseconds before(host.tmuCounter(Clock::now()).ns);
        std::this_thread::sleep_for(2ms); // the machine runs something else
        const std::chrono::nanoseconds after(host.tmuCounter(Clock::now()).ns);
        EXPECT_LT(after - before, 1ms) << file;
        (void)Bench::Install(nullptr);
        InstallTimeScale(1);
    }
}

// The silent analyzer's fault extends the stepped transport-layer bench but keeps a scaled clock:
// on the stepped clock each of the client's socket attempts waits its whole length in real time
// for the answer that never comes (18 of 10 s), scaled each waits the one-second floor.
TEST_F(AttachedBench, TheSilentAnalyzersFaultKeepsAScaledClockOverItsSteppedBase)
{
    (void)Bench::Attach(std::string(BENCH_DATA_DIR) + "/analyzer.reply.silent.json");
    EXPECT_FALSE(SteppedClockInstalled());
    EXPECT_EQ(InstalledTimeScale(), 1000u);
    (void)Bench::Install(nullptr);
    InstallTimeScale(1);
}

// Programs the process starts from another folder read the bench ZEL_BENCH names.
TEST_F(AttachedBench, PassesOnAnAbsolutePathToTheBenchFile)
{
    const std::filesystem::path file = WriteFile(R"({})");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(file.parent_path());
    setenv("ZEL_BENCH", file.filename().c_str(), 1);
    (void)Bench::Attach(file.filename().string());
    std::filesystem::current_path(here);
    EXPECT_EQ(std::string(std::getenv("ZEL_BENCH")), file.string());
    unsetenv("ZEL_BENCH");
}

TEST_F(AttachedBench, ABadFileLeavesTheProcessWithout)
{
    EXPECT_THROW(Bench::Attach(WriteFile(R"({"timeScale": "soon"})")), BenchFileError);
    EXPECT_EQ(Bench::Current(), nullptr);
}

// Runs the benchsim program and returns what it printed, with its exit status.
std::pair<std::string, int> RunBenchsim(const std::string& arguments)
{
    benchtest::SShellRun const run = benchtest::RunInAShell(std::string(BENCH_BIN_DIR) + "/benchsim " + arguments + " 2>&1");
    return {run.output, run.exitCode};
}

TEST(BenchsimProgram, ShowsTheSampleBenchFile)
{
    const auto [output, status] = RunBenchsim(std::string("show ") + BENCH_DATA_DIR + "/host-interface.json");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("host interface 0000:00:0d.2"), std::string::npos) << output;
    EXPECT_NE(output.find("12 rings"), std::string::npos) << output;
    EXPECT_NE(output.find("Faults switched on: none"), std::string::npos) << output;
}

TEST(BenchsimProgram, ShowsTheFabricAsATree)
{
    const auto [output, status] = RunBenchsim(std::string("show ") + BENCH_DATA_DIR + "/usb4-fabric.json");
    EXPECT_EQ(status, 0) << output;
    const std::string tree =
        "  USB4 fabric on host interface 0000:00:0d.2\n"
        "    [Host] route 0 0 0 0 0 0 0, USB4 version 2 router, vendor 0x1234, product 0x1000, upstream adapter 5\n"
        "      adapters: 1 lane 0 (port 1); 2 lane 1 (port 1); 3 lane 0 (port 2); 4 lane 1 (port 2); 5 host "
        "interface; 6 dpIn; 7 pcieDown; 8 usb3Down\n"
        "      [Device 1] route 0 0 0 0 0 0 1, USB4 version 1 router, vendor 0x1234, product 0x2000, upstream "
        "adapter 1, DROM 8 bytes\n"
        "        adapters: 1 lane 0 (port 1); 2 lane 1 (port 1); 3 lane 0 (port 2); 4 lane 1 (port 2); 5 dpOut; 6 "
        "pcieUp; 7 usb3Up\n"
        "        link from [Host] adapter 1: Gen 3, 2 lanes, can bond, 1 retimer, CL0 50 ms after connection\n"
        "        [Device 2] route 0 0 0 0 0 3 1, USB4 version 2 router, vendor 0x1234, product 0x2000, upstream "
        "adapter 1\n"
        "          adapters: 1 lane 0 (port 1); 2 lane 1 (port 1); 3 lane 0 (port 2); 4 lane 1 (port 2)\n"
        "          link from [Device 1] adapter 3: Gen 4, 2 lanes, x2 without bonding, 0 retimers, CL0 50 ms after "
        "connection\n"
        "      [TBT3 device] route 0 0 0 0 0 0 3, TBT3 router, vendor 0x1234, product 0x2003, upstream adapter 3\n"
        "        adapters: 1 lane 0 (port 1); 2 lane 1 (port 1); 3 lane 0 (port 2); 4 lane 1 (port 2)\n"
        "        link from [Host] adapter 3: Gen 3, 2 lanes, cannot bond, 0 retimers, CL0 100 ms after connection\n";
    EXPECT_NE(output.find(tree), std::string::npos) << output;
}

TEST(BenchsimProgram, ShowsTheOperatorsRules)
{
    const auto [output, status] = RunBenchsim(std::string("show ") + BENCH_DATA_DIR + "/operator.json");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("  operator: 4 rules, the first that matches a prompt's text takes it"), std::string::npos)
        << output;
    EXPECT_NE(output.find("    1. text \"Disconnect the compliance device from the DFP under test\": unplug, then "
                          "answer OK"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("    3. regex \"[Cc]onnect the compliance device to the DFP under test\": plug, then "
                          "answer OK"),
              std::string::npos)
        << output;
}

TEST(BenchsimProgram, RejectsABadFileNamingTheMember)
{
    const auto [output, status] = RunBenchsim("show /nonexistent.json");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "benchsim: /nonexistent.json: does not exist\n");
}

TEST(BenchsimProgram, ListsEveryFaultSwitchWithItsText)
{
    const auto [output, status] = RunBenchsim("faults");
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const FaultSwitch* fault : FaultCatalogue::All())
        expected += std::string(fault->name()) + ": " + fault->text() + "\n";
    EXPECT_EQ(output, expected);
}

TEST(BenchsimProgram, ExplainsItsUsage)
{
    const auto [output, status] = RunBenchsim("draw");
    EXPECT_EQ(status, 2);
    EXPECT_NE(output.find("usage: benchsim show <bench file>"), std::string::npos);
}

} // namespace
