// TD 5.007: the port under test, as the ingress adapter of the link, grants its link partner
// credits as each flow-control mode asks: none with flow control disabled, path records (and
// shared-buffer records) after the entry becomes valid and every tCredits, carrying the
// allocated credits before a burst of 140 packets and 140 more, modulo 256, after it. The
// verification scripts judge the trace; the test asserts no requirement itself.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabrictests/transport/FlowControlParts.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "hostchecks/common/Delays.h"

#include <functional>

namespace td_5_007 {

using namespace flow_control;

constexpr const char* kShortName = "TD 5.007";
constexpr unsigned kTwoCreditIntervalsNs = 400000;
constexpr unsigned short kAdpCs3 = 3;
constexpr unsigned short kAdpCs4 = 4;
constexpr unsigned short kAdpCs5 = 5;
constexpr unsigned short kPathEntryDword = 2 * kHopId;
constexpr std::uint32_t kSharedBufferingCapable = 0x80000000;
constexpr std::uint32_t kTotalBuffersMask = 0x3FF00000;
constexpr std::uint32_t kNonFlowBuffersMask = 0x000003FF;
constexpr std::uint32_t kLinkCreditsMask = 0x1FC00000;
constexpr std::uint32_t kPathCreditsMask = 0x00FE0000;
// The interval markers: dwords 2 and 3 before the burst, 4 and 5 after it.
constexpr unsigned char kBeforeTraffic = 2;
constexpr unsigned char kAfterTraffic = 4;
// What the path-record check passes as "linkCredits"; its meaning is the script's.
constexpr unsigned char kPathRecordLinkCredits = 10;

unsigned Field(std::uint32_t value, std::uint32_t mask) { return (value & mask) / (mask & ~(mask << 1)); }

unsigned AfterTraffic(unsigned allocated) { return (allocated + kBurst) % 256; }

// Path Credits Allocated of the HopID 8 entry (P) and Link Credits Allocated (L), read after the trace.
unsigned PathCredits(const FlowControlRun& fc)
{
    unsigned long entry = 0;
    HALReadQwordFromUSB4ConfigurationSpace(fc.run.rut.get(), fc.port, "PATH", kPathEntryDword, &entry);
    return Field(static_cast<std::uint32_t>(entry), kPathCreditsMask);
}

unsigned LinkCredits(const FlowControlRun& fc) { return Field(PortDword(fc, "PORT", kAdpCs5), kLinkCreditsMask); }

struct Checks {
    FlowControlRun& fc;

    TestAnalyzer* analyzer() const { return &fc.run.analyzer; }
    SETUP_TYPE setup() const { return fc.run.setup; }

    // Announces a check and writes its passed line when it passes.
    static void Run(const char* announcement, const char* passed, const std::function<bool()>& check)
    {
        ConfigLog().Info(announcement, unsigned(kHopId));
        if (check())
            LogPass(passed, unsigned(kHopId));
    }

    void noGrant(const char* announcement, const char* passed) const
    {
        Run(announcement, passed, [this] {
            return TransportCommon::findCreditGrantPacket(analyzer(), setup(), kHopId, DONT_EXPECT_PACKET, PATH_BUFFERS,
                                                          DONT_WAIT_FOR_READ);
        });
    }
    void pathAfterValid(const char* announcement) const
    {
        Run(announcement, "Verified that a Credit Grant Packet for Path %u was found after the Valid bit was set.", [this] {
            return TransportCommon::findCreditGrantAfterPathValidWrite(analyzer(), setup(), kHopId, PATH_BUFFERS,
                                                                       kPathRecordLinkCredits);
        });
    }
    void sharedAfterValid() const
    {
        const unsigned link = LinkCredits(fc);
        ConfigLog().Info("Verifying that UUT sent a Credit Grant Packet with a Credit Grant Record for the Shared Buffer "
                         "after the Valid bit is set to 1b. \n\t[LinkCreditsAllocated = %u]",
                         link);
        if (TransportCommon::findCreditGrantAfterPathValidWrite(analyzer(), setup(), kHopId, SHARED_BUFFERS,
                                                                static_cast<unsigned char>(link)))
            LogPass("Verified that a Credit Grant Packet for the Shared Buffer was found after the Valid bit was set.");
    }
    void pathEveryTCredits() const
    {
        Run("Verifying UUT sent a Credit Grant Packet with a Credit Grant Record for Path %u every tCredits...",
            "Verified that UUT sent a Credit Grant Packet with a Credit Grant Record for Path %u every tCredits.",
            [this] {
                return TransportCommon::checkCreditGrantPacketTimeInterval(analyzer(), setup(), kHopId, PATH_BUFFERS);
            });
    }
    void sharedEveryTCredits() const
    {
        Run("Verifying UUT sent a Credit Grant Packet with a Credit Grant Record for the Shared Buffer every "
            "tCredits...",
            "Verified that UUT sent a Credit Grant Packet with a Credit Grant Record for the Shared Buffer every "
            "tCredits.",
            [this] {
                return TransportCommon::checkCreditGrantPacketTimeInterval(analyzer(), setup(), kHopId,
                                                                           SHARED_BUFFERS);
            });
    }
    bool credits(EPathOrSharedBuffers buffers, unsigned expected, unsigned char marker) const
    {
        return TransportCommon::verifyCreditGrantPacketCredits(analyzer(), setup(), kHopId, buffers,
                                                               static_cast<unsigned short>(expected), marker);
    }
    void pathBefore(unsigned p) const
    {
        ConfigLog().Info("Verifying that the Flow Control Credits field for Path %u, before traffic, has the same value "
                         "as the Path Credits Allocated field (%u)",
                         unsigned(kHopId), p);
        if (credits(PATH_BUFFERS, p, kBeforeTraffic))
            LogPass("Verified that Flow Control Credits and Path Credits Allocated were the same for Path %u before "
                    "traffic.",
                    unsigned(kHopId));
    }
    void pathAfter(unsigned p) const
    {
        ConfigLog().Info("Verifying that the Flow Control Credits field for Path %u, after traffic, is equal to "
                         "(PathCreditsAllocated + 140) %% 256 (%u).",
                         unsigned(kHopId), AfterTraffic(p));
        if (credits(PATH_BUFFERS, AfterTraffic(p), kAfterTraffic))
            LogPass("Verified that Flow Control Credits for Path %u matches the expected value after traffic.",
                    unsigned(kHopId));
    }
    void sharedBefore(unsigned l) const
    {
        ConfigLog().Info("Verifying that the Shared Records Flow Control Credits field, before traffic, has the same "
                         "value as the Link Credits Allocated field (%u)",
                         l);
        if (credits(SHARED_BUFFERS, l, kBeforeTraffic))
            LogPass("Verified that the Shared Records Flow Control Credits and Link Credits Allocated were the same "
                    "before traffic.");
    }
    void sharedAfter(unsigned l) const
    {
        ConfigLog().Info("Verifying that the Shared Records Flow Control Credits field, after traffic, is equal to "
                         "(LinkCreditsAllocated + 140) %% 256 (%u).",
                         AfterTraffic(l));
        if (credits(SHARED_BUFFERS, AfterTraffic(l), kAfterTraffic))
            LogPass("Verified that the Shared Records Flow Control Credits matches the expected value after traffic.");
    }

    void part(unsigned number) const
    {
        switch (number) {
        case 1:
            noGrant("Verifying that the UUT did not send any Credit Grant Packets for Path %u...",
                    "Verified that no Credit Grant Packets were sent for Path %u while Flow Control was Disabled.");
            return;
        case 2: {
            pathAfterValid("Verifying UUT sent a Credit Grant Packet with a Credit Grant Record for Path %u after the "
                           "Valid bit for the Path was set to 1b...");
            pathEveryTCredits();
            const unsigned p = PathCredits(fc);
            pathBefore(p);
            pathAfter(p);
            return;
        }
        case 3: {
            pathAfterValid("Verifying that UUT sent a Credit Grant Packet with a Credit Grant Record for Path %u after "
                           "the Valid bit is set to 1b...");
            sharedAfterValid();
            pathEveryTCredits();
            sharedEveryTCredits();
            const unsigned p = PathCredits(fc);
            pathBefore(p);
            const unsigned l = LinkCredits(fc);
            sharedBefore(l);
            pathAfter(p);
            sharedAfter(l);
            return;
        }
        default: {
            sharedAfterValid();
            sharedEveryTCredits();
            noGrant("Verifying that UUT did not send any Credit Grant Records for Path %u...",
                    "Verified that no Credit Grant Packets were sent for Path %u while using Shared Flow Control.");
            const unsigned l = LinkCredits(fc);
            sharedBefore(l);
            sharedAfter(l);
            return;
        }
        }
    }
};

// Marker reads of the link partner round a wait of 2 x tCredits.
void QuietInterval(const FlowControlRun& fc, unsigned short first)
{
    ReadPartnerMarker(fc, first);
    ConfigLog().Info("\nWaiting 2 x tCredits...");
    FlushOutput(true);
    delayns(kTwoCreditIntervalsNs);
    ReadPartnerMarker(fc, static_cast<unsigned short>(first + 1));
}

void Burst()
{
    const unsigned received = SendBurst();
    if (received == kBurst)
        LogPass("Verified reception of all %u Host Interface Tunneled Packets.", received);
    else
        ConfigLog().Write(TEST_STATUS_FAIL,
                          "Not all %u Host Interface Tunneled Packets were received (Only received %u Tunneled Packets).",
                          kBurst, received);
}

void RunPart(FlowControlRun& fc, const Part& part)
{
    ZelLogger& log = ConfigLog();
    TransportAnalyzerRun& run = fc.run;
    PartHeader(part);
    const bool first = part.number == 1;
    if (!first)
        PreparePart(fc, part);
    CTestCleanerHostInterfacePath guard{false, run.setup, run.rut, run.partner, fc.port, fc.hostInterface,
                                        static_cast<std::uint8_t>(kHopId), static_cast<std::uint8_t>(kRing),
                                        static_cast<std::uint8_t>(kRing)};
    if (part.number == 1)
        log.Info("Setting up Host Interface loopback Path with Flow Control Disabled...");
    else if (part.number == 2)
        log.Info("Setting up a Host Interface loopback Path with Dedicated Flow Control...");
    else if (part.number == 4)
        log.Info("\nSetting up Host Interface loopback Path with Shared Flow Control...");
    FlushOutput(true);
    // Part 1 arms the guard before its set-up, the others once it returned.
    guard.m_active = first;
    SetUpLoopback(fc, part.mode, COMPUTE_TEST_CREDITS);
    guard.m_active = true;
    if (!first)
        QuietInterval(fc, kBeforeTraffic);
    Burst();
    if (!first)
        QuietInterval(fc, kAfterTraffic);
    log.Info("\nStopping Analyzer and processing trace...");
    CheckPartTrace(fc, part, "Failed to get trace from analyzer. Credit Grant Packets were not verified.",
                   [&] { Checks{fc}.part(part.number); });
    TearDownLoopback(fc, first ? "\nTearing down Host Interface Loopback Path..." : "\nTearing down Host Interface loopback Path...",
                     guard);
}

void Run(TransportAnalyzerRun& run)
{
    ZelLogger& log = ConfigLog();
    FlowControlRun fc{run};
    StartFlowControlTest(fc, false);
    const std::uint32_t cs3 = PortDword(fc, "PORT", kAdpCs3);
    const std::uint32_t cs4 = PortDword(fc, "PORT", kAdpCs4);
    const unsigned shared = (cs3 & kSharedBufferingCapable) != 0 ? 1 : 0;
    log.Info("Shared Buffering Capable bit: %ub\nTotal Buffers: %u\nNon Flow Controlled Buffers: %u\nLink Credits "
             "Allocated: %u\nPath Credits Allocated: %u",
             shared, Field(cs4, kTotalBuffersMask), Field(cs4, kNonFlowBuffersMask),
             Field(PortDword(fc, "PORT", kAdpCs5), kLinkCreditsMask), Field(PortDword(fc, "PATH", 0), kPathCreditsMask));
    RunParts(
        fc, shared == 1, [&] { log.Info("The Shared Buffering Capable bit is %ub, skipping parts 3 and 4.", shared); },
        &RunPart);
}

} // namespace td_5_007

extern "C" bool TD_5_7_IngressAdapterFlowControlTest(std::uint64_t setupType)
{
    return RunTransportAnalyzerTest("TD 5.007 Ingress Adapter Flow Control Test", td_5_007::kShortName, setupType,
                                    ANALYZER_BETWEEN_UNITS, &td_5_007::Run);
}
