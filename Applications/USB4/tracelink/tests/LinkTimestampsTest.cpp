// Two analyzer units, each in the link the bench file names for it, record
// what crosses their own link on one time base; GetReadAccessTimestamps.vse
// gives each unit's Read Request and Read Response times, from which a hub's
// forwarding time shows, and TD.6.104.vse judges the route of the answers.
//
//   [Host]
//     1 |  primary unit
//   [Hub]  3 us to pass a control packet on
//     3 |  secondary unit
//   [Device]
#include "AnalyzerTestBench.h"

#include "ControlClient.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "conformkit/state/AppState.h"
#include "tracelink/facade/Analyzer.h"
#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/vendor/AnalyzerVendor.h"

using namespace tracelinktest;
using namespace std::chrono_literals;

namespace linktimestamps {

const fabric::Route kHub{1};
const fabric::Route kDevice{1, 3};
constexpr int kReads = 3;

class LinkTimestamps : public AnalyzerBenchTest
{
protected:
    LinkTimestamps()
    {
        CAppState::SetApplicationVersion(1, 8, 1, 0);
        AnalyzerSetup setup = TwoUnitSetup();
        setup.units[0].link = {1};
        setup.units[1].link = {1, 3};
        setup.files[kLecroy + "GetReadAccessTimestamps.vse"] = "script";
        setup.files[kLecroy + "TD.6.104.vse"] = "script";
        fabric::RouterSpec hub;
        hub.forwardingTime = 3us;
        BenchBuilder topology;
        topology.host().device(0, 1, hub).device(1, 3);
        Install(setup, {}, std::move(topology));
        m_client = EnumerateFabric();
        EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_PRIMARY_AND_SECONDARY));
        m_analyzer = m_manager.toAnalyzer(ANALYZER_LECROY);
    }
    ~LinkTimestamps() override
    {
        m_manager.releaseAnalyzer(ANALYZER_LECROY);
        sImplementer.reset();
    }
    std::vector<std::uint64_t> Stamps(const char* name, EAnalyzerToUse unit)
    {
        std::vector<std::uint64_t> values;
        m_analyzer->getTimestampArray(name, values, unit);
        return values;
    }

    AnalyzersManager m_manager;
    Analyzer* m_analyzer = nullptr;
    std::unique_ptr<ControlClient> m_client;
};

TEST_F(LinkTimestamps, EachUnitGivesTheTimesOfItsOwnLinkOnTheSharedTimeBase)
{
    ASSERT_TRUE(m_analyzer->startAnalyzer(ANALYZER_PRIMARY));
    m_clock.advance(2ms);
    ASSERT_TRUE(m_analyzer->startAnalyzer(ANALYZER_SECONDARY)) << "it takes the primary's time zero";
    for (int read = 0; read < kReads; ++read) {
        m_clock.advance(1ms);
        m_client->send(fabric::EncodeReadRequest(kDevice, fabric::ConfigHeader{0, 1, 0, fabric::Space::Router, 0}),
                       fabric::Pdf::Read);
        m_clock.advance(1ms);
        ASSERT_EQ(m_client->take().size(), 1u);
    }
    for (const EAnalyzerToUse unit : {ANALYZER_PRIMARY, ANALYZER_SECONDARY}) {
        ASSERT_TRUE(m_analyzer->stopAnalyzerAndInitTrace("TD 6.008", unit));
        ASSERT_TRUE(m_analyzer->initUSBVSEngine(kLecroy + "GetReadAccessTimestamps.vse", unit));
        ASSERT_TRUE(m_analyzer->runVSScript(unit));
    }
    const std::vector<std::uint64_t> upperRequests = Stamps("requestTimestamps", ANALYZER_PRIMARY);
    const std::vector<std::uint64_t> upperResponses = Stamps("responseTimestamps", ANALYZER_PRIMARY);
    const std::vector<std::uint64_t> lowerRequests = Stamps("requestTimestamps", ANALYZER_SECONDARY);
    const std::vector<std::uint64_t> lowerResponses = Stamps("responseTimestamps", ANALYZER_SECONDARY);
    ASSERT_EQ(upperRequests.size(), std::size_t(kReads));
    ASSERT_EQ(upperResponses.size(), std::size_t(kReads));
    ASSERT_EQ(lowerRequests.size(), std::size_t(kReads));
    ASSERT_EQ(lowerResponses.size(), std::size_t(kReads));
    EXPECT_EQ(upperRequests[0], 3'000'000u) << "from the primary's start";
    for (int read = 0; read < kReads; ++read) {
        SCOPED_TRACE(read);
        EXPECT_EQ(lowerRequests[read] - upperRequests[read], 3000u) << "the hub passed the request down";
        EXPECT_EQ(upperResponses[read] - lowerResponses[read], 3000u) << "and the answer up";
    }
}

// Two numbers of at most 2147483647 carry a time stamp up to 4.29 s into the recording; one
// later is an error that names the variable, not a bare conversion failure.
TEST_F(LinkTimestamps, AStampBeyondWhatTwoNumbersCarryIsAClearError)
{
    ASSERT_TRUE(m_analyzer->startAnalyzer(ANALYZER_PRIMARY));
    m_clock.advance(5s);
    m_client->send(fabric::EncodeReadRequest(kDevice, fabric::ConfigHeader{0, 1, 0, fabric::Space::Router, 0}),
                   fabric::Pdf::Read);
    m_clock.advance(1ms);
    m_client->take();
    ASSERT_TRUE(m_analyzer->stopAnalyzerAndInitTrace("TD 6.008", ANALYZER_PRIMARY));
    ASSERT_TRUE(m_analyzer->initUSBVSEngine(kLecroy + "GetReadAccessTimestamps.vse", ANALYZER_PRIMARY));
    ASSERT_TRUE(m_analyzer->runVSScript(ANALYZER_PRIMARY));
    try {
        Stamps("requestTimestamps", ANALYZER_PRIMARY);
        ADD_FAILURE() << "a stamp of 5 s was read";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()), "Timestamp Array requestTimestamps holds 2852516353, beyond 2147483647");
    }
}

TEST_F(LinkTimestamps, TheRouterStringScriptLooksForAnAnswerToTheRouteItIsGiven)
{
    ASSERT_TRUE(m_analyzer->startAnalyzer(ANALYZER_PRIMARY));
    m_client->send(fabric::EncodeReadRequest(kDevice, fabric::ConfigHeader{0, 1, 0, fabric::Space::Router, 0}),
                   fabric::Pdf::Read);
    m_clock.advance(1ms);
    m_client->take();
    ASSERT_TRUE(m_analyzer->stopAnalyzerAndInitTrace("TD 6.104", ANALYZER_PRIMARY));
    for (const int low : {0x301, 0x501}) {
        SCOPED_TRACE(low);
        ASSERT_TRUE(m_analyzer->initUSBVSEngine(kLecroy + "TD.6.104.vse", ANALYZER_PRIMARY));
        EXPECT_TRUE(m_analyzer->setScriptVar("expectedTopologyIDHigh", 0, ANALYZER_PRIMARY));
        EXPECT_TRUE(m_analyzer->setScriptVar("expectedTopologyIDLow", low, ANALYZER_PRIMARY));
        EXPECT_EQ(m_analyzer->runVSScript(ANALYZER_PRIMARY), low == 0x301);
        EXPECT_EQ(m_analyzer->getScriptVar("resultMessage", ANALYZER_PRIMARY).std_string(),
                  low == 0x301 ? "" : "6_4_3_2_1");
    }
}

} // namespace linktimestamps
