// What an analyzer unit in one link records: the records the link's two ends sent on it, each with
// its link, the end that sent it and its type, and nothing else: not the host's own traffic (its
// rings' frames, its register accesses), not another link's records, not prompts, plug events or
// the bench's notes.
//
//   [Host]  host interface, ring 0 and ring 1 busy
//     1 |  the upstream link
//   [Device 1]
//     3 |  the unit records this link
//   [Device 2]
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "AnalyzerRequests.h"
#include "LinkBench.h"
#include "WorkingDirectory.h"
#include "RingClient.h"
#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/analyzer/AnalyzerSoftware.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/StatedLinkTraffic.h"

namespace analyzercapturetest {

using namespace fabric;
using namespace fabric::regs;
using namespace analyzertest;
using namespace std::chrono_literals;

constexpr std::uint64_t kClient = 1;

class AnalyzerCapture : public LinkBench
{
protected:
    ~AnalyzerCapture() override
    {
        m_Software.reset();
    }

    // The unit of serial 42 records while `during` runs; what it recorded, as saved.
    TraceContent Record(const AnalyzerSetup& setup, const std::function<void()>& during)
    {
        m_Software = std::make_unique<AnalyzerSoftware>(setup, m_Folder, *m_Bench, "analyzer");
        const std::uint64_t analyzer = Instance(*m_Software, kClient);
        Ask(*m_Software, Method("BindUnit", analyzer, Number("VT_I2", 42)), kClient);
        Ask(*m_Software, Method("StartRecording", analyzer, Text("DO_NOT_CHANGE_RECORDING_OPTIONS")), kClient);
        during();
        const std::string trace =
            Ask(*m_Software, Method("StopRecordingAndWaitForTrace", analyzer), kClient);
        const std::string saved = "C:/s/capture.usb";
        EXPECT_EQ(Ask(*m_Software, Method("SaveAs", std::stoull(trace), Text(saved)), kClient), "");
        return ReadTraceFile(RemoteFileStore(m_Folder).read(saved), "capture.usb");
    }

    static AnalyzerSetup Setup(std::vector<std::uint8_t> link, std::uint32_t linkTrafficPerMs = 0)
    {
        AnalyzerSetup setup;
        setup.units = {{42, 0x13, 5, 6, true, std::move(link)}};
        setup.files = {{"C:\\s\\traces.txt", ""}};
        setup.linkTrafficPerMs = linkTrafficPerMs;
        return setup;
    }

    // Both links busy while the unit in the lower one records: reads of both routers and of the
    // host router, frames on ring 1, a note and a prompt, and the lower cable out and in again.
    void Busy()
    {
        for (const Route& router : {kHost, kDevice1, kDevice2})
            EXPECT_TRUE(m_Client->readDword(router, Space::Router, 0, 0));
        RingSetup rings;
        rings.ring = 1;
        RingClient ring(m_Fabric->hostInterface(), rings);
        ring.enable();
        ring.transmit(std::vector<std::uint8_t>(64, 1), 1, 13);
        m_Bench->events().note("test", "a note of the bench's");
        m_Bench->events().prompt("operator", false, "a prompt");
        m_Fabric->unplug(kDevice2);
        m_Fabric->plug(kDevice2);
        Settle();
    }

    // The stated traffic's runs in a trace: the packets each end sent.
    static std::map<PacketDirection, std::uint64_t> StatedPackets(const TraceContent& trace)
    {
        std::map<PacketDirection, std::uint64_t> packets;
        for (const BenchEvent& event : trace.events)
            if (const std::optional<RecordRun> run = DecodeStatedTraffic(event)) {
                EXPECT_EQ(event.link, kDevice2.value()) << event.text;
                packets[event.direction] += run->count;
            }
        return packets;
    }

    const ScratchFolder m_Scratch;
    const std::filesystem::path m_Folder = m_Scratch.Path();
    std::unique_ptr<AnalyzerSoftware> m_Software;
};

TEST_F(AnalyzerCapture, AUnitsTraceHoldsItsLinksRecordsAlone)
{
    BuildTwoDeep();
    const TraceContent trace = Record(Setup({1, 3}), [this] { Busy(); });
    ASSERT_FALSE(trace.events.empty());
    std::set<LinkRecordType> types;
    bool readOfDevice2 = false;
    for (const BenchEvent& event : trace.events) {
        EXPECT_EQ(event.link, kDevice2.value()) << event.text;
        EXPECT_TRUE(event.kind == BenchEventKind::Packet || event.kind == BenchEventKind::Signal) << event.text;
        EXPECT_NE(event.type == LinkRecordType::None, event.kind == BenchEventKind::Packet) << event.text;
        EXPECT_NE(event.direction, PacketDirection::None) << "the end that sent it: " << event.text;
        types.insert(event.type);
        if (ControlKindOf(event) == ControlKind::ReadRequest && event.bytes.size() >= kRouteBytes)
            readOfDevice2 = readOfDevice2 ||
                            Route::FromBytes(std::span<const std::uint8_t, kRouteBytes>(event.bytes.data(), kRouteBytes)) ==
                                kDevice2;
    }
    EXPECT_TRUE(readOfDevice2) << "the read that crossed the link";
    EXPECT_TRUE(types.contains(LinkRecordType::Lane)) << "its lanes trained again";
    EXPECT_TRUE(types.contains(LinkRecordType::Control));
}

// A capture lists its link's records in the order of their times, as a real analyzer's does, though
// the models log some of them ahead: the port below drives SBTX high tDisconnectTx after its link
// went down, logged as it went down, and the training that starts a moment later is logged whole as
// it starts. The high lies among that training's records, before its last.
TEST_F(AnalyzerCapture, ACaptureListsItsRecordsInTheOrderOfTheirTimes)
{
    BuildTwoDeep();
    const TraceContent trace = Record(Setup({1, 3}), [this] {
        Write(kDevice1, 3, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        m_Clock.advance(1ms);
        Write(kDevice1, 3, kLaneControlDword, 0, LANE_ADP_CS_1_LD);
        Settle();
    });
    EXPECT_TRUE(std::is_sorted(trace.events.begin(), trace.events.end(),
                               [](const BenchEvent& a, const BenchEvent& b) { return a.when < b.when; }));
    const auto high = std::find_if(trace.events.begin(), trace.events.end(), [](const BenchEvent& event) {
        return event.kind == BenchEventKind::Signal && event.value == 1;
    });
    ASSERT_NE(high, trace.events.end()) << "the port below drove SBTX high again";
    const auto lastPhase = std::find_if(trace.events.rbegin(), trace.events.rend(), [](const BenchEvent& event) {
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        return record && record->kind == LaneRecord::Kind::Phase && record->phase == kLaneInitPhases;
    });
    ASSERT_NE(lastPhase, trace.events.rend()) << "the link trained again";
    EXPECT_LT(high - trace.events.begin(), trace.events.rend() - lastPhase - 1) << "the high before the training's end";
    const auto firstPhase = std::find_if(trace.events.begin(), trace.events.end(), [](const BenchEvent& event) {
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        return record && record->kind == LaneRecord::Kind::Phase;
    });
    EXPECT_LT(firstPhase, high) << "the training began before the high";
}

TEST_F(AnalyzerCapture, TheOperatorsCablingMovesAUnitIntoAnotherLink)
{
    BuildTwoDeep();
    const TraceContent trace = Record(Setup({1}), [this] {
        m_Software->cable(42, kDevice2.value());
        EXPECT_THROW(m_Software->cable(7, kDevice1.value()), AnalyzerError) << "no unit has that serial";
        Busy();
    });
    ASSERT_FALSE(trace.events.empty());
    for (const BenchEvent& event : trace.events)
        EXPECT_EQ(event.link, kDevice2.value()) << event.text;
}

// The operator who cables a unit on an idle port puts it in no link, where the bench file or a
// prompt's cabling says: its trace holds nothing, not even a live link's stated traffic. The other
// unit's switch leaves this one where it is.
TEST_F(AnalyzerCapture, AUnitCabledOnAnIdlePortRecordsNothing)
{
    BuildTwoDeep();
    m_Bench->faults().turnOn(analyzerfaults::kSecondaryOnIdlePort);
    EXPECT_FALSE(Record(Setup({1, 3}, 100), [this] { m_Clock.advance(10ms); }).events.empty())
        << "the other unit's fault";
    m_Bench->faults().turnOn(analyzerfaults::kPrimaryOnIdlePort);
    const TraceContent trace = Record(Setup({1, 3}, 100), [this] {
        m_Software->cable(42, kDevice1.value());
        Busy();
        m_Clock.advance(10ms);
    });
    EXPECT_TRUE(trace.events.empty());
    EXPECT_EQ(trace.packets(), 0u);
}

TEST_F(AnalyzerCapture, ALiveLinkCarriesTheStatedTrafficFromEachEndAndADownOneNone)
{
    BuildTwoDeep();
    const TraceContent live = Record(Setup({1, 3}, 100), [this] { m_Clock.advance(10ms); });
    const std::map<PacketDirection, std::uint64_t> packets = StatedPackets(live);
    EXPECT_EQ(packets, (std::map<PacketDirection, std::uint64_t>{{PacketDirection::Downstream, 1000},
                                                                  {PacketDirection::Upstream, 1000}}));
    EXPECT_GE(live.packets(), 2000u) << "the trace counts them";

    EXPECT_TRUE(StatedPackets(Record(Setup({1, 3}), [this] { m_Clock.advance(10ms); })).empty())
        << "a bench that states none";
    m_Fabric->unplug(kDevice2);
    EXPECT_TRUE(StatedPackets(Record(Setup({1, 3}, 100), [this] { m_Clock.advance(10ms); })).empty())
        << "the link is down";
}

// The fabric follows time at every access: a recording of many short steps holds the same packets
// as one long step, as one run from each end while the links stay as they are, and a link that goes
// down keeps what it carried while it was live.
TEST_F(AnalyzerCapture, StatedTrafficOfManyStepsJoinsIntoOneRunFromEachEnd)
{
    BuildTwoDeep();
    const auto Steps = [this](int count) {
        for (int step = 0; step < count; ++step) {
            m_Clock.advance(25us);
            m_Fabric->catchUp();
        }
    };
    const auto Runs = [](const TraceContent& trace) {
        return std::count_if(trace.events.begin(), trace.events.end(),
                             [](const BenchEvent& event) { return DecodeStatedTraffic(event).has_value(); });
    };
    const TraceContent stepped = Record(Setup({1, 3}, 100), [&] { Steps(400); });
    EXPECT_EQ(StatedPackets(stepped), (std::map<PacketDirection, std::uint64_t>{{PacketDirection::Downstream, 1000},
                                                                                {PacketDirection::Upstream, 1000}}));
    EXPECT_EQ(Runs(stepped), 2);

    const TraceContent unplugged = Record(Setup({1, 3}, 100), [&] {
        Steps(200);
        m_Fabric->unplug(kDevice2);
        Steps(200);
    });
    EXPECT_EQ(StatedPackets(unplugged), (std::map<PacketDirection, std::uint64_t>{{PacketDirection::Downstream, 500},
                                                                                  {PacketDirection::Upstream, 500}}));
    EXPECT_EQ(Runs(unplugged), 2);
}

} // namespace analyzercapturetest
