// DP_BW notifications answered by the fixture while bandwidth allocation mode
// is on (the tunnelling bandwidth as a cap, a request arriving while another
// is answered, a request that stays, a read that comes late), and the DP
// event monitor following the operator's plugs.
#include "DPBench.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPEventMonitor.h"
#include "fabrictests/dptunnelling/DPRegisters.h"

#include "benchsim/fabric/DpRegisters.h"
#include "fabricsvc/hal/HALRings.h"

#include <chrono>
#include <memory>
#include <cstdio>
#include <string>

namespace {

namespace dpr = fabric::regs;

// A DP IN adapter of protocol version 5 that supports bandwidth allocation mode.
constexpr std::uint32_t kAllocatingDpIn = 0x11C0A335;

unsigned int Allocated(unsigned int status) { return status >> 24; }

class DPNotifications : public DPBenchTest
{
protected:
    // The path up in bandwidth allocation mode, the source's first request answered.
    DPTunneling& AllocatingPath(double sourceGbps = 10)
    {
        Install(DPBenchDrawing().dpIn([sourceGbps](fabric::ProtocolAdapterSpec& spec) {
            spec.localCap = kAllocatingDpIn;
            spec.source.bandwidthGbps = sourceGbps;
        }));
        DPTunneling& dp = Fixture();
        dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
        EXPECT_TRUE(dp.m_bwAllocationModeEnabled);
        m_State.Clear();
        return dp;
    }
    // A monitor of the bench's DP OUT adapter 5 and the DP IN adapter it pairs with.
    std::unique_ptr<DPEventMonitor> Monitor(DPTunneling& dp)
    {
        DPTunnelingRouter& in = *dp.getDPRouter(ROLE_HOST_UUT);
        DPTunnelingRouter& out = *dp.getDPRouter(ROLE_DEVICE_COMPLIANT);
        EXPECT_EQ(in.findAvailableDPAdapter(ADAPTER_TYPE_DP_IN), TEST_STATUS_PASS);
        EXPECT_EQ(out.findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT), TEST_STATUS_PASS);
        m_WatchedDpOut = &DPAdapterOf(out, out.m_availableDPOut, "no DP OUT");
        return std::make_unique<DPEventMonitor>(&DPAdapterOf(in, in.m_availableDPIn, "no DP IN"), m_WatchedDpOut);
    }
    // A new estimate: the source asks again at once.
    void Estimate(unsigned int counts)
    {
        HALWriteDwordWithMaskToUSB4ConfigSpace(kHostRoute, kBenchDpIn, "PORT", 0x10 + dpr::ADP_DP_CS_2, counts << 24,
                                               0xFF000000, false);
    }

    DPTunnelingAdapter* m_WatchedDpOut = nullptr;
};

// What the source asks is granted up to the tunnelling bandwidth (36 Gbps on Gen 3 x2).
TEST_F(DPNotifications, RequestsBeyondTheTunnellingBandwidthAreCappedToIt)
{
    struct Row
    {
        double need;
        unsigned granted;
        std::size_t notifications;
    };
    // A short grant makes the source ask once more, within the same call, and settle for the second.
    for (const Row row : {Row{40, 36, 2}, Row{36, 36, 1}, Row{20, 20, 1}}) {
        SCOPED_TRACE(row.need);
        DPTunneling& dp = AllocatingPath(row.need);
        Estimate(60);
        dp.clearAndAckPackets();
        const std::string asked = std::to_string(static_cast<unsigned>(row.need));
        EXPECT_TRUE(Logged("Max Bandwidth = 36.00 Gbps. Requrested BW = " + asked));
        EXPECT_TRUE(Logged("New Allocated Bandwidth = " + std::to_string(row.granted) +
                           ".00 Gbps (With Granularity of 1.0)"));
        EXPECT_EQ(dp.m_dpBandwidth, row.granted);
        EXPECT_EQ(Allocated(ReadDp(kHostRoute, kBenchDpIn, dpr::DP_STATUS)), row.granted);
        EXPECT_EQ(Count("Processing DP_BW Notification Packet..."), row.notifications);
        EXPECT_EQ(ReadDp(kHostRoute, kBenchDpIn, dpr::ADP_DP_CS_8) & dpr::ADP_DP_CS_8_DR, 0u);
        char request[32];
        std::snprintf(request, sizeof request, "ADP_CS_8: 0xc00000%02x", static_cast<unsigned>(row.need));
        EXPECT_TRUE(Logged(request)) << "the request as read";
    }
}

TEST_F(DPNotifications, ARequestThatStaysEndsAllocationMode)
{
    Install(DPBenchDrawing().fault("router.dp.bw.dptx_req_stuck").dpIn([](fabric::ProtocolAdapterSpec& spec) {
        spec.localCap = kAllocatingDpIn;
    }));
    DPTunneling& dp = Fixture();
    EXPECT_EQ(ThrownText([&] { dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes); }),
              "DP BW Allocation Failed.");
    EXPECT_FALSE(dp.m_bwAllocationModeEnabled);
    EXPECT_TRUE(Logged("Polling DPTX Req..."));
    EXPECT_FALSE(Logged("Clearing CM Ack bit..."));
}

// The DPTX Req poll reads after its 500 ms have passed: a time-out, whatever the read shows.
TEST_F(DPNotifications, ALateReadOfTheRequestIsATimeOut)
{
    DPTunneling& dp = AllocatingPath();
    Estimate(20);
    m_Clock.setStep(std::chrono::milliseconds(300));
    EXPECT_EQ(ThrownText([&] { dp.clearAndAckPackets(); }), "DP BW Allocation Failed.");
    m_Clock.setStep(std::chrono::microseconds(10));
    EXPECT_EQ(ReadDp(kHostRoute, kBenchDpIn, dpr::ADP_DP_CS_8) & dpr::ADP_DP_CS_8_DR, 0u) << "the source had answered";
    EXPECT_FALSE(dp.m_bwAllocationModeEnabled);
}

TEST_F(DPNotifications, WithoutAllocationModeOnlyTheRingIsEmptied)
{
    Install();
    DPTunneling& dp = Fixture();
    const auto before = std::chrono::steady_clock::time_point(Clock::now().time_since_epoch());
    m_Clock.m_Ticking = false;
    dp.delayAndCheckForPackets(20);
    dp.clearAndAckPackets();
    m_Clock.m_Ticking = true;
    const auto after = std::chrono::steady_clock::time_point(Clock::now().time_since_epoch());
    EXPECT_GE(after - before, std::chrono::milliseconds(20));
    EXPECT_LT(after - before, std::chrono::milliseconds(25));
    EXPECT_FALSE(Logged("Processing DP_BW Notification Packet..."));
}

TEST_F(DPNotifications, TheEventMonitorFollowsTheOperatorsPlugs)
{
    Install();
    const std::unique_ptr<DPEventMonitor> watching = Monitor(Fixture());
    DPEventMonitor& monitor = *watching;
    EXPECT_EQ(monitor.state(), DP_EVENT_HOT_PLUG);
    EXPECT_FALSE(monitor.CheckForDPEvent());

    struct Step
    {
        const char* action;
        std::map<std::string, std::string> arguments;
        std::int32_t state;
    };
    const Step steps[] = {
        {"dp_unplug", {{"equipment", "sink"}, {"adapter", "5"}}, DP_EVENT_HOT_UNPLUG},
        {"dp_plug", {{"equipment", "sink"}, {"adapter", "5"}}, DP_EVENT_HOT_PLUG},
        {"dp_hpd", {{"state", "off"}, {"adapter", "5"}}, DP_EVENT_HOT_UNPLUG},
        {"dp_hpd", {{"state", "on"}, {"adapter", "5"}}, DP_EVENT_HOT_PLUG},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        Act(step.action, step.arguments);
        DPWaitMs(10);
        EXPECT_TRUE(monitor.CheckForDPEvent());
        EXPECT_EQ(monitor.state(), step.state);
        EXPECT_FALSE(monitor.CheckForDPEvent()) << "told once";
    }
    EXPECT_STREQ(DPEventMonitor::StateName(DP_EVENT_HPD_OFF), "HPD Off");
    EXPECT_STREQ(DPEventMonitor::StateName(7), "Unknown plug type");
}

// HPD low before its unplug event is handled is "HPD Off"; the unplug that follows is not told
// while HPD stays off, and the sink plugged back with HPD on is a plug again.
TEST_F(DPNotifications, AnUnplugUnderHpdOffWaitsForTheNextPlug)
{
    Install();
    const std::unique_ptr<DPEventMonitor> watching = Monitor(Fixture());
    DPEventMonitor& monitor = *watching;
    ASSERT_EQ(monitor.state(), DP_EVENT_HOT_PLUG);

    // The unplug event the HPD drop brings is held back until the host handles plug events again.
    HALSetAllowPlugEventProcess(false);
    Act("dp_hpd", {{"state", "off"}, {"adapter", "5"}});
    DPWaitMs(10);
    EXPECT_TRUE(monitor.CheckForDPEvent());
    EXPECT_EQ(monitor.state(), DP_EVENT_HPD_OFF);
    HALSetAllowPlugEventProcess(true);
    Act("dp_unplug", {{"equipment", "sink"}, {"adapter", "5"}});
    DPWaitMs(1000);
    EXPECT_FALSE(monitor.CheckForDPEvent());
    EXPECT_EQ(monitor.state(), DP_EVENT_HPD_OFF);
    EXPECT_FALSE(m_WatchedDpOut->isDPAdapterPlugged()) << "the unplug was seen";

    Act("dp_plug", {{"equipment", "sink"}, {"adapter", "5"}});
    DPWaitMs(10);
    EXPECT_TRUE(monitor.CheckForDPEvent());
    EXPECT_EQ(monitor.state(), DP_EVENT_HOT_PLUG);
}

} // namespace
