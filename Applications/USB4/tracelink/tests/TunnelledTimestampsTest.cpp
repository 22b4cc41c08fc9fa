// A loopback path through a hub: the hub holds each tunnelled packet for its forwarding time, each
// link crossing is stamped at its time, and each unit records its own link alone (naming none, the
// link the analyzer sits in). GetTunneledPacketTimestamps.vse gives each unit's stamps away from and
// towards the host and whether its link is the hub's upstream one: the connection manager's reads of
// the hub and of the device below it both cross that link, only the device's the lower one.
//
//   [Host]  host interface adapter 5, ring 1
//     1 |  primary unit
//   [Hub]
//     3 |  secondary unit
//   [Device]  turns the path round
#include "AnalyzerTestBench.h"

#include "ControlClient.h"
#include "RingClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/PathRegisters.h"
#include "conformkit/state/AppState.h"
#include "tracelink/facade/Analyzer.h"
#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/vendor/AnalyzerVendor.h"

using namespace tracelinktest;
using namespace std::chrono_literals;

namespace tunnelledtimestamps {

const fabric::Route kHostRoute{};
const fabric::Route kHubRoute{1};
const fabric::Route kDeviceRoute{1, 3};
constexpr std::uint8_t kHostInterfaceAdapter = 5;
constexpr std::uint32_t kRing = 1;
constexpr std::uint32_t kHop = 8;
constexpr int kPackets = 6;

struct LoopHop {
    fabric::Route route;
    std::uint8_t in;
    std::uint32_t inHopId;
    std::uint8_t out;
    std::uint32_t outHopId;
};

const LoopHop kLoop[] = {
    {kHostRoute, kHostInterfaceAdapter, kRing, 1, kHop}, {kHubRoute, 1, kHop, 3, kHop}, {kDeviceRoute, 1, kHop, 1, kHop},
    {kHubRoute, 3, kHop, 1, kHop}, {kHostRoute, 1, kHop, kHostInterfaceAdapter, kRing},
};

struct Stamps {
    long long ufp = -1;
    std::vector<std::uint64_t> host;
    std::vector<std::uint64_t> device;
};

class TunnelledTimestamps : public AnalyzerBenchTest
{
protected:
    TunnelledTimestamps() { CAppState::SetApplicationVersion(1, 8, 1, 0); }
    ~TunnelledTimestamps() override
    {
        m_manager.releaseAnalyzer(ANALYZER_LECROY);
        sImplementer.reset();
    }

    // The hub with its forwarding time and spread; the secondary unit names no link when asked, the
    // analyzer sitting in the lower one.
    void Build(std::chrono::nanoseconds forwarding, std::chrono::nanoseconds spread, const char* fault = nullptr,
               bool secondaryOnItsLink = true)
    {
        AnalyzerSetup setup = TwoUnitSetup();
        setup.units[0].link = {1};
        setup.units[1].link = secondaryOnItsLink ? std::vector<std::uint8_t>{1, 3} : std::vector<std::uint8_t>{};
        setup.link = {1, 3};
        setup.files[kLecroy + "GetTunneledPacketTimestamps.vse"] = "script";
        fabric::RouterSpec hub;
        hub.tunnelledForwardingTime = forwarding;
        hub.tunnelledForwardingSpread = spread;
        BenchBuilder topology;
        topology.host().device(0, 1, hub).device(1, 3);
        Install(setup, fault ? std::vector<std::string>{fault} : std::vector<std::string>{}, std::move(topology));
        m_client = EnumerateFabric();
        for (const LoopHop& hop : kLoop)
            Program(hop);
        ASSERT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_PRIMARY_AND_SECONDARY));
        m_analyzer = m_manager.toAnalyzer(ANALYZER_LECROY);
    }

    void Program(const LoopHop& hop)
    {
        using namespace fabric::regs;
        const std::uint32_t entry[] = {PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, hop.out) |
                                           fields::Make(PATH_CS_0_OUTPUT_HOPID_MASK, hop.outHopId),
                                       fields::Make(PATH_CS_1_WEIGHT_MASK, 1) | fields::Make(PATH_CS_1_PRIORITY_MASK, 4)};
        const std::vector<Answer> answers = m_client->write(
            hop.route, fabric::Space::Path, hop.in, static_cast<std::uint16_t>(kPathEntryDwords * hop.inHopId), entry);
        ASSERT_EQ(answers.size(), 1u);
    }

    // Records both units while the packets go round, the connection manager reading each router
    // first; the number of packets that came back.
    std::size_t SendRound(int packets)
    {
        EXPECT_TRUE(m_analyzer->startAnalyzer(ANALYZER_PRIMARY));
        EXPECT_TRUE(m_analyzer->startAnalyzer(ANALYZER_SECONDARY));
        for (const fabric::Route& router : {kHubRoute, kDeviceRoute})
            EXPECT_TRUE(m_client->readDword(router, fabric::Space::Router, 0, 0));
        RingSetup rings;
        rings.ring = kRing;
        rings.bufferSize = 4096;
        RingClient ring(TheBench().find<fabric::Fabric>()->hostInterface(), rings);
        ring.enable();
        std::size_t received = 0;
        for (int packet = 0; packet < packets; ++packet) {
            m_clock.advance(1ms);
            ring.transmit(std::vector<std::uint8_t>(252, static_cast<std::uint8_t>(packet)), 1, 13);
            received += ring.receive().size();
        }
        for (const EAnalyzerToUse unit : {ANALYZER_PRIMARY, ANALYZER_SECONDARY})
            EXPECT_TRUE(m_analyzer->stopAnalyzerAndInitTrace("TD 5.105", unit));
        return received;
    }

    Stamps Read(EAnalyzerToUse unit)
    {
        EXPECT_TRUE(m_analyzer->initUSBVSEngine(kLecroy + "GetTunneledPacketTimestamps.vse", unit));
        EXPECT_TRUE(m_analyzer->runVSScript(unit));
        Stamps stamps;
        stamps.ufp = std::stoll(m_analyzer->getScriptVar("isUFPTrace", unit).std_string());
        m_analyzer->getTimestampArray("tunneledTimestampsHost", stamps.host, unit);
        m_analyzer->getTimestampArray("tunneledTimestampsDevice", stamps.device, unit);
        return stamps;
    }

    AnalyzersManager m_manager;
    Analyzer* m_analyzer = nullptr;
    std::unique_ptr<ControlClient> m_client;
};

struct DelayCase {
    const char* name;
    std::chrono::nanoseconds forwarding;
    std::chrono::nanoseconds spread;
    const char* fault;
    std::uint64_t shortest; // the hub's delay of the packets not held longer
    std::uint64_t longest;  // of every other packet an adapter takes in
};

TEST_F(TunnelledTimestamps, TheHubsForwardingShowsBetweenItsTwoLinksInBothDirections)
{
    const DelayCase cases[] = {
        {"the model's own forwarding time", fabric::model::kTunnelledForwardingTime, 0ns, nullptr, 300, 300},
        {"500 ns, spread 100 ns", 500ns, 100ns, nullptr, 500, 600},
        {"501 ns, spread 101 ns", 501ns, 101ns, nullptr, 501, 602},
        {"router.forwarding.slow", 300ns, 0ns, "router.forwarding.slow", 700, 700},
        {"router.forwarding.jitter", 300ns, 0ns, "router.forwarding.jitter", 300, 450},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.forwarding, c.spread, c.fault);
        EXPECT_EQ(SendRound(kPackets), std::size_t(kPackets));
        const Stamps upper = Read(ANALYZER_PRIMARY);
        const Stamps lower = Read(ANALYZER_SECONDARY);
        EXPECT_EQ(upper.ufp, 1) << "the hub sends the loop on below";
        EXPECT_EQ(lower.ufp, 0) << "the device turns it round";
        ASSERT_EQ(upper.host.size(), std::size_t(kPackets));
        ASSERT_EQ(upper.device.size(), std::size_t(kPackets));
        ASSERT_EQ(lower.host.size(), std::size_t(kPackets));
        ASSERT_EQ(lower.device.size(), std::size_t(kPackets));
        for (int packet = 0; packet < kPackets; ++packet) {
            SCOPED_TRACE(packet);
            const std::uint64_t expected = packet % 2 == 1 ? c.longest : c.shortest;
            EXPECT_EQ(lower.host[packet] - upper.host[packet], expected) << "down through the hub";
            EXPECT_EQ(upper.device[packet] - lower.device[packet], expected) << "up through the hub";
            EXPECT_EQ(lower.device[packet] - lower.host[packet], 300u) << "the device's own forwarding time";
        }
        m_manager.releaseAnalyzer(ANALYZER_LECROY);
    }
}

// The fifth packet the hub forwards is dropped on its way down: the hub's downstream link never
// sees it, so the lower unit's arrays are one short in each direction, the upper one's towards the
// host.
TEST_F(TunnelledTimestamps, ADroppedPacketLeavesTheArraysShort)
{
    Build(fabric::model::kTunnelledForwardingTime, 0ns, "router.forwarding.drops_packet");
    EXPECT_EQ(SendRound(kPackets), std::size_t(kPackets - 1));
    const Stamps upper = Read(ANALYZER_PRIMARY);
    const Stamps lower = Read(ANALYZER_SECONDARY);
    EXPECT_EQ(upper.host.size(), std::size_t(kPackets));
    EXPECT_EQ(upper.device.size(), std::size_t(kPackets - 1));
    EXPECT_EQ(lower.host.size(), std::size_t(kPackets - 1));
    EXPECT_EQ(lower.device.size(), std::size_t(kPackets - 1));
}

// A unit that names no link records the link the analyzer sits in, the lower one.
TEST_F(TunnelledTimestamps, AUnitNamingNoLinkRecordsTheLinkTheAnalyzerSitsIn)
{
    Build(fabric::model::kTunnelledForwardingTime, 0ns, nullptr, false);
    EXPECT_EQ(SendRound(kPackets), std::size_t(kPackets));
    const Stamps lower = Read(ANALYZER_SECONDARY);
    EXPECT_EQ(lower.host.size(), std::size_t(kPackets));
    EXPECT_EQ(lower.device.size(), std::size_t(kPackets));
    EXPECT_EQ(lower.ufp, 0);
    const Stamps upper = Read(ANALYZER_PRIMARY);
    EXPECT_EQ(upper.host.size(), std::size_t(kPackets)) << "the primary's own link alone";
    EXPECT_EQ(upper.ufp, 1);
}

// A read of the host router crosses no link, a read of the hub only the upper one: a unit records
// what its own link carried, and the host's own traffic at its host interface nowhere.
TEST_F(TunnelledTimestamps, AUnitRecordsItsOwnLinkAlone)
{
    Build(fabric::model::kTunnelledForwardingTime, 0ns);
    for (const EAnalyzerToUse unit : {ANALYZER_PRIMARY, ANALYZER_SECONDARY})
        ASSERT_TRUE(m_analyzer->startAnalyzer(unit));
    for (const fabric::Route& router : {kHostRoute, kHubRoute}) {
        m_client->send(fabric::EncodeReadRequest(router, fabric::ConfigHeader{0, 1, 0, fabric::Space::Router, 0}),
                       fabric::Pdf::Read);
        m_clock.advance(1ms);
        ASSERT_EQ(m_client->take().size(), 1u);
    }
    ASSERT_TRUE(m_analyzer->stopAnalyzerAndInitTrace("its own link", ANALYZER_PRIMARY));
    EXPECT_EQ(m_analyzer->getPacketsCount(ANALYZER_PRIMARY), 2) << "the hub's request and its answer";
    ASSERT_TRUE(m_analyzer->stopAnalyzerAndInitTrace("its own link", ANALYZER_SECONDARY));
    EXPECT_EQ(m_analyzer->getPacketsCount(ANALYZER_SECONDARY), 0) << "nothing crossed the lower link";
}

} // namespace tunnelledtimestamps
