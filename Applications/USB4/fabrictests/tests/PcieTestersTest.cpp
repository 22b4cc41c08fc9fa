// The five testers on the chapter's benches, each run over the adapters by a
// performer while the test entry's recording runs: a conforming product
// passes, and each planted fault fails the check that looks for it.
#include "PcieBench.h"

#include "fabrictests/pcietunnelling/ASPML1Tester.h"
#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/LinkDisableTester.h"
#include "fabrictests/pcietunnelling/LinkRetrainTester.h"
#include "fabrictests/pcietunnelling/LinkTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PTMTester.h"
#include "fabrictests/pcietunnelling/StressTrafficTestTester.h"
#include "fabrictests/pcietunnelling/TestPerformers.h"
#include "fabrictests/setup/PCIeServices.h"

#include "fabricsvc/helper/USB4Helper.h"

#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

constexpr const char* kTestName = "PCIe tester test";

class PcieTesters : public PcieBenchTest
{
public:
    using MakeTester = std::function<std::unique_ptr<IPcieTester>(PCIeServices*, PCIeAnalyzerServices*,
                                                                   IPcieTesterCommon*)>;

    template <typename Tester>
    static MakeTester Make()
    {
        return [](PCIeServices* services, PCIeAnalyzerServices* analyzer, IPcieTesterCommon* common) {
            return std::make_unique<Tester>(services, analyzer, common);
        };
    }

protected:
    // What a chapter 11 test entry does around its tester.
    // `after` looks at the tester once it is done, while what it uses still stands.
    bool RunTester(SETUP_TYPE type, const char* bench, std::initializer_list<const char*> faults,
                   const MakeTester& make, bool withUpstream = false,
                   const std::function<void(IPcieTester&)>& after = {})
    {
        Install(bench, faults);
        return RunInstalledTester(type, make, withUpstream, after);
    }
    // The same on the bench installed last.
    bool RunInstalledTester(SETUP_TYPE type, const MakeTester& make, bool withUpstream = false,
                            const std::function<void(IPcieTester&)>& after = {})
    {
        Usb4Helper()->StartTest(kTestName);
        PCIeServices services(type, SampleVif());
        PCIeAnalyzerServices analyzer;
        LinkTesterCommon common(&services, &analyzer);
        analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, true);
        services.initSetup(SetupAdapter::TARGET_SPEED_MAX_GEN, FIRST_SETUP);
        const std::unique_ptr<IPcieTester> tester = make(&services, &analyzer, &common);
        const bool passed = withUpstream ? TestPerformer(tester.get(), &services, &analyzer)
                                               .performTest(kTestName, SetupAdapter::TARGET_SPEED_MAX_GEN)
                                         : TestPerformerDownstream(tester.get(), &services, &analyzer)
                                               .performTest(kTestName, SetupAdapter::TARGET_SPEED_MAX_GEN);
        if (after)
            after(*tester);
        return passed;
    }
};

struct TesterCase
{
    const char* name;
    SETUP_TYPE type;
    const char* bench;
    const char* fault; // null: conforming
    PcieTesters::MakeTester make;
    bool withUpstream;
    const char* line;   // logged
    const char* status; // the line's status: "fail", "error" or "pass"
    // A conforming product that fails anyway: why its trace cannot show what the test looks for.
    const char* unseen = nullptr;
};

void PrintTo(const TesterCase& c, std::ostream* out)
{
    *out << c.name;
}

class PcieTesterCases : public PcieTesters, public ::testing::WithParamInterface<TesterCase>
{
};

TEST_P(PcieTesterCases, ReachTheirVerdict)
{
    const TesterCase& c = GetParam();
    const bool conforming = c.fault == nullptr;
    const bool passed = conforming ? RunTester(c.type, c.bench, {}, c.make, c.withUpstream)
                                   : RunTester(c.type, c.bench, {c.fault}, c.make, c.withUpstream);
    EXPECT_EQ(passed, conforming) << "the tester's own answer";
    const bool passes = conforming && c.unseen == nullptr;
    const TEST_STATUS status = std::string(c.status) == "fail"    ? TEST_STATUS_FAIL
                               : std::string(c.status) == "error" ? TEST_STATUS_ERROR
                                                                  : TEST_STATUS_PASS;
    EXPECT_EQ(StatusOf(c.line), status) << c.line;
    EXPECT_EQ(Logged("Failure in performing test for"), !passes) << (c.unseen ? c.unseen : "");
}

const TesterCase kTesterCases[] = {
    {"LinkDisable", AN_HOST_DFP1, "pcie-tunnelling.json", nullptr, PcieTesters::Make<LinkDisableTester>(), false,
     "Test passed for adapter 0x00000008.", "pass"},
    {"LinkDisableUpstream", AN_DEV_UFP1, "pcie-tunnelling-device.json", nullptr,
     PcieTesters::Make<LinkDisableTester>(), true, "Test passed for upstream of adapter 0x00000008.", "pass"},
    {"LinkDisableIgnored", AN_HOST_DFP1, "pcie-tunnelling.json", "pci_tree.link.disable_ignored",
     PcieTesters::Make<LinkDisableTester>(), false, "Error in performing link disable in adapter 0x00000008.", "fail"},
    // At a hub's downstream facing port the upstream side is the link above the hub, whose end on
    // the hub is its PCIe upstream adapter 8, not the adapter under test 9; its tunnel crosses the
    // hub's upstream link, and the set-up's unit records the one below the hub.
    {"LinkDisableUpstreamHubDfp", AN_HUB_DFP1, "pcie-tunnelling-hub.json", nullptr,
     PcieTesters::Make<LinkDisableTester>(), true, "Failure in performing test for upstream.", "fail",
     "the upstream side's tunnel crosses a link the unit does not record"},
    {"LinkDisableIgnoredUpstreamHubDfp", AN_HUB_DFP1, "pcie-tunnelling-hub.json", "pci_tree.link.disable_ignored",
     PcieTesters::Make<LinkDisableTester>(), true, "Error in performing link disable in adapter 0x00000008.", "fail"},
    {"LinkRetrainUpstreamHubDfp", AN_HUB_DFP1, "pcie-tunnelling-hub.json", nullptr,
     PcieTesters::Make<LinkRetrainTester>(), true, "Failure in performing test for upstream.", "fail",
     "the upstream side's tunnel crosses a link the unit does not record"},
    {"RetrainStaysDownUpstreamHubDfp", AN_HUB_DFP1, "pcie-tunnelling-hub.json", "pci_tree.link.retrain_stays_down",
     PcieTesters::Make<LinkRetrainTester>(), true, "Failure in performing link retrain to LO in adapter 0x00000008.",
     "fail"},
    {"LinkRetrain", AN_HOST_DFP1, "pcie-tunnelling.json", nullptr, PcieTesters::Make<LinkRetrainTester>(), false,
     "Test passed for adapter 0x00000008.", "pass"},
    {"LinkRetrainUpstream", AN_DEV_UFP1, "pcie-tunnelling-device.json", nullptr,
     PcieTesters::Make<LinkRetrainTester>(), true, "Test passed for upstream of adapter 0x00000008.", "pass"},
    {"RetrainStaysDown", AN_HOST_DFP1, "pcie-tunnelling.json", "pci_tree.link.retrain_stays_down",
     PcieTesters::Make<LinkRetrainTester>(), false, "Failure in performing link retrain to LO in adapter 0x00000008.",
     "fail"},
    {"Ptm", AN_HOST_DFP1, "pcie-tunnelling.json", nullptr, PcieTesters::Make<PTMTester>(), false,
     "Test passed for adapter 0x00000008.", "pass"},
    {"PtmDevice", AN_DEV_UFP1, "pcie-tunnelling-device.json", nullptr, PcieTesters::Make<PTMTester>(), false,
     "Test passed for adapter 0x00000008.", "pass"},
    {"PtmNoResponder", AN_HOST_DFP1, "pcie-tunnelling.json", "pci_tree.ptm.no_responder",
     PcieTesters::Make<PTMTester>(), false, "USB4: 11.2.4.1", "fail"},
    {"PtmRootSelectIgnored", AN_DEV_UFP1, "pcie-tunnelling-device.json", "pci_tree.ptm.root_select_ignored",
     PcieTesters::Make<PTMTester>(), false, "USB4: 11.2.4.1.1", "fail"},
    {"Stress", AN_HOST_DFP1, "pcie-tunnelling.json", nullptr, PcieTesters::Make<StressTrafficTestTester>(), false,
     "Verified no uncorrectable or correctable errors reported. ", "pass"},
    {"StressDevice", AN_DEV_UFP1, "pcie-tunnelling-device.json", nullptr,
     PcieTesters::Make<StressTrafficTestTester>(), false, "Verified no uncorrectable or correctable errors reported. ",
     "pass"},
    {"StressBadTlp", AN_HOST_DFP1, "pcie-tunnelling.json", "pci_tree.aer.bad_tlp",
     PcieTesters::Make<StressTrafficTestTester>(), false,
     "Correctable Error Status of the Advanced Error Reporting Extended Capability in adapter 0x00000008 is "
     "0x00000040.",
     "fail"},
};

INSTANTIATE_TEST_SUITE_P(Benches, PcieTesterCases, ::testing::ValuesIn(kTesterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Traffic sent through the bench's link below the entry under test while the
// ASPM L1 watch runs: the Part starts none, so the test does.
class TrafficThroughTheBench : public IPCIeTrafficGenerator
{
public:
    TrafficThroughTheBench(PciTree& tree, PCIeServices& services) : m_Tree(tree), m_Services(services) {}
    bool startTraffic(TrafficDirection direction) override { return startTraffic(direction, 1); }
    bool startTraffic(TrafficDirection, unsigned) override
    {
        const PCIEPort& entry = *m_Services.getEntryUnderTest();
        m_Tree.sendTraffic(PciAddress{0, entry.bus, entry.device, entry.function},
                           Clock::now() + std::chrono::seconds(10), std::chrono::seconds(10));
        return true;
    }
    bool stopTraffic() override { return true; }
    std::pair<bool, CSafeString> checkTrafficDumpFile() override { return {false, CSafeString("sent")}; }

private:
    PciTree& m_Tree;
    PCIeServices& m_Services;
};

TEST_F(PcieTesters, AspmL1IsEnteredAndTrafficTakesTheLinkOutAndBackIn)
{
    // The tester is made once the bench is installed.
    const MakeTester make = [this](PCIeServices* services, PCIeAnalyzerServices* analyzer, IPcieTesterCommon* common) {
        return std::make_unique<ASPML1Tester>(services, analyzer, common,
                                              std::make_unique<TrafficThroughTheBench>(Tree(), *services));
    };
    EXPECT_TRUE(RunTester(AN_HOST_DFP1, "pcie-tunnelling.json", {}, make));
    EXPECT_EQ(Count("Starting traffic for 1 minute"), 2u) << "both directions";
    EXPECT_TRUE(Logged("Boolean choice: Is there open PCIe slot?"));
    EXPECT_TRUE(Logged("Test passed for adapter 0x00000008."));
}

TEST_F(PcieTesters, AnL1ThatIsNeverEnteredFailsItsRequirement)
{
    EXPECT_FALSE(RunTester(AN_HOST_DFP1, "pcie-tunnelling.json", {"router.pcie.l1_never_entered"},
                           Make<ASPML1Tester>()));
    EXPECT_EQ(StatusOf("No entry to L1 in adapter 0x00000008."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("USB4: 11.2.1.2.1"), TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Starting traffic for 1 minute"));
}

// The operator picks the traffic tool of the programs' folder, which reads the
// faults of ZEL_BENCH's bench file.
TEST_F(PcieTesters, TheTrafficToolsEmptyDumpIsAnErrorWhileGeneratingTraffic)
{
    std::filesystem::create_directory_symlink(std::filesystem::path(FABRICTESTS_PROGRAM_FOLDER) / "tools",
                                              m_Folder.Path() / "tools");
    const std::string bench =
        (std::filesystem::path(FABRICTESTS_PROGRAM_FOLDER) / "benches" / "tools.pcie_traffic.no_dump.json").string();
    ::setenv("ZEL_BENCH", bench.c_str(), 1);
    const bool passed = RunTester(AN_HOST_DFP1, "tools.pcie_traffic.no_dump.json", {}, Make<ASPML1Tester>());
    ::unsetenv("ZEL_BENCH");
    EXPECT_FALSE(passed);
    EXPECT_EQ(StatusOf("Error while generating traffic in adapter 0x00000008:"), TEST_STATUS_ERROR);
}

// A hub's last ASPM phase reads its port's USB4 sideband channel support and
// needs the link to its partner in TBT3-Compatible Mode, which a USB4 partner
// does not give. (No hub set-up tunnels PCIe to a TBT3 partner: see below.)
TEST_F(PcieTesters, AHubsTbt3PhaseNeedsTheLinkInTbt3CompatibleMode)
{
    const MakeTester make = [this](PCIeServices* services, PCIeAnalyzerServices* analyzer, IPcieTesterCommon* common) {
        return std::make_unique<ASPML1Tester>(services, analyzer, common,
                                              std::make_unique<TrafficThroughTheBench>(Tree(), *services));
    };
    EXPECT_FALSE(RunTester(AN_HUB_DFP1, "pcie-tunnelling-hub.json", {}, make));
    EXPECT_TRUE(Logged("Checking TBT3 support..."));
    EXPECT_TRUE(Logged("to register 0xC (Link Configuration)"));
    EXPECT_EQ(StatusOf("TBT3 mode was not established in adapter 0x00000009."), TEST_STATUS_ERROR);
}

// The phase reads TBT3-Compatible Mode before it asks for another partner, so the
// hub's partner is a TBT3 router from the start, and no hub set-up tunnels PCIe to
// one: below the hub its enumeration as a TBT3 router sets no PCIe Tunneling On;
// above the hub it is the host, which the reset enumerates as a USB4 router.
TEST_F(PcieTesters, NoHubSetUpTunnelsPcieToATbt3Partner)
{
    const MakeTester make = [this](PCIeServices* services, PCIeAnalyzerServices* analyzer, IPcieTesterCommon* common) {
        return std::make_unique<ASPML1Tester>(services, analyzer, common,
                                              std::make_unique<TrafficThroughTheBench>(Tree(), *services));
    };
    const auto thrownOn = [&](SETUP_TYPE type) { return ThrownText([&] { RunInstalledTester(type, make); }); };
    // A TBT3 compliance device with the USB4 sideband, which the first check asks for.
    InstallEdited("pcie-tunnelling-hub.json",
                  {{"\"name\": \"PCIe partner device\",",
                    "\"name\": \"PCIe partner device\", \"variant\": \"tbt3\", \"vendor\": \"0x8086\", "
                    "\"product\": \"0x15D9\","}});
    EXPECT_EQ(thrownOn(AN_HUB_DFP1), "PCIe Tunneling is not enabled on 0 0 0 0 0 3 1. Unable to setup PCIe Path.");
    // A TBT3 host, on a host controller the set-up's enumeration knows as one.
    InstallEdited("pcie-tunnelling-hub-ufp.json",
                  {{"\"rings\": 12", "\"rings\": 12, \"device\": \"0x8A17\""},
                   {"\"name\": \"PCIe partner host\",", "\"name\": \"PCIe partner host\", \"variant\": \"tbt3\","}});
    EXPECT_EQ(thrownOn(AN_HUB_UFP1), "0 0 0 0 0 0 0: Router Enumeration failed: Failed to read the USB4 Version field "
                                     "in 0 0 0 0 0 0 0: Invalid USB4 Version: 0.0");
    EXPECT_FALSE(Logged("Checking ASPM L1 support...")) << "the tester never runs";
}

// At an upstream facing port the burst is the target read back: into a file of the test
// computer's own, never over the reference the analyzer's files folder holds.
TEST_F(PcieTesters, TheStressBurstReadBackLeavesTheReferenceTrafficFileAlone)
{
    const std::filesystem::file_time_type longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::path reference;
    // Made once the bench is installed, with the reference in place.
    const MakeTester make = [&](PCIeServices* services, PCIeAnalyzerServices* analyzer, IPcieTesterCommon* common) {
        reference = LocalAnalyzerFolder() / "PCIe_traffic_data.txt";
        std::filesystem::last_write_time(reference, longAgo);
        return std::make_unique<StressTrafficTestTester>(services, analyzer, common);
    };
    EXPECT_TRUE(RunTester(AN_DEV_UFP1, "pcie-tunnelling-device.json", {}, make));
    EXPECT_TRUE(Logged("Verified no uncorrectable or correctable errors reported. "));
    EXPECT_EQ(std::filesystem::last_write_time(reference), longAgo) << "the reference is only read";
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "0" / "PCIe_traffic_data.txt")) << "the target is removed";
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "PCIe_traffic_data.returned.txt")) << "and the copy read back";
}

// In a suite run the burst's target folder is the run's own, in its temporary folder, which goes
// with the run: nothing is left in the working folder, where the programs and the suites lie.
TEST_F(PcieTesters, TheStressBurstsTargetLiesInTheRunsOwnFolder)
{
    for (const SETUP_TYPE type : {AN_HOST_DFP1, AN_DEV_UFP1}) {
        SCOPED_TRACE(type);
        CTestSuiteLog suiteLog("PCIeTunneling", "UnitRuns", "", true);
        CAppState::TestSuiteLog(&suiteLog);
        const bool passed = RunTester(type, type == AN_HOST_DFP1 ? "pcie-tunnelling.json" : "pcie-tunnelling-device.json",
                                      {}, Make<StressTrafficTestTester>());
        CAppState::TestSuiteLog(nullptr);
        EXPECT_TRUE(passed);
        EXPECT_TRUE(std::filesystem::is_directory(suiteLog.GetTempDirectory().to_path() / "0"));
        EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "0")) << "no target root in the working folder";
        EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "PCIe_traffic_data.returned.txt"));
    }
}

// The bench files that state the stress scripts' verdict say where the burst's copy goes, as the
// test above finds it.
TEST_F(PcieTesters, TheBenchFilesSayTheStressBurstsTargetLiesInTheRunsOwnFolder)
{
    constexpr const char* kStated = "it is a file copy to a folder of the test computer";
    std::size_t stating = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FABRICTESTS_PROGRAM_FOLDER) /
                                                                 "benches")) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(kStated) == std::string::npos)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++stating;
        EXPECT_NE(text.find(R"((\"0\" in the run's temporary folder, the target root on this platform))"),
                  std::string::npos);
        EXPECT_EQ(text.find("in the working folder"), std::string::npos);
    }
    EXPECT_GT(stating, 0u);
}

// Without a saved trace the burst is not verified: the adapter fails before any script or register check.
TEST_F(PcieTesters, AStressBurstWithoutASavedTraceFails)
{
    for (const SETUP_TYPE type : {AN_HOST_DFP1, AN_DEV_UFP1}) {
        SCOPED_TRACE(type);
        // No one-lane recording options on the analyzer computer: the burst is never recorded.
        InstallEdited(type == AN_HOST_DFP1 ? "pcie-tunnelling.json" : "pcie-tunnelling-device.json",
                      {{"protocol_x1_Trigger.rec\"", "protocol_x1_Trigger.rec.missing\""}});
        EXPECT_FALSE(RunInstalledTester(type, Make<StressTrafficTestTester>()));
        EXPECT_EQ(StatusOf("Failed to get trace from analyzer. PCIe stress traffic was not verified."),
                  TEST_STATUS_ABORT);
        EXPECT_FALSE(Logged("check on trace.")) << "no script runs";
        EXPECT_FALSE(Logged("Verify no correctable PCIe errors reported"));
        EXPECT_TRUE(Logged("Failure in performing test for adapter 0x00000008."));
    }
}

// A router without a connected lane adapter gets no sideband access; its check aborts naming the router.
TEST_F(PcieTesters, TheSidebandCheckOfARouterWithoutAConnectedLaneAdapterAborts)
{
    const MakeTester make = [this](PCIeServices* services, PCIeAnalyzerServices* analyzer, IPcieTesterCommon* common) {
        return std::make_unique<ASPML1Tester>(services, analyzer, common,
                                              std::make_unique<TrafficThroughTheBench>(Tree(), *services));
    };
    std::string thrown;
    EXPECT_TRUE(RunTester(AN_DEV_UFP1, "pcie-tunnelling-device.json", {}, make, false, [&](IPcieTester& tester) {
        thrown = ThrownText([&] { dynamic_cast<ASPML1Tester&>(tester).checkSBChannelSupport(); });
    }));
    EXPECT_EQ(thrown, "No connected lane adapter on 0 0 0 0 0 0 1: its sideband channel cannot be read.");
}

} // namespace
