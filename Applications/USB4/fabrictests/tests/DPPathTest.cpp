// The DP path on the bench: the capability exchange each option asks for, the
// CMHS poll's 50 ms on the clock, the rate a slow link allows, an adapter too
// old for tunnelling or without bandwidth allocation, the teardown's order and
// the test's clean-up.
#include "DPBench.h"

#include "fabrictests/dptunnelling/CTestCleanerDPPath.h"
#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPRegisters.h"

#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/ModelValues.h"

#include <chrono>

namespace {

namespace dpr = fabric::regs;

constexpr unsigned int kUsb4Flag = 1u << 26;
constexpr unsigned int kMst = 1u << 15;
constexpr unsigned int kCmms = 1u << 20;

unsigned int CapField(unsigned int value, unsigned int mask) { return (value & mask) >> __builtin_ctz(mask); }

using DPPath = DPBenchTest;

TEST_F(DPPath, EachOptionShapesTheCapabilityExchange)
{
    struct Row
    {
        const char* name;
        MST mst;
        DP_CM cm;
        bool usb4Flag;
        bool handshake;
        unsigned remoteVersion; // of the DP OUT adapter's DP_REMOTE_CAP
        bool mstAnnounced;      // in the DP IN adapter's DP_REMOTE_CAP
    };
    const Row rows[] = {
        {"USB4 with the handshake", MST_ENABLED, DP_CM_USB4_HANDSHAKE, true, true, 4, true},
        {"Thunderbolt 3 compatible", MST_ENABLED, DP_CM_TBT3, false, false, 3, true},
        {"USB4 without the handshake, MST off", MST_DISABLED, DP_CM_USB4_NO_HANDSHAKE, true, false, 4, false},
    };
    Install();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DPTunneling& dp = Fixture();
        dp.setupDPPath(row.mst, row.cm, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes);
        EXPECT_TRUE(Logged("DP IN Read Done bit set to 1 in less than 5 sec."));
        EXPECT_EQ((ReadDp(kDeviceRoute, kBenchDpOut, dpr::DP_STATUS) & kUsb4Flag) != 0, row.usb4Flag);
        EXPECT_EQ(Logged("Polling DP OUT CMHS until it is reset to 0..."), row.handshake);
        EXPECT_EQ(CapField(ReadDp(kDeviceRoute, kBenchDpOut, dpr::DP_REMOTE_CAP), 0xF), row.remoteVersion);
        EXPECT_EQ((ReadDp(kHostRoute, kBenchDpIn, dpr::DP_REMOTE_CAP) & kMst) != 0, row.mstAnnounced);
        EXPECT_EQ(ReadDp(kHostRoute, kBenchDpIn, dpr::ADP_DP_CS_2) & kCmms, 0u) << "allocation left untouched";
        dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
}

// The 50 ms of the CMHS poll are counted on the clock, in whole milliseconds from its start.
TEST_F(DPPath, CmhsClearedWithinFiftyMillisecondsCompletesTheHandshake)
{
    for (const int ms : {49, 51}) {
        SCOPED_TRACE(ms);
        Install(DPBenchDrawing().dpOut(
            [ms](fabric::ProtocolAdapterSpec& spec) { spec.cmhsTime = std::chrono::milliseconds(ms); }));
        DPTunneling& dp = Fixture();
        m_Clock.setStep(std::chrono::microseconds(1));
        const std::string thrown =
            ThrownText([&] { dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes); });
        m_Clock.setStep(std::chrono::milliseconds(1));
        if (ms < 50) {
            EXPECT_EQ(thrown, "");
            EXPECT_TRUE(Logged("DP OUT CMHS is clear"));
        } else {
            EXPECT_EQ(thrown, "Can't setup DP path, DP_OUT CMHS bit Polling time out occured after 50 ms...");
            EXPECT_FALSE(Logged("DP OUT CMHS is clear"));
        }
    }
}

// The link's bandwidth bounds what the DP OUT side may announce: Gen 2 on two lanes carries
// 18 Gbps (HBR2 on four lanes, 17.28 Gbps); one lane of Gen 2, 9 Gbps, allows HBR on four lanes.
TEST_F(DPPath, ASlowLinkLowersTheAnnouncedRate)
{
    fabric::LinkSpec slow;
    slow.generation = 2;
    Install(DPBenchDrawing().link(slow));
    struct Row
    {
        double gbps;
        DPLinkRate rate;
        const char* line;
    };
    // The DP OUT adapter's own HBR2 needs no lowering; HBR does.
    const Row rows[] = {{18, HBR2, "Writing DP OUT CAP register: 0x05C0A235"},
                        {9, HBR, "Setting field Maximal Link Rate of DP IN DP_REMOTE_CAP to 1h (HBR (2.7 GHz))"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gbps);
        DPTunneling& dp = Fixture();
        EXPECT_EQ(dp.m_maxTunnelingBandwidth, 18);
        dp.m_maxTunnelingBandwidth = row.gbps;
        dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes);
        const unsigned int remote = ReadDp(kHostRoute, kBenchDpIn, dpr::DP_REMOTE_CAP);
        EXPECT_EQ(CapField(remote, dpr::DP_CAP_LINK_RATE_MASK), unsigned(row.rate));
        EXPECT_EQ(CapField(remote, dpr::DP_CAP_LANE_COUNT_MASK), unsigned(FourLanes));
        EXPECT_TRUE(Logged(row.line));
        dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
}

// The DP IN adapter holds the capability the exchange wrote: behind a Gen 2 link an HBR3 sink is
// announced at HBR2, and the checks after connect judge the remote and common capabilities and the
// NRD link rate by that, not by the sink's own HBR3.
TEST_F(DPPath, TheChecksAfterConnectJudgeTheCapabilityTheLinkLetThrough)
{
    struct Row
    {
        unsigned generation;
        const char* fault;
        unsigned rate;
        std::size_t failures;
    };
    const Row rows[] = {{3, nullptr, HBR3, 0}, {2, nullptr, HBR2, 0}, {2, "router.dp.common_cap_not_lowest", HBR2, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.generation) + (row.fault ? row.fault : ""));
        fabric::LinkSpec link;
        link.generation = row.generation;
        DPBenchDrawing drawing;
        drawing.link(link).versions(2, 2).dpOut([](fabric::ProtocolAdapterSpec& spec) {
            spec.localCap = (fabric::model::kDpOutLocalCapV2 & ~dpr::DP_CAP_LINK_RATE_MASK) |
                            (HBR3 << __builtin_ctz(dpr::DP_CAP_LINK_RATE_MASK));
        });
        if (row.fault)
            drawing.fault(row.fault);
        Install(drawing);
        DPTunneling& dp = Fixture();
        dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
        dp.verifyAfterConnectDPIN();
        EXPECT_EQ(CapField(ReadDp(kHostRoute, kBenchDpIn, dpr::DP_REMOTE_CAP), dpr::DP_CAP_LINK_RATE_MASK), row.rate);
        EXPECT_EQ(Count("not as expected"), row.failures);
        EXPECT_TRUE(Logged("NRD Max Link Rate _NRD MLR_ field is 0x" + std::to_string(row.rate) + " Verified."));
        dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
}

// The capability a pair's exchange wrote judges that pair's DP IN adapter after connect, and only
// while it is what the adapter holds: after the pair's path is torn down and built again without
// the exchange, or once the other pair's exchange has written the same DP IN adapter, the adapter is
// judged by its partner's own capability, not by what the earlier exchange wrote. That exchange
// announces HBR for the DP OUT side's HBR2, as a 9 Gbps link would have it.
TEST_F(DPPath, TheChecksAfterConnectJudgeTheCapabilityOnlyOfTheExchangeTheAdapterHolds)
{
    enum class Then { Nothing, ThePathTornDownAndBuiltAgain, TheOtherPairsExchange };
    const struct
    {
        const char* name;
        Then then;
        unsigned rate; // in the DP IN adapter's DP_REMOTE_CAP when it is checked
    } rows[] = {{"the pair's own exchange", Then::Nothing, HBR},
                {"the path torn down and built again without the exchange", Then::ThePathTornDownAndBuiltAgain, HBR2},
                {"the other pair's exchange on the same DP IN adapter", Then::TheOtherPairsExchange, HBR2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Install();
        DPTunneling& dp = Fixture();
        DPTunnelingRouter& in = dp.requireDPRouter(dp.m_dpInRouterRole, "no DP IN router");
        DPTunnelingRouter& out = dp.requireDPRouter(dp.m_dpOutRouterRole, "no DP OUT router");
        const auto findAdapters = [&] {
            ASSERT_EQ(in.findAvailableDPAdapter(ADAPTER_TYPE_DP_IN), TEST_STATUS_PASS);
            ASSERT_EQ(out.findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT), TEST_STATUS_PASS);
        };
        if (row.then == Then::TheOtherPairsExchange) {
            findAdapters();
            dp.exchangeDPCapabilities(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, DP_FIRST_ADAPTERS, HBR,
                                      FourLanes);
            // A router with one usable DP IN adapter gives it to both pairs; both DP OUT adapters
            // announce the same.
            in.m_secondAvailableDPIn = kBenchDpIn;
            out.m_secondAvailableDPOut = kBenchSecondDpOut;
            dp.exchangeDPCapabilities(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, DP_SECOND_ADAPTERS,
                                      HBR3, FourLanes);
        } else {
            dp.m_maxTunnelingBandwidth = 9;
            dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes);
        }
        if (row.then == Then::ThePathTornDownAndBuiltAgain) {
            dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
            findAdapters();
            // The DP IN adapter holds its partner's capability, as an exchange that lowers nothing leaves it.
            WriteDPRegister(DPAdapterOf(in, kBenchDpIn, "no DP IN adapter"), dpregs::DP_REMOTE_CAP,
                            ReadDp(kDeviceRoute, kBenchDpOut, dpr::DP_LOCAL_CAP), 0xFFFFFFFF);
        }
        if (row.then != Then::Nothing) {
            dp.configurePathAdapters(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
            dp.enablePathAdapters(DP_FIRST_ADAPTERS);
        }
        ASSERT_EQ(CapField(ReadDp(kHostRoute, kBenchDpIn, dpr::DP_REMOTE_CAP), dpr::DP_CAP_LINK_RATE_MASK), row.rate);
        m_State.Clear();
        dp.verifyAfterConnectDPIN();
        EXPECT_EQ(Count("not as expected"), 0u) << Failures();
        dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
}

TEST_F(DPPath, ADpInAdapterOfVersionThreeStopsTheSetUpBeforeAnyWrite)
{
    Install(DPBenchDrawing().dpIn([](fabric::ProtocolAdapterSpec& spec) { spec.localCap = 0x0080A333; }));
    DPTunneling& dp = Fixture();
    EXPECT_EQ(ThrownText([&] { dp.setupDPPath(MST_ENABLED, DP_CM_TBT3, DP_BW_MODE_FULL, HBR3, FourLanes); }),
              "DP tunneling over USB4 is not supported on DP IN Adapter, can't setup DP path, Protocol Adapter "
              "Version: 3, Adapter number: 6, router: 0 0 0 0 0 0 0");
    EXPECT_EQ(ReadDp(kDeviceRoute, kBenchDpOut, dpr::DP_STATUS) & kUsb4Flag, 0u);
    EXPECT_EQ(ReadDp(kDeviceRoute, kBenchDpOut, dpr::DP_REMOTE_CAP), 0u);
}

TEST_F(DPPath, BandwidthAllocationIsEnabledOnlyWhereTheDpInAdapterSupportsIt)
{
    for (const bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "supported" : "not supported");
        Install(DPBenchDrawing().dpIn([supported](fabric::ProtocolAdapterSpec& spec) {
            spec.localCap = supported ? 0x11C0A335 : 0x01C0A335;
        }));
        DPTunneling& dp = Fixture();
        dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
        EXPECT_EQ(dp.m_bwAllocationModeEnabled, supported);
        const unsigned int cs2 = ReadDp(kHostRoute, kBenchDpIn, dpr::ADP_DP_CS_2);
        EXPECT_EQ((cs2 & kCmms) != 0, supported);
        if (supported) {
            EXPECT_EQ(CapField(cs2, dpr::ADP_DP_CS_2_ESTIMATED_BW_MASK), 36u) << "Gen 3 on two lanes";
            EXPECT_TRUE(Logged("Processing DP_BW Notification Packet..."));
            EXPECT_EQ(CapField(ReadDp(kHostRoute, kBenchDpIn, dpr::DP_STATUS), dpr::DP_STATUS_ALLOCATED_BW_MASK),
                      10u)
                << "the source's 10 Gbps";
        }
        dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
        EXPECT_FALSE(dp.m_bwAllocationModeEnabled);
    }
}

TEST_F(DPPath, TheTeardownDisablesTheDpOutAdapterFirstAndFreesTheResource)
{
    Install();
    DPTunneling& dp = Fixture();
    dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes);
    EXPECT_TRUE(dp.m_firstPathUp);
    dp.tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    EXPECT_FALSE(dp.m_firstPathUp);
    const std::size_t out = PositionOf("Writing AE = 0 and VE = 0 to DP OUT");
    const std::size_t in = PositionOf("Writing AE = 0 and VE = 0 to DP IN");
    const std::size_t done = PositionOf("DP Path Teardown completed.");
    EXPECT_LT(out, in);
    EXPECT_LT(in, done);
    EXPECT_LT(done, Lines().size());
    EXPECT_FALSE(Logged("Deallocation operation failed."));
    EXPECT_EQ(ReadDp(kHostRoute, kBenchDpIn, dpr::ADP_DP_CS_0) & 0xC0000000, 0u);
    EXPECT_EQ(ReadDp(kHostRoute, kBenchDpIn, dpr::DP_COMMON_CAP), 0u);

    // Pair 2 is no pair: refused after the pending notifications are handled.
    dp.m_bwAllocationModeEnabled = true;
    EXPECT_EQ(ThrownText([&] { dp.tearDownDPPath(static_cast<DPPathAdapterNumbers>(2), DP_FIRST_PATH); }),
              "DP OUT adapter not found.");
    EXPECT_FALSE(dp.m_bwAllocationModeEnabled);
}

// The test's clean-up tears down what is still up; a teardown that fails is reported and goes no further.
TEST_F(DPPath, TheCleanUpReportsAFailedTeardownAndLetsNothingOut)
{
    Install();
    DPTunneling& dp = Fixture();
    dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes);
    m_State.Clear();
    // A second path the fixture takes for up, though no adapters were found for it: its teardown is refused.
    dp.m_secondPathUp = true;
    EXPECT_NO_THROW({ CTestCleanerDPPath cleaner(&dp, "TD 10.x"); });
    EXPECT_LT(PositionOf("Cleaning up DP Tunneling Test..."), PositionOf("DP Path Teardown completed."));
    EXPECT_LT(PositionOf("Test exit cleanup:  tearing down second path."), Lines().size());
    EXPECT_TRUE(Logged("Failed to cleanup DP Tunneling Test."));
    EXPECT_FALSE(dp.m_firstPathUp);
}

// The Read Done poll has 5 s; a source that never reads the sink fails the set-up with 10.4.6.2.4.
TEST_F(DPPath, ReadDoneMissingFailsTheSetUpWithItsRequirement)
{
    Install(DPBenchDrawing().fault("router.dp.read_done_missing"));
    DPTunneling& dp = Fixture();
    EXPECT_EQ(ThrownText([&] { dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes); }),
              "DP Path Setup Failed");
    EXPECT_EQ(StatusOf("Can't set up DP path, DP_IN 'DPRX Capabilities Read Done' Polling time out occured after 5000 ms..."),
              TEST_STATUS_ERROR);
    EXPECT_TRUE(Logged("10.4.6.2.4"));
    EXPECT_TRUE(dp.m_firstPathUp) << "the test's clean-up tears it down";
}

} // namespace
