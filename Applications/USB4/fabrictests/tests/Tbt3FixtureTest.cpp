// The TBT3 fixture's port operations on a TBT3 router, and TD 13.2.006 in the
// test process without a VIF.
//
//   [Host]          USB4 (no VSEC 6)
//     1 |
//   [TBT3 router 0 0 0 0 0 0 1]   compliance device, product 15D2h, TBT3 sideband
//     3 |
//   [Device 0 0 0 0 0 3 1]        TBT3-compatible, PCIe up 8, PCIe down 9
#include "AccessBench.h"

#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3Tests.h"
#include "procedures/internal/LinkFields.h"
#include "tbt3/internal/Tbt3Registers.h"

#include "fabricsvc/hal/HALConfigSpace.h"

namespace {

namespace sa = SetupAdapter;

constexpr const char* kTbt3Router = "0 0 0 0 0 0 1";
constexpr const char* kHostRouter = "0 0 0 0 0 0 0";
constexpr std::uint8_t kUpstreamLane0 = 1;

class Tbt3FixtureTest : public AccessBenchTest
{
protected:
    void Install(bool bonding = true)
    {
        fabric::RouterSpec compliance;
        compliance.variant = fabric::RouterVariant::Tbt3;
        compliance.sideband = fabric::SidebandChannel::Tbt3;
        compliance.productId = 0x15D2;
        fabric::LinkSpec link;
        link.bonding = bonding;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, compliance, link).device(1, 3).version(1).tbt3Compatible().withPcie(8).withPcieDown(9);
        InitOn(builder);
        GiveTopologyId(kTbt3Router, 1);
    }
    // The dword at `field` of port region `port` (1 first) of the router's VSEC 6.
    static std::uint16_t Region(unsigned port, std::uint16_t field)
    {
        const std::uint16_t vsec6 = CTBT3LogicalLayer::getVSECCapabilityPointer(kTbt3Router, tbt3regs::kVsec6Id);
        const std::uint32_t layout = linkfields::ReadRouter(kTbt3Router, static_cast<std::uint16_t>(vsec6 + tbt3regs::VSEC6_REGIONS));
        return static_cast<std::uint16_t>(vsec6 + tbt3regs::kCommonRegionLength.get(layout) +
                                          (port - 1) * tbt3regs::kPortRegionLength.get(layout) + field);
    }
    static std::uint32_t RsFec(unsigned port) { return linkfields::ReadRouter(kTbt3Router, Region(port, tbt3regs::VSEC6_RS_FEC)) & 0x3; }
    static std::uint32_t LaneControl(std::uint8_t adapter)
    {
        return linkfields::ReadPort(kTbt3Router, adapter, linkfields::LaneRegister(kTbt3Router, adapter, linkfields::LANE_CS_1));
    }
    CTBT3LogicalLayer Fixture() { return CTBT3LogicalLayer(AN_HUB_DFP1, nullptr, 0, NO_VCONN_THRU); }
};

TEST_F(Tbt3FixtureTest, TheTargetSpeedAndTheRsFecRequestsFollowTheMode)
{
    Install();
    struct Case
    {
        const char* name;
        sa::TargetLinkSpeed speed;
        sa::RSFECMode rsfec;
        std::uint32_t written; // bits 3:0 of both lanes
        std::uint32_t requests; // RS-FEC bits 1:0 of each port region
    };
    const Case cases[] = {
        {"Max Gen on a Gen 3 port, RS-FEC on", sa::TARGET_SPEED_MAX_GEN, sa::RSFEC_ON, sa::TARGET_SPEED_GEN3, 0x1},
        {"Gen 3, RS-FEC on", sa::TARGET_SPEED_GEN3, sa::RSFEC_ON, sa::TARGET_SPEED_GEN3, 0x2},
        {"Gen 3, RS-FEC off", sa::TARGET_SPEED_GEN3, sa::RSFEC_OFF, sa::TARGET_SPEED_GEN3, 0x0},
        {"Gen 2, RS-FEC on", sa::TARGET_SPEED_GEN2, sa::RSFEC_ON, sa::TARGET_SPEED_GEN2, 0x1},
    };
    CTBT3LogicalLayer fixture = Fixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.setTBT3RouterLinkMode(kTbt3Router, kUpstreamLane0, {c.speed, sa::TARGET_WIDTH_X2, sa::TARGET_ASYMMETRIC_SYMMETRIC}, c.rsfec);
        EXPECT_EQ(linkfields::kTargetSpeed.get(LaneControl(kUpstreamLane0)), c.written);
        EXPECT_EQ(linkfields::kTargetSpeed.get(LaneControl(kUpstreamLane0 + 1)), c.written);
        EXPECT_EQ(linkfields::kLaneDisable.get(LaneControl(kUpstreamLane0 + 1)), 0u) << "x2 leaves lane 1 enabled";
        EXPECT_EQ(RsFec(1), c.requests);
        EXPECT_EQ(RsFec(2), c.requests);
    }
    fixture.setTBT3RouterLinkMode(kTbt3Router, kUpstreamLane0, {sa::TARGET_SPEED_GEN2, sa::TARGET_WIDTH_X1, sa::TARGET_ASYMMETRIC_SYMMETRIC},
                                  sa::RSFEC_UNTOUCHED);
    EXPECT_EQ(linkfields::kLaneDisable.get(LaneControl(kUpstreamLane0 + 1)), 1u) << "x1 disables lane 1";
    EXPECT_EQ(RsFec(1), 0x1u) << "untouched: written back as read";
}

TEST_F(Tbt3FixtureTest, AnUnsupportedWidthWritesNothing)
{
    Install(false);
    CTBT3LogicalLayer fixture = Fixture();
    const std::uint32_t lane0 = LaneControl(kUpstreamLane0);
    const std::uint32_t requests = RsFec(1);
    fixture.setTBT3RouterLinkMode(kTbt3Router, kUpstreamLane0, {sa::TARGET_SPEED_GEN2, sa::TARGET_WIDTH_X2, sa::TARGET_ASYMMETRIC_SYMMETRIC},
                                  sa::RSFEC_OFF);
    EXPECT_EQ(StatusOf("Target link width x2 on ports 1/2 on 0 0 0 0 0 0 1 is not supported"), TEST_STATUS_WARNING);
    EXPECT_EQ(LaneControl(kUpstreamLane0), lane0);
    EXPECT_EQ(RsFec(1), requests);
}

TEST_F(Tbt3FixtureTest, AMarkedPortRegionIsNeitherConfiguredNorReset)
{
    Install();
    const std::uint16_t mark = Region(1, tbt3regs::VSEC6_PORT_MARK);
    HALWriteDwordToUSB4ConfigSpace(kTbt3Router, 0, "DEVICE", mark,
                                   tbt3regs::kPortRegionSkipped.put(linkfields::ReadRouter(kTbt3Router, mark), 1), nullptr);
    CTBT3LogicalLayer fixture = Fixture();
    fixture.setTBT3RouterLinkMode(kTbt3Router, kUpstreamLane0, {sa::TARGET_SPEED_GEN3, sa::TARGET_WIDTH_X2, sa::TARGET_ASYMMETRIC_SYMMETRIC},
                                  sa::RSFEC_ON);
    fixture.resetTBT3Adapters(kTbt3Router);
    EXPECT_FALSE(Logged("Configuring RS-FEC on TBT3 Port 1"));
    EXPECT_TRUE(Logged("Configuring RS-FEC on TBT3 Port 2"));
    EXPECT_FALSE(Logged("Starting DFP Reset on TBT3 Port 1"));
    EXPECT_TRUE(Logged("Starting DFP Reset on TBT3 Port 2"));
    EXPECT_TRUE(Logged("Setting TBT3 Downstream Port Reset to 0b..."));
}

TEST_F(Tbt3FixtureTest, ARouterWithoutVsec6IsNamedAndLeftAlone)
{
    Install();
    CTBT3LogicalLayer fixture = Fixture();
    fixture.resetTBT3Adapters(kHostRouter);
    EXPECT_EQ(StatusOf("resetTBT3Adapters: Vendor Specific Extended Capability 6 was not found on 0 0 0 0 0 0 0"),
              TEST_STATUS_ERROR);
    EXPECT_FALSE(Logged("Starting DFP Reset"));
}

TEST_F(Tbt3FixtureTest, TheBitBangingTestWithoutAVifFailsOnlyTheVendorCheck)
{
    Install();
    EXPECT_FALSE(TD_13_2_006_TBT3BitBangingTest(nullptr, 0));
    EXPECT_EQ(StatusOf("Could not get TBT3 VID from VIF."), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Verified that Router UUID and TBT3 DROM UUID Match"));
    EXPECT_TRUE(Logged("Verified that Address 0148h returns 01h"));
    EXPECT_TRUE(Logged("Verified that DROM contains a TBT3 PCIe Downstream Adapter Entry for PCIe Downstream Adapter 9."));
    EXPECT_EQ(StatusesLogged() & TEST_STATUS_ABORT, 0u);
}

} // namespace
