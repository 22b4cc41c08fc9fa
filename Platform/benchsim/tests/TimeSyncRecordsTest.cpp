// The time sync packets of a link in the analyzer's trace: while an analyzer
// records, each direction mode's handshakes go in as runs (one event a kind
// and sender for each stretch of recording), counted as the packets they
// stand for, beside the credit records' runs; nothing while nobody records or
// time sync is off. Damaged runs of a trace file are none.
//
//   [Host]
//     1 |
//   [Device 1]
#include "LinkBench.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/TimeSyncRecords.h"
#include "benchsim/fabric/TmuRegisters.h"

#include <map>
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
    void BuildLink()
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2);
        Build(builder);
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
      {"Follow-Up from the UFP", 255},
      {"Delay Response from the DFP", 370},
      {"Follow-Up from the DFP", 370}}},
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

struct DamagedRunRow {
    const char* name;
    std::vector<std::uint8_t> bytes;
    LinkRecordType type;
};

TEST_F(TimeSyncRecords, ARunNoRecordingCouldHoldIsNone)
{
    const std::vector<std::uint8_t> good = EncodeTimeSyncRun({TimeSyncPacket::FollowUp, true, 3, 1ms});
    std::vector<std::uint8_t> noCount = good;
    noCount[2] = 0;
    std::vector<std::uint8_t> badKind = good;
    badKind[0] = 4;
    std::vector<std::uint8_t> badSender = good;
    badSender[1] = 2;
    std::vector<std::uint8_t> tooLong = good;
    for (std::size_t i = 2; i < 6; ++i)
        tooLong[i] = 0xFF;
    const DamagedRunRow rows[] = {
        {"as written", good, LinkRecordType::TimeSync},
        {"another record's type", good, LinkRecordType::Credit},
        {"short", {3, 1, 3, 0, 0, 0}, LinkRecordType::TimeSync},
        {"no count", noCount, LinkRecordType::TimeSync},
        {"no such packet", badKind, LinkRecordType::TimeSync},
        {"no such sender", badSender, LinkRecordType::TimeSync},
        {"longer than a day", tooLong, LinkRecordType::TimeSync},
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
}

} // namespace timesyncrecordstest
