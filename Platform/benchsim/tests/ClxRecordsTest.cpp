// Low-power records: each entry into a CLx state and each exit from it goes
// into the event log on its link, with the state and the end that initiated
// it: idle entries by the PM primary, exits by the end that sent the packet,
// an acknowledged request by the requesting end; none under the exit fault.
// The exit initiation script judges those records.
#include <string>
#include <vector>

#include "LinkBench.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Clx.h"
#include "benchsim/fabric/ClxRecords.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

constexpr std::uint32_t kClxEnables =
    LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE;

// A record as the tests compare it: entry or exit, state, initiator.
struct SeenClx {
    ClxRecord::Kind kind;
    AdapterState state;
    bool upstreamEnd;
    bool operator==(const SeenClx&) const = default;
};

std::vector<SeenClx> ClxRecordsIn(const std::vector<BenchEvent>& events)
{
    std::vector<SeenClx> seen;
    for (const BenchEvent& event : events)
        if (const std::optional<ClxRecord> record = ClxRecordOf(event))
            seen.push_back({record->kind, record->state, record->upstreamEnd});
    return seen;
}

constexpr auto kEntry = ClxRecord::Kind::Entry;
constexpr auto kExit = ClxRecord::Kind::Exit;

TEST(ClxRecordBytes, ARecordRoundTripsAndOtherBytesAreNone)
{
    const ClxRecord record{kExit, AdapterState::CL2, true};
    const std::optional<ClxRecord> back = ClxRecord::From(record.bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, kExit);
    EXPECT_EQ(back->state, AdapterState::CL2);
    EXPECT_TRUE(back->upstreamEnd);
    EXPECT_EQ(record.describe("Device 1 adapter 1"), "Low-power exit from CL2, initiated by Device 1 adapter 1");
    const std::vector<std::vector<std::uint8_t>> bad = {{}, {1, 5}, {7, 5, 0}, {1, 2, 0}, {1, 5, 2}, {1, 5, 0, 0}};
    for (const std::vector<std::uint8_t>& bytes : bad)
        EXPECT_FALSE(ClxRecord::From(bytes)) << bytes.size();
}

// The power model alone: a request acknowledged enters at once by its requester.
TEST(LinkPowerModel, AnAcknowledgedRequestEntersAtOnceAndTrafficEndsIt)
{
    std::vector<SeenClx> seen;
    LinkPower power([&seen](const ClxRecord& record, Clock::time_point) {
        seen.push_back({record.kind, record.state, record.upstreamEnd});
    });
    const Clock::time_point start{};
    power.reset(start);
    power.request(AdapterState::CL0sTx, true, start + 1us, false);
    ASSERT_TRUE(power.current(start + 1us));
    EXPECT_EQ(power.current(start + 1us)->state, AdapterState::CL0sTx);
    power.traffic(false, start + 2us, false);
    EXPECT_FALSE(power.current(start + 2us));
    EXPECT_EQ(seen, (std::vector<SeenClx>{{kEntry, AdapterState::CL0sTx, true}, {kExit, AdapterState::CL0sTx, false}}));
}

class ClxRecordsOnLink : public LinkBench
{
protected:
    //   [Host]
    //     1 |  Gen 3, lane 1 disabled, both ends enabling CL1
    //   [Device 1]
    void BuildCl1Link(const char* fault = nullptr, bool hostSecondary = false)
    {
        Build(BenchBuilder().host().device(0, 1), fault);
        Write(kHost, 2, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        m_Clock.advance(1s);
        // Both ends come out of reset PM Secondary: the host's end initiates until the device's is cleared.
        if (hostSecondary)
            Write(kDevice1, 1, kLaneControlDword, 0, LANE_ADP_CS_1_PMS);
        m_From = m_Bench->events().mark();
        const std::uint32_t cl1 = LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE;
        Write(kDevice1, 1, kLaneControlDword, cl1, kClxEnables);
        Write(kHost, 1, kLaneControlDword, cl1, kClxEnables);
        m_Clock.advance(model::kClxEntryIdle);
    }
    std::vector<BenchEvent> Recorded()
    {
        m_Fabric->catchUp();
        return m_Bench->events().events(m_From);
    }
    std::uint64_t m_From = 0;
};

struct InitiatorCase {
    const char* name;
    bool hostSecondary;
    const char* fault;
    std::vector<SeenClx> expected;
};

TEST_F(ClxRecordsOnLink, EntriesAndExitsNameTheStateAndTheirInitiator)
{
    const InitiatorCase cases[] = {
        {"the host's end the PM primary", false, nullptr,
         {{kEntry, AdapterState::CL1, false}, {kExit, AdapterState::CL1, false}}},
        {"the device's end the PM primary", true, nullptr,
         {{kEntry, AdapterState::CL1, true}, {kExit, AdapterState::CL1, false}}},
        {"exit fails", false, "router.clx.exit_fails", {{kEntry, AdapterState::CL1, false}}},
    };
    for (const InitiatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildCl1Link(c.fault, c.hostSecondary);
        EXPECT_EQ(ClxRecordsIn(Recorded()), (std::vector<SeenClx>{c.expected.front()})) << "entered while idle";
        // The host's read request crosses the link: its end brings the link back.
        Read(kDevice1, 1, kLaneControlDword);
        EXPECT_EQ(ClxRecordsIn(Recorded()), c.expected);
    }
}

TEST_F(ClxRecordsOnLink, TheEntryIsStampedWhenTheIdleTimeEndedAndOnTheLink)
{
    BuildCl1Link();
    const Clock::time_point entered = Clock::now();
    m_Clock.advance(5ms);
    unsigned records = 0;
    for (const BenchEvent& event : Recorded())
        if (ClxRecordOf(event)) {
            ++records;
            EXPECT_EQ(event.when, entered);
            EXPECT_EQ(event.link, kDevice1.value());
            EXPECT_EQ(event.text, "Low-power entry into CL1, initiated by Host adapter 1");
        }
    EXPECT_EQ(records, 1u);
}

struct ExitScriptCase {
    const char* name;
    const char* fault;
    const char* state;
    const char* direction;
    bool pass;
    std::string summary;
};

//   [Host]  the port under test's DFP (testDirParam 2)
//     1 |  in CL1, then the host reads Device 1
//   [Device 1]  the exerciser's router
TEST_F(ClxRecordsOnLink, TheExitInitiationScriptWantsThePortUnderTestToEndTheState)
{
    const ExitScriptCase cases[] = {
        {"conforming", nullptr, "1", "2", true,
         "The port under test initiated the exit from CL1 before the read request crossed.\n"},
        {"a deeper state than named", nullptr, "0", "2", true,
         "The port under test initiated the exit from CL0s before the read request crossed.\n"},
        {"a shallower state than named", nullptr, "2", "2", false, "The link never entered CL2 before the read request.\n"},
        {"the port under test upstream", nullptr, "1", "3", false,
         "No read request crossed the link from the port under test.\n"},
        {"exit fails", "router.clx.exit_fails", "1", "2", false,
         "The link was still in CL1 when the read request reached it: no exit.\n"},
        {"exit left to the partner", "router.clx.exit_left_to_partner", "1", "2", false,
         "The exit from CL1 was initiated by the link partner, not the port under test.\n"},
        {"no state named", nullptr, "7", "2", false,
         "The script needs \"testCLxState\" (0 CL0s, 1 CL1, 2 CL2) and the test direction.\n"},
    };
    const ModelledScript* script = ModelledScript::Find("TD.4.016.vse");
    ASSERT_NE(script, nullptr);
    for (const ExitScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildCl1Link(c.fault);
        Read(kDevice1, 1, kLaneControlDword);
        const TraceContent trace{Recorded()};
        const std::optional<ScriptVerdict> verdict =
            script->judge(trace, {{"testCLxState", c.state}, {"testDirParam", c.direction}});
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->pass, c.pass);
        EXPECT_EQ(verdict->summary, c.summary);
    }
}

} // namespace
