// The time sync packets of a link in the analyzer's trace: while an analyzer
// records, each direction mode's handshakes go in as runs (one event a kind
// and sender for each stretch of recording), counted as the packets they
// stand for, beside the credit records' runs; nothing while nobody records or
// time sync is off; each packet at its time in its handshake. Damaged runs of a
// trace file are none. The handshake script judges the runs a recording holds:
// the conforming link passes, each broken rule fails with its requirement; the
// enhanced script judges the part they hold and takes the bench file's verdict
// on the rest.
//
//   [Host]
//     1 |
//   [Device 1]
#include "LinkBench.h"
#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/TimeSyncRecords.h"
#include "benchsim/fabric/TmuRegisters.h"

#include <climits>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace timesyncrecordstest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

enum class SyncMode { Off, Bi, Uni, Enhanced };

// By packet and sender ("Delay Request from the UFP"): the packets the runs stand for.
using RunTotals = std::map<std::string, std::uint64_t>;

class TimeSyncRecords : public LinkBench
{
protected:
    void BuildLink(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2);
        Build(builder, fault);
    }
    // `length` of recording the link in `mode`, started `late` after the mode: its time sync runs as a
    // capture holds them.
    TraceContent Recorded(SyncMode mode, Clock::duration length, const char* fault = nullptr,
                          Clock::duration late = Clock::duration::zero())
    {
        BuildLink(fault);
        SetSyncMode(mode);
        m_Clock.advance(late);
        m_Fabric->catchUp();
        const std::uint64_t mark = m_Bench->events().mark();
        const Clock::time_point origin = Clock::now();
        m_Fabric->analyzerRecording(true);
        m_Clock.advance(length);
        m_Fabric->catchUp();
        TraceContent trace = LinkTrace(kDevice1, mark);
        trace.origin = origin;
        std::erase_if(trace.events, [](const BenchEvent& event) { return !DecodeTimeSyncRun(event); });
        return trace;
    }
    // 1 ms of uni-directional handshakes, then 10 ms of the enhanced mode, in one recording.
    TraceContent RecordedSwitch(const char* fault)
    {
        BuildLink(fault);
        SetSyncMode(SyncMode::Uni);
        const std::uint64_t mark = m_Bench->events().mark();
        const Clock::time_point origin = Clock::now();
        m_Fabric->analyzerRecording(true);
        m_Clock.advance(1ms);
        m_Fabric->catchUp();
        SetSyncMode(SyncMode::Enhanced);
        m_Clock.advance(10ms);
        m_Fabric->catchUp();
        TraceContent trace = LinkTrace(kDevice1, mark);
        trace.origin = origin;
        std::erase_if(trace.events, [](const BenchEvent& event) { return !DecodeTimeSyncRun(event); });
        return trace;
    }
    void AdapterTmuWrite(const Route& route, std::uint16_t dword, std::uint32_t value, std::uint32_t mask)
    {
        Write(route, 1, static_cast<std::uint16_t>(model::kAdapterTmuCapability + dword), value, mask);
    }
    // The link's time sync at 16 us, set as a connection manager sets a mode: DTS cleared last.
    void SetSyncMode(SyncMode mode)
    {
        const bool enhanced = mode == SyncMode::Enhanced;
        for (const Route& route : {kHost, kDevice1}) {
            AdapterTmuWrite(route, TMU_ADP_CS_6, TMU_ADP_CS_6_DTS, TMU_ADP_CS_6_DTS);
            AdapterTmuWrite(route, TMU_ADP_CS_3, mode == SyncMode::Uni ? TMU_ADP_CS_3_UDM : 0, TMU_ADP_CS_3_UDM);
            AdapterTmuWrite(route, TMU_ADP_CS_8, enhanced ? TMU_ADP_CS_8_EUDM : 0, TMU_ADP_CS_8_EUDM);
            AdapterTmuWrite(route, TMU_ADP_CS_9, enhanced ? (16u << 16 | 255u << 8) : 0,
                            TMU_ADP_CS_9_ADAPTER_TS_INTERVAL_MASK | TMU_ADP_CS_9_DIRSWITCH_N_MASK);
        }
        const std::uint16_t interval = model::kRouterTmuCapability + TMU_RTR_CS_3;
        m_Client->writeDword(kHost, Space::Router, 0, interval, mode == SyncMode::Uni ? 16u << 16 : 0);
        m_Client->writeDword(kDevice1, Space::Router, 0, interval, mode == SyncMode::Bi ? 16u << 16 : 0);
        if (mode == SyncMode::Off)
            return;
        for (const Route& route : {kDevice1, kHost})
            AdapterTmuWrite(route, TMU_ADP_CS_6, 0, TMU_ADP_CS_6_DTS);
    }
    // The time sync runs logged since `mark`, totalled by packet and sender.
    RunTotals Runs(std::uint64_t mark)
    {
        m_Fabric->catchUp();
        RunTotals totals;
        for (const BenchEvent& event : m_Bench->events().events(mark))
            if (const std::optional<TimeSyncRun> run = DecodeTimeSyncRun(event)) {
                EXPECT_EQ(event.link, kDevice1.value()) << "on the link they cross";
                EXPECT_EQ(run->interval, 16us);
                totals[Name(*run)] += run->count;
            }
        return totals;
    }
public:
    static std::string Name(const TimeSyncRun& run)
    {
        const char* packet = run.packet == TimeSyncPacket::DelayRequest    ? "Delay Request"
                             : run.packet == TimeSyncPacket::DelayResponse ? "Delay Response"
                                                                            : "Follow-Up";
        return std::string(packet) + (run.fromUpstreamPort ? " from the UFP" : " from the DFP");
    }
};

struct RecordedModeRow {
    const char* name;
    SyncMode mode;
    RunTotals runs;
};

// 10 ms of recording: 625 handshakes at 16 us.
const RecordedModeRow kRecordedModeRows[] = {
    {"bi-directional", SyncMode::Bi,
     {{"Delay Request from the UFP", 625}, {"Delay Response from the DFP", 625}, {"Follow-Up from the DFP", 625}}},
    {"uni-directional", SyncMode::Uni, {{"Delay Response from the DFP", 625}, {"Follow-Up from the DFP", 625}}},
    {"enhanced: 255 inversed handshakes first",
     SyncMode::Enhanced,
     {{"Delay Request from the DFP", 255},
      {"Delay Response from the UFP", 255},
      {"Delay Response from the DFP", 370},
      {"Follow-Up from the DFP", 625}}},
    {"off", SyncMode::Off, {}},
};

TEST_F(TimeSyncRecords, EachModesHandshakesGoIntoTheTraceWhileAnAnalyzerRecords)
{
    for (const RecordedModeRow& row : kRecordedModeRows) {
        SCOPED_TRACE(row.name);
        BuildLink();
        SetSyncMode(row.mode);
        const std::uint64_t mark = m_Bench->events().mark();
        m_Fabric->analyzerRecording(true);
        m_Clock.advance(4ms);
        m_Fabric->catchUp();
        m_Clock.advance(6ms);
        EXPECT_EQ(Runs(mark), row.runs) << "two stretches of recording, told in two runs each, add up";
    }
}

TEST_F(TimeSyncRecords, NothingGoesWhileNobodyRecords)
{
    BuildLink();
    SetSyncMode(SyncMode::Bi);
    std::uint64_t mark = m_Bench->events().mark();
    m_Clock.advance(10ms);
    EXPECT_TRUE(Runs(mark).empty());

    m_Fabric->analyzerRecording(true);
    mark = m_Bench->events().mark();
    m_Clock.advance(1600us);
    EXPECT_EQ(Runs(mark).at("Follow-Up from the DFP"), 100u) << "from the start of the recording";
    m_Fabric->analyzerRecording(false);
    mark = m_Bench->events().mark();
    m_Clock.advance(10ms);
    EXPECT_TRUE(Runs(mark).empty());
}

TEST_F(TimeSyncRecords, ATraceCountsARunAsThePacketsItStandsFor)
{
    BuildLink();
    SetSyncMode(SyncMode::Uni);
    const std::uint64_t mark = m_Bench->events().mark();
    m_Fabric->analyzerRecording(true);
    m_Clock.advance(1600us);
    m_Fabric->catchUp();
    TraceContent trace;
    for (BenchEvent& event : m_Bench->events().events(mark))
        if (DecodeTimeSyncRun(event))
            trace.events.push_back(std::move(event));
    ASSERT_EQ(trace.events.size(), 2u) << "a run for each kind";
    BenchEvent credit;
    credit.kind = BenchEventKind::Packet;
    credit.type = LinkRecordType::Credit;
    credit.text = "credit grant from Host adapter 1 HopID 8 credits 4, 5 every 200 us";
    credit.bytes = EncodeCreditRun({{CreditRecordKind::Grant, 8, 4, false}, 5, 200us});
    trace.events.push_back(credit);
    BenchEvent control;
    control.kind = BenchEventKind::Packet;
    control.bytes = {1, 2, 3};
    trace.events.push_back(control);
    BenchEvent note;
    note.kind = BenchEventKind::Note;
    trace.events.push_back(note);
    EXPECT_EQ(trace.packets(), 100u + 100u + 5u + 1u);
}

// The first packet of each kind and sender, from the first packet of the recording.
std::map<std::string, Clock::duration> FirstTimes(const TraceContent& trace)
{
    std::map<std::string, Clock::time_point> first;
    for (const BenchEvent& event : trace.events) {
        const std::optional<TimeSyncRun> run = DecodeTimeSyncRun(event);
        const std::string name = TimeSyncRecords::Name(*run);
        if (!first.count(name) || event.when < first[name])
            first[name] = event.when;
    }
    Clock::time_point start = Clock::time_point::max();
    for (const auto& [name, when] : first)
        start = std::min(start, when);
    std::map<std::string, Clock::duration> times;
    for (const auto& [name, when] : first)
        times[name] = when - start;
    return times;
}

struct HandshakeTimesRow {
    const char* name;
    SyncMode mode;
    const char* fault;
    std::map<std::string, Clock::duration> times;
};

TEST_F(TimeSyncRecords, EachPacketCrossesAtItsTimeInItsHandshake)
{
    const HandshakeTimesRow rows[] = {
        {"bi-directional: answered in 400 ns, followed up 300 ns later", SyncMode::Bi, nullptr,
         {{"Delay Request from the UFP", 0ns}, {"Delay Response from the DFP", 400ns}, {"Follow-Up from the DFP", 700ns}}},
        {"uni-directional: the Delay Response starts it", SyncMode::Uni, nullptr,
         {{"Delay Response from the DFP", 0ns}, {"Follow-Up from the DFP", 300ns}}},
        {"router.tmu.response_late: answered after 2 us", SyncMode::Bi, "router.tmu.response_late",
         {{"Delay Request from the UFP", 0ns}, {"Delay Response from the DFP", 2us}, {"Follow-Up from the DFP", 2300ns}}},
        {"router.tmu.ufp_requests_in_uni: uni-directional with the UFP's Delay Requests", SyncMode::Uni,
         "router.tmu.ufp_requests_in_uni",
         {{"Delay Request from the UFP", 0ns}, {"Delay Response from the DFP", 400ns}, {"Follow-Up from the DFP", 700ns}}},
        {"router.tmu.follow_up_ahead: bi-directional, followed up before the answer", SyncMode::Bi,
         "router.tmu.follow_up_ahead",
         {{"Delay Request from the UFP", 0ns}, {"Follow-Up from the DFP", 100ns}, {"Delay Response from the DFP", 400ns}}},
        {"router.tmu.follow_up_ahead: uni-directional, followed up ahead of the handshake", SyncMode::Uni,
         "router.tmu.follow_up_ahead", {{"Follow-Up from the DFP", 0ns}, {"Delay Response from the DFP", 300ns}}},
        {"router.tmu.follow_up_interval_late: followed up a handshake late", SyncMode::Bi, "router.tmu.follow_up_interval_late",
         {{"Delay Request from the UFP", 0ns}, {"Delay Response from the DFP", 400ns}, {"Follow-Up from the DFP", 16700ns}}},
        {"router.tmu.follow_up_interval_early: followed up a handshake early", SyncMode::Bi,
         "router.tmu.follow_up_interval_early",
         {{"Follow-Up from the DFP", 0ns}, {"Delay Request from the UFP", 15300ns}, {"Delay Response from the DFP", 15700ns}}},
    };
    for (const HandshakeTimesRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FirstTimes(Recorded(row.mode, 1ms, row.fault)), row.times);
    }
}

// The handshake script's parameters as the engine gives them for a 16 us interval.
ScriptVariables HandshakeParameters(SyncMode mode, long long intervalNs = 16000)
{
    return {{"TimeSyncModeParameter", mode == SyncMode::Uni ? "1" : "0"},
            {"TSPacketInterval", std::to_string(intervalNs)},
            {"PassCriteriaInterval", std::to_string(intervalNs / 100)},
            {"NumberOfSamples", "15000"},
            {"testDirection", "3"}};
}

// Drops the runs of one packet kind and sender from a trace.
TraceContent Without(TraceContent trace, TimeSyncPacket packet, bool fromUpstream)
{
    std::erase_if(trace.events, [&](const BenchEvent& event) {
        const std::optional<TimeSyncRun> run = DecodeTimeSyncRun(event);
        return run->packet == packet && run->fromUpstreamPort == fromUpstream;
    });
    return trace;
}

// Adds a run of Delay Requests from the upstream-facing port, as a port that keeps sending them would.
TraceContent WithUpstreamRequests(TraceContent trace, std::uint32_t count)
{
    BenchEvent event = trace.events.front();
    event.bytes = EncodeTimeSyncRun({TimeSyncPacket::DelayRequest, true, count, 16us});
    trace.events.push_back(event);
    return trace;
}

struct HandshakeVerdictRow {
    const char* name;
    TraceContent trace;
    ScriptVariables parameters;
    bool pass;
    const char* requirement;
    std::map<std::string, std::string> variables;
};

TEST_F(TimeSyncRecords, TheHandshakeScriptJudgesTheRecordedHandshakes)
{
    // 1 ms of recording at 16 us: 62 handshakes, each but the last with the next one after it.
    const TraceContent bi = Recorded(SyncMode::Bi, 1ms);
    const TraceContent uni = Recorded(SyncMode::Uni, 1ms);
    const HandshakeVerdictRow rows[] = {
        {"bi-directional, conforming", bi, HandshakeParameters(SyncMode::Bi), true, "",
         {{"EventCounter", "61"}, {"finalT2", "0"}, {"deltaT3T2max", "400"}, {"numDFPTimingFail", "0"}}},
        {"uni-directional, conforming", uni, HandshakeParameters(SyncMode::Uni), true, "",
         {{"EventCounter", "61"}, {"finalT2", "0"}, {"numDFPInitFail", "0"}, {"numUFPInitFail", "0"}}},
        {"answers after RespTimeout", Recorded(SyncMode::Bi, 1ms, "router.tmu.response_late"),
         HandshakeParameters(SyncMode::Bi), false, "7_3_1_1_3", {{"numDFPTimingFail", "61"}, {"deltaT3T2max", "2000"}}},
        // A handshake without an answer owes no Follow-Up: the ones sent name Delay Responses the trace lacks.
        {"no answer at all", Without(bi, TimeSyncPacket::DelayResponse, false), HandshakeParameters(SyncMode::Bi), false,
         "7_3_1_1_3", {{"numDFPTimingFail", "61"}, {"numFollowUpTimingFail", "0"}}},
        {"bi-directional, no Follow-Up", Without(bi, TimeSyncPacket::FollowUp, false), HandshakeParameters(SyncMode::Bi),
         false, "7_3_1_1_4", {{"numFollowUpTimingFail", "61"}, {"numDFPTimingFail", "0"}}},
        {"uni-directional, no Follow-Up", Without(uni, TimeSyncPacket::FollowUp, false),
         HandshakeParameters(SyncMode::Uni), false, "7_3_1_2_3", {{"numFollowUpTimingFail", "61"}}},
        {"router.tmu.follow_up_missing", Recorded(SyncMode::Bi, 1ms, "router.tmu.follow_up_missing"),
         HandshakeParameters(SyncMode::Bi), false, "7_3_1_1_4", {{"numFollowUpTimingFail", "61"}, {"numDFPTimingFail", "0"}}},
        {"bi-directional, each Follow-Up before its answer", Recorded(SyncMode::Bi, 1ms, "router.tmu.follow_up_ahead"),
         HandshakeParameters(SyncMode::Bi), false, "7_3_1_1_4", {{"numFollowUpTimingFail", "61"}, {"numDFPTimingFail", "0"}}},
        // Each Follow-Up is nearer its own Delay Response than the one before, whose Follow-Up it is not:
        // recorded from the start of time sync or while the handshakes run, each handshake is judged by its own.
        {"uni-directional, each Follow-Up ahead of its handshake", Recorded(SyncMode::Uni, 1ms, "router.tmu.follow_up_ahead"),
         HandshakeParameters(SyncMode::Uni), false, "7_3_1_2_3", {{"numFollowUpTimingFail", "61"}}},
        {"uni-directional, recorded while the handshakes run, each Follow-Up ahead of its handshake",
         Recorded(SyncMode::Uni, 1ms, "router.tmu.follow_up_ahead", 16us + 100ns), HandshakeParameters(SyncMode::Uni),
         false, "7_3_1_2_3", {{"numFollowUpTimingFail", "61"}}},
        // Each Follow-Up a handshake off lies where another handshake's own would: the Delay Response whose
        // time it carries tells them apart.
        {"bi-directional, each Follow-Up a handshake late", Recorded(SyncMode::Bi, 1ms, "router.tmu.follow_up_interval_late"),
         HandshakeParameters(SyncMode::Bi), false, "7_3_1_1_4", {{"numFollowUpTimingFail", "61"}, {"numDFPTimingFail", "0"}}},
        {"bi-directional, each Follow-Up a handshake early", Recorded(SyncMode::Bi, 1ms, "router.tmu.follow_up_interval_early"),
         HandshakeParameters(SyncMode::Bi), false, "7_3_1_1_4", {{"numFollowUpTimingFail", "61"}}},
        {"uni-directional, each Follow-Up a handshake late", Recorded(SyncMode::Uni, 1ms, "router.tmu.follow_up_interval_late"),
         HandshakeParameters(SyncMode::Uni), false, "7_3_1_2_3", {{"numFollowUpTimingFail", "61"}}},
        {"uni-directional, each Follow-Up a handshake early", Recorded(SyncMode::Uni, 1ms, "router.tmu.follow_up_interval_early"),
         HandshakeParameters(SyncMode::Uni), false, "7_3_1_2_3", {{"numFollowUpTimingFail", "61"}}},
        {"uni-directional, recorded from between a handshake's Delay Response and its Follow-Up",
         Recorded(SyncMode::Uni, 1ms, nullptr, 16us + 100ns), HandshakeParameters(SyncMode::Uni), true, "",
         {{"numFollowUpTimingFail", "0"}}},
        {"Delay Requests at another interval", bi, HandshakeParameters(SyncMode::Bi, 32000), false, "7_3_1_1_2",
         {{"numUFPInitFail", "61"}, {"deltaT2min", "-16000"}}},
        {"Delay Responses at another interval", uni, HandshakeParameters(SyncMode::Uni, 32000), false, "7_3_1_2_2",
         {{"numDFPInitFail", "61"}}},
        // Both sides of the interval: at twice the rate each handshake comes half an interval early.
        {"router.tmu.time_sync_fast", Recorded(SyncMode::Bi, 1ms, "router.tmu.time_sync_fast"),
         HandshakeParameters(SyncMode::Bi), false, "7_3_1_1_2", {{"numUFPInitFail", "124"}, {"deltaT2min", "-8000"}}},
        {"router.tmu.time_sync_fast, uni-directional", Recorded(SyncMode::Uni, 1ms, "router.tmu.time_sync_fast"),
         HandshakeParameters(SyncMode::Uni), false, "7_3_1_2_2", {{"numDFPInitFail", "124"}, {"numFollowUpTimingFail", "0"}}},
        {"router.tmu.enhanced_interval_fast leaves the bi-directional handshakes alone",
         Recorded(SyncMode::Bi, 1ms, "router.tmu.enhanced_interval_fast"), HandshakeParameters(SyncMode::Bi), true, "",
         {{"numUFPInitFail", "0"}}},
        {"router.tmu.ufp_requests_in_uni", Recorded(SyncMode::Uni, 1ms, "router.tmu.ufp_requests_in_uni"),
         HandshakeParameters(SyncMode::Uni), false, "", {{"numUFPInitFail", "62"}, {"numDFPInitFail", "0"}}},
        {"uni-directional, the UFP still sends Delay Requests", WithUpstreamRequests(uni, 5),
         HandshakeParameters(SyncMode::Uni), false, "", {{"numUFPInitFail", "5"}, {"numDFPInitFail", "0"}}},
        // Within the 160 ns of the interval each, spread over 120 ns: the script passes, the test judges the spread.
        {"router.tmu.handshake_jitter", Recorded(SyncMode::Bi, 1ms, "router.tmu.handshake_jitter"),
         HandshakeParameters(SyncMode::Bi), true, "",
         {{"EventCounter", "61"}, {"deltaT2min", "-60"}, {"deltaT2max", "60"}, {"finalT2", "120"}, {"numUFPInitFail", "0"}}},
        {"router.tmu.handshake_jitter, uni-directional", Recorded(SyncMode::Uni, 1ms, "router.tmu.handshake_jitter"),
         HandshakeParameters(SyncMode::Uni), true, "", {{"finalT2", "120"}, {"numDFPInitFail", "0"}}},
    };
    for (const HandshakeVerdictRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ScriptVerdict verdict =
            VerificationScripts({}).run("C:\\Lecroy\\validateTimeSyncHandshake.vse", row.trace, row.parameters);
        EXPECT_EQ(verdict.pass, row.pass) << verdict.summary;
        EXPECT_EQ(verdict.requirement, row.requirement);
        for (const auto& [name, value] : row.variables)
            EXPECT_EQ(verdict.variables.at(name), value) << name;
    }
}

// Which handshake a Follow-Up belongs to, on traces of five handshakes 16 us apart (the last not
// judged), each packet one run of its own. Bi-directional and inversed handshakes: the Delay Request
// (UFP's, inversed the DFP's) at 0, the Delay Response 400 ns later, the Follow-Up at 700 ns;
// uni-directional and adaptive ones: the Delay Response at 0, the Follow-Up at 300 ns. A Follow-Up
// carries the time of the Delay Response it follows: it is the handshake's whose Delay Response it
// names, wherever it lies, and its own when it comes after that Delay Response and before the next
// handshake. Each Follow-Up a handshake off is where another handshake's own would be, a stream that
// the places alone cannot tell from the conforming one.
enum class Shape { Bi, Uni, InversedFirst, AdaptiveFirst };

struct SentFollowUp {
    long long ns; // from the first handshake's start
    int names;    // the handshake whose Delay Response's time it carries (-1: the one before the recording)
};

struct FollowUpPairingRow {
    const char* name;
    Shape shape;
    std::vector<SentFollowUp> followUps;
    unsigned failures;             // bi- and uni-directional; inversed ones for the enhanced script
    unsigned adaptiveFailures = 0; // the enhanced script's adaptive ones
};

bool Requested(Shape shape, int k)
{
    return shape == Shape::Bi || (shape == Shape::InversedFirst && k < 2) || (shape == Shape::AdaptiveFirst && k >= 2);
}

// Each handshake's Follow-Up where it belongs, `shift` handshakes off.
std::vector<SentFollowUp> OwnPlaces(Shape shape, int shift = 0)
{
    std::vector<SentFollowUp> sent;
    for (int k = 0; k < 5; ++k)
        sent.push_back({16000ll * (k + shift) + (Requested(shape, k) ? 700 : 300), k});
    return sent;
}

std::vector<SentFollowUp> With(std::vector<SentFollowUp> sent, int handshake, std::optional<SentFollowUp> instead)
{
    std::erase_if(sent, [&](const SentFollowUp& each) { return each.names == handshake; });
    if (instead)
        sent.push_back(*instead);
    return sent;
}

TraceContent PairingTrace(const FollowUpPairingRow& row)
{
    const Clock::time_point first = Clock::time_point{} + 100us;
    TraceContent trace;
    trace.origin = first;
    const auto add = [&](TimeSyncPacket packet, bool fromUpstream, Clock::time_point when, Clock::duration sinceAnswer) {
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.type = LinkRecordType::TimeSync;
        event.when = when;
        event.bytes = EncodeTimeSyncRun({packet, fromUpstream, 1, 16us, sinceAnswer});
        trace.events.push_back(event);
    };
    const auto answer = [&](int k) { return first + 16us * k + (Requested(row.shape, k) ? 400ns : 0ns); };
    for (int k = 0; k < 5; ++k) {
        const Clock::time_point start = first + 16us * k;
        if (!Requested(row.shape, k)) {
            add(TimeSyncPacket::DelayResponse, kFromDownstreamPort, start, {});
            continue;
        }
        const bool inversed = row.shape != Shape::Bi;
        add(TimeSyncPacket::DelayRequest, inversed ? kFromDownstreamPort : kFromUpstreamPort, start, {});
        add(TimeSyncPacket::DelayResponse, inversed ? kFromUpstreamPort : kFromDownstreamPort, answer(k), {});
    }
    for (const SentFollowUp& each : row.followUps) {
        const Clock::time_point at = first + std::chrono::nanoseconds(each.ns);
        add(TimeSyncPacket::FollowUp, kFromDownstreamPort, at, at - (each.names < 0 ? first - 15600ns : answer(each.names)));
    }
    return trace;
}

TEST(TimeSyncFollowUps, EachIsTheHandshakesWhoseDelayResponseItCarriesAndItsOwnWithinItsHandshake)
{
    const std::vector<SentFollowUp> bi = OwnPlaces(Shape::Bi);
    const std::vector<SentFollowUp> uni = OwnPlaces(Shape::Uni);
    const std::vector<SentFollowUp> inversedFirst = OwnPlaces(Shape::InversedFirst);
    const std::vector<SentFollowUp> adaptiveFirst = OwnPlaces(Shape::AdaptiveFirst);
    const FollowUpPairingRow rows[] = {
        {"conforming", Shape::Bi, bi, 0},
        {"an early Follow-Up, before its own Delay Response", Shape::Bi, With(bi, 1, SentFollowUp{16100, 1}), 1},
        {"a late Follow-Up past the next Delay Request and its answer: its own handshake's, late", Shape::Bi,
         With(bi, 1, SentFollowUp{32500, 1}), 1},
        {"a late Follow-Up before the next Delay Request is its own", Shape::Bi, With(bi, 1, SentFollowUp{31800, 1}), 0},
        {"every Follow-Up a handshake late, where the next one's own would be", Shape::Bi, OwnPlaces(Shape::Bi, 1), 4},
        {"every Follow-Up a handshake early, where the one before's own would be", Shape::Bi, OwnPlaces(Shape::Bi, -1), 4},
        {"a Follow-Up in its place that names the next handshake", Shape::Bi, With(bi, 1, SentFollowUp{16700, 2}), 2},
        {"a Follow-Up of a handshake before the recording", Shape::Bi, With(bi, -1, SentFollowUp{-300, -1}), 0},
        {"a missing Follow-Up", Shape::Bi, With(bi, 1, std::nullopt), 1},
        {"two Follow-Ups of one handshake", Shape::Bi, With(bi, -1, SentFollowUp{17000, 1}), 1},
        {"uni-directional, conforming", Shape::Uni, uni, 0},
        {"uni-directional, each Follow-Up 300 ns ahead of its Delay Response", Shape::Uni,
         {{-300, 0}, {15700, 1}, {31700, 2}, {47700, 3}, {63700, 4}}, 4},
        {"uni-directional, a Follow-Up late by more than half the interval is its own", Shape::Uni,
         With(uni, 1, SentFollowUp{24500, 1}), 0},
        {"uni-directional, every Follow-Up a handshake late", Shape::Uni, OwnPlaces(Shape::Uni, 1), 4},
        {"uni-directional, a missing Follow-Up", Shape::Uni, With(uni, 1, std::nullopt), 1},
        {"enhanced, conforming", Shape::InversedFirst, inversedFirst, 0, 0},
        {"enhanced, a Follow-Up of a handshake before the recording", Shape::InversedFirst,
         With(inversedFirst, -1, SentFollowUp{-300, -1}), 0, 0},
        {"enhanced, the last inversed Follow-Up late, past the first adaptive Delay Response", Shape::InversedFirst,
         With(inversedFirst, 1, SentFollowUp{32500, 1}), 1, 0},
        {"enhanced, an adaptive Follow-Up late, before the next inversed Delay Request, is its own", Shape::AdaptiveFirst,
         With(adaptiveFirst, 1, SentFollowUp{31800, 1}), 0, 0},
        {"enhanced, an adaptive Follow-Up late, past the next inversed Delay Request", Shape::AdaptiveFirst,
         With(adaptiveFirst, 1, SentFollowUp{32100, 1}), 0, 1},
        {"enhanced, an early inversed Follow-Up, before its Delay Response", Shape::AdaptiveFirst,
         With(adaptiveFirst, 2, SentFollowUp{32100, 2}), 1, 0},
        {"enhanced, every Follow-Up a handshake late", Shape::InversedFirst, OwnPlaces(Shape::InversedFirst, 1), 2, 2},
    };
    for (const FollowUpPairingRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TraceContent trace = PairingTrace(row);
        if (row.shape == Shape::Bi || row.shape == Shape::Uni) {
            const ScriptVerdict verdict = VerificationScripts({}).run(
                "validateTimeSyncHandshake.vse", trace, HandshakeParameters(row.shape == Shape::Bi ? SyncMode::Bi : SyncMode::Uni));
            EXPECT_EQ(verdict.variables.at("EventCounter"), "4");
            EXPECT_EQ(verdict.variables.at("numFollowUpTimingFail"), std::to_string(row.failures)) << verdict.summary;
            EXPECT_EQ(verdict.failures, row.failures) << "no other check fails";
            continue;
        }
        const ScriptVerdict verdict = VerificationScripts({{"validateEnhancedUnidirectional.vse", StatedVerdict(true, 0, "stated")}})
                                          .run("validateEnhancedUnidirectional.vse", trace,
                                               {{"timeSyncInterval", "16"}, {"dirSwitchN", "255"}, {"testDirection", "3"}});
        EXPECT_EQ(verdict.variables.at("numInversedBidirectionalDFPFollowUpTimingFailures"), std::to_string(row.failures))
            << verdict.summary;
        EXPECT_EQ(verdict.variables.at("numAdaptiveUnidirectionalDFPFollowUpTimingFailures"),
                  std::to_string(row.adaptiveFailures))
            << verdict.summary;
        EXPECT_EQ(verdict.failures, row.failures + row.adaptiveFailures) << "no other check fails";
    }
}

// A trace file's run may stand for billions of packets: the script measures its samples and no more.
TEST_F(TimeSyncRecords, TheHandshakeScriptMeasuresItsSamplesOfARunHoweverLong)
{
    TraceContent trace;
    for (const TimeSyncPacket packet : {TimeSyncPacket::DelayResponse, TimeSyncPacket::FollowUp}) {
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.type = LinkRecordType::TimeSync;
        event.when = Clock::time_point{} + (packet == TimeSyncPacket::FollowUp ? 300ns : 0ns);
        event.bytes = EncodeTimeSyncRun({packet, false, 4000000000u, 16us, packet == TimeSyncPacket::FollowUp ? 300ns : 0ns});
        trace.events.push_back(event);
    }
    BenchEvent requests = trace.events.front();
    requests.bytes = EncodeTimeSyncRun({TimeSyncPacket::DelayRequest, true, 3000000000u, 16us});
    trace.events.push_back(requests);
    const ScriptVerdict verdict =
        VerificationScripts({}).run("validateTimeSyncHandshake.vse", trace, HandshakeParameters(SyncMode::Uni));
    EXPECT_EQ(verdict.variables.at("EventCounter"), "15000");
    EXPECT_EQ(verdict.variables.at("numDFPInitFail"), "0");
    EXPECT_EQ(verdict.variables.at("numUFPInitFail"), "3000000000") << "every one the run stands for";

    // Two such runs and every interval off: more failures than a count holds, and the script still fails.
    trace.events.push_back(requests);
    const ScriptVerdict twice = VerificationScripts({}).run("validateTimeSyncHandshake.vse", trace,
                                                            HandshakeParameters(SyncMode::Uni, 32000));
    EXPECT_FALSE(twice.pass);
    EXPECT_EQ(twice.failures, UINT_MAX);
}

TEST_F(TimeSyncRecords, ATraceWithoutHandshakesTakesTheStatedVerdict)
{
    const TraceContent none = Recorded(SyncMode::Off, 1ms);
    EXPECT_THROW(VerificationScripts({}).run("validateTimeSyncHandshake.vse", none, HandshakeParameters(SyncMode::Bi)),
                 AnalyzerError)
        << "judged by no one";
    const ScriptVerdict stated =
        VerificationScripts({{"validateTimeSyncHandshake.vse", StatedVerdict(false, 2, "stated")}})
            .run("validateTimeSyncHandshake.vse", none, HandshakeParameters(SyncMode::Bi));
    EXPECT_FALSE(stated.pass);
    EXPECT_EQ(stated.failures, 2u);
}

// The enhanced script's parameters as the engine gives them, and what the bench file states on the
// part of its checks the records do not hold.
ScriptVariables EnhancedParameters(long long intervalUs = 16)
{
    return {{"timeSyncInterval", std::to_string(intervalUs)}, {"dirSwitchN", "255"}, {"isCLxEnabled", "0"},
            {"isHubDFP", "0"}, {"testDirection", "3"}};
}
const char* const kEnhancedScript = "C:\\Lecroy\\validateEnhancedUnidirectional.vse";
VerificationScripts StatedRest(StatedVerdict rest = StatedVerdict(true, 0, "stated", "", {{"numSleepCyclesNFailures", "0"}}))
{
    return VerificationScripts({{"validateEnhancedUnidirectional.vse", std::move(rest)}});
}

struct EnhancedVerdictRow {
    const char* name;
    const char* fault;
    long long intervalUs;
    bool pass;
    unsigned failures;
    std::map<std::string, std::string> variables;
};

// 10 ms of recording from the start of the mode: 255 inversed handshakes, then 370 uni-directional ones.
TEST_F(TimeSyncRecords, TheEnhancedScriptJudgesWhoSendsEachPacketAndTheBenchFileTheRest)
{
    const EnhancedVerdictRow rows[] = {
        {"conforming", nullptr, 16, true, 0,
         {{"numInversedBidirectionalDFPTimingFailures", "0"},
          {"numInversedBidirectionalDFPFollowUpTimingFailures", "0"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "0"},
          {"numSleepCyclesNFailures", "0"}}},
        {"the inversed handshakes followed up by the UFP", "router.tmu.inversed_follow_up_from_ufp", 16, false, 255,
         {{"numInversedBidirectionalDFPFollowUpTimingFailures", "255"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "0"}}},
        {"no Follow-Up from the DFP", "router.tmu.follow_up_missing", 16, false, 255 + 369,
         {{"numInversedBidirectionalDFPFollowUpTimingFailures", "255"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "369"}}},
        {"Delay Requests at another interval", nullptr, 32, false, 254,
         {{"numInversedBidirectionalDFPTimingFailures", "254"}, {"numInversedBidirectionalDFPFollowUpTimingFailures", "0"}}},
        {"each Follow-Up before the packet it follows", "router.tmu.follow_up_ahead", 16, false, 255 + 369,
         {{"numInversedBidirectionalDFPFollowUpTimingFailures", "255"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "369"}}},
        {"each Follow-Up a handshake late", "router.tmu.follow_up_interval_late", 16, false, 255 + 369,
         {{"numInversedBidirectionalDFPFollowUpTimingFailures", "255"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "369"}}},
        {"each Follow-Up a handshake early", "router.tmu.follow_up_interval_early", 16, false, 255 + 369,
         {{"numInversedBidirectionalDFPFollowUpTimingFailures", "255"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "369"}}},
        // Every interval off, as many handshakes as DirSwitchN: the interval check alone finds them.
        {"the handshakes at half their rate", "router.tmu.time_sync_slow", 16, false, 254,
         {{"numInversedBidirectionalDFPTimingFailures", "254"},
          {"numInversedBidirectionalDFPFollowUpTimingFailures", "0"}}},
        {"one inversed handshake more than DirSwitchN", "router.tmu.dirswitch_mismatch", 16, false, 1,
         {{"numInversedBidirectionalDFPTimingFailures", "1"}}},
        {"one inversed handshake fewer than DirSwitchN", "router.tmu.dirswitch_short", 16, false, 1,
         {{"numInversedBidirectionalDFPTimingFailures", "1"}}},
        {"the handshakes at twice their rate", "router.tmu.enhanced_interval_fast", 16, false, 254,
         {{"numInversedBidirectionalDFPTimingFailures", "254"},
          {"numInversedBidirectionalDFPFollowUpTimingFailures", "0"}}},
        // No answer, so no Follow-Up is owed: the timing counter counts them as the bi-directional
        // script counts a Delay Request without its Delay Response.
        {"the inversed Delay Requests unanswered", "router.tmu.inversed_request_unanswered", 16, false, 255,
         {{"numInversedBidirectionalDFPTimingFailures", "255"},
          {"numInversedBidirectionalDFPFollowUpTimingFailures", "0"},
          {"numAdaptiveUnidirectionalDFPFollowUpTimingFailures", "0"}}},
    };
    for (const EnhancedVerdictRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ScriptVerdict verdict =
            StatedRest().run(kEnhancedScript, Recorded(SyncMode::Enhanced, 10ms, row.fault), EnhancedParameters(row.intervalUs));
        EXPECT_EQ(verdict.pass, row.pass) << verdict.summary;
        EXPECT_EQ(verdict.failures, row.failures);
        EXPECT_EQ(verdict.requirement, "") << "no requirement id of the enhanced mode";
        for (const auto& [name, value] : row.variables)
            EXPECT_EQ(verdict.variables.at(name), value) << name;
    }
}

// Three checks feed the inversed handshakes' timing counter, their intervals, their answers within
// RespTimeout and their number against "dirSwitchN": the report names what each found, so that each
// can be seen to fail alone. Handshakes at half the rate are one mode's all the same.
TEST_F(TimeSyncRecords, TheEnhancedScriptNamesEachCheckThatFeedsTheInversedTimingCounter)
{
    const std::string offInterval = "inversed handshakes off timeSyncInterval: ";
    const std::string unanswered = "inversed Delay Requests without a Delay Response within RespTimeout: ";
    const std::string otherNumber = "modes whose inversed handshakes do not number dirSwitchN: ";
    struct Row {
        const char* name;
        const char* fault;
        const char* counter;
        const char* offIntervalCount; // null: not in the report
        const char* otherNumberCount;
        const char* unansweredCount = nullptr;
    } const rows[] = {
        {"at half the rate", "router.tmu.time_sync_slow", "254", "254", nullptr},
        {"at twice the rate", "router.tmu.enhanced_interval_fast", "254", "254", nullptr},
        {"one inversed handshake more", "router.tmu.dirswitch_mismatch", "1", nullptr, "1"},
        {"one inversed handshake fewer", "router.tmu.dirswitch_short", "1", nullptr, "1"},
        {"the inversed Delay Requests unanswered", "router.tmu.inversed_request_unanswered", "255", nullptr, nullptr,
         "255"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScriptVerdict verdict =
            StatedRest().run(kEnhancedScript, Recorded(SyncMode::Enhanced, 10ms, row.fault), EnhancedParameters());
        EXPECT_EQ(verdict.variables.at("numInversedBidirectionalDFPTimingFailures"), row.counter);
        EXPECT_EQ(verdict.summary.find(offInterval + (row.offIntervalCount ? row.offIntervalCount : "")) != std::string::npos,
                  row.offIntervalCount != nullptr)
            << verdict.summary;
        EXPECT_EQ(verdict.summary.find(otherNumber + (row.otherNumberCount ? row.otherNumberCount : "")) != std::string::npos,
                  row.otherNumberCount != nullptr)
            << verdict.summary;
        EXPECT_EQ(verdict.summary.find(unanswered + (row.unansweredCount ? row.unansweredCount : "")) != std::string::npos,
                  row.unansweredCount != nullptr)
            << verdict.summary;
    }
}

TEST_F(TimeSyncRecords, TheEnhancedScriptCountsTheInversedHandshakesAgainstDirSwitchNWhereTheRecordingHoldsTheStart)
{
    ScriptVariables fewer = EnhancedParameters();
    fewer["dirSwitchN"] = "254";
    const ScriptVerdict other = StatedRest().run(kEnhancedScript, Recorded(SyncMode::Enhanced, 10ms), fewer);
    EXPECT_FALSE(other.pass);
    EXPECT_EQ(other.variables.at("numInversedBidirectionalDFPTimingFailures"), "1");
    // Started among the inversed handshakes, the recording holds fewer than the mode made.
    const ScriptVerdict late =
        StatedRest().run(kEnhancedScript, Recorded(SyncMode::Enhanced, 10ms, nullptr, 100us), EnhancedParameters());
    EXPECT_TRUE(late.pass) << late.summary;
    // Ended among them, it holds no more than DirSwitchN.
    const ScriptVerdict shortRecording =
        StatedRest().run(kEnhancedScript, Recorded(SyncMode::Enhanced, 1ms), EnhancedParameters());
    EXPECT_TRUE(shortRecording.pass) << shortRecording.summary;
    // The mode switched on during the recording, after uni-directional handshakes.
    for (const char* fault :
         {static_cast<const char*>(nullptr), "router.tmu.dirswitch_mismatch", "router.tmu.dirswitch_short"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        const ScriptVerdict switched = StatedRest().run(kEnhancedScript, RecordedSwitch(fault), EnhancedParameters());
        EXPECT_EQ(switched.pass, fault == nullptr) << switched.summary;
        EXPECT_EQ(switched.variables.at("numInversedBidirectionalDFPTimingFailures"), fault ? "1" : "0");
    }
}

TEST_F(TimeSyncRecords, TheEnhancedScriptTakesTheBenchFilesVerdictOnWhatNoRecordHolds)
{
    const TraceContent enhanced = Recorded(SyncMode::Enhanced, 10ms);
    const ScriptVerdict clx =
        StatedRest(StatedVerdict(false, 3, "replenish", "", {{"numReplenishTimeoutFailures", "3"}}))
            .run(kEnhancedScript, enhanced, EnhancedParameters());
    EXPECT_FALSE(clx.pass);
    EXPECT_EQ(clx.failures, 3u);
    EXPECT_EQ(clx.variables.at("numReplenishTimeoutFailures"), "3");
    EXPECT_EQ(clx.variables.at("numAdaptiveUnidirectionalDFPFollowUpTimingFailures"), "0");
    EXPECT_NE(clx.summary.find("the bench does not model the rest of what validateEnhancedUnidirectional.vse checks"),
              std::string::npos)
        << clx.summary;

    EXPECT_THROW(VerificationScripts({}).run(kEnhancedScript, enhanced, EnhancedParameters()), AnalyzerError)
        << "the rest judged by no one";
    const ScriptVerdict none = StatedRest().run(kEnhancedScript, Recorded(SyncMode::Off, 1ms), EnhancedParameters());
    EXPECT_TRUE(none.pass);
    EXPECT_NE(none.summary.find("in this trace"), std::string::npos) << "no handshakes: the stated verdict whole";
}

struct DamagedRunRow {
    const char* name;
    std::vector<std::uint8_t> bytes;
    LinkRecordType type;
};

TEST_F(TimeSyncRecords, ARunNoRecordingCouldHoldIsNone)
{
    const std::vector<std::uint8_t> good = EncodeTimeSyncRun({TimeSyncPacket::FollowUp, true, 3, 1ms, 300ns});
    const std::size_t count = good.size() - kRunTailBytes;
    std::vector<std::uint8_t> noCount = good;
    noCount[count] = 0;
    std::vector<std::uint8_t> badKind = good;
    badKind[0] = 4;
    std::vector<std::uint8_t> badSender = good;
    badSender[1] = 2;
    std::vector<std::uint8_t> tooLong = good;
    for (std::size_t i = count; i < count + 4; ++i)
        tooLong[i] = 0xFF;
    std::vector<std::uint8_t> requestWithTime = good;
    requestWithTime[0] = static_cast<std::uint8_t>(TimeSyncPacket::DelayRequest);
    const std::vector<std::uint8_t> followUpWithoutTime = EncodeTimeSyncRun({TimeSyncPacket::DelayResponse, true, 3, 1ms});
    std::vector<std::uint8_t> timeless = followUpWithoutTime;
    timeless[0] = static_cast<std::uint8_t>(TimeSyncPacket::FollowUp);
    const DamagedRunRow rows[] = {
        {"as written", good, LinkRecordType::TimeSync},
        {"another record's type", good, LinkRecordType::Lane},
        {"short", {3, 1, 3, 0, 0, 0}, LinkRecordType::TimeSync},
        {"no count", noCount, LinkRecordType::TimeSync},
        {"no such packet", badKind, LinkRecordType::TimeSync},
        {"no such sender", badSender, LinkRecordType::TimeSync},
        {"longer than a day", tooLong, LinkRecordType::TimeSync},
        {"a Delay Request with a Follow-Up's time", requestWithTime, LinkRecordType::TimeSync},
        {"a Follow-Up without the time of its Delay Response", timeless, LinkRecordType::TimeSync},
    };
    for (const DamagedRunRow& row : rows) {
        SCOPED_TRACE(row.name);
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.bytes = row.bytes;
        event.type = row.type;
        const std::optional<TimeSyncRun> run = DecodeTimeSyncRun(event);
        EXPECT_EQ(run.has_value(), &row == &rows[0]);
        EXPECT_EQ(RecordedPackets(event), run ? 3u : 1u) << "what is no run is one packet";
    }
    for (const Clock::duration sinceAnswer : {Clock::duration(300ns), Clock::duration(-16300ns)}) {
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.type = LinkRecordType::TimeSync;
        event.bytes = EncodeTimeSyncRun({TimeSyncPacket::FollowUp, false, 3, 16us, sinceAnswer});
        EXPECT_EQ(DecodeTimeSyncRun(event)->sinceAnswer, sinceAnswer) << "a Follow-Up ahead of its answer too";
    }
}

} // namespace timesyncrecordstest
