// Loopback paths from the host interface through the router under test to the
// far router and back, judged by the data that comes back on the receive ring.
//
//   [Host] 0 0 0 0 0 0 0, host interface adapter 5 (P4), rings 1
//     1 |
//   [Router under test] 0 0 0 0 0 0 1
//     3 |
//   [Compliance device] 0 0 0 0 0 3 1
//
// Set-up 0: R1 is the host, P3 its port 1, R2 the router under test.
// Set-up 7: R1 the router under test, P3 its upstream port 1, R2 behind its port 3.
// Set-up 9: R1 the router under test, P3 its port 3, R2 the compliance device.
#include "PathBench.h"

#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned char kHostInterface = 5;
constexpr unsigned short kHostInterfaceLoopbackHop = 8;
constexpr unsigned short kRing = 1;
constexpr std::uint32_t kSize = 256;

struct LoopCase
{
    SETUP_TYPE type;
    char const* rut;
    char const* far;
    unsigned char port;
};

const LoopCase kHostLoop{AN_HOST_DFP1, kHostText, kRutText, 1};
const LoopCase kHubUpstreamLoop{AN_HUB_UFP2, kRutText, kFarText, 1};
const LoopCase kHubDownstreamLoop{AN_HUB_DFP1, kRutText, kFarText, 3};

class Loopback : public PathBenchTest
{
protected:
    void Init(char const* fault = nullptr)
    {
        BenchBuilder builder = HubBench();
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        // The receive ring takes every frame as it comes.
        ASSERT_EQ(HALSetRingControl(RingID{RingID::RECEIVE, kRing}, true, false, 0, false, PDF_MAX, PDF_MAX),
                  TEST_STATUS_PASS);
    }

    void SetUpPath(LoopCase const& c, FLOW_CONTROL mode = FLOW_CONTROL_DISABLED, bool entryInvalid = false)
    {
        setupHostInterfaceLoopBackPath(c.rut, c.far, c.port, kHostInterface, c.type, mode, kHostInterfaceLoopbackHop, kRing, kRing,
                                       COMPUTE_TEST_CREDITS, entryInvalid, false, 0, CONFIGURE_RINGS);
    }

    void Send(std::uint32_t bytes)
    {
        EUSB4EventCode result = NO_ERROR;
        ASSERT_EQ(HALSendUSB4HostInterfaceTunneledPacket(kRing, static_cast<unsigned short>(bytes),
                                                         INCREMENTAL_DOUBLEWORD, false, &result, false, PDF_MAX,
                                                         PDF_MAX),
                  TEST_STATUS_PASS);
    }
};

TEST_F(Loopback, DataComesBackUnchangedOnEachSetupGroupAndCorruptedOnTheFault)
{
    struct Case
    {
        LoopCase loop;
        FLOW_CONTROL mode;
        char const* fault;
        bool matches;
    };
    const Case cases[] = {
        {kHostLoop, FLOW_CONTROL_DISABLED, nullptr, true},
        {kHostLoop, FLOW_CONTROL_DEDICATED, nullptr, true},
        {kHubUpstreamLoop, FLOW_CONTROL_SHARED, nullptr, true},
        {kHubDownstreamLoop, FLOW_CONTROL_RESTRICTED_SHARED, nullptr, true},
        {kHostLoop, FLOW_CONTROL_DISABLED, "router.loopback.corrupts_byte", false},
        {kHubDownstreamLoop, FLOW_CONTROL_DEDICATED, "router.loopback.corrupts_byte", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.loop.rut) + " set-up " + std::to_string(c.loop.type) +
                     (c.fault != nullptr ? " with the fault" : ""));
        Init(c.fault);
        SetUpPath(c.loop, c.mode);
        Send(kSize);
        EXPECT_EQ(compareSentAndReceiveData(kRing, kSize, PATTERN_DWORDS), c.matches);
        tearDownHostInterfaceLoopBackPath(c.loop.type, c.loop.rut, c.loop.far, c.loop.port, kHostInterface, kHostInterfaceLoopbackHop,
                                          kRing, kRing, CONFIGURE_RINGS);
        HALRelease();
    }
}

TEST_F(Loopback, ATornDownOrInvalidPathBringsNothingBack)
{
    Init();
    SetUpPath(kHubDownstreamLoop);
    tearDownHostInterfaceLoopBackPath(kHubDownstreamLoop.type, kRutText, kFarText, 3, kHostInterface, kHostInterfaceLoopbackHop, kRing,
                                      kRing, LEAVE_RINGS);
    Send(kSize);
    EXPECT_FALSE(compareSentAndReceiveData(kRing, kSize, PATTERN_DWORDS));
    EXPECT_TRUE(Logged("No Data Received for compare"));

    SetUpPath(kHostLoop, FLOW_CONTROL_DISABLED, true);
    Send(kSize);
    EXPECT_FALSE(compareSentAndReceiveData(kRing, kSize, PATTERN_DWORDS)) << "the entering hop is left invalid";
    // The far end gone: the one-router form leaves it alone.
    tearDownHostInterfaceLoopBackPath(kHostLoop.type, kHostText, 1, kHostInterface, kHostInterfaceLoopbackHop, kRing, kRing,
                                      CONFIGURE_RINGS);
}

TEST_F(Loopback, AShortPayloadIsAMismatchAndAnUnknownUnitReadsNothing)
{
    Init();
    SetUpPath(kHostLoop);
    Send(64);
    EXPECT_FALSE(compareSentAndReceiveData(kRing, kSize, PATTERN_DWORDS)) << "64 bytes cannot hold 256";
    Send(kSize);
    EXPECT_FALSE(compareSentAndReceiveData(kRing, kSize, PATTERN_SIZE(2)));
    EXPECT_TRUE(compareSentAndReceiveData(kRing, kSize, PATTERN_DWORDS)) << "the unknown unit left the ring alone";
}

TEST_F(Loopback, RefusedArguments)
{
    Init();
    EXPECT_EQ(ThrownBy([&] { SetUpPath(kHostLoop, FLOW_CONTROL(4)); }),
              "Internal error:  invalid flow control type 4. ");
    EXPECT_EQ(ThrownBy([&] { SetUpPath({AN_HUB_UFP1, kRutText, kFarText, 1}, FLOW_CONTROL_SHARED); }),
              "Internal error in Path Setup: Unrecognized Setup AN_HUB_UFP1. ");
    EXPECT_TRUE(Logged("Using Shared Flow Control"));
    EXPECT_EQ(ThrownBy([&] {
                  tearDownHostInterfaceLoopBackPath(AN_HUB_UFP1, kRutText, 1, kHostInterface, kHostInterfaceLoopbackHop, kRing, kRing,
                                                    LEAVE_RINGS);
              }),
              "Internal error in Path Teardown: Unrecognized Setup AN_HUB_UFP1. ");
}

TEST_F(Loopback, ThePortOfTheRouterUnderTestBySetup)
{
    Init();
    EXPECT_EQ(getConnectedRutPortFromSetupType(AN_HOST_DFP1, kHostText, AnalyzerUsageType(0)), 1);
    EXPECT_EQ(getConnectedRutPortFromSetupType(AN_HUB_DFP1, kRutText, AnalyzerUsageType(0)), 3);
    EXPECT_EQ(getConnectedRutPortFromSetupType(SETUP_TYPE(13), kFarText, AnalyzerUsageType(0)), 1);
    EXPECT_EQ(getConnectedRutPortFromSetupType(AN_HUB_DFP1, kFarText, AnalyzerUsageType(0)), 255) << "none below";
    EXPECT_TRUE(Logged("getConnectedRutPortFromSetupType:  SetupType = AN_HUB_DFP1 port=3"));
    EXPECT_EQ(ThrownBy([] { getConnectedRutPortFromSetupType(SETUP_TYPE(10), kRutText, AnalyzerUsageType(0)); }),
              "Invalid setup type EX_HUB_DFP1\n");
}

} // namespace
