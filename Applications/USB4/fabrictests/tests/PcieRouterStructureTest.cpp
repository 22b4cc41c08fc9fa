// TD 11.001 in the test process on the chapter's benches: each set-up class
// finds the structure its kind needs, the VIF decides what is looked for, and
// a router whose functions carry another maker's IDs fails the requirement of
// its kind. (The suite runs through benchcmd are rows of the expectations list.)
#include "PcieBench.h"

#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

namespace {

constexpr std::uint64_t kTd11Segment = 0;
constexpr std::uint64_t kTd11VifPort = 1;
constexpr std::uint64_t kTd11VifRouter = 0;
constexpr std::uint64_t kTd11WithAnalyzer = 0;
constexpr std::uint64_t kTd11NoAnalyzer = 1;

class PcieRouterStructure : public PcieBenchTest
{
protected:
    bool Run(SETUP_TYPE type, CVendorInfoFile* vif, std::uint64_t noAnalyzer = kTd11WithAnalyzer)
    {
        return TD_11_001_RouterStructureTest(type, vif, kTd11Segment, kTd11VifPort, kTd11VifRouter, noAnalyzer);
    }
};

struct StructureCase
{
    const char* bench;
    SETUP_TYPE type;
    const char* fault;
    bool passes;
    const char* line;
    const char* requirement;
};

TEST_F(PcieRouterStructure, EachSetupClassFindsTheStructureOfItsKind)
{
    const StructureCase cases[] = {
        {"pcie-tunnelling.json", AN_HOST_DFP1, nullptr, true, "Found PCIe downstream port at 0-2.1.0 (0x11501234)",
         nullptr},
        {"pcie-tunnelling-hub.json", AN_HUB_UFP1, nullptr, true, "Found PCIe upstream port at 0-3.0.0 (0x11501234)",
         nullptr},
        {"pcie-tunnelling-hub.json", AN_HUB_DFP1, nullptr, true, "Found PCIe downstream port at 0-4.1.0 (0x11501234)",
         nullptr},
        {"pcie-tunnelling-device.json", AN_DEV_UFP1, nullptr, true, "Found PCIe endpoint at 0-5.0.0 (0x11511234)",
         nullptr},
        {"pcie-tunnelling.json", AN_HOST_DFP1, "router.pcie.foreign_ids", false,
         "Did not find PCIe switch or root port that matched VID-PID in VIF.", "USB4: 11.1"},
        {"pcie-tunnelling-hub.json", AN_HUB_UFP1, "router.pcie.foreign_ids", false,
         "Did not find PCIe switch or an endpoint that matched VID-PID in VIF.", "USB4: 11.3"},
        {"pcie-tunnelling-device.json", AN_DEV_UFP1, "router.pcie.foreign_ids", false,
         "Did not find PCIe switch or an endpoint that matched VID-PID in VIF.", "USB4: 11.5"},
        {"pcie-tunnelling-device.json", AN_DEV_UFP1, "router.pcie.ltssm_stuck", false,
         "Did not find PCIe switch or an endpoint that matched VID-PID in VIF.", "USB4: 11.5"},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(std::string(c.bench) + " set-up " + std::to_string(c.type) + (c.fault ? c.fault : ""));
        if (c.fault) {
            Install(c.bench, {c.fault});
        } else {
            Install(c.bench);
        }
        EXPECT_EQ(Run(c.type, SampleVif()), c.passes);
        EXPECT_TRUE(Logged(c.line));
        if (c.requirement) {
            EXPECT_EQ(StatusOf(c.requirement), TEST_STATUS_FAIL);
        }
        EXPECT_TRUE(Logged("Stopping analyzer and processing trace...."));
    }
}

// What the VIF declares decides what is looked for.
TEST_F(PcieRouterStructure, AProductWithoutPCIeTunnellingEndsTheTestAtOnceAndAHubFails)
{
    using namespace vifsample;
    for (const SETUP_TYPE type : {AN_HOST_DFP1, AN_HUB_UFP1}) {
        SCOPED_TRACE(type);
        Install(type == AN_HOST_DFP1 ? "pcie-tunnelling.json" : "pcie-tunnelling-hub.json");
        CVendorInfoFile* vif = VifOf(Product({VifRouter({VifField("USB4_PCIe_Switch_Vendor_ID", 0x1234),
                                                      VifField("USB4_PCIe_Switch_Device_ID", 0x1150)})}) +
                                     Component({VifField("USB4_PCIe_Tunneling_Supported", 0)}));
        EXPECT_EQ(Run(type, vif), type == AN_HOST_DFP1);
        EXPECT_TRUE(Logged("DUT does not support PCIe tunneling.  Exiting test.\n"));
        EXPECT_EQ(Logged("Hubs are required to support PCIe tunneling."), type == AN_HUB_UFP1);
        EXPECT_FALSE(Logged("Starting Analyzer.")) << "nothing else runs";
        EXPECT_FALSE(Logged("Setting up PCIe path"));
    }
}

TEST_F(PcieRouterStructure, AHostWhoseSwitchIdIsZeroOnlyLooksForRootPorts)
{
    using namespace vifsample;
    Install("pcie-tunnelling.json");
    CVendorInfoFile* vif = VifOf(Product({VifRouter({})}) + Component({VifField("USB4_PCIe_Tunneling_Supported", 1)}));
    EXPECT_FALSE(Run(AN_HOST_DFP1, vif));
    EXPECT_FALSE(Logged("Looking for PCIE Downstream Port"));
    EXPECT_TRUE(Logged("Looking for PCIE Root Port that matches VID-PID:0x00000000:\n"));
    EXPECT_EQ(StatusOf("USB4: 11.1"), TEST_STATUS_FAIL);
}

TEST_F(PcieRouterStructure, WithoutAnAnalyzerNothingIsRecorded)
{
    Install("pcie-tunnelling.json");
    EXPECT_TRUE(Run(AN_HOST_DFP1, SampleVif(), kTd11NoAnalyzer));
    EXPECT_FALSE(Logged("Starting Analyzer."));
    EXPECT_FALSE(Logged("Stopping analyzer and processing trace...."));
    EXPECT_FALSE(Logged("PCIe Background Check was not run."));
}

TEST_F(PcieRouterStructure, NoVifIsAnAbortNotACrash)
{
    Install("pcie-tunnelling.json");
    EXPECT_FALSE(Run(AN_HOST_DFP1, nullptr));
    EXPECT_TRUE(Logged("No VIF given."));
}

} // namespace
