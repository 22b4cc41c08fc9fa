// The verification scripts of the transport credit checks. Each reads the credit records of
// one HopID from the trace (see CreditFlow.h): those the port under test sends travel in the
// test direction (downstream from a downstream facing port, upstream from an upstream facing
// one), those it receives the other way. "lookForSharedBuffer" picks the records of the
// path's own buffers (0) or of the shared buffers (1). Tests mark intervals with read requests
// to router space: "checkBetweenMarker" N keeps the records between the read of dword N and
// the next read of dword N + 1; "waitForRead" looks at the last two reads of dword 0, an
// expected packet ("expectPacket" 0) between them, an absent one (1) after the second.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/CreditFlow.h"

namespace fabric {
namespace {

// A grant or sync answers its packet within this time.
constexpr std::chrono::microseconds kCreditLatency{10};
constexpr int kUpstreamFacingPort = 3;

struct Located {
    Clock::time_point when;
    // Its place in the log: events of one instant keep their order.
    std::uint64_t sequence;
    // The sending adapter (CreditSender).
    std::uint64_t from;
    PacketDirection direction;
    CreditRecord record;
};

PacketDirection Opposite(PacketDirection direction)
{
    return direction == PacketDirection::Upstream ? PacketDirection::Downstream : PacketDirection::Upstream;
}

// The log places of the read requests to router space at `dword`, in trace order.
std::vector<std::uint64_t> MarkerReads(const TraceContent& trace, std::uint16_t dword)
{
    constexpr std::size_t kHeaderAt = kRouteBytes;
    std::vector<std::uint64_t> out;
    for (const BenchEvent& event : trace.events) {
        if (event.kind != BenchEventKind::Packet || !event.text.starts_with("read request") ||
            event.bytes.size() < kHeaderAt + 4)
            continue;
        const std::uint32_t word = std::uint32_t{event.bytes[kHeaderAt]} << 24 |
                                   std::uint32_t{event.bytes[kHeaderAt + 1]} << 16 |
                                   std::uint32_t{event.bytes[kHeaderAt + 2]} << 8 | event.bytes[kHeaderAt + 3];
        const ConfigHeader header = ConfigHeader::From(word);
        if (header.space == Space::Router && header.address == dword)
            out.push_back(event.sequence);
    }
    return out;
}

// Log places strictly between its ends; an end not given bounds nothing.
struct Window {
    std::optional<std::uint64_t> after;
    std::optional<std::uint64_t> before;
    bool contains(std::uint64_t sequence) const
    {
        return (!after || sequence > *after) && (!before || sequence < *before);
    }
};

// What the scripts read: the records of the HopID, the directions and the buffer kind.
struct CreditTrace {
    std::vector<Located> records;
    PacketDirection sent = PacketDirection::Downstream;
    bool shared = false;
    std::uint16_t hopId = 0;

    std::vector<Located> select(CreditRecordKind kind, PacketDirection direction, Window window = {}) const
    {
        std::vector<Located> out;
        for (const Located& located : records)
            if (located.record.kind == kind && located.direction == direction && window.contains(located.sequence) &&
                (kind == CreditRecordKind::Tunneled || located.record.shared == shared))
                out.push_back(located);
        return out;
    }
    std::string what(const char* records) const
    {
        return std::string(records) + " of HopID " + std::to_string(hopId) + " (" +
               (shared ? "shared buffers" : "path buffers") + ", sent " +
               (sent == PacketDirection::Upstream ? "upstream" : "downstream") + ")";
    }
};

std::optional<CreditTrace> Read(const TraceContent& trace, const ScriptVariables& variables, std::string& problem)
{
    const std::optional<long long> hop = NumericVariable(variables, "hopID");
    const std::optional<int> direction = TestDirection(variables);
    if (!hop || !direction) {
        problem = "The script needs \"hopID\" and the test direction (\"testDirection\" or \"testDirParam\").";
        return std::nullopt;
    }
    CreditTrace out;
    // A HopID given as a signed 16-bit value names the same HopID.
    out.hopId = static_cast<std::uint16_t>(*hop);
    out.sent = *direction == kUpstreamFacingPort ? PacketDirection::Upstream : PacketDirection::Downstream;
    out.shared = NumericVariable(variables, "lookForSharedBuffer").value_or(0) != 0;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<CreditRecord> record = DecodeCreditRecord(event); record && record->hopId == out.hopId)
            out.records.push_back({event.when, event.sequence, event.address, event.direction, *record});
    return out;
}

ScriptVerdict Failed(std::string summary) { return {false, 1, std::move(summary)}; }

ScriptVerdict Passed(std::string summary) { return {true, 0, std::move(summary)}; }

// Runs the check on the trace the variables describe.
template <typename Check>
ScriptVerdict Judge(const TraceContent& trace, const ScriptVariables& variables, Check check)
{
    std::string problem;
    const std::optional<CreditTrace> credits = Read(trace, variables, problem);
    return credits ? check(*credits, variables) : Failed(problem);
}

ScriptVerdict Presence(const TraceContent& trace, const CreditTrace& credits, const ScriptVariables& variables,
                       CreditRecordKind kind, const char* name)
{
    const long long expectPacket = NumericVariable(variables, "expectPacket").value_or(1);
    bool expected = expectPacket != 0;
    Window window;
    std::string what = credits.what(name);
    if (NumericVariable(variables, "waitForRead").value_or(0) != 0) {
        const std::vector<std::uint64_t> reads = MarkerReads(trace, 0);
        expected = expectPacket == 0;
        if (expected && reads.size() < 2)
            return Failed("The trace holds " + std::to_string(reads.size()) +
                          " reads of router space dword 0; the check needs two.");
        if (expected) {
            window = {reads[reads.size() - 2], reads.back()};
            what += " between the last two reads of router space dword 0";
        } else if (!reads.empty()) {
            window.after = reads.back();
            what += " after the last read of router space dword 0";
        }
    }
    const bool found = !credits.select(kind, credits.sent, window).empty();
    if (found == expected)
        return Passed(found ? "Found " + what + "." : "No " + what + ", as expected.");
    return Failed(found ? "Found " + what + ", which the test did not expect." : "No " + what + " in the trace.");
}

ScriptVerdict FindGrant(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [&trace](const CreditTrace& credits, const ScriptVariables& vars) {
        return Presence(trace, credits, vars, CreditRecordKind::Grant, "credit grants");
    });
}

ScriptVerdict FindSync(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [&trace](const CreditTrace& credits, const ScriptVariables& vars) {
        return Presence(trace, credits, vars, CreditRecordKind::Sync, "credit syncs");
    });
}

// The first grant, sent when the path was enabled, offers no more than the link's credits.
ScriptVerdict GrantAfterPathValid(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables& vars) {
        const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, credits.sent);
        if (grants.empty())
            return Failed("No " + credits.what("credit grants") + " after the path was enabled.");
        const long long link = NumericVariable(vars, "linkCredits").value_or(0);
        const unsigned offered = grants.front().record.credits;
        if (offered == 0 || offered > link)
            return Failed("The first " + credits.what("credit grant") + " offers " + std::to_string(offered) +
                          " credits; the link has " + std::to_string(link) + ".");
        return Passed("The first " + credits.what("credit grant") + " offers " + std::to_string(offered) +
                      " credits.");
    });
}

// Every packet in `packets` is answered by a record of `kind` in `answers` within the latency;
// a sync comes from the adapter that sent the packet.
ScriptVerdict Answered(const CreditTrace& credits, CreditRecordKind kind, PacketDirection packets,
                       PacketDirection answers, const char* name)
{
    const bool sameSender = kind == CreditRecordKind::Sync;
    const std::vector<Located> replies = credits.select(kind, answers);
    if (replies.empty())
        return Failed("No " + credits.what(name) + " in the trace.");
    unsigned late = 0;
    for (const Located& packet : credits.select(CreditRecordKind::Tunneled, packets)) {
        bool answered = false;
        for (const Located& reply : replies)
            answered = answered || ((!sameSender || reply.from == packet.from) && reply.when >= packet.when &&
                                    reply.when - packet.when <= kCreditLatency);
        late += answered ? 0 : 1;
    }
    if (late > 0)
        return {false, late,
                std::to_string(late) + " tunneled packets of HopID " + std::to_string(credits.hopId) +
                    " were not followed by " + credits.what(name) + " in time."};
    return Passed("Every tunneled packet of HopID " + std::to_string(credits.hopId) + " was followed by " +
                  credits.what(name) + " in time.");
}

ScriptVerdict GrantTiming(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        return Answered(credits, CreditRecordKind::Grant, Opposite(credits.sent), credits.sent, "credit grants");
    });
}

ScriptVerdict SyncTiming(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        return Answered(credits, CreditRecordKind::Sync, credits.sent, credits.sent, "credit syncs");
    });
}

ScriptVerdict GrantCredits(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables& vars) {
        const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, credits.sent);
        if (grants.empty())
            return Failed("No " + credits.what("credit grants") + " in the trace.");
        const long long expected = NumericVariable(vars, "expectedCredits").value_or(-1);
        unsigned wrong = 0;
        for (const Located& grant : grants)
            wrong += grant.record.credits == expected ? 0 : 1;
        if (wrong > 0)
            return ScriptVerdict{false, wrong,
                                 std::to_string(wrong) + " " + credits.what("credit grants") + " did not offer the " +
                                     std::to_string(expected) + " credits expected (first offered " +
                                     std::to_string(grants.front().record.credits) + ")."};
        return Passed("Every " + credits.what("credit grant") + " offered " + std::to_string(expected) + " credits.");
    });
}

// Each sync counts the packets sent on the HopID since the sync before it.
ScriptVerdict SyncCredits(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        // Per sending adapter.
        std::map<std::uint64_t, unsigned> sentSince;
        unsigned syncs = 0, wrong = 0;
        for (const Located& located : credits.records) {
            if (located.direction != credits.sent)
                continue;
            if (located.record.kind == CreditRecordKind::Tunneled)
                ++sentSince[located.from];
            else if (located.record.kind == CreditRecordKind::Sync && located.record.shared == credits.shared) {
                ++syncs;
                wrong += located.record.credits == sentSince[located.from] ? 0 : 1;
                sentSince[located.from] = 0;
            }
        }
        if (syncs == 0)
            return Failed("No " + credits.what("credit syncs") + " in the trace.");
        if (wrong > 0)
            return ScriptVerdict{false, wrong,
                                 std::to_string(wrong) + " " + credits.what("credit syncs") +
                                     " counted other credits than the packets sent."};
        return Passed("Every " + credits.what("credit sync") + " counted the packets sent.");
    });
}

// The port under test sends a packet only after its partner granted credits.
ScriptVerdict TunneledAfterCredits(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        const std::vector<Located> packets = credits.select(CreditRecordKind::Tunneled, credits.sent);
        if (packets.empty())
            return Failed("No tunneled packets of HopID " + std::to_string(credits.hopId) + " in the trace.");
        const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, Opposite(credits.sent));
        if (grants.empty() || grants.front().when > packets.front().when)
            return Failed("A tunneled packet of HopID " + std::to_string(credits.hopId) +
                          " was sent before any credit grant for it.");
        return Passed("Tunneled packets of HopID " + std::to_string(credits.hopId) +
                      " followed a credit grant.");
    });
}

} // namespace

const ModelledScript kFindCreditGrant{"findCreditGrantPacket.vse", &FindGrant};
const ModelledScript kFindCreditSync{"findCreditSyncPacket.vse", &FindSync};
const ModelledScript kGrantAfterPathValid{"findCreditGrantAfterPathValidWrite.vse", &GrantAfterPathValid};
const ModelledScript kGrantTiming{"checkCreditGrantPacketTiming.vse", &GrantTiming};
const ModelledScript kSyncTiming{"checkCreditSyncPacketTiming.vse", &SyncTiming};
const ModelledScript kGrantCredits{"checkCreditGrantPacketCredits.vse", &GrantCredits};
const ModelledScript kSyncCredits{"checkCreditSyncPacketCredits.vse", &SyncCredits};
const ModelledScript kTunneledAfterCredits{"checkTunneledPacketAfterCreditReport.vse", &TunneledAfterCredits};

} // namespace fabric
