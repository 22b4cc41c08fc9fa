// The credit records a router sends without traffic: a flow-controlled path entry is granted and
// synced again every tCredits and tSync while an analyzer records (as runs of records, one event
// each), never while none records; grants carry the entry's Path Credits Allocated and, for the
// shared buffers, the adapter's Link Credits Allocated; a misreporting router adds the link's
// credits; a torn-down entry sends nothing more.
//
//   [Host] 1 -> [Device 1]: HopID 8 enters the device's adapter 1 and turns back up it
#include <gtest/gtest.h>

#include "ControlClient.h"
#include "LinkActionDriver.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Router.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

const Route kCreditDevice{1};
constexpr std::uint16_t kCreditHop = 8;
constexpr std::uint32_t kCreditPathCredits = 9;
constexpr std::uint32_t kCreditLinkCredits = 20;

struct SentRun {
    CreditRun run;
    PacketDirection direction;
    Clock::time_point when;
};

class CreditRecordsModel : public ::testing::Test
{
protected:
    void Make(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        if (fault != nullptr)
            builder.fault(fault);
        m_Bench = builder.buildUnique();
        m_Fabric = m_Bench->find<Fabric>();
        m_Client = std::make_unique<ControlClient>(m_Fabric->hostInterface());
        m_Clock.advance(model::kLinkTrainingTime);
        EnumerateBelow(*m_Client, *m_Fabric);
        m_Client->take();
        const std::uint32_t cs5 = *m_Fabric->peek(kCreditDevice, Space::Adapter, 1, ADP_CS_5);
        m_Client->writeDword(kCreditDevice, Space::Adapter, 1, ADP_CS_5,
                             (cs5 & ~ADP_CS_5_LINK_CREDITS_MASK) | fields::Make(ADP_CS_5_LINK_CREDITS_MASK, kCreditLinkCredits));
    }
    // The entry of HopID 8 on the device's adapter 1 turns the path back up the link.
    void SetUpEntry(std::uint32_t flowControl)
    {
        const std::uint32_t entry[] = {PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, 1) |
                                           fields::Make(PATH_CS_0_CREDITS_MASK, kCreditPathCredits) | kCreditHop,
                                       flowControl | 1};
        m_Client->write(kCreditDevice, Space::Path, 1, 2 * kCreditHop, entry);
    }
    void TearDownEntry() { m_Client->writeDword(kCreditDevice, Space::Path, 1, 2 * kCreditHop, 0); }
    // The entry of HopID 8 on the host's adapter 1, where the exerciser (the device) sends: out by
    // `out` with `outHopId` (the host interface adapter, or adapter 1 back down the link).
    void SetUpHostEntry(std::uint32_t flowControl, std::uint32_t credits, std::uint8_t out, std::uint32_t outHopId)
    {
        const std::uint32_t entry[] = {PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, out) |
                                           fields::Make(PATH_CS_0_CREDITS_MASK, credits) |
                                           fields::Make(PATH_CS_0_OUTPUT_HOPID_MASK, outHopId),
                                       flowControl | 1};
        m_Client->write(Route{}, Space::Path, 1, 2 * kCreditHop, entry);
        m_Client->take();
    }
    std::uint8_t HostInterfaceAdapter() const
    {
        return static_cast<std::uint8_t>(m_Fabric->hostRouter().upstreamAdapter());
    }
    // The exerciser's packets on HopID 8 into the host's adapter 1: as many as its credits cover, and one beyond.
    void Burst() { ApplyLinkAction(*m_Fabric, kCreditDevice, "CreditError HopID 8 Count 1"); }
    // Lets `length` pass, then looks at the fabric (which sends what fell due).
    void Pass(Clock::duration length)
    {
        m_Clock.advance(length);
        m_Fabric->peek(kCreditDevice, Space::Router, 0, 0);
    }
    std::vector<SentRun> Runs(CreditRecordKind kind, bool shared) const
    {
        std::vector<SentRun> out;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            if (const std::optional<CreditRun> run = DecodeCreditRun(event);
                run && run->record.kind == kind && run->record.shared == shared && run->record.hopId == kCreditHop)
                out.push_back({*run, event.direction, event.when});
        return out;
    }
    static std::uint32_t Records(const std::vector<SentRun>& runs)
    {
        std::uint32_t total = 0;
        for (const SentRun& sent : runs)
            total += sent.run.count;
        return total;
    }

    PollingClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    std::unique_ptr<Bench> m_Bench;
    Fabric* m_Fabric = nullptr;
    std::unique_ptr<ControlClient> m_Client;
    std::uint64_t m_From = 0;
};

TEST_F(CreditRecordsModel, PeriodicRecordsGoOnlyWhileAnAnalyzerRecords)
{
    Make();
    m_From = m_Bench->events().mark();
    SetUpEntry(PATH_CS_1_IFC | PATH_CS_1_EFC);
    Pass(10 * model::kCreditGrantInterval);
    EXPECT_EQ(Records(Runs(CreditRecordKind::Grant, false)), 1u) << "only the grant when flow control started";
    EXPECT_TRUE(Runs(CreditRecordKind::Sync, false).empty());

    m_Fabric->analyzerRecording(true);
    m_From = m_Bench->events().mark();
    Pass(model::kCreditSyncInterval + model::kCreditGrantInterval / 2);
    const std::vector<SentRun> grants = Runs(CreditRecordKind::Grant, false);
    ASSERT_EQ(grants.size(), 1u) << "one event for the run";
    const std::uint32_t expected = model::kCreditSyncInterval / model::kCreditGrantInterval;
    EXPECT_EQ(grants[0].run.count, expected);
    EXPECT_EQ(grants[0].run.interval, model::kCreditGrantInterval);
    EXPECT_EQ(grants[0].run.record.credits, kCreditPathCredits) << "no packet was freed";
    EXPECT_EQ(grants[0].direction, PacketDirection::Upstream);
    const std::vector<SentRun> syncs = Runs(CreditRecordKind::Sync, false);
    ASSERT_EQ(Records(syncs), 1u);
    EXPECT_EQ(syncs[0].run.record.credits, 0u) << "nothing consumed since the last sync";

    // The next run takes up where the last one ended.
    Pass(model::kCreditGrantInterval);
    const std::vector<SentRun> more = Runs(CreditRecordKind::Grant, false);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].when, more[0].when + more[0].run.interval * more[0].run.count);

    m_Fabric->analyzerRecording(false);
    m_From = m_Bench->events().mark();
    Pass(10 * model::kCreditSyncInterval);
    EXPECT_TRUE(Runs(CreditRecordKind::Grant, false).empty());
    EXPECT_TRUE(Runs(CreditRecordKind::Sync, false).empty());
}

// A torn-down entry sends nothing more; where its egress adapter's tSync timer outlives it, that
// adapter goes on syncing the path's own buffers, grants nothing, and stops once software writes the
// entry valid again.
TEST_F(CreditRecordsModel, ATornDownEntrySendsNothingMore)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.syncs_after_teardown"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        SetUpEntry(PATH_CS_1_IFC | PATH_CS_1_EFC);
        m_Fabric->analyzerRecording(true);
        TearDownEntry();
        m_From = m_Bench->events().mark();
        Pass(10 * model::kCreditSyncInterval);
        EXPECT_TRUE(Runs(CreditRecordKind::Grant, false).empty());
        EXPECT_EQ(Records(Runs(CreditRecordKind::Sync, false)), fault ? 10u : 0u);
        EXPECT_TRUE(Runs(CreditRecordKind::Sync, true).empty()) << "the entry had no shared buffers";

        SetUpEntry(0);
        m_From = m_Bench->events().mark();
        Pass(10 * model::kCreditSyncInterval);
        EXPECT_TRUE(Runs(CreditRecordKind::Sync, false).empty()) << "valid again, without flow control";
    }
}

// Flow control starts on the entry when the write that enables it arrives, and the adapter grants
// its link partner then, stamped as that write (the clock moves at every reading); without that
// grant the first one is the periodic one a tCredits later.
TEST_F(CreditRecordsModel, TheFirstGrantGoesWhenTheWriteThatEnablesTheEntryArrives)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.no_grant_at_enable"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        m_Fabric->analyzerRecording(true);
        m_From = m_Bench->events().mark();
        m_Clock.m_Ticking = true;
        SetUpEntry(PATH_CS_1_IFC | PATH_CS_1_EFC);
        m_Clock.m_Ticking = false;
        std::optional<Clock::time_point> written;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            if (event.kind == BenchEventKind::Packet && event.text.starts_with("write request"))
                written = event.when;
        ASSERT_TRUE(written);
        Pass(model::kCreditGrantInterval);
        const std::vector<SentRun> grants = Runs(CreditRecordKind::Grant, false);
        ASSERT_FALSE(grants.empty());
        if (fault)
            EXPECT_EQ(grants.front().when, *written + model::kCreditGrantInterval) << "the periodic one";
        else
            EXPECT_EQ(grants.front().when, *written);
    }
}

// An entry whose flow control started with syncs alone and that takes up the shared buffers later
// grants them from the adapter's Link Credits Allocated, as one that started with them does.
TEST_F(CreditRecordsModel, SharedBuffersTakenUpLaterStartFromTheLinkCredits)
{
    Make();
    m_Fabric->analyzerRecording(true);
    SetUpEntry(PATH_CS_1_EFC);
    m_From = m_Bench->events().mark();
    SetUpEntry(PATH_CS_1_ISE | PATH_CS_1_EFC);
    Pass(model::kCreditGrantInterval);
    const std::vector<SentRun> grants = Runs(CreditRecordKind::Grant, true);
    ASSERT_EQ(Records(grants), 2u) << "when the entry took them up and a tCredits later";
    for (const SentRun& grant : grants)
        EXPECT_EQ(grant.run.record.credits, kCreditLinkCredits);
}

struct GrantCase {
    const char* name;
    std::uint32_t flowControl;
    const char* fault;
    // What the path and the shared records offer; -1: none sent.
    int path;
    int shared;
};

class CreditGrantRecords : public CreditRecordsModel, public ::testing::WithParamInterface<GrantCase>
{
};

TEST_P(CreditGrantRecords, OfferTheAllocatedCredits)
{
    const GrantCase& c = GetParam();
    Make(c.fault);
    m_Fabric->analyzerRecording(true);
    m_From = m_Bench->events().mark();
    SetUpEntry(c.flowControl | PATH_CS_1_EFC);
    Pass(model::kCreditGrantInterval);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared buffers" : "path buffers");
        const int expected = shared ? c.shared : c.path;
        const std::vector<SentRun> grants = Runs(CreditRecordKind::Grant, shared);
        if (expected < 0) {
            EXPECT_TRUE(grants.empty());
            continue;
        }
        ASSERT_EQ(Records(grants), 2u) << "when flow control started and a tCredits later";
        for (const SentRun& grant : grants)
            EXPECT_EQ(grant.run.record.credits, static_cast<unsigned>(expected));
    }
}

// The exerciser (the device) sends HopID 8 into the host's adapter 1, whose entry takes it to the host
// interface: at once, the packets the entry's credits cover and two more. Those covered are taken
// in and granted back; the two beyond are flow control errors, dropped with Flow Control Error set
// and ERR_FC raised while it is enabled, unless the fault takes them in too.
TEST_F(CreditRecordsModel, PacketsSentBeyondTheCreditsAreFlowControlErrors)
{
    constexpr std::uint32_t kBeyond = 2;
    constexpr std::uint32_t kHostPathCredits = 3;
    const struct {
        const char* name;
        std::uint32_t flowControl;
        const char* fault;
        // What the entry's credits cover: the path's own, or the adapter's link credits.
        std::uint32_t covered;
    } cases[] = {
        {"dedicated", PATH_CS_1_IFC, nullptr, kHostPathCredits},
        {"shared", PATH_CS_1_ISE, nullptr, kCreditLinkCredits},
        {"dedicated, taken in", PATH_CS_1_IFC, "router.credits.overrun_taken_in", kHostPathCredits},
        {"no flow control", 0, nullptr, 0},
        {"no flow control, granted all the same", 0, "router.credits.grants_without_flow_control", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.fault);
        const Route host;
        const std::uint32_t cs5 = *m_Fabric->peek(host, Space::Adapter, 1, ADP_CS_5);
        m_Client->writeDword(host, Space::Adapter, 1, ADP_CS_5,
                             (cs5 & ~ADP_CS_5_LINK_CREDITS_MASK) | ADP_CS_5_FCEE |
                                 fields::Make(ADP_CS_5_LINK_CREDITS_MASK, kCreditLinkCredits));
        SetUpHostEntry(c.flowControl, kHostPathCredits, HostInterfaceAdapter(), 1);
        m_From = m_Bench->events().mark();
        ApplyLinkAction(*m_Fabric, kCreditDevice, "CreditError HopID 8 Count 2");

        const bool shared = c.flowControl == PATH_CS_1_ISE;
        const bool errors = c.flowControl != 0 && c.fault == nullptr;
        const std::vector<SentRun> packets = Runs(CreditRecordKind::Tunneled, false);
        EXPECT_EQ(Records(packets), c.covered + kBeyond) << "every packet crosses the link";
        const std::vector<SentRun> grants = Runs(CreditRecordKind::Grant, shared);
        if (c.flowControl == 0) {
            EXPECT_EQ(Records(grants), c.fault ? kBeyond : 0u) << "a grant for each packet taken in";
        } else {
            const std::uint32_t takenIn = c.covered + (errors ? 0 : kBeyond);
            ASSERT_EQ(Records(grants), takenIn);
            EXPECT_EQ(grants.back().run.record.credits, c.covered + takenIn) << "the buffers of those taken in";
            EXPECT_EQ(grants.back().direction, PacketDirection::Downstream);
        }
        std::size_t errFc = 0;
        for (const Answer& answer : m_Client->take())
            errFc += answer.is(EventCode::ERR_FC) ? 1 : 0;
        EXPECT_EQ(errFc, errors ? kBeyond : 0u);
        EXPECT_EQ(m_Client->readDword(host, Space::Adapter, 1, ADP_CS_3).value_or(0) & ADP_CS_3_FLOW_CONTROL_ERROR,
                  errors ? ADP_CS_3_FLOW_CONTROL_ERROR : 0u);
        EXPECT_EQ(m_Client->readDword(host, Space::Adapter, 1, ADP_CS_3).value_or(0) & ADP_CS_3_FLOW_CONTROL_ERROR, 0u)
            << "reading cleared it";
    }
}

// A grant names the HopID the path's packets arrive on, not the entry's Output HopID.
TEST_F(CreditRecordsModel, AGrantNamesTheHopIdThePacketsArriveOn)
{
    constexpr std::uint32_t kRing = 1;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.grant_names_output_hopid"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        m_From = m_Bench->events().mark();
        SetUpHostEntry(PATH_CS_1_IFC, kCreditPathCredits, HostInterfaceAdapter(), kRing);
        std::vector<std::uint16_t> hops;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            if (const std::optional<CreditRun> run = DecodeCreditRun(event); run && run->record.kind == CreditRecordKind::Grant)
                hops.push_back(run->record.hopId);
        EXPECT_EQ(hops, std::vector<std::uint16_t>{static_cast<std::uint16_t>(fault ? kRing : kCreditHop)})
            << "the grant sent when flow control started";
    }
}

// An idle path is granted every tCredits from the start of its flow control; where the timer waits for
// the first packet, it gets only the grant sent at the start until a packet comes.
TEST_F(CreditRecordsModel, AnIdlePathIsGrantedEveryTCreditsFromTheStart)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.grant_timer_starts_late"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        m_Fabric->analyzerRecording(true);
        m_From = m_Bench->events().mark();
        SetUpHostEntry(PATH_CS_1_IFC, kCreditPathCredits, HostInterfaceAdapter(), 1);
        Pass(3 * model::kCreditGrantInterval);
        EXPECT_EQ(Records(Runs(CreditRecordKind::Grant, false)), fault ? 1u : 4u);
        Burst();
        m_From = m_Bench->events().mark();
        Pass(3 * model::kCreditGrantInterval);
        EXPECT_EQ(Records(Runs(CreditRecordKind::Grant, false)), 3u) << "every tCredits once a packet came";
    }
}

// Each packet taken in is answered by a grant, the one whose freed buffer brings the running count
// round from 255 to 0 too, unless the adapter grants only where the count rose.
TEST_F(CreditRecordsModel, EveryPacketIsGrantedAlsoWhereTheCountComesRound)
{
    constexpr std::uint32_t kMostPathCredits = 127;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.grant_missed_at_wrap"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        SetUpHostEntry(PATH_CS_1_IFC, kMostPathCredits, HostInterfaceAdapter(), 1);
        m_From = m_Bench->events().mark();
        Burst();
        Burst();
        m_Client->take();
        const std::vector<SentRun> grants = Runs(CreditRecordKind::Grant, false);
        EXPECT_EQ(Records(grants), fault ? 2 * kMostPathCredits - 1 : 2 * kMostPathCredits);
        const auto wrapped = std::count_if(grants.begin(), grants.end(),
                                           [](const SentRun& grant) { return grant.run.record.credits == 0; });
        EXPECT_EQ(wrapped, fault ? 0 : 1);
        EXPECT_EQ(grants.back().run.record.credits, (3 * kMostPathCredits) % 256) << "every buffer freed is counted";
    }
}

// The packets the exerciser sends into the host's adapter 1 turn back down the link: the adapter
// follows each with a credit sync of one credit, and syncs every tSync besides.
class CreditSyncRecords : public CreditRecordsModel
{
protected:
    void Start(const char* fault)
    {
        Make(fault);
        SetUpHostEntry(PATH_CS_1_IFC | PATH_CS_1_EFC, kSyncPathCredits, 1, kCreditHop);
        m_Fabric->analyzerRecording(true);
        m_From = m_Bench->events().mark();
    }
    std::vector<SentRun> Downstream(CreditRecordKind kind) const
    {
        std::vector<SentRun> out;
        for (const SentRun& sent : Runs(kind, false))
            if (sent.direction == PacketDirection::Downstream)
                out.push_back(sent);
        return out;
    }
    static constexpr std::uint32_t kSyncPathCredits = 3;
};

TEST_F(CreditSyncRecords, EveryPacketSentIsSyncedAndCounted)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.first_packet_unsynced"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Start(fault);
        Burst();
        EXPECT_EQ(Records(Downstream(CreditRecordKind::Tunneled)), kSyncPathCredits);
        std::uint32_t counted = 0;
        for (const SentRun& sync : Downstream(CreditRecordKind::Sync))
            counted += sync.run.record.credits;
        EXPECT_EQ(Records(Downstream(CreditRecordKind::Sync)), fault ? kSyncPathCredits - 1 : kSyncPathCredits);
        EXPECT_EQ(counted, fault ? kSyncPathCredits - 1 : kSyncPathCredits) << "the first packet counted in none";
    }
}

// The periodic syncs keep their tSync whatever packets were synced in between, unless the adapter
// leaves out the one after a tSync in which it synced a packet.
TEST_F(CreditSyncRecords, ThePeriodicSyncsKeepTheirIntervalAfterPackets)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.periodic_sync_skipped"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Start(fault);
        Pass(model::kCreditSyncInterval / 2);
        Burst();
        const Clock::time_point synced = Downstream(CreditRecordKind::Sync).back().when;
        Pass(3 * model::kCreditSyncInterval);
        std::optional<Clock::time_point> next;
        for (const SentRun& sync : Downstream(CreditRecordKind::Sync))
            if (sync.run.interval != Clock::duration::zero() && sync.when > synced && !next)
                next = sync.when;
        ASSERT_TRUE(next);
        // The packets' syncs went half a tSync into the interval (their forwarding time later).
        EXPECT_EQ(*next - synced > model::kCreditSyncInterval, fault != nullptr);
        EXPECT_LT(*next - synced, 2 * model::kCreditSyncInterval);
    }
}

// An egress adapter with flow control has the credit its link partner granted when flow control
// started; where it takes none from that grant, it holds every packet and nothing crosses the link.
TEST_F(CreditSyncRecords, TheGrantAtTheStartLetsThePacketsGo)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.credits.enable_grant_ignored"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Start(fault);
        Burst();
        EXPECT_EQ(Records(Downstream(CreditRecordKind::Tunneled)), fault ? 0u : kSyncPathCredits);
        EXPECT_EQ(Records(Downstream(CreditRecordKind::Sync)), fault ? 0u : kSyncPathCredits);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CreditGrantRecords,
    ::testing::Values(GrantCase{"dedicated", PATH_CS_1_IFC, nullptr, int(kCreditPathCredits), -1},
                      GrantCase{"restricted_shared", PATH_CS_1_IFC | PATH_CS_1_ISE, nullptr, int(kCreditPathCredits),
                                int(kCreditLinkCredits)},
                      GrantCase{"shared", PATH_CS_1_ISE, nullptr, -1, int(kCreditLinkCredits)},
                      GrantCase{"misreported", PATH_CS_1_IFC | PATH_CS_1_ISE, "router.credits.misreported",
                                int(kCreditPathCredits + kCreditLinkCredits), int(2 * kCreditLinkCredits)},
                      GrantCase{"short", PATH_CS_1_IFC | PATH_CS_1_ISE, "router.credits.grant_short",
                                int(kCreditPathCredits - 1), int(kCreditLinkCredits - 1)}),
    [](const ::testing::TestParamInfo<GrantCase>& info) { return std::string(info.param.name); });

} // namespace
