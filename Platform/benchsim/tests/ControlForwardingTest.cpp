// Control packets on their way: reads that run past the end of a space or
// Max Adapter or ask for more than 16 dwords, a port without a link on a
// request's way, the time each router takes to pass a packet on, the
// crossings of each link logged with their times, the CRC check of packets
// coming up from a device and the requests coming up from below, which
// routers discard (and TD.6.002.vse judges). Each fault beside the
// conforming router.
//
//   [Host]
//     1 |
//   [Device 1]  forwarding time 3 us
//     3 |
//   [Device 2]  the router the exerciser plays in the CRC cases
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ControlClient.h"
#include "LinkActionDriver.h"
#include "LinkBench.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"

namespace forwardingtest {

using namespace fabric;
using namespace std::chrono_literals;

class ControlForwarding : public LinkBench
{
protected:
    void BuildTwoDeep(const char* fault = nullptr)
    {
        RouterSpec hub;
        hub.forwardingTime = 3us;
        LinkBench::BuildTwoDeep(fault, hub);
    }
    std::vector<Answer> Ask(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address,
                            std::uint8_t size)
    {
        m_Client->send(EncodeReadRequest(route, ConfigHeader{address, size, adapter, space, 0}), Pdf::Read);
        return m_Client->take();
    }
    // The crossings logged since `from`: link (route value) and time.
    std::vector<BenchEvent> Crossings(std::uint64_t from) const
    {
        std::vector<BenchEvent> found;
        for (const BenchEvent& event : m_Bench->events().events(from))
            if (event.kind == BenchEventKind::Packet && event.link != 0)
                found.push_back(event);
        return found;
    }
};

struct ReadLimitCase {
    const char* name;
    const char* fault;
    Route route;
    Space space;
    std::uint8_t adapter;
    std::uint16_t address;
    std::uint8_t size;
    // What comes back: a Read Response of this many dwords, or (0) the error.
    std::uint8_t responseSize;
    EventCode error;
};

TEST_F(ControlForwarding, ReadsOutOfBoundsOrLongerThan16DwordsFollowTheirRulesUnlessAFaultBendsThem)
{
    const std::uint16_t pathEnd = 2 * (model::kLaneMaxHopId + 1);
    const ReadLimitCase cases[] = {
        {"router space, running past its end", nullptr, Route{}, Space::Router, 0, 0x59, 2, 0, EventCode::ERR_ADDR},
        {"the same, answered with zeros", "router.control.reads_past_end", Route{}, Space::Router, 0, 0x59, 2, 2,
         EventCode::ERR_ADDR},
        {"path space, running past its end", nullptr, kDevice1, Space::Path, 1, pathEnd - 1, 2, 0,
         EventCode::ERR_ADDR},
        {"the same, answered with zeros", "router.control.reads_past_end", kDevice1, Space::Path, 1, pathEnd - 1, 2,
         2, EventCode::ERR_ADDR},
        {"16 dwords", "router.control.long_reads_refused", kDevice1, Space::Router, 0, 0, 16, 16, EventCode::ERR_LEN},
        {"20 dwords", nullptr, kDevice1, Space::Router, 0, 0, 20, 20, EventCode::ERR_LEN},
        {"20 dwords, one more given", "router.control.read_size_grows", kDevice1, Space::Router, 0, 0, 20, 21,
         EventCode::ERR_LEN},
        {"20 dwords, refused", "router.control.long_reads_refused", kDevice1, Space::Router, 0, 0, 20, 0,
         EventCode::ERR_LEN},
        {"an adapter past Max Adapter", nullptr, kDevice1, Space::Adapter, kMaxAdapter, 0, 1, 0, EventCode::ERR_ADP},
        {"the same, answered as if it were there", "router.control.past_max_adapter_answered", kDevice1,
         Space::Adapter, kMaxAdapter, 0, 1, 1, EventCode::ERR_ADP},
    };
    for (const ReadLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, c.fault);
        const std::vector<Answer> answers = Ask(c.route, c.space, c.adapter, c.address, c.size);
        ASSERT_EQ(answers.size(), 1u);
        if (c.responseSize == 0) {
            EXPECT_TRUE(answers[0].is(c.error)) << int(answers[0].notification.eventCode);
            continue;
        }
        ASSERT_EQ(answers[0].kind, Answer::Kind::ReadResponse);
        EXPECT_EQ(answers[0].header.size, c.responseSize);
        EXPECT_EQ(answers[0].data.size(), c.responseSize);
    }
}

TEST_F(ControlForwarding, EachRouterOnTheWayTakesItsForwardingTimeAndEachCrossingIsLogged)
{
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "forward_slow" : "3 us");
        BuildTwoDeep(slow ? "router.control.forward_slow" : nullptr);
        const Clock::duration forwarding = slow ? Clock::duration(600us) : Clock::duration(3us);
        const std::uint64_t from = m_Bench->events().mark();
        const Clock::time_point sent = Clock::now();
        m_Client->send(EncodeReadRequest(kDevice2, ConfigHeader{0, 1, 0, Space::Router, 0}), Pdf::Read);
        EXPECT_TRUE(m_Client->take().empty()) << "the answer is still on its way";
        m_Clock.advance(2 * forwarding - 1ns);
        EXPECT_TRUE(m_Client->take().empty());
        m_Clock.advance(1ns);
        ASSERT_EQ(m_Client->take().size(), 1u) << "the hub passed the request down and the answer up";

        const std::vector<BenchEvent> crossings = Crossings(from);
        ASSERT_EQ(crossings.size(), 4u);
        const std::uint64_t upper = kDevice1.value();
        const std::uint64_t lower = kDevice2.value();
        const struct {
            std::uint64_t link;
            PacketDirection direction;
            Clock::duration after;
        } expected[] = {{upper, PacketDirection::Downstream, 0ns},
                        {lower, PacketDirection::Downstream, forwarding},
                        {lower, PacketDirection::Upstream, forwarding},
                        {upper, PacketDirection::Upstream, 2 * forwarding}};
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(crossings[i].link, expected[i].link);
            EXPECT_EQ(crossings[i].direction, expected[i].direction);
            EXPECT_EQ(crossings[i].when - sent, expected[i].after);
        }
    }
}

TEST_F(ControlForwarding, PacketsFromADeviceAreCheckedByEachRouterTheyEnter)
{
    struct {
        const char* line;
        const char* fault;
        std::size_t arriving;
    } cases[] = {
        {"SendHotPlug Adapter 3 Plug", nullptr, 1},
        {"SendHotPlug Adapter 3 Plug BadCrc", nullptr, 0},
        {"SendNotification ERR_LINK", nullptr, 1},
        {"SendNotification ERR_LINK BadCrc", nullptr, 0},
        {"SendHotPlug Adapter 3 Plug BadCrc", "router.control.bad_crc_forwarded", 1},
        {"SendNotification ERR_LINK BadCrc", "router.control.bad_crc_forwarded", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.fault ? " (faulty hub)" : ""));
        BuildTwoDeep(c.fault);
        const std::size_t refusals = Refusals("bad CRC");
        ApplyLinkAction(*m_Fabric, kDevice2, c.line);
        m_Clock.advance(1ms);
        const std::vector<Answer> arrived = m_Client->take();
        ASSERT_EQ(arrived.size(), c.arriving);
        EXPECT_EQ(Refusals("bad CRC"), refusals + (1 - c.arriving)) << "the hub logs the drop";
        if (c.arriving == 1) {
            EXPECT_TRUE(arrived[0].crcGood) << "passed on under a fresh CRC";
            EXPECT_EQ(arrived[0].route, kDevice2);
        }
    }
}

// A write for an adapter past Max Adapter, and a read of the device behind the hub's unplugged port 3.
TEST_F(ControlForwarding, AWriteFindsNoAdapterAndAReadNoLinkUnlessAFaultBendsThem)
{
    const char* const faults[] = {nullptr, "router.control.past_max_adapter_answered",
                                  "router.control.no_link_answers_err_lock"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault ? fault : "conforming");
        BuildTwoDeep(fault);
        const std::uint32_t value = 0;
        m_Client->send(
            EncodeWriteRequest(kDevice1, ConfigHeader{0, 1, kMaxAdapter, Space::Adapter, 0}, std::span(&value, 1)),
            Pdf::Write);
        std::vector<Answer> answers = m_Client->take();
        ASSERT_EQ(answers.size(), 1u);
        const bool answered = fault && std::string(fault) == "router.control.past_max_adapter_answered";
        EXPECT_EQ(answers[0].kind == Answer::Kind::WriteResponse, answered);
        EXPECT_EQ(answers[0].is(EventCode::ERR_ADP), !answered);

        m_Fabric->unplug(kDevice2);
        m_Client->take();
        answers = Ask(kDevice2, Space::Router, 0, 0, 1);
        ASSERT_EQ(answers.size(), 1u);
        const bool locked = fault && std::string(fault) == "router.control.no_link_answers_err_lock";
        EXPECT_TRUE(answers[0].is(locked ? EventCode::ERR_LOCK : EventCode::ERR_CONN))
            << int(answers[0].notification.eventCode);
        EXPECT_EQ(answers[0].route, kDevice1) << "from the router that met the port";
    }
}

// The exerciser's router sends requests up into the hub's port 3: the wrong way for a request.
TEST_F(ControlForwarding, ARequestFromBelowIsDiscardedUnlessTheFaultAnswersIt)
{
    struct {
        const char* line;
        const char* fault;
        const char* answer;
    } cases[] = {
        {"SendRequest Read", nullptr, nullptr},
        {"SendRequest Write", nullptr, nullptr},
        {"SendRequest Read", "router.control.requests_from_below_answered", "read response ["},
        {"SendRequest Write", "router.control.requests_from_below_answered", "write response ["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.fault ? " (faulty hub)" : ""));
        BuildTwoDeep(c.fault);
        const std::size_t refusals = Refusals("downstream-bound");
        const std::uint64_t from = m_Bench->events().mark();
        ApplyLinkAction(*m_Fabric, kDevice2, c.line);
        m_Clock.advance(1ms);
        EXPECT_TRUE(m_Client->take().empty()) << "nothing reaches the host";
        EXPECT_EQ(Refusals("downstream-bound"), refusals + (c.answer ? 0 : 1)) << "the hub logs the drop";
        const std::vector<BenchEvent> crossings = Crossings(from);
        ASSERT_EQ(crossings.size(), c.answer ? 2u : 1u);
        EXPECT_EQ(crossings[0].direction, PacketDirection::Upstream);
        EXPECT_EQ(crossings[0].link, kDevice2.value());
        if (c.answer) {
            EXPECT_EQ(crossings[1].direction, PacketDirection::Downstream) << "back down the port it came in by";
            EXPECT_EQ(crossings[1].link, kDevice2.value());
            EXPECT_NE(crossings[1].text.find(c.answer), std::string::npos) << crossings[1].text;
        }
    }
}

// TD.6.002.vse on the trace of the exerciser's link: its requests up it, and any answer down it.
// What the hub might pass on goes up its own link, which that trace does not hold.
TEST_F(ControlForwarding, TheDownstreamBoundScriptFindsARequestFromBelowAnswered)
{
    const auto judge = [&](const char* fault, const Route& recorded) {
        BuildTwoDeep(fault);
        const std::uint64_t from = m_Bench->events().mark();
        for (const char* line : {"SendRequest Read", "SendRequest Write"})
            ApplyLinkAction(*m_Fabric, kDevice2, line);
        m_Clock.advance(1ms);
        return VerificationScripts({}).run("C:\\s\\TD.6.002.vse", LinkTrace(recorded, from), {});
    };
    const ScriptVerdict conforming = judge(nullptr, kDevice2);
    EXPECT_TRUE(conforming.pass) << conforming.summary;
    EXPECT_NE(conforming.summary.find("discarded the 2 downstream-bound requests"), std::string::npos);

    const ScriptVerdict answered = judge("router.control.requests_from_below_answered", kDevice2);
    EXPECT_FALSE(answered.pass);
    EXPECT_EQ(answered.requirement, "6_4_4_2");
    EXPECT_NE(answered.summary.find("answered a downstream-bound request it received (6.4.4.2)"), std::string::npos)
        << answered.summary;

    const ScriptVerdict above = judge(nullptr, kDevice1);
    EXPECT_FALSE(above.pass) << "the hub's upstream link carries none of the exerciser's requests";
    EXPECT_TRUE(above.requirement.empty());

    const ScriptVerdict none = VerificationScripts({}).run("TD.6.002.vse", TraceContent{}, {});
    EXPECT_FALSE(none.pass);
    EXPECT_TRUE(none.requirement.empty()) << "nothing to judge is no product's failure";
}

} // namespace forwardingtest
