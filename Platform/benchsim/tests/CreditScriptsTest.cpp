// The credit scripts on traces written by hand: the records they read, the
// test direction under either of its names, and what they say when the test
// gave them too little.
#include <gtest/gtest.h>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/CreditFlow.h"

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
    return modelled ? modelled->check()(trace, variables) : ScriptVerdict{};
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
    BenchEvent otherText = event;
    otherText.text = "credit grant";
    EXPECT_FALSE(DecodeCreditRecord(otherText)) << "a sync's bytes under a grant's text";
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

} // namespace
