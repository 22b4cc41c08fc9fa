// The TBT3 fixture and the lane initialisation and single-lane link tests in
// the test process, with the analyzer in the link to the compliance device.
//
//   hub set-up (9):                 device set-up (13):
//   [Host]                          [Host]
//     1 |                             1 |
//   [Hub 0 0 0 0 0 0 1]  UUT          [Compliance 0 0 0 0 0 0 1]  TBT3 router
//     3 |  analyzer                   3 |  analyzer
//   [Compliance 0 0 0 0 0 3 1]        [Device 0 0 0 0 0 3 1]  UUT
#include "TestsBench.h"

#include "benchsim/operator/OperatorRule.h"
#include "benchsim/fabric/FabricSpec.h"
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include <algorithm>
#include <cstdio>

using namespace analyzerbench;

namespace {

constexpr std::uint16_t kTbt3SidebandDevice = 0x15D2; // a TBT3-sideband compliance device
constexpr std::uint16_t kUsb4SidebandDevice = 0x15D9; // a USB4-sideband one
constexpr std::uint64_t kPassiveCable = 0;
constexpr std::uint64_t kUsb4ActiveCable = 2;

class Tbt3OnBench : public TestsOnPollingBench
{
protected:
    static fabric::RouterSpec Compliance(std::uint16_t productId)
    {
        fabric::RouterSpec spec;
        spec.variant = fabric::RouterVariant::Tbt3;
        spec.sideband = productId == kUsb4SidebandDevice ? fabric::SidebandChannel::Usb4 : fabric::SidebandChannel::Tbt3;
        spec.productId = productId;
        return spec;
    }
    static AnalyzerSetup Tbt3Analyzer()
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.files["C:\\Program Files/Norvane Test Suite/Quorren/version.json"] = "{ \"version\": \"Quorren v1.8.1.0\" }\n";
        for (const char* file : {"TBT3LogicalLayer.rec", "TBT3LogicalLayerVConnThru.rec"})
            setup.files[kLecroy + file] = "19=0\n";
        for (const char* script : {"runSBBackgroundCheck.vse", "TD.13.1.003.vse", "runLane0Lane1BackgroundCheck.vse"})
            setup.files[kLecroy + script] = "script";
        return setup;
    }
    // The hub under test with the compliance device below it.
    void HubBench(std::uint16_t productId = kTbt3SidebandDevice)
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(1).tbt3Compatible();
        builder.device(1, 3, Compliance(productId)).analyzerInLink();
        builder.operatorRules({{.pattern = "Connect", .reply = OperatorReply::OK}});
        Bench(kGen3Unit, Tbt3Analyzer(), std::move(builder));
    }
    // The device under test below the compliance device.
    void DeviceBench(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, Compliance(kTbt3SidebandDevice));
        builder.device(1, 3).version(1).tbt3Compatible().analyzerInLink();
        if (fault != nullptr)
            builder.fault(fault);
        Bench(kGen3Unit, Tbt3Analyzer(), std::move(builder));
    }
    // A product's VIF; no top speed field when `maxSpeed` is negative.
    CVendorInfoFile* ProductVif(int maxSpeed)
    {
        using namespace vifsample;
        std::string component = VifField("USB4_Router_Index", 0) + VifField("USB4_Num_Retimers", 0) +
                                VifField("USB4_TBT3_Compatibility_Supported", 1) +
                                VifField("USB4_Asymmetric_3_Tx_Support", 0) + VifField("USB4_Asymmetric_3_Rx_Support", 0);
        if (maxSpeed >= 0)
            component += VifField("USB4_Max_Speed", static_cast<unsigned long long>(maxSpeed));
        return Vif(Product({VifRouter({VifField("USB4_Spec_Version", 0)})}) + Component({component}));
    }
    std::size_t Count(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
};

TEST_F(Tbt3OnBench, TheDeviceSetupRunsAsTheHubSetupWithTheRoutesSwapped)
{
    DeviceBench();
    {
        CTBT3LogicalLayer fixture(AN_DEV_UFP1, nullptr, 0, VCONN_THRU);
        fixture.initTBT3Test();
        EXPECT_EQ(std::string(fixture.m_rutTopologyId.get()), "0 0 0 0 0 3 1");
        EXPECT_EQ(std::string(fixture.m_complianceTopologyId.get()), "0 0 0 0 0 0 1");
        EXPECT_EQ(fixture.getRUTConnectedPort(), 1) << "the device's upstream adapter";
        EXPECT_FALSE(Logged("is not a Known Good TBT3 Compliance Device"));
    }
    EXPECT_EQ(std::string(Tests::ANALYZER_REC_OPTIONS_FILE.get()), "TBT3LogicalLayerVConnThru.rec")
        << "the recording file outlives the fixture";

    HubBench();
    CTBT3LogicalLayer fixture(AN_HUB_DFP1, nullptr, 0, NO_VCONN_THRU);
    fixture.initTBT3Test();
    EXPECT_EQ(std::string(fixture.m_rutTopologyId.get()), "0 0 0 0 0 0 1");
    EXPECT_EQ(std::string(fixture.m_complianceTopologyId.get()), "0 0 0 0 0 3 1");
    EXPECT_EQ(fixture.getRUTConnectedPort(), 3);
    EXPECT_EQ(std::string(Tests::ANALYZER_REC_OPTIONS_FILE.get()), "TBT3LogicalLayer.rec");
}

TEST_F(Tbt3OnBench, AnUnknownComplianceDeviceIsWarnedAboutOnce)
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(1).tbt3Compatible().device(1, 3).version(1).analyzerInLink();
    Bench(kGen3Unit, Tbt3Analyzer(), std::move(builder));
    CTBT3LogicalLayer fixture(AN_HUB_DFP1, nullptr, 0, NO_VCONN_THRU);
    fixture.initTBT3Test();
    const unsigned productId = fixture.complianceProductId();
    EXPECT_EQ(Count("is not a Known Good TBT3 Compliance Device."), 1u);
    char expected[100];
    std::snprintf(expected, sizeof expected,
                  "Compliance Device with Product ID 0x%04X is not a Known Good TBT3 Compliance Device.", productId);
    EXPECT_EQ(StatusOf(expected), TEST_STATUS_WARNING);
}

TEST_F(Tbt3OnBench, TheLaneInitialisationIterationsFollowTheProductsTopSpeed)
{
    struct Case
    {
        int maxSpeed; // negative: no such field
        std::size_t iterations;
    };
    const Case cases[] = {{-1, 2}, {0, 2}, {3, 2}, {1, 4}, {2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxSpeed);
        HubBench();
        TD_13_1_003_LaneInitializationTest(ProductVif(c.maxSpeed), 1, AN_HUB_DFP1, kPassiveCable);
        EXPECT_EQ(Count("Test Iteration:"), c.iterations);
        EXPECT_EQ(Count("Verified that UUT set Clock Switch Done to 1b for Lane 1."), c.iterations);
        EXPECT_EQ(Count("Link successfully transitioned to Gen 3 speed."), c.iterations - 2);
    }
}

TEST_F(Tbt3OnBench, AUsb4SidebandDeviceWithAUsb4ActiveCableEndsTheTestAtOnce)
{
    HubBench(kUsb4SidebandDevice);
    EXPECT_FALSE(TD_13_1_003_LaneInitializationTest(ProductVif(1), 1, AN_HUB_DFP1, kUsb4ActiveCable));
    EXPECT_EQ(StatusOf("KG TBT3 Compliance Device with Product ID 0x15D9 has USB4 Sideband. This test is only run with a "
                       "TBT3 Compliance Device that uses TBT3 Sideband for Lane Initialization."),
              TEST_STATUS_ABORT);
    EXPECT_EQ(Count("Test Iteration:"), 1u);
    EXPECT_FALSE(Logged("Checking if Target Link Mode")) << "no link mode was changed";
}

TEST_F(Tbt3OnBench, TheDeviceSetupLoopsBackThroughTheComplianceDevicesPort)
{
    struct Case
    {
        const char* fault;
        bool passed;
    };
    const Case cases[] = {{nullptr, true}, {"router.tbt3.lane1_drops", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        DeviceBench(c.fault);
        EXPECT_EQ(TD_13_1_004_SingleLaneLinkTest(nullptr, 0, AN_DEV_UFP1), c.passed) << Failures();
        EXPECT_TRUE(Logged("Verified that 10 packets were received on the loopback path.")) << Failures();
        // The hub set-up's path: the compliance device turns it at its adapter 3 towards the device.
        EXPECT_TRUE(Logged("Configuring 0 0 0 0 0 0 1, port 3, path 8 to output port 1, output hop id 8"));
        EXPECT_FALSE(Logged("Unrecognized Setup"));
        EXPECT_FALSE(Logged("Tearing down Host Interface loopback path...")) << "torn down by the test itself";
    }
}

TEST_F(Tbt3OnBench, ALoopbackPathThatCannotBeSetUpIsTornDownFirst)
{
    DeviceBench();
    // A set-up the loopback path does not know.
    EXPECT_FALSE(TD_13_1_004_SingleLaneLinkTest(nullptr, 0, AN_HUB_UFP1));
    const std::vector<std::string> lines = Lines();
    const auto tornDown = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Tearing down Host Interface loopback path...") != std::string::npos;
    });
    const auto aborted = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Unrecognized Setup AN_HUB_UFP1") != std::string::npos;
    });
    ASSERT_NE(tornDown, lines.end());
    ASSERT_NE(aborted, lines.end());
    EXPECT_LT(tornDown - lines.begin(), aborted - lines.begin()) << "the armed path is torn down before the abort is logged";
    EXPECT_FALSE(Logged("Sending 10 Host Interface Tunneled Packets..."));
}

} // namespace
