// The credit scripts on traces written by hand: the records they read, the
// test direction under either of its names, and what they say when the test
// gave them too little.
#include <gtest/gtest.h>

#include <optional>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/ModelValues.h"

namespace {

using namespace fabric;
using namespace std::chrono_literals;

BenchEvent RecordEvent(CreditRecord record, PacketDirection direction, Clock::time_point when, std::uint64_t from = 1)
{
    BenchEvent event;
    event.kind = BenchEventKind::Packet;
    event.direction = direction;
    event.when = when;
    event.address = from;
    event.link = 1;
    event.type = LinkRecordType::Credit;
    event.bytes = EncodeCreditRecord(record);
    event.text = record.kind == CreditRecordKind::Grant  ? "credit grant"
                 : record.kind == CreditRecordKind::Sync ? "credit sync"
                                                         : "tunneled packet";
    return event;
}

ScriptVerdict RunScript(const char* script, const TraceContent& trace, const ScriptVariables& variables)
{
    const ModelledScript* modelled = ModelledScript::Find(script);
    EXPECT_NE(modelled, nullptr) << script;
    return modelled ? modelled->judge(trace, variables).value() : ScriptVerdict{};
}

TEST(CreditRecords, RoundTripAndOtherEventsAreNone)
{
    const CreditRecord record{CreditRecordKind::Sync, 0x123, 0x456, true};
    const BenchEvent event = RecordEvent(record, PacketDirection::Upstream, {});
    const std::optional<CreditRecord> read = DecodeCreditRecord(event);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, CreditRecordKind::Sync);
    EXPECT_EQ(read->hopId, 0x123);
    EXPECT_EQ(read->credits, 0x456);
    EXPECT_TRUE(read->shared);

    BenchEvent note = event;
    note.kind = BenchEventKind::Note;
    EXPECT_FALSE(DecodeCreditRecord(note));
    BenchEvent badKind = event;
    badKind.bytes[0] = 9;
    EXPECT_FALSE(DecodeCreditRecord(badKind));
    BenchEvent otherType = event;
    otherType.type = LinkRecordType::Lane;
    EXPECT_FALSE(DecodeCreditRecord(otherType)) << "a sync's bytes in another kind of record";
    BenchEvent noText = event;
    noText.text.clear();
    EXPECT_TRUE(DecodeCreditRecord(noText)) << "the text only describes it";
    BenchEvent shortBytes = event;
    shortBytes.bytes.pop_back();
    EXPECT_FALSE(DecodeCreditRecord(shortBytes));
}

TEST(CreditScripts, TakeTheDirectionUnderEitherName)
{
    TraceContent trace;
    trace.events.push_back(RecordEvent({CreditRecordKind::Grant, 8, 7, false}, PacketDirection::Upstream, {}));
    for (const char* name : {"testDirection", "testDirParam"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(RunScript("findCreditGrantPacket.vse", trace, {{"hopID", "8"}, {name, "3"}}).pass);
        EXPECT_FALSE(RunScript("findCreditGrantPacket.vse", trace, {{"hopID", "8"}, {name, "2"}}).pass)
            << "a downstream facing port's grants go downstream";
    }
    EXPECT_EQ(TestDirection({{"testDirection", "2"}, {"testDirParam", "3"}}), 2);
    EXPECT_FALSE(TestDirection({{"testDirection", "x"}}));
}

TEST(CreditScripts, NeedTheHopIdAndTheDirection)
{
    const ScriptVerdict verdict = RunScript("checkCreditSyncPacketCredits.vse", {}, {{"hopID", "8"}});
    EXPECT_FALSE(verdict.pass);
    EXPECT_EQ(verdict.summary,
              "The script needs \"hopID\" and the test direction (\"testDirection\" or \"testDirParam\").");
}

TEST(CreditScripts, ASyncCountsThePacketsItsAdapterSentSinceTheLastOne)
{
    const Clock::time_point t{};
    TraceContent trace;
    const auto add = [&](CreditRecordKind kind, std::uint16_t credits, std::uint64_t from) {
        trace.events.push_back(RecordEvent({kind, 8, credits, false}, PacketDirection::Downstream, t, from));
    };
    add(CreditRecordKind::Tunneled, 0, 1);
    add(CreditRecordKind::Tunneled, 0, 2);
    add(CreditRecordKind::Tunneled, 0, 1);
    add(CreditRecordKind::Sync, 2, 1);
    add(CreditRecordKind::Sync, 1, 2);
    const ScriptVariables variables{{"hopID", "8"}, {"testDirection", "2"}};
    EXPECT_TRUE(RunScript("checkCreditSyncPacketCredits.vse", trace, variables).pass);
    add(CreditRecordKind::Sync, 1, 1);
    const ScriptVerdict verdict = RunScript("checkCreditSyncPacketCredits.vse", trace, variables);
    EXPECT_FALSE(verdict.pass) << "nothing was sent since adapter 1's last sync";
    EXPECT_EQ(verdict.failures, 1u);
}

TEST(CreditScripts, AGrantAnswersAPacketOnlyInTime)
{
    const Clock::time_point t{};
    TraceContent trace;
    trace.events.push_back(RecordEvent({CreditRecordKind::Tunneled, 8, 0, false}, PacketDirection::Upstream, t));
    trace.events.push_back(RecordEvent({CreditRecordKind::Grant, 8, 7, false}, PacketDirection::Downstream, t + 1ms));
    const ScriptVariables variables{{"hopID", "8"}, {"testDirection", "2"}};
    const ScriptVerdict verdict = RunScript("checkCreditGrantPacketTiming.vse", trace, variables);
    EXPECT_FALSE(verdict.pass);
    EXPECT_EQ(verdict.failures, 1u);
}


// A control request to router space (or a path entry's first dword) as the host sends it.
// A control request crossing the link: `pdf` Read or Write.
// To adapter `adapter` of the host router, whose credit records RecordEvent's default sender stands for.
BenchEvent CreditRequestEvent(Pdf pdf, Space space, std::uint16_t dword, std::uint32_t data = 0, std::uint8_t adapter = 1)
{
    ConfigHeader header;
    header.address = dword;
    header.adapter = adapter;
    header.size = 1;
    header.space = space;
    BenchEvent event;
    event.kind = BenchEventKind::Packet;
    event.direction = PacketDirection::Downstream;
    event.bytes.assign(kRouteBytes, 0);
    for (const std::uint32_t word : {header.dword(), data})
        for (int shift = 24; shift >= 0; shift -= 8)
            event.bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    event.link = 1;
    event.type = LinkRecordType::Control;
    event.value = static_cast<std::uint64_t>(pdf);
    return event;
}

BenchEvent CreditRunEvent(const CreditRun& run, Clock::time_point when)
{
    BenchEvent event;
    event.kind = BenchEventKind::Packet;
    event.direction = PacketDirection::Downstream;
    event.when = when;
    event.address = 1;
    event.link = 1;
    event.type = LinkRecordType::Credit;
    event.bytes = EncodeCreditRun(run);
    event.text = run.record.kind == CreditRecordKind::Grant ? "credit grant" : "credit sync";
    return event;
}

// Events in order, numbered as the log numbers them.
TraceContent NumberedCreditTrace(std::vector<BenchEvent> events)
{
    TraceContent trace;
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i].sequence = i;
    trace.events = std::move(events);
    return trace;
}

ScriptVerdict RunCreditScript(const char* script, const TraceContent& trace, ScriptVariables variables)
{
    variables.emplace("hopID", "8");
    variables.emplace("testDirection", "2");
    const ModelledScript* modelled = ModelledScript::Find(script);
    return modelled ? modelled->judge(trace, variables).value() : ScriptVerdict{false};
}

TEST(CreditRuns, RoundTripAndRefuseAnEmptyRun)
{
    const CreditRun run{{CreditRecordKind::Grant, 8, 120, true}, 57, 200us};
    const std::optional<CreditRun> read = DecodeCreditRun(CreditRunEvent(run, {}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->count, 57u);
    EXPECT_EQ(read->interval, Clock::duration(200us));
    EXPECT_EQ(read->record.credits, 120);
    EXPECT_TRUE(read->record.shared);
    EXPECT_EQ(DecodeCreditRun(RecordEvent(run.record, PacketDirection::Downstream, {}))->count, 1u);
    EXPECT_FALSE(DecodeCreditRun(CreditRunEvent({run.record, 0, 200us}, {})));
    EXPECT_FALSE(DecodeCreditRun(CreditRunEvent({run.record, 0xFFFFFFFF, 1s}, {}))) << "longer than any recording";
}

// Grants of 7 credits before the marker reads of dwords 2 and 3, 9 between them, 11 after.
TEST(CreditScripts, CountCreditsOnlyBetweenTheMarkers)
{
    const Clock::time_point t{};
    const auto grant = [&](std::uint16_t credits) {
        return CreditRunEvent({{CreditRecordKind::Grant, 8, credits, false}, 3, 200us}, t);
    };
    const TraceContent trace = NumberedCreditTrace({CreditRequestEvent(Pdf::Read, Space::Router, 2), grant(7),
                                         CreditRequestEvent(Pdf::Read, Space::Router, 3), grant(7),
                                         CreditRequestEvent(Pdf::Read, Space::Router, 2), grant(9),
                                         CreditRequestEvent(Pdf::Read, Space::Router, 3), grant(11)});
    EXPECT_TRUE(RunCreditScript("checkCreditGrantPacketCredits.vse", trace, {{"expectedCredits", "9"}, {"checkBetweenMarker", "2"}}).pass)
        << "the last read of dword 2 is the marker";
    const ScriptVerdict wrong =
        RunCreditScript("checkCreditGrantPacketCredits.vse", trace, {{"expectedCredits", "7"}, {"checkBetweenMarker", "2"}});
    EXPECT_FALSE(wrong.pass);
    EXPECT_EQ(wrong.failures, 3u) << "each record of the run counts";
    EXPECT_FALSE(RunCreditScript("checkCreditGrantPacketCredits.vse", trace, {{"expectedCredits", "9"}, {"checkBetweenMarker", "4"}}).pass)
        << "no read of dword 4";
    EXPECT_FALSE(RunCreditScript("checkCreditGrantPacketCredits.vse", trace, {{"expectedCredits", "9"}}).pass)
        << "without a marker every grant counts";
}

// A capture holds its records by their times, and the scripts read it so, whatever order a model
// logged them in: a sync logged after the second read of dword 0 but crossing before it lies between
// the two reads, and one logged between them but crossing after the second lies after it.
TEST(CreditScripts, ARecordStandsWhereItsTimePutsItNotWhereItWasLogged)
{
    const Clock::time_point t{};
    const BenchEvent first = CreditRequestEvent(Pdf::Read, Space::Router, 0);
    BenchEvent second = first;
    second.when = t + 2ms;
    const auto sync = [](Clock::time_point when) {
        return RecordEvent({CreditRecordKind::Sync, 8, 0, true}, PacketDirection::Downstream, when);
    };
    const ScriptVariables between{{"expectPacket", "1"}, {"waitForRead", "1"}, {"lookForSharedBuffer", "1"}};
    EXPECT_TRUE(RunCreditScript("findCreditSyncPacket.vse", NumberedCreditTrace({first, second, sync(t + 1ms)}), between)
                    .pass)
        << "logged after the second read, it crossed between the two";
    EXPECT_FALSE(RunCreditScript("findCreditSyncPacket.vse", NumberedCreditTrace({first, sync(t + 3ms), second}), between)
                     .pass)
        << "logged between the reads, it crossed after the second";
}

// "expectPacket" 1 asks for a record, 0 for none; with "waitForRead" between the last two reads of
// dword 0 and after the second.
TEST(CreditScripts, ExpectPacketMeansARecordIsExpected)
{
    const BenchEvent read = CreditRequestEvent(Pdf::Read, Space::Router, 0);
    const BenchEvent sync = RecordEvent({CreditRecordKind::Sync, 8, 0, true}, PacketDirection::Downstream, {});
    const TraceContent between = NumberedCreditTrace({read, sync, read});
    const TraceContent after = NumberedCreditTrace({read, read, sync});
    struct Case {
        const TraceContent& trace;
        const char* expect;
        const char* waitForRead;
        bool pass;
    };
    const Case cases[] = {
        {between, "1", "1", true},  {between, "0", "1", true}, {after, "1", "1", false},
        {after, "0", "1", false},   {after, "1", "0", true},   {after, "0", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("expectPacket ") + c.expect + ", waitForRead " + c.waitForRead +
                     (&c.trace == &between ? ", between" : ", after"));
        EXPECT_EQ(RunCreditScript("findCreditSyncPacket.vse", c.trace,
                      {{"expectPacket", c.expect}, {"waitForRead", c.waitForRead}, {"lookForSharedBuffer", "1"}})
                      .pass,
                  c.pass);
    }
}

// Between the two reads, an expected record answers the write that cleared a path entry's Valid bit
// (the tear-down): records before it belong to the path still in use. Where the link carries no
// such write (it went to a router on this side), the record expected is one sent on its own.
TEST(CreditScripts, AnExpectedRecordBetweenTheReadsFollowsTheTearDownWrite)
{
    const BenchEvent read = CreditRequestEvent(Pdf::Read, Space::Router, 0);
    const BenchEvent sync = RecordEvent({CreditRecordKind::Sync, 8, 0, true}, PacketDirection::Downstream, {});
    const BenchEvent cleared = CreditRequestEvent(Pdf::Write, Space::Path, 2, 0);
    const BenchEvent set = CreditRequestEvent(Pdf::Write, Space::Path, 2, 0x80000000);
    const BenchEvent second = CreditRequestEvent(Pdf::Write, Space::Path, 3, 0);
    const BenchEvent periodic = CreditRunEvent({{CreditRecordKind::Sync, 8, 0, true}, 3, 200us}, {});
    const ScriptVariables expected{{"expectPacket", "1"}, {"waitForRead", "1"}, {"lookForSharedBuffer", "1"}};
    struct Case {
        const char* name;
        std::vector<BenchEvent> events;
        bool pass;
    };
    const Case cases[] = {
        {"after the tear-down", {read, cleared, sync, read}, true},
        {"only before the tear-down", {read, sync, cleared, read}, false},
        {"a write that sets the Valid bit tears nothing down", {read, sync, set, read}, true},
        {"an entry's second dword holds no Valid bit", {read, sync, second, read}, true},
        {"a tear-down before the first read bounds nothing", {cleared, read, sync, read}, true},
        {"no tear-down on the link: a periodic run is not the record expected", {read, periodic, read}, false},
        {"no tear-down on the link: one sent on its own is", {read, periodic, sync, read}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptVerdict verdict = RunCreditScript("findCreditSyncPacket.vse", NumberedCreditTrace(c.events), expected);
        EXPECT_EQ(verdict.pass, c.pass) << verdict.summary;
    }
}

// TD 5.009's script: loop packets one at a time, each granted back, then a burst at one instant of
// which the grants before it cover three; the port must give back the buffers of the packets covered
// and no more. Grants of the burst's instant answer it, and the counts wrap at 8 bits.
TEST(CreditScripts, TheCreditErrorScriptCountsTheBuffersGrantedBackAgainstThePacketsCovered)
{
    const ModelledScript* script = ModelledScript::Find("TD.5.009.vse");
    ASSERT_NE(script, nullptr);
    constexpr unsigned kCredits = 3;
    const Clock::time_point t{};
    struct Case {
        const char* name;
        unsigned loops;
        unsigned burst;
        // The buffers granted back at the burst's instant.
        unsigned grantedBack;
        bool shared;
        std::optional<bool> pass;
    };
    const Case cases[] = {
        {"two beyond, none taken in", 1, 5, 3, false, true},
        {"two beyond, taken in", 1, 5, 5, false, false},
        {"the shared buffers, past a wrap", 300, 5, 3, true, true},
        {"the shared buffers taken in, past a wrap", 300, 5, 4, true, false},
        {"none beyond", 1, 3, 3, false, false},
        {"no packet of the partner", 0, 0, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned credits = kCredits;
        std::vector<BenchEvent> events;
        const auto grant = [&](Clock::time_point when) {
            events.push_back(RecordEvent({CreditRecordKind::Grant, 8, static_cast<std::uint16_t>(credits++ & 0xFF), c.shared},
                                         PacketDirection::Downstream, when));
        };
        const auto packet = [&](Clock::time_point when) {
            events.push_back(RecordEvent({CreditRecordKind::Tunneled, 8, 0, false}, PacketDirection::Upstream, when));
        };
        grant(t);
        for (unsigned i = 1; i <= c.loops; ++i) {
            packet(t + i * 1ms);
            grant(t + i * 1ms);
        }
        const Clock::time_point burst = t + (c.loops + 1) * 1ms;
        for (unsigned i = 0; i < c.burst; ++i) {
            packet(burst);
            if (i < c.grantedBack)
                grant(burst);
        }
        const ScriptVariables variables{{"testDirection", "2"}, {"flowControlParam", c.shared ? "2" : "1"}};
        const std::optional<ScriptVerdict> verdict = script->judge(NumberedCreditTrace(events), variables);
        ASSERT_EQ(verdict.has_value(), c.pass.has_value());
        if (!verdict)
            continue;
        EXPECT_EQ(verdict->pass, *c.pass) << verdict->summary;
        if (!*c.pass && c.burst > kCredits) {
            EXPECT_EQ(verdict->failures, c.grantedBack - kCredits) << "the packets taken in beyond the credits";
        }
    }
    const ScriptVariables shared{{"testDirection", "2"}, {"flowControlParam", "2"}};
    const BenchEvent up = RecordEvent({CreditRecordKind::Tunneled, 8, 0, false}, PacketDirection::Upstream, t);
    const std::optional<ScriptVerdict> noGrants = script->judge(NumberedCreditTrace({up}), shared);
    ASSERT_TRUE(noGrants);
    EXPECT_FALSE(noGrants->pass) << "no shared grants at all";
}

// A router below the link (grants sent upstream): the grant follows the write that set its entry's
// Valid bit, which the link carries.
TEST(CreditScripts, AGrantFollowsTheWriteThatSetTheValidBit)
{
    const BenchEvent valid = CreditRequestEvent(Pdf::Write, Space::Path, 16, 0x80000000);
    const BenchEvent cleared = CreditRequestEvent(Pdf::Write, Space::Path, 16, 0);
    const BenchEvent shared = RecordEvent({CreditRecordKind::Grant, 8, 56, true}, PacketDirection::Upstream, {});
    const BenchEvent path = RecordEvent({CreditRecordKind::Grant, 8, 3, false}, PacketDirection::Upstream, {});
    const ScriptVariables sharedAt56{{"lookForSharedBuffer", "1"}, {"linkCredits", "56"}, {"testDirection", "3"}};
    const auto pass = [](std::vector<BenchEvent> events, const ScriptVariables& variables) {
        return RunCreditScript("findCreditGrantAfterPathValidWrite.vse", NumberedCreditTrace(std::move(events)), variables)
            .pass;
    };
    EXPECT_TRUE(pass({valid, shared}, sharedAt56));
    EXPECT_FALSE(pass({valid, shared}, {{"lookForSharedBuffer", "1"}, {"linkCredits", "10"}, {"testDirection", "3"}}))
        << "a shared record offers Link Credits Allocated";
    EXPECT_TRUE(pass({valid, path}, {{"linkCredits", "10"}, {"testDirection", "3"}}))
        << "a path record leaves \"linkCredits\" unread";
    EXPECT_FALSE(pass({shared, valid}, sharedAt56));
    EXPECT_FALSE(pass({cleared, shared}, sharedAt56)) << "no write set the Valid bit";
    // A path through the router sets entries of its other adapters, and of routers further below,
    // over the same link: the grant answers the write to the entry of the adapter that sends it.
    const BenchEvent otherEntry = CreditRequestEvent(Pdf::Write, Space::Path, 16, 0x80000000, 3);
    EXPECT_TRUE(pass({valid, shared, otherEntry}, sharedAt56)) << "a later write to another adapter's entry";
    EXPECT_FALSE(pass({otherEntry, shared}, sharedAt56)) << "only another adapter's entry was set";
}

// The grant answers the write within the time a grant answers a packet: a periodic one a tCredits
// later (a run of them, say) answers nothing.
TEST(CreditScripts, TheGrantAfterTheValidWriteAnswersIt)
{
    const Clock::time_point t = Clock::time_point{} + 1s;
    BenchEvent valid = CreditRequestEvent(Pdf::Write, Space::Path, 16, 0x80000000);
    valid.when = t;
    const CreditRecord path{CreditRecordKind::Grant, 8, 3, false};
    struct Case {
        const char* name;
        BenchEvent grant;
        bool pass;
    };
    const Case cases[] = {
        {"at once", RecordEvent(path, PacketDirection::Upstream, t), true},
        {"within the latency", RecordEvent(path, PacketDirection::Upstream, t + 10us), true},
        {"a tCredits later", RecordEvent(path, PacketDirection::Upstream, t + model::kCreditGrantInterval), false},
        {"a run from a tCredits later", CreditRunEvent({path, 5, model::kCreditGrantInterval}, t + model::kCreditGrantInterval),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BenchEvent grant = c.grant;
        grant.direction = PacketDirection::Upstream;
        const ScriptVerdict verdict = RunCreditScript("findCreditGrantAfterPathValidWrite.vse",
                                                      NumberedCreditTrace({valid, grant}),
                                                      {{"linkCredits", "10"}, {"testDirection", "3"}});
        EXPECT_EQ(verdict.pass, c.pass) << verdict.summary;
    }
}

// A router above the link (grants sent downstream) takes the write that set its entry's Valid bit off
// the link: the grant owed is the first one sent on its own before the path's first packet reached
// it; a periodic run, or a grant that answers a packet, is not.
TEST(CreditScripts, WithoutTheValidWriteOnTheLinkTheGrantOwedIsTheFirstSentOnItsOwn)
{
    const CreditRecord path{CreditRecordKind::Grant, 8, 3, false};
    const BenchEvent owed = RecordEvent(path, PacketDirection::Downstream, {});
    const BenchEvent periodic = CreditRunEvent({path, 5, model::kCreditGrantInterval}, {});
    const BenchEvent packet = RecordEvent({CreditRecordKind::Tunneled, 8, 0, false}, PacketDirection::Upstream, {});
    const BenchEvent partnersEntry = CreditRequestEvent(Pdf::Write, Space::Path, 16, 0x80000000);
    struct Case {
        const char* name;
        std::vector<BenchEvent> events;
        bool pass;
    };
    const Case cases[] = {
        {"sent on its own", {owed}, true},
        {"after a periodic run", {periodic, owed, packet}, true},
        {"the partner's Valid write long before bounds nothing", {partnersEntry, periodic, owed}, true},
        {"periodic only", {periodic, packet}, false},
        {"only after a packet it answers", {periodic, packet, owed}, false},
        {"none", {packet}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptVerdict verdict = RunCreditScript("findCreditGrantAfterPathValidWrite.vse",
                                                      NumberedCreditTrace(c.events), {{"linkCredits", "10"}});
        EXPECT_EQ(verdict.pass, c.pass) << verdict.summary;
    }
    const BenchEvent shared = RecordEvent({CreditRecordKind::Grant, 8, 56, true}, PacketDirection::Downstream, {});
    EXPECT_FALSE(RunCreditScript("findCreditGrantAfterPathValidWrite.vse", NumberedCreditTrace({shared}),
                                 {{"lookForSharedBuffer", "1"}, {"linkCredits", "10"}})
                     .pass)
        << "a shared record offers Link Credits Allocated";
}

TEST(CreditScripts, PeriodicRecordsComeAtLeastEveryInterval)
{
    const Clock::time_point t{};
    const CreditRecord grant{CreditRecordKind::Grant, 8, 7, false};
    const TraceContent regular = NumberedCreditTrace({CreditRunEvent({grant, 3, model::kCreditGrantInterval}, t),
                                           CreditRunEvent({grant, 2, model::kCreditGrantInterval}, t + 3 * model::kCreditGrantInterval)});
    EXPECT_TRUE(RunCreditScript("checkCreditGrantPacketTiming.vse", regular, {}).pass);
    const TraceContent gap = NumberedCreditTrace({CreditRunEvent({grant, 3, model::kCreditGrantInterval}, t),
                                       CreditRunEvent({grant, 2, model::kCreditGrantInterval}, t + 4 * model::kCreditGrantInterval)});
    const ScriptVerdict verdict = RunCreditScript("checkCreditGrantPacketTiming.vse", gap, {});
    EXPECT_FALSE(verdict.pass);
    EXPECT_EQ(verdict.failures, 1u);
    const TraceContent slow = NumberedCreditTrace({CreditRunEvent({{CreditRecordKind::Sync, 8, 0, false}, 4, 2 * model::kCreditSyncInterval}, t)});
    EXPECT_EQ(RunCreditScript("checkCreditSyncPacketTiming.vse", slow, {}).failures, 3u);
}

} // namespace
