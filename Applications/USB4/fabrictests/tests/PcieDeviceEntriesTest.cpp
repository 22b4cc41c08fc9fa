// TD 11.002 to TD 11.020 in the test process on the chapter's benches: what
// the VIF lets run, what each port check finds against the faults it looks
// for, the recording that 11.002 starts again per adapter, the reset's edge of
// a host bridge without a capability list, the capability defaults of a
// product the table of known products does not hold, and the unplug at each
// set-up. (The suite runs through benchcmd are rows of the expectations list.)
#include "PcieBench.h"

#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "conformkit/log/Logger.h"
#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/vendor/AnalyzerVendor.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "fabricsvc/pci/PciCore.h"
#include "benchsim/EventLog.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using DeviceEntry = std::function<bool(SETUP_TYPE, CVendorInfoFile*, std::uint64_t noAnalyzer)>;

// The entries with their arguments in the order each takes them: segment 0, the VIF's first port
// component (counted from 1) and its first router (counted from 0).
DeviceEntry SixArguments(bool (*entry)(std::uint64_t, CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t,
                                       std::uint64_t))
{
    return [entry](SETUP_TYPE type, CVendorInfoFile* vif, std::uint64_t noAnalyzer) {
        return entry(type, vif, 0, 1, 0, noAnalyzer);
    };
}

const DeviceEntry kTd11002 = SixArguments(TD_11_002_SupportedTunnelSpeedTest);
const DeviceEntry kTd11003 = SixArguments(TD_11_003_UnsupportedLTSSMStatesTest);
const DeviceEntry kTd11004 = SixArguments(TD_11_004_HotResetTest);
const DeviceEntry kTd11005 = SixArguments(TD_11_005_LinkRetrainTest);
const DeviceEntry kTd11010 = SixArguments(TD_11_010_MaxPayloadSizeSupportTest);
const DeviceEntry kTd11011 = SixArguments(TD_11_011_PCIeStressTrafficTest);
const DeviceEntry kTd11012 = SixArguments(TD_11_012_PTMTest);
const DeviceEntry kTd11016 = SixArguments(TD_11_016_LTRTest);
const DeviceEntry kTd11018 = [](SETUP_TYPE type, CVendorInfoFile* vif, std::uint64_t) {
    return TD_11_018_ACSSupportTest(type, vif, 1, 0, 0, 0);
};
const DeviceEntry kTd11019 = SixArguments(TD_11_019_FPBSupportTest);
const DeviceEntry kTd11020 = SixArguments(TD_11_020_PathTeardownTest);

class PcieDeviceEntries : public PcieBenchTest
{
protected:
    bool Run(const DeviceEntry& entry, CVendorInfoFile* vif, SETUP_TYPE type = AN_DEV_UFP1,
             std::uint64_t noAnalyzer = 0)
    {
        // An analyzer an earlier test of this process left bound belongs to a bench that is gone:
        // dropping it inside the entry would log its abort there.
        sImplementer.reset();
        // A suite starts each test with a clean status.
        CAppState::Log()->BeginFunction();
        return entry(type, vif, noAnalyzer);
    }
    CVendorInfoFile* DeviceVif() { return ProgramsVif("usb4-pcie-device.xml"); }
    CVendorInfoFile* VifWithoutPcie()
    {
        using namespace vifsample;
        return VifOf(Product({VifRouter({VifField("USB4_PCIe_Switch_Vendor_ID", 0x1234),
                                         VifField("USB4_PCIe_Switch_Device_ID", 0x15EF)})}) +
                     Component({VifField("USB4_UFP_Supported", 1), VifField("USB4_PCIe_Tunneling_Supported", 0)}));
    }
    // Where the first line holding the text stands in the log, from line `from` on; the log's
    // length when none does.
    std::size_t Position(const std::string& text, std::size_t from = 0) const
    {
        const std::vector<std::string> lines = Lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return i;
        return lines.size();
    }
};

// The device router with a second PCIe upstream adapter: two adapters under test.
const std::pair<std::string, std::string> kSecondPcieAdapter{R"("type": "pcieUp"
        })",
                                                             R"("type": "pcieUp"
        },
        {
          "number": 9,
          "type": "pcieUp"
        })"};

constexpr const char* kNoPcieSupport = "DUT does not support PCIe tunneling.  Exiting test.\n";
constexpr const char* kHubRule = "Hubs are required to support PCIe tunneling.";

TEST_F(PcieDeviceEntries, TheVifGateEndsTheTestOfAProductWithoutPcieTunnellingAndFailsAHubWhereItsRuleHolds)
{
    const struct
    {
        const char* name;
        const DeviceEntry& entry;
        // The adapter-loop tests fail a hub; the tester-driven ones have no hub rule.
        bool hubRule;
    } entries[] = {{"11.002", kTd11002, true}, {"11.010", kTd11010, true}, {"11.005", kTd11005, false},
                   {"11.012", kTd11012, false}};
    for (const auto& e : entries)
        for (const SETUP_TYPE type : {AN_DEV_UFP1, AN_HUB_UFP1}) {
            SCOPED_TRACE(std::string(e.name) + " set-up " + std::to_string(type));
            Install("pcie-rootports.json");
            const bool failsTheHub = e.hubRule && type == AN_HUB_UFP1;
            EXPECT_EQ(Run(e.entry, VifWithoutPcie(), type), !failsTheHub);
            EXPECT_TRUE(Logged(kNoPcieSupport));
            EXPECT_EQ(StatusOf(kHubRule), failsTheHub ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
            EXPECT_FALSE(Logged("Setting up PCIe path")) << "nothing is set up";
            if (!e.hubRule) {
                EXPECT_FALSE(Logged("Starting Analyzer.")) << "no recording before the gate";
            }
        }
}

// The analyzer it initialised for its speed is released, so that the next test finds the unit free.
TEST_F(PcieDeviceEntries, TheStressTestInitialisesTheSetUpBeforeItsGateAndLeavesTheAnalyzerFree)
{
    Install("pcie-rootports.json");
    EXPECT_TRUE(Run(kTd11011, VifWithoutPcie()));
    ASSERT_TRUE(Logged(kNoPcieSupport));
    EXPECT_LT(Position("Found paired PCIe adapters"), Position(kNoPcieSupport)) << "the set-up comes first";
    EXPECT_FALSE(Logged("Starting Analyzer."));
    EXPECT_FALSE(Logged("Setting up PCIe path"));
    EXPECT_GT(Position("Released Analyzer."), Position(kNoPcieSupport));
    EXPECT_TRUE(Run(kTd11003, DeviceVif())) << "the next test on the same bench";
    EXPECT_FALSE(Logged("is bound to another analyzer object"));
}

TEST_F(PcieDeviceEntries, LtssmStatesFailOncePerFindingOnTheTunnelledPort)
{
    const struct
    {
        std::initializer_list<const char*> faults;
        std::size_t l0s;
        std::size_t substates;
    } cases[] = {{{}, 0, 0},
                 {{"pci_tree.aspm.l0s_supported"}, 1, 0},
                 {{"pci_tree.l1ss.present"}, 0, 1},
                 {{"pci_tree.aspm.l0s_supported", "pci_tree.l1ss.present"}, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.faults.size()) + " faults");
        Install("pcie-rootports.json", c.faults);
        EXPECT_EQ(Run(kTd11003, DeviceVif()), c.l0s + c.substates == 0);
        EXPECT_EQ(Count("Unexpected L0 support was found"), c.l0s);
        EXPECT_EQ(Count("Unexpected L1 PM substates capability was found"), c.substates);
        EXPECT_EQ(Count("USB4: 11.2.1.2.2"), c.l0s + c.substates);
        EXPECT_EQ(Count("PCIe port L0 not supported, verified"), 1 - c.l0s);
        EXPECT_EQ(Count("PCIe port L1 PM substates capability doesn't exist, verified"), 1 - c.substates);
    }
}

TEST_F(PcieDeviceEntries, OnlyAVersionOneRoutersPortsMustDeclare128BytePayloads)
{
    const struct
    {
        const char* bench;
        const char* fault;
        const char* field;
        bool passes;
    } cases[] = {
        // The device's own upstream port: 256 bytes, as its bench gives (its partner's root port declares 512).
        {"pcie-rootports.json", nullptr, "Device Capabilities Max Payload Size Support field: 1 ", true},
        {"pcie-rootports.json", "pci_tree.payload.mps_256", "Device Capabilities Max Payload Size Support field: 1 ",
         true},
        {"pcie-rootports-v1.json", nullptr, "Device Capabilities Max Payload Size Support field: 0 ", true},
        {"pcie-rootports-v1.json", "pci_tree.payload.mps_256",
         "Device Capabilities Max Payload Size Support field: 1 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bench) + (c.fault ? c.fault : ""));
        if (c.fault)
            Install(c.bench, {c.fault});
        else
            Install(c.bench);
        const bool v1 = std::string(c.bench) == "pcie-rootports-v1.json";
        EXPECT_EQ(Run(kTd11010, v1 ? ProgramsVif("usb4-pcie-device-v1.xml") : DeviceVif()), c.passes);
        EXPECT_TRUE(Logged(c.field));
        EXPECT_EQ(Logged("Verify Max Payload Size Supported field declares 128B support.  USB4 V1 only."), v1);
        EXPECT_EQ(StatusOf("USB4: 11.2.3.1"), c.passes ? std::nullopt : std::optional(TEST_STATUS_FAIL));
    }
}

// Where the set-up tests an upstream-facing port the checks read the product's own upstream port,
// below its partner's port above the tunnel; where it tests a downstream-facing one, the product's
// port above the tunnel. A fault of the product's upstream port alone fails the first and not the second.
TEST_F(PcieDeviceEntries, ThePortChecksReadTheProductsOwnPort)
{
    const struct
    {
        const char* bench;
        const char* fault;
        SETUP_TYPE type;
        const char* vif;
        const DeviceEntry& entry;
        const char* line;
        const char* requirement; // null: the test passes
    } cases[] = {
        {"pcie-rootports.json", nullptr, AN_DEV_UFP1, "usb4-pcie-device.xml", kTd11002,
         "PCIe port Max Link Speed verified, BDF:1.0.0", nullptr},
        {"pcie-rootports.json", "router.pcie.upstream_link_native", AN_DEV_UFP1, "usb4-pcie-device.xml", kTd11002,
         "BDF:1.0.0 Port type:5 .", "USB4: 11.2.1.1"},
        {"pcie-rootports.json", "router.pcie.upstream_link_native", AN_DEV_UFP1, "usb4-pcie-device.xml", kTd11003,
         "Unexpected L0 support was found", "USB4: 11.2.1.2.2"},
        {"pcie-rootports-v1.json", "router.pcie.upstream_mps_256", AN_DEV_UFP1, "usb4-pcie-device-v1.xml", kTd11010,
         "BDF:1.0.0 Port type:5, DeviceID:0x15EF1234 .", "USB4: 11.2.3.1"},
        {"pcie-tunnelling-hub-ufp.json", nullptr, AN_HUB_UFP1, "usb4-pcie-hub.xml", kTd11002,
         "PCIe port Max Link Speed verified, BDF:3.0.0", nullptr},
        {"pcie-tunnelling-hub-ufp.json", "router.pcie.upstream_link_native", AN_HUB_UFP1, "usb4-pcie-hub.xml",
         kTd11002, "BDF:3.0.0 Port type:5 .", "USB4: 11.2.1.1"},
        {"pcie-tunnelling-hub-ufp.json", "router.pcie.upstream_link_native", AN_HUB_UFP1, "usb4-pcie-hub.xml",
         kTd11003, "BDF:3.0.0 Port type:5 .", "USB4: 11.2.1.2.2"},
        {"pcie-tunnelling-hub.json", "router.pcie.upstream_link_native", AN_HUB_DFP1, "usb4-pcie-hub.xml", kTd11002,
         "PCIe port Max Link Speed verified, BDF:4.1.0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bench) + " " + (c.fault ? c.fault : "conforming") + ", " + c.line);
        if (c.fault)
            Install(c.bench, {c.fault});
        else
            Install(c.bench);
        EXPECT_EQ(Run(c.entry, ProgramsVif(c.vif), c.type), c.requirement == nullptr);
        EXPECT_TRUE(Logged(c.line));
        if (c.requirement) {
            EXPECT_EQ(StatusOf(c.requirement), TEST_STATUS_FAIL);
        }
    }
}

// The first adapter's background check stops the recording; the next adapter records again.
TEST_F(PcieDeviceEntries, TheSpeedTestRecordsAgainForEveryAdapterAfterTheFirst)
{
    InstallEdited("pcie-rootports.json", {kSecondPcieAdapter});
    EXPECT_TRUE(Run(kTd11002, DeviceVif()));
    EXPECT_EQ(Count("Starting verification for adapter number"), 2u);
    EXPECT_EQ(Count("Starting Analyzer."), 2u);
    EXPECT_EQ(Count("Stopping analyzer and processing trace...."), 2u);
    EXPECT_FALSE(Logged("PCIe Background Check was not run."));
}

// Without any capability list the reset's search of the host bridge aborts: the path comes down,
// then TMU, before the abort is written, and the next adapter is not visited. With one it walks on.
TEST_F(PcieDeviceEntries, AHostBridgeWithoutACapabilityListAbortsTheHotReset)
{
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list);
        if (list)
            Install("pcie-rootports.json");
        else
            InstallEdited("pcie-rootports.json",
                          {{R"("capabilityList": true)", R"("capabilityList": false)"}, kSecondPcieAdapter});
        EXPECT_EQ(Run(kTd11004, DeviceVif()), list);
        EXPECT_EQ(Logged("No Capabilities Found."), !list);
        if (list)
            continue;
        EXPECT_EQ(Count("Starting verification for adapter number"), 1u);
        const std::size_t abort = Position("Status: FAILED (aborted)");
        EXPECT_LT(Position("Tearing down PCIe path"), Position("Setting TSPacketInterval to 0x0"));
        EXPECT_LT(Position("Setting TSPacketInterval to 0x0"), abort);
        EXPECT_LT(abort, Lines().size());
    }
}

// Part 2 of the path teardown: a host or a hub under test whose device is unplugged from its
// downstream facing port (the benches' operator takes the device below away).
TEST_F(PcieDeviceEntries, ADownstreamFacingPortClearsPathEnableWhenItsDeviceIsUnpluggedUnlessTheFaultKeepsIt)
{
    const struct
    {
        const char* bench;
        SETUP_TYPE type;
        const char* vif;
        const char* adapter;
    } cases[] = {{"pcie-tunnelling.json", AN_HOST_DFP1, "usb4-pcie-sample.xml", "0 0 0 0 0 0 0 port 8"},
                 {"pcie-tunnelling-hub.json", AN_HUB_DFP1, "usb4-pcie-hub.xml", "0 0 0 0 0 0 1 port 9"}};
    for (const auto& c : cases)
        for (const bool kept : {false, true}) {
            SCOPED_TRACE(std::string(c.bench) + (kept ? " with its fault" : ""));
            if (kept)
                Install(c.bench, {"router.pcie.path_enable_kept"});
            else
                Install(c.bench);
            EXPECT_EQ(Run(kTd11020, ProgramsVif(c.vif), c.type), !kept);
            EXPECT_TRUE(Logged("Part 2 - DFP Test"));
            EXPECT_FALSE(Logged("Part 1 - UFP Test"));
            EXPECT_EQ(StatusOf("USB4: 11.3.2.1"), kept ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
            EXPECT_EQ(Logged("Path Enable bit value 1 is not as expected(0)"), kept);
            EXPECT_EQ(Logged(std::string("LTSSM Detect state verified for ") + c.adapter), true)
                << "the link below is gone while the device is away";
            EXPECT_LT(Position("Prompt user to disconnect USB4 device."),
                      Position("Prompt user to reconnect USB4 device."));
        }
}

// Part 1 at a hub's upstream facing port: the operator takes the hub from the host.
TEST_F(PcieDeviceEntries, AHubsUpstreamFacingPortComesBackWithRstSetUntilThePathIsUpUnlessTheFaultKeepsIt)
{
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        if (stuck)
            Install("pcie-tunnelling-hub-ufp.json", {"router.pcie.rst_stuck"});
        else
            Install("pcie-tunnelling-hub-ufp.json");
        EXPECT_EQ(Run(kTd11020, ProgramsVif("usb4-pcie-hub.xml"), AN_HUB_UFP1), !stuck);
        EXPECT_TRUE(Logged("Part 1 - UFP Test"));
        EXPECT_TRUE(Logged("Verified ADP_PCIE_CS_0 RST bit for 0 0 0 0 0 0 1 port 8 verified to be 1"));
        EXPECT_EQ(Logged("ADP_PCIE_CS_0 RST for 0 0 0 0 0 0 1 port 8 value 1 is not as expected(0)"), stuck);
        EXPECT_EQ(StatusOf("USB4: 11.3.2.2"), stuck ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
        EXPECT_EQ(TheBench()
                      .events()
                      .select([](const BenchEvent& e) {
                          return e.kind == BenchEventKind::Plug && e.text.find("PCIe hub under test") != std::string::npos;
                      })
                      .empty(),
                  false)
            << "the hub itself was unplugged";
    }
}

// After the reset each bridge of the switch that carries the capability reads 0; a fault that
// leaves it set fails every one of them, the walk going on past each failure.
TEST_F(PcieDeviceEntries, EachCapabilityDefaultFailsEveryBridgeOfTheSwitchThatKeepsItsCapabilitySet)
{
    const struct
    {
        const char* name;
        const DeviceEntry& entry;
        const char* fault;
        const char* passLine;
        const char* failureLine;
        const char* requirement;
        std::size_t bridges;
    } cases[] = {
        {"11.016", kTd11016, "pci_tree.ltr.not_default", "LTR Capability default value verified:",
         "Unexpected LTR Capability register value:", "USB4: 11.2.3.2", 1},
        {"11.018", kTd11018, "pci_tree.acs.not_default", "ACS Capability default value verified:",
         "Unexpected ACS Capability register value:", "USB4: 11.2.3.4", 1},
        {"11.019", kTd11019, "pci_tree.fpb.not_default", "FPB Capability default value verified:",
         "Unexpected FPB Capability register value:", "USB4: 11.2.3.5", 2},
    };
    for (const auto& c : cases)
        for (const bool faulty : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (faulty ? " with its fault" : ""));
            if (faulty)
                Install("pcie-rootports.json", {c.fault});
            else
                Install("pcie-rootports.json");
            EXPECT_EQ(Run(c.entry, DeviceVif()), !faulty);
            EXPECT_EQ(Count(c.passLine), faulty ? 0 : c.bridges);
            EXPECT_EQ(Count(c.failureLine), faulty ? c.bridges : 0);
            EXPECT_EQ(Count(c.requirement), faulty ? c.bridges : 0);
            EXPECT_FALSE(Logged("No Up/Down stream PCIe switch found"));
        }
}

// A router the table of known products does not hold: its switch ports carry the device ID its VIF
// declares. On a host under test the same switch, below the same root port, is reset by each test
// in turn, so the second and third find it still at the defaults the first one's reset left.
TEST_F(PcieDeviceEntries, TheCapabilityDefaultsOfAnUnlistedProductAreFoundByTheSwitchIdOfItsVif)
{
    const struct
    {
        const char* bench;
        SETUP_TYPE type;
        const char* vif;
        const char* route;
    } cases[] = {{"pcie-tunnelling.json", AN_HOST_DFP1, "usb4-pcie-sample.xml", "0 0 0 0 0 0 0"},
                 {"pcie-tunnelling-hub-ufp.json", AN_HUB_UFP1, "usb4-pcie-hub.xml", "0 0 0 0 0 0 1"},
                 {"pcie-tunnelling-hub.json", AN_HUB_DFP1, "usb4-pcie-hub.xml", "0 0 0 0 0 0 1"}};
    const struct
    {
        const char* name;
        const DeviceEntry& entry;
        const char* passLine;
    } entries[] = {{"11.016", kTd11016, "LTR Capability default value verified:"},
                   {"11.018", kTd11018, "ACS Capability default value verified:"},
                   {"11.019", kTd11019, "FPB Capability default value verified:"}};
    for (const auto& c : cases) {
        Install(c.bench);
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(c.bench) + " " + e.name);
            EXPECT_TRUE(Run(e.entry, ProgramsVif(c.vif), c.type));
            EXPECT_TRUE(Logged(std::string("Router ") + c.route +
                               " is not a known product: its PCIe switch device ID 0x1150 is taken from the VIF."));
            EXPECT_TRUE(Logged(e.passLine));
            EXPECT_FALSE(Logged("No PCIe ports found to recover."));
        }
    }
}

// Disabling the host port's second lane trains the bonded link again; the ACS test sets its path
// up across that link once it is back, however long the training takes.
TEST_F(PcieDeviceEntries, TheAcsTestSetsItsPathUpOnceTheHostLinkIsBackWithoutItsSecondLane)
{
    InstallEdited("pcie-tunnelling-hub.json", {{R"("bonding": true,)", R"("bonding": true, "trainingTimeMs": 500,)"}});
    EXPECT_TRUE(Run(kTd11018, ProgramsVif("usb4-pcie-hub.xml"), AN_HUB_DFP1));
    const std::size_t disabled = Position("Lane 2 disabled.");
    const std::size_t polled = Position("Polling 0 0 0 0 0 0 0 Adapter 1 for CL0", disabled);
    ASSERT_LT(polled, Lines().size());
    EXPECT_LT(polled, Position("Setting up PCIe path", disabled));
    EXPECT_FALSE(Logged("ERR_CONN Error from Router"));
}

// A host under test: the root port by its ID, below it the compliance router's switch port by
// the compliance router's product identifier, and the reset from the root port.
TEST_F(PcieDeviceEntries, TheLtrTestOfAHostUnderTestResetsBelowItsRootPort)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty);
        if (faulty)
            Install("pcie-rootports.json", {"pci_tree.ltr.not_default"});
        else
            Install("pcie-rootports.json");
        EXPECT_EQ(Run(kTd11016, SampleVif(), AN_HOST_DFP1), !faulty);
        EXPECT_TRUE(Logged("Looking for PCIE Root Port that matches VID-PID:0x00009A27:"));
        EXPECT_TRUE(Logged("Looking for PCIE Downstream Port that matches VID-PID:0x000015EF:"));
        EXPECT_TRUE(Logged("Enter secondary bus reset from port BDF:0.7.0"));
        EXPECT_FALSE(Logged("Looking for PCIE Upstream Port")) << "the device branch is not taken";
        EXPECT_EQ(StatusOf("USB4: 11.2.3.2"), faulty ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
    }
}

// The ACS and FPB tests compare the router under test's own switch, which they look for by its
// device ID on every host. A host whose PCIe downstream adapters are root ports has none: the
// search says so as an error and the test ends without a verdict of its checks, its path torn
// down; a host with a switch of its own still has it compared.
TEST_F(PcieDeviceEntries, TheAcsAndFpbTestsEndInErrorOnAHostWithoutASwitchOfItsOwn)
{
    const struct
    {
        const char* bench;
        const char* vif;
        bool rootPorts;
    } hosts[] = {{"pcie-tunnelling-rootports.json", "usb4-pcie-rootport-host.xml", true},
                 {"pcie-tunnelling.json", "usb4-pcie-sample.xml", false}};
    const struct
    {
        const char* name;
        const DeviceEntry& entry;
        const char* passLine;
        // How the search's end is written: the error line, or the text of the abort it throws.
        const char* notFoundLine;
        TEST_STATUS notFoundStatus;
    } entries[] = {{"11.018", kTd11018, "ACS Capability default value verified:",
                    "RUT PCIe Upstream Port Was Not Found", TEST_STATUS_ERROR},
                   {"11.019", kTd11019, "FPB Capability default value verified:",
                    "Zel Error: RUT PCIe Upstream Port Was Not Found", TEST_STATUS_ABORT}};
    for (const auto& h : hosts)
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(h.bench) + " " + e.name);
            Install(h.bench);
            EXPECT_EQ(Run(e.entry, ProgramsVif(h.vif), AN_HOST_DFP1), !h.rootPorts);
            EXPECT_TRUE(Logged("Looking for PCIE Upstream Port")) << "the device branch is taken on every host";
            EXPECT_EQ(StatusOfLine(e.notFoundLine), h.rootPorts ? std::optional(e.notFoundStatus) : std::nullopt);
            EXPECT_EQ(Logged(e.passLine), !h.rootPorts);
            EXPECT_EQ(Logged("Enter secondary bus reset"), !h.rootPorts);
            EXPECT_TRUE(Logged("Tearing down PCIe path"));
            EXPECT_FALSE(Logged("Skipping test..."));
        }
}

// A device that does not come back: the set-up fails while it is unplugged, and the path guard
// tears down the host's end only, before the failure is written.
TEST_F(PcieDeviceEntries, AFailureWhileTheDeviceIsUnpluggedTearsDownOnlyTheHostsEnd)
{
    InstallEdited("pcie-rootports.json", {{R"("action": "plug",)", ""}});
    EXPECT_FALSE(Run(kTd11020, DeviceVif()));
    const std::vector<std::string> lines = Lines();
    const std::size_t reconnect = Position("Prompt user to reconnect USB4 device.");
    const std::size_t failure = Position("No port out of CLd state was found");
    ASSERT_LT(reconnect, failure);
    std::size_t hostHops = 0;
    for (std::size_t i = reconnect; i < failure; ++i) {
        EXPECT_EQ(lines[i].find("Writing 0 to valid bit in Router 0 0 0 0 0 0 1"), std::string::npos) << lines[i];
        hostHops += lines[i].find("Writing 0 to valid bit in Router 0 0 0 0 0 0 0") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(hostHops, 2u) << "both of the host's hops";
    EXPECT_TRUE(Logged("Show info to user: Disconnect device from PUT and press OK."));
}

// The hot reset judges what is below the reset: the switch upstream port on the entry's buses
// (at a host or a hub's downstream facing port the first of the whole tree is one above the
// entry), and the product's own function once the header is back, never the test computer's
// host interface below a host.
TEST_F(PcieDeviceEntries, TheHotResetReadsThePortBelowTheResetAndTheProductsFunction)
{
    const struct
    {
        const char* name;
        const char* bench;
        const char* fault; // null: conforming
        SETUP_TYPE type;
        const char* vif;
        const char* line;
    } cases[] = {
        {"host", "pcie-tunnelling.json", nullptr, AN_HOST_DFP1, "usb4-pcie-sample.xml", "Secondary bus reset verified."},
        {"hub DFP", "pcie-tunnelling-hub.json", nullptr, AN_HUB_DFP1, "usb4-pcie-hub.xml",
         "Secondary bus reset verified."},
        {"hub UFP", "pcie-tunnelling-hub-ufp.json", nullptr, AN_HUB_UFP1, "usb4-pcie-hub.xml",
         "Secondary bus reset verified."},
        {"host, Command kept", "pcie-tunnelling.json", "pci_tree.sbr.command_kept", AN_HOST_DFP1,
         "usb4-pcie-sample.xml", "Unexpected value: 0x00100006 in Command register bits 2,3, expected: 0"},
        {"hub UFP, Command kept", "pcie-tunnelling-hub-ufp.json", "pci_tree.sbr.command_kept", AN_HUB_UFP1,
         "usb4-pcie-hub.xml", "Unexpected value: 0x00100006 in Command register bits 2,3, expected: 0"},
        {"device, link not back", "pcie-rootports.json", "pci_tree.sbr.link_stays_down", AN_DEV_UFP1,
         "usb4-pcie-device.xml", "PCIe access value:0xFFFFFFFF unexpected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault != nullptr)
            Install(c.bench, {c.fault});
        else
            Install(c.bench);
        EXPECT_EQ(Run(kTd11004, ProgramsVif(c.vif), c.type), c.fault == nullptr);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_TRUE(Logged("No access to PCIe config space verified.")) << "nothing below answers during the reset";
        EXPECT_EQ(StatusOf("USB4: 11.2.1"), c.fault != nullptr ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
    }
}

// The reset keeps the operating system out by clearing one enable of the root port's Slot
// Control; its other bits stay as they were.
TEST_F(PcieDeviceEntries, TheHotResetClearsOnlyTheDataLinkLayerStateChangedEnable)
{
    constexpr unsigned kSlotControlDword = 22;
    constexpr std::uint32_t kHotPlugInterruptEnable = 0x0020;
    constexpr std::uint32_t kDllStateChangedEnable = 0x1000;
    Install("pcie-rootports.json");
    ASSERT_EQ(core::Core_WritePciConfig32(0, 7, 0, kSlotControlDword, kHotPlugInterruptEnable | kDllStateChangedEnable,
                                          0xFFFF),
              0u);
    EXPECT_TRUE(Run(kTd11004, DeviceVif()));
    unsigned slot = 0;
    core::Core_ReadPciConfig32(0, 7, 0, kSlotControlDword, &slot);
    EXPECT_EQ(slot & (kHotPlugInterruptEnable | kDllStateChangedEnable), kHotPlugInterruptEnable);
}

// The sixth argument: no analyzer is asked for its speed; the set-up and the performer get the highest.
TEST_F(PcieDeviceEntries, WithoutTheAnalyzerNoEntryAsksItsSpeed)
{
    const struct
    {
        const char* name;
        const DeviceEntry& entry;
    } entries[] = {{"11.002", kTd11002}, {"11.005", kTd11005}, {"11.011", kTd11011}, {"11.016", kTd11016}};
    for (const auto& e : entries)
        for (const std::uint64_t noAnalyzer : {0u, 1u}) {
            SCOPED_TRACE(std::string(e.name) + (noAnalyzer ? " without the analyzer" : ""));
            Install("pcie-rootports.json");
            Run(e.entry, DeviceVif(), AN_DEV_UFP1, noAnalyzer);
            EXPECT_EQ(Logged("Getting Max Supported Speed through Analyzer..."), noAnalyzer == 0);
            EXPECT_TRUE(Logged("Starting verification for adapter number 8...") ||
                        Logged("Test passed for adapter 0x00000008.") ||
                        Logged("Failure in performing test for adapter 0x00000008."))
                << "the adapter is visited either way";
        }
}

// Part 1 on the device: the operator is told to unplug and then to plug again, each an
// information prompt that waits for the operator's OK rather than timing out.
TEST_F(PcieDeviceEntries, TheDevicesPathTeardownAsksTheOperatorToUnplugThenToPlugAgain)
{
    Install("pcie-rootports.json");
    EXPECT_TRUE(Run(kTd11020, DeviceVif()));
    std::vector<std::string> prompts;
    for (const BenchEvent& event :
         TheBench().events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt; }))
        prompts.push_back(event.text.substr(0, event.text.find(" raised;")));
    const std::vector<std::string> expected{
        R"(information prompt "Disconnect device from PUT and press OK.")",
        R"(information prompt "Disconnect device from PUT and press OK." answered by the operator: OK)",
        R"(information prompt "Reconnect USB4 device to same port and press OK.")",
        R"(information prompt "Reconnect USB4 device to same port and press OK." answered by the operator: OK)"};
    EXPECT_EQ(prompts, expected);
    EXPECT_TRUE(Logged("Part 1 - UFP Test"));
    EXPECT_FALSE(Logged("Part 2 - DFP Test"));
}

} // namespace
