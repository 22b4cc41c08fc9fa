// The transport credit checks on a recorded loopback path with flow control:
// the analyzer's credit scripts judge the credit grants, credit syncs and
// tunnelled packets the routers sent; a router that misreports its credits
// fails the credit checks, and so does a script that always fails. Each
// recording ends with a quiet interval between marker reads of the partner's
// router space dwords 2 and 3, which the credit counts are read in.
//
//   [Host] 0 0 0 0 0 0 0, host interface adapter 5, ring 1
//     1 |   (the port under test of set-up 0, a downstream facing port)
//   [Router] 0 0 0 0 0 0 1, turns the path round
#include "AnalyzerBench.h"
#include "BenchTopologyIds.h"
#include "PathBench.h"

#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabrictests/transport/TransportLayerTests.h"

#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Route.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <bit>
#include <chrono>
#include <functional>
#include <utility>

namespace {

using namespace analyzerbench;
using namespace std::chrono_literals;

constexpr unsigned char kCreditChecksHostInterface = 5;
constexpr unsigned char kPort = 1;
constexpr unsigned short kHop = 8;
constexpr unsigned short kCreditChecksRing = 1;
// Link credits start unallocated; the first grant is judged against what software allocated.
constexpr unsigned char kCreditChecksLinkCredits = 16;
constexpr unsigned short kQuietFrom = 2;
constexpr auto kCreditChecksGrantInterval = std::chrono::microseconds(200);
constexpr const char* kCreditScripts[] = {
    "findCreditGrantPacket.vse",          "findCreditSyncPacket.vse",
    "findCreditGrantAfterPathValidWrite.vse", "checkCreditGrantPacketTiming.vse",
    "checkCreditSyncPacketTiming.vse",    "checkCreditGrantPacketCredits.vse",
    "checkCreditSyncPacketCredits.vse",   "checkTunneledPacketAfterCreditReport.vse",
};

class CreditChecks : public AnalyzerTest
{
protected:
    ~CreditChecks() override
    {
        m_Analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
        m_Analyzer.releaseAnalyzer();
        HALRelease();
    }

    // Records the path's set-up and `frames` frames sent round it, then `more`.
    void Record(const char* fault, FLOW_CONTROL mode, int frames = 3, const std::function<void()>& more = {})
    {
        AnalyzerSetup setup = AnalyzerComputer();
        for (const char* script : kCreditScripts)
            setup.files[kLecroy + script] = "script";
        BenchBuilder builder = HubBench();
        if (fault != nullptr)
            builder.fault(fault);
        Install(setup, std::move(builder));
        m_Clock.advance(1s);
        ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
        benchtest::WriteTopologyIds(*TheBench().find<fabric::Fabric>());
        ASSERT_EQ(HALSetRingControl(RingID{RingID::RECEIVE, kCreditChecksRing}, true, false, 0, false, PDF_MAX, PDF_MAX),
                  TEST_STATUS_PASS);
        ASSERT_TRUE(m_Analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE));
        ASSERT_TRUE(m_Analyzer.startAnalyzer(kRecording, {}, ANALYZER_PRIMARY));
        ConnectionManager::setLinkCredits(kHostText, kPort, kCreditChecksLinkCredits);
        setupHostInterfaceLoopBackPath(kHostText, kRutText, kPort, kCreditChecksHostInterface, AN_HOST_DFP1, mode, kHop, kCreditChecksRing,
                                       kCreditChecksRing, COMPUTE_TEST_CREDITS, false, false, 0, CONFIGURE_RINGS);
        for (int i = 0; i < frames; ++i) {
            EUSB4EventCode result = NO_ERROR;
            ASSERT_EQ(HALSendUSB4HostInterfaceTunneledPacket(kCreditChecksRing, 64, INCREMENTAL_DOUBLEWORD, false, &result, false,
                                                             PDF_MAX, PDF_MAX),
                      TEST_STATUS_PASS);
        }
        // The frames go round before anything else crosses: software takes no time on this clock.
        Clock::sleep_for(kCreditChecksGrantInterval);
        if (more)
            more();
        Marker(kQuietFrom);
        Clock::sleep_for(2 * kCreditChecksGrantInterval);
        Marker(kQuietFrom + 1);
        ASSERT_TRUE(m_Analyzer.stopAnalyzerAndInitTrace("credits", false, ANALYZER_PRIMARY));
        m_Frames = frames;
    }

    // A read request to the partner's router space, which bounds the intervals the scripts look at.
    static void Marker(unsigned short dword)
    {
        std::uint32_t ignored = 0;
        HALReadDwordFromUSB4ConfigurationSpace(kRutText, 0, "DEVICE", dword, &ignored, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
    }

    // What the host's grants offer once the frames went round: the entry's credits plus those freed.
    unsigned short RunningCredits() const { return static_cast<unsigned short>((PathCredits() + m_Frames) % 256); }

    // A field of the host's port under test as the bench holds it.
    std::uint32_t HostField(fabric::Space space, std::uint16_t offset, std::uint32_t mask) const
    {
        const std::uint32_t value = *TheBench().find<fabric::Fabric>()->peek(fabric::Route{}, space, kPort, offset);
        return (value & mask) >> std::countr_zero(mask);
    }
    // The credits of the host's path entry of the HopID: what its grants offer.
    unsigned short PathCredits() const { return HostField(fabric::Space::Path, 2 * kHop, 0x00FE0000); }
    unsigned char LinkCredits() const { return HostField(fabric::Space::Adapter, 5, 0x1FC00000); }

    int ScriptVariable(const char* name)
    {
        int value = 0;
        EXPECT_TRUE(m_Analyzer.getScriptVar(name, value, ANALYZER_PRIMARY));
        return value;
    }

    TestAnalyzer m_Analyzer{ANALYZER_LECROY};
    int m_Frames = 0;
};

struct Check {
    const char* name;
    std::function<bool(TestAnalyzer*, unsigned short pathCredits, unsigned char linkCredits)> run;
    // Whether misreported credits fail it.
    bool seesMisreporting;
};

const Check kChecks[] = {
    {"find grant",
     [](TestAnalyzer* a, unsigned short, unsigned char) {
         return TransportCommon::findCreditGrantPacket(a, AN_HOST_DFP1, kHop, EXPECT_PACKET, PATH_BUFFERS,
                                                       DONT_WAIT_FOR_READ);
     },
     false},
    {"find sync",
     [](TestAnalyzer* a, unsigned short, unsigned char) {
         return TransportCommon::findCreditSyncPacket(a, AN_HOST_DFP1, kHop, EXPECT_PACKET, PATH_BUFFERS,
                                                      DONT_WAIT_FOR_READ);
     },
     false},
    {"grant after path valid",
     [](TestAnalyzer* a, unsigned short, unsigned char link) {
         return TransportCommon::findCreditGrantAfterPathValidWrite(a, AN_HOST_DFP1, kHop, PATH_BUFFERS, link);
     },
     false},
    {"grant timing",
     [](TestAnalyzer* a, unsigned short, unsigned char) {
         return TransportCommon::checkCreditGrantPacketTimeInterval(a, AN_HOST_DFP1, kHop, PATH_BUFFERS);
     },
     false},
    {"sync timing",
     [](TestAnalyzer* a, unsigned short, unsigned char) {
         return TransportCommon::checkCreditSyncPacketTimeInterval(a, AN_HOST_DFP1, kHop, PATH_BUFFERS);
     },
     false},
    {"grant credits",
     [](TestAnalyzer* a, unsigned short credits, unsigned char) {
         return TransportCommon::verifyCreditGrantPacketCredits(a, AN_HOST_DFP1, kHop, PATH_BUFFERS, credits,
                                                                kQuietFrom);
     },
     true},
    {"sync credits",
     [](TestAnalyzer* a, unsigned short, unsigned char) {
         return TransportCommon::verifyCreditSyncPacketCredits(a, AN_HOST_DFP1, kHop, PATH_BUFFERS);
     },
     true},
    {"tunneled after credits",
     [](TestAnalyzer* a, unsigned short, unsigned char) {
         return TransportCommon::checkTunneledPacketAfterCreditsReport(a, AN_HOST_DFP1, kHop, PATH_BUFFERS);
     },
     false},
};

TEST_F(CreditChecks, AConformingRouterPassesEveryCheck)
{
    Record(nullptr, FLOW_CONTROL_DEDICATED);
    ASSERT_GT(PathCredits(), 0u);
    for (const Check& check : kChecks)
        EXPECT_TRUE(check.run(&m_Analyzer, RunningCredits(), LinkCredits())) << check.name;
    EXPECT_FALSE(Logged("Trace Verification Script Failed"));
}

TEST_F(CreditChecks, MisreportedCreditsFailTheCreditChecks)
{
    Record("router.credits.misreported", FLOW_CONTROL_DEDICATED);
    for (const Check& check : kChecks)
        EXPECT_EQ(check.run(&m_Analyzer, RunningCredits(), LinkCredits()), !check.seesMisreporting) << check.name;
    EXPECT_EQ(StatusOf("Trace Verification Script Failed: \n"), TEST_STATUS_FAIL);
}

TEST_F(CreditChecks, AScriptThatAlwaysFailsFailsTheCheck)
{
    Record("analyzer.script.verdict_fails", FLOW_CONTROL_DEDICATED);
    EXPECT_FALSE(kChecks[0].run(&m_Analyzer, PathCredits(), LinkCredits()));
    EXPECT_TRUE(Logged("The script found a failure in the trace (planted fault)."));
}

TEST_F(CreditChecks, ExpectationsAndBufferKinds)
{
    Record(nullptr, FLOW_CONTROL_DEDICATED);
    EXPECT_FALSE(TransportCommon::findCreditGrantPacket(&m_Analyzer, AN_HOST_DFP1, kHop, DONT_EXPECT_PACKET,
                                                        PATH_BUFFERS, DONT_WAIT_FOR_READ))
        << "the grants are there";
    EXPECT_TRUE(TransportCommon::findCreditGrantPacket(&m_Analyzer, AN_HOST_DFP1, kHop, DONT_EXPECT_PACKET,
                                                       SHARED_BUFFERS, DONT_WAIT_FOR_READ))
        << "dedicated flow control grants no shared buffers";
    EXPECT_TRUE(TransportCommon::findCreditGrantPacket(&m_Analyzer, AN_DEV_UFP1, kHop, EXPECT_PACKET, PATH_BUFFERS,
                                                       DONT_WAIT_FOR_READ))
        << "the router's own grants go upstream";
    EXPECT_EQ(ScriptVariable("testDirection"), 3);
}

TEST_F(CreditChecks, SharedBuffersAreGrantedUnderSharedFlowControl)
{
    Record(nullptr, FLOW_CONTROL_SHARED);
    EXPECT_TRUE(TransportCommon::findCreditGrantPacket(&m_Analyzer, AN_HOST_DFP1, kHop, EXPECT_PACKET,
                                                       SHARED_BUFFERS, DONT_WAIT_FOR_READ));
    EXPECT_TRUE(TransportCommon::findCreditSyncPacket(&m_Analyzer, AN_HOST_DFP1, kHop, DONT_EXPECT_PACKET,
                                                      PATH_BUFFERS, DONT_WAIT_FOR_READ));
}

TEST_F(CreditChecks, HopIdsAreSentSignedOrUnsignedAsEachCheckTakesThem)
{
    Record(nullptr, FLOW_CONTROL_DEDICATED, 0);
    // With "waitForRead", 0 asks for none after the last marker read.
    EXPECT_TRUE(TransportCommon::findCreditGrantPacket(&m_Analyzer, AN_HOST_DFP1, static_cast<short>(0xFFFF),
                                                       DONT_EXPECT_PACKET, PATH_BUFFERS, WAIT_FOR_READ));
    EXPECT_EQ(ScriptVariable("hopID"), -1);
    EXPECT_EQ(ScriptVariable("waitForRead"), 1);
    EXPECT_EQ(ScriptVariable("testDirection"), 2);
    EXPECT_FALSE(TransportCommon::verifyCreditSyncPacketCredits(&m_Analyzer, AN_HOST_DFP1, 0xFFFF, PATH_BUFFERS));
    EXPECT_EQ(ScriptVariable("hopID"), 65535);
    EXPECT_TRUE(Logged("No credit syncs of HopID 65535"));
}

TEST_F(CreditChecks, WithoutTrafficThereIsNothingToSend)
{
    Record(nullptr, FLOW_CONTROL_DEDICATED, 0);
    EXPECT_TRUE(TransportCommon::findCreditGrantPacket(&m_Analyzer, AN_HOST_DFP1, kHop, EXPECT_PACKET, PATH_BUFFERS,
                                                       DONT_WAIT_FOR_READ))
        << "granted when the path was enabled";
    EXPECT_FALSE(TransportCommon::checkTunneledPacketAfterCreditsReport(&m_Analyzer, AN_HOST_DFP1, kHop,
                                                                        PATH_BUFFERS));
    EXPECT_FALSE(TransportCommon::enoughPackets(&m_Analyzer));
    EXPECT_EQ(StatusOf("Packets count in trace is low, this could indicate recording misconfiguration."),
              TEST_STATUS_WARNING);
}

// Between two marker reads of the partner's ROUTER_CS_0 the host interface adapter's entry of the path
// is torn down: under shared flow control its egress adapter syncs the shared buffers then ("expectPacket"
// 1 finds it between the reads), and sends no credit sync of the path after the second read (0).
class CreditMarkers : public CreditChecks, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CreditMarkers, BoundTheTearDownRecords)
{
    const auto marker = [] {
        std::uint32_t ignored = 0;
        HALReadDwordFromUSB4ConfigurationSpace(kRutText, 0, "DEVICE", 0, &ignored, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    };
    Record(GetParam(), FLOW_CONTROL_SHARED, 3, [&] {
        marker();
        HALWriteQwordWithMaskToUSB4ConfigurationSpace(kHostText, kCreditChecksHostInterface, "PATH", 2, 0, 0x80000000);
        marker();
    });
    EXPECT_EQ(TransportCommon::findCreditSyncPacket(&m_Analyzer, AN_HOST_DFP1, kHop, EXPECT_PACKET,
                                                    SHARED_BUFFERS, WAIT_FOR_READ),
              GetParam() == nullptr);
    EXPECT_TRUE(TransportCommon::findCreditSyncPacket(&m_Analyzer, AN_HOST_DFP1, kHop, DONT_EXPECT_PACKET,
                                                      SHARED_BUFFERS, WAIT_FOR_READ))
        << "nothing of the torn-down path after the second read";
    EXPECT_FALSE(TransportCommon::findCreditSyncPacket(&m_Analyzer, AN_HOST_DFP1, kHop, EXPECT_PACKET, PATH_BUFFERS,
                                                       WAIT_FOR_READ))
        << "shared flow control syncs no path buffers";
}

INSTANTIATE_TEST_SUITE_P(Faults, CreditMarkers,
                         ::testing::Values(static_cast<const char*>(nullptr), "router.credits.no_sync_at_teardown"));

} // namespace

namespace {

// TD 5.007 whole on the host's port, the analyzer recording: a bonded port of 127 buffers (64 and
// 63 on its lanes) gives HopID 8 120 Path Credits, so the grants after the burst offer (120 + 140)
// mod 256 = 4; with flow control disabled (Part 1) and under shared flow control (Part 4) no path
// grant is expected, and none goes.
class IngressFlowControlRecorded : public AnalyzerTest
{
protected:
    // The clock moves on at every reading, as the matrix's stepped clock does: the burst has gone
    // round, by the times the capture holds, before the test's marker reads after it.
    IngressFlowControlRecorded()
    {
        m_Polling.advance(m_Clock.now().time_since_epoch());
        m_Polling.m_Ticking = true;
    }
    ~IngressFlowControlRecorded() override { HALRelease(); }

    PollingClock m_Polling;
    ClockOverride m_PollingInstalled{m_Polling};
};

TEST_F(IngressFlowControlRecorded, PathCreditsOf120OfferFourAfterTheBurst)
{
    AnalyzerSetup setup = AnalyzerComputer();
    for (const char* script : kCreditScripts)
        setup.files[kLecroy + script] = "script";
    setup.files[kLecroy + "protocol_x2_Trigger.rec"] = "19=0\n14=1\n";
    setup.files[kLecroy + "verifyTransportLayerPackets.vse"] = "script";
    setup.scriptVerdicts["verifyTransportLayerPackets.vse"] = {true, 0, "not decoded by the bench"};
    constexpr std::uint32_t kNonFlowBuffers = 2;
    BenchBuilder builder;
    builder.host()
        .version(2)
        .powerOnValue(1, 4, (64u << 20) | kNonFlowBuffers)
        .powerOnValue(2, 4, (63u << 20) | kNonFlowBuffers)
        .device(0, 1)
        .version(2);
    Install(setup, std::move(builder));
    m_Polling.advance(1s);
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    EXPECT_TRUE(TD_5_7_IngressAdapterFlowControlTest(AN_HOST_DFP1));
    EXPECT_TRUE(Logged("Total Buffers: 127"));
    EXPECT_TRUE(Logged("Verifying that the Flow Control Credits field for Path 8, after traffic, is equal to "
                       "(PathCreditsAllocated + 140) % 256 (4)."));
    EXPECT_TRUE(Logged("Verified that Flow Control Credits for Path 8 matches the expected value after traffic."));
    EXPECT_TRUE(Logged("Verified that Flow Control Credits and Path Credits Allocated were the same for Path 8 before "
                       "traffic."));
    EXPECT_TRUE(Logged("Verified that UUT sent a Credit Grant Packet with a Credit Grant Record for Path 8 every "
                       "tCredits."));
    EXPECT_TRUE(Logged("Verified that the Shared Records Flow Control Credits matches the expected value after "
                       "traffic."));
    EXPECT_TRUE(Logged("Verified that no Credit Grant Packets were sent for Path 8 while Flow Control was Disabled."));
    EXPECT_TRUE(Logged("Verified that no Credit Grant Packets were sent for Path 8 while using Shared Flow Control."));
    EXPECT_FALSE(Logged("Trace Verification Script Failed"));
}

} // namespace
