// The verification scripts of the transport credit checks. Each reads the credit records of
// one HopID from the trace (see CreditFlow.h): those the port under test sends travel in the
// test direction (downstream from a downstream facing port, upstream from an upstream facing
// one), those it receives the other way. "lookForSharedBuffer" picks the records of the
// path's own buffers (0) or of the shared buffers (1). "expectPacket" 1 asks for a record, 0
// for none. Tests mark intervals with read requests to router space: "checkBetweenMarker" N
// keeps the records between the read of dword N and the next read of dword N + 1;
// "waitForRead" looks at the last two reads of dword 0, an expected record between them (after
// the tear-down write between them where the link carries it; where it does not, the write going
// to a router on this side, a record sent on its own, not one of the periodic ones), an absent one
// after the second.
// Periodic records come as runs (CreditRun).
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Route.h"

namespace fabric {
namespace {

// A grant or sync answers its packet within this time.
constexpr std::chrono::microseconds kCreditLatency{10};
constexpr int kUpstreamFacingPort = 3;

// A record, or a run of periodic ones from `when` on.
struct Located {
    Clock::time_point when;
    // Its place in the capture: by its time, events of one instant in their order.
    CapturePlace place;
    // The sending adapter (CreditSender).
    std::uint64_t from;
    PacketDirection direction;
    CreditRecord record;
    std::uint32_t count = 1;
    Clock::duration interval{};

    Clock::time_point last() const { return when + interval * (count - 1); }
};


PacketDirection Opposite(PacketDirection direction)
{
    return direction == PacketDirection::Upstream ? PacketDirection::Downstream : PacketDirection::Upstream;
}

constexpr std::size_t kHeaderAt = kRouteBytes;

std::uint32_t BigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// A control request in the trace: its place and time, header, the first dword it carries (0 for
// a read) and the adapter it addresses, as a credit record names its sender (CreditSender).
struct Request {
    CapturePlace place;
    ConfigHeader header;
    std::uint32_t data;
    std::uint64_t adapter;
};

// The control requests of `kind` (reads, writes) to `space` that crossed the link.
std::vector<Request> Requests(const TraceContent& trace, ControlKind kind, Space space)
{
    std::vector<Request> out;
    for (const BenchEvent& event : trace.events) {
        if (ControlKindOf(event) != kind || event.bytes.size() < kHeaderAt + 4)
            continue;
        const ConfigHeader header = ConfigHeader::From(BigEndianAt(event.bytes, kHeaderAt));
        const Route route = Route::FromBytes(std::span<const std::uint8_t, kRouteBytes>(event.bytes.data(), kRouteBytes));
        if (header.space == space)
            out.push_back({PlaceOf(event), header,
                           event.bytes.size() >= kHeaderAt + 8 ? BigEndianAt(event.bytes, kHeaderAt + 4) : 0,
                           route.value() << 8 | header.adapter});
    }
    return out;
}

// The places of the read requests to router space at `dword`, earliest first.
std::vector<CapturePlace> MarkerReads(const TraceContent& trace, std::uint16_t dword)
{
    std::vector<CapturePlace> out;
    for (const Request& request : Requests(trace, ControlKind::ReadRequest, Space::Router))
        if (request.header.address == dword)
            out.push_back(request.place);
    std::sort(out.begin(), out.end());
    return out;
}

// Capture places strictly between its ends; an end not given bounds nothing.
struct Window {
    std::optional<CapturePlace> after;
    std::optional<CapturePlace> before;
    bool contains(const CapturePlace& place) const
    {
        return (!after || place > *after) && (!before || place < *before);
    }
};

// The last write between the window's ends that clears the Valid bit of a path entry (the first
// dword of an entry sits at an even address): the tear-down a record in the window answers. Records
// before it belong to the path still in use.
std::optional<CapturePlace> TearDownWrite(const TraceContent& trace, Window window)
{
    std::optional<CapturePlace> out;
    for (const Request& write : Requests(trace, ControlKind::WriteRequest, Space::Path))
        if (window.contains(write.place) && write.header.address % 2 == 0 &&
            (write.data & regs::PATH_CS_0_VALID) == 0 && (!out || write.place > *out))
            out = write.place;
    return out;
}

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
            if (located.record.kind == kind && located.direction == direction && window.contains(located.place) &&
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

const ScriptFinding kNoCreditVariables{"The script needs \"hopID\" and the test direction (\"testDirection\" or "
                                 "\"testDirParam\")."};
const ScriptFinding kTooFewMarkerReads{"The trace holds {} reads of router space dword 0; the check needs two."};
const ScriptFinding kNoneInTrace{"No {} in the trace."};
const ScriptFinding kUnexpected{"Found {}, which the test did not expect."};
const ScriptFinding kNoGrantOnItsOwn{"No {} sent on its own before the path's first packet: none answered the write that "
                                     "set the Valid bit, which the link does not carry."};
const ScriptFinding kNoValidWrite{"The trace holds no write that set the Valid bit of HopID {}'s path entry in an "
                                  "adapter that sends {}."};
const ScriptFinding kNoGrantAfterWrite{"No {} after the write that set the Valid bit."};
const ScriptFinding kGrantAfterWriteLate{"The first {} after the write that set the Valid bit came {} us after it: none "
                                         "answered the write."};
const ScriptFinding kOtherLinkCredits{"The first {} offers {} credits; Link Credits Allocated is {}."};
const ScriptFinding kNotAnsweredInTime{"{} tunneled packets of HopID {} were not followed by {} in time."};
const ScriptFinding kGapsTooLong{"{} gaps between {} were longer than {}."};
const ScriptFinding kNoMarkerRead{"The trace holds no read of router space dword {} to start the interval."};
const ScriptFinding kNoGrantsInInterval{"No {} in the interval checked."};
const ScriptFinding kOtherCredits{"{} {} did not offer the {} credits expected (first offered {})."};
const ScriptFinding kSyncsMiscounted{"{} {} counted other credits than the packets sent."};
const ScriptFinding kNoTunneledPackets{"No tunneled packets of HopID {} in the trace."};
// No grant came before the first packet, if any came at all.
const ScriptFinding kSentBeforeGrant{"A tunneled packet of HopID {} was sent before any credit grant for it."};
const ScriptFinding kNoneBeyondCredits{"The port under test's {} left its link partner credit for every packet it sent: "
                                       "none went beyond them."};
const ScriptFinding kTakenBeyondCredits{"The port under test's {} gave back {} buffers for the {} packets they covered: "
                                        "the port took in packets its link partner sent beyond its credits."};

std::optional<CreditTrace> Read(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> hop = NumericVariable(variables, "hopID");
    const std::optional<int> direction = TestDirection(variables);
    if (!hop || !direction)
        return std::nullopt;
    CreditTrace out;
    // A HopID given as a signed 16-bit value names the same HopID.
    out.hopId = static_cast<std::uint16_t>(*hop);
    out.sent = *direction == kUpstreamFacingPort ? PacketDirection::Upstream : PacketDirection::Downstream;
    out.shared = NumericVariable(variables, "lookForSharedBuffer").value_or(0) != 0;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<CreditRun> run = DecodeCreditRun(event); run && run->record.hopId == out.hopId)
            out.records.push_back(
                {event.when, PlaceOf(event), event.address, event.direction, run->record, run->count, run->interval});
    std::sort(out.records.begin(), out.records.end(),
              [](const Located& a, const Located& b) { return a.place < b.place; });
    return out;
}

// Runs the check on the trace the variables describe.
template <typename Check>
ModelVerdict Judge(const TraceContent& trace, const ScriptVariables& variables, Check check)
{
    const std::optional<CreditTrace> credits = Read(trace, variables);
    return credits ? check(*credits, variables) : ModelVerdict::Failed(kNoCreditVariables());
}

ModelVerdict Presence(const TraceContent& trace, const CreditTrace& credits, const ScriptVariables& variables,
                       CreditRecordKind kind, const char* name)
{
    const bool expected = NumericVariable(variables, "expectPacket").value_or(1) != 0;
    Window window;
    bool onItsOwn = false;
    std::string what = credits.what(name);
    if (NumericVariable(variables, "waitForRead").value_or(0) != 0) {
        const std::vector<CapturePlace> reads = MarkerReads(trace, 0);
        if (expected && reads.size() < 2)
            return ModelVerdict::Failed(kTooFewMarkerReads(reads.size()));
        if (expected) {
            window = {reads[reads.size() - 2], reads.back()};
            what += " between the last two reads of router space dword 0";
            if (const std::optional<CapturePlace> torn = TearDownWrite(trace, window)) {
                window.after = torn;
                what += ", after the write that cleared a path entry's Valid bit";
            } else {
                onItsOwn = true;
                what += ", sent on its own (not periodic)";
            }
        } else if (!reads.empty()) {
            window.after = reads.back();
            what += " after the last read of router space dword 0";
        }
    }
    const std::vector<Located> records = credits.select(kind, credits.sent, window);
    const bool found = std::any_of(records.begin(), records.end(), [&](const Located& located) {
        return !onItsOwn || located.interval == Clock::duration::zero();
    });
    if (found == expected)
        return ModelVerdict(found ? "Found " + what + "." : "No " + what + ", as expected.");
    return ModelVerdict::Failed(found ? kUnexpected(what) : kNoneInTrace(what));
}

ModelVerdict FindGrant(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [&trace](const CreditTrace& credits, const ScriptVariables& vars) {
        return Presence(trace, credits, vars, CreditRecordKind::Grant, "credit grants");
    });
}

ModelVerdict FindSync(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [&trace](const CreditTrace& credits, const ScriptVariables& vars) {
        return Presence(trace, credits, vars, CreditRecordKind::Sync, "credit syncs");
    });
}

// The grant owed when flow control starts on the HopID's entry, not the next periodic one. The link
// carries the write that set the entry's Valid bit only to a router below it: the grant of such a
// router (sent upstream) follows the last write that set the Valid bit of the sending adapter's own
// entry (writes to routers further below cross the link too) within the time a grant answers its
// packet. A router above (grants sent downstream) takes its writes off the link; its grant owed is
// the first one sent on its own (not periodic) before the path's first packet reached it, as those
// after packets answer them.
std::variant<Located, ModelVerdict> OwedGrant(const TraceContent& trace, const CreditTrace& credits, std::string& what)
{
    if (credits.sent == PacketDirection::Downstream) {
        what = " sent on its own";
        const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, credits.sent);
        const std::vector<Located> packets = credits.select(CreditRecordKind::Tunneled, Opposite(credits.sent));
        for (const Located& grant : grants) {
            if (!packets.empty() && packets.front().place < grant.place)
                break;
            if (grant.interval == Clock::duration::zero())
                return grant;
        }
        return ModelVerdict::Failed(kNoGrantOnItsOwn(credits.what("credit grant")));
    }
    what = " after the write that set the Valid bit";
    const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, credits.sent);
    std::optional<Request> enabled;
    for (const Request& write : Requests(trace, ControlKind::WriteRequest, Space::Path))
        if (write.header.address == 2 * credits.hopId && (write.data & regs::PATH_CS_0_VALID) != 0 &&
            std::any_of(grants.begin(), grants.end(), [&](const Located& grant) { return grant.from == write.adapter; }))
            if (!enabled || write.place > enabled->place)
                enabled = write;
    if (!enabled)
        return ModelVerdict::Failed(kNoValidWrite(credits.hopId, credits.what("credit grants")));
    std::vector<Located> after;
    for (const Located& grant : grants)
        if (grant.from == enabled->adapter && grant.place > enabled->place)
            after.push_back(grant);
    if (after.empty())
        return ModelVerdict::Failed(kNoGrantAfterWrite(credits.what("credit grants")));
    const auto late = std::chrono::duration_cast<std::chrono::microseconds>(after.front().when - enabled->place.when);
    if (after.front().when - enabled->place.when > kCreditLatency)
        return ModelVerdict::Failed(kGrantAfterWriteLate(credits.what("credit grant"), late.count()));
    return after.front();
}

// The grant owed when flow control starts (OwedGrant); the first shared one offers the link's
// credits ("linkCredits"), which a path record leaves unread.
ModelVerdict GrantAfterPathValid(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [&trace](const CreditTrace& credits, const ScriptVariables& vars) {
        std::string what;
        std::variant<Located, ModelVerdict> owed = OwedGrant(trace, credits, what);
        if (ModelVerdict* failed = std::get_if<ModelVerdict>(&owed))
            return std::move(*failed);
        const unsigned offered = std::get<Located>(owed).record.credits;
        if (!credits.shared)
            return ModelVerdict("Found " + credits.what("credit grants") + what + ".");
        const long long link = NumericVariable(vars, "linkCredits").value_or(-1);
        if (offered != link)
            return ModelVerdict::Failed(kOtherLinkCredits(credits.what("credit grant") + what, offered, link));
        return ModelVerdict("The first " + credits.what("credit grant") + what + " offers " + std::to_string(offered) +
                            " credits.");
    });
}

// Every packet in `packets` is answered by a record of `kind` in `answers` within the latency;
// a sync comes from the adapter that sent the packet.
ModelVerdict Answered(const CreditTrace& credits, CreditRecordKind kind, PacketDirection packets,
                       PacketDirection answers, const char* name)
{
    const bool sameSender = kind == CreditRecordKind::Sync;
    const std::vector<Located> replies = credits.select(kind, answers);
    if (replies.empty())
        return ModelVerdict::Failed(kNoneInTrace(credits.what(name)));
    unsigned late = 0;
    for (const Located& packet : credits.select(CreditRecordKind::Tunneled, packets)) {
        bool answered = false;
        for (const Located& reply : replies)
            answered = answered || ((!sameSender || reply.from == packet.from) && reply.when >= packet.when &&
                                    reply.when - packet.when <= kCreditLatency);
        late += answered ? 0 : 1;
    }
    if (late > 0)
        return ModelVerdict::Failed(kNotAnsweredInTime(late, credits.hopId, credits.what(name)), late);
    return ModelVerdict("Every tunneled packet of HopID " + std::to_string(credits.hopId) + " was followed by " +
                        credits.what(name) + " in time.");
}

// Each sender's records follow one another at most `most` apart: one check of each record against the
// one before, a run's own records following one another at its interval.
ModelVerdict Regular(const CreditTrace& credits, CreditRecordKind kind, Clock::duration most, const char* name,
                      const char* every)
{
    std::map<std::uint64_t, std::vector<Located>> bySender;
    for (const Located& located : credits.select(kind, credits.sent))
        bySender[located.from].push_back(located);
    unsigned late = 0;
    for (auto& [from, records] : bySender) {
        std::sort(records.begin(), records.end(),
                  [](const Located& a, const Located& b) { return a.when < b.when; });
        for (std::size_t i = 0; i < records.size(); ++i) {
            late += records[i].count > 1 && records[i].interval > most ? records[i].count - 1 : 0;
            late += i > 0 && records[i].when - records[i - 1].last() > most ? 1 : 0;
        }
    }
    if (late > 0)
        return ModelVerdict::Failed(kGapsTooLong(late, credits.what(name), every), late);
    return ModelVerdict(credits.what(name) + " came at least every " + every + ".");
}

ModelVerdict GrantTiming(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        ModelVerdict answered =
            Answered(credits, CreditRecordKind::Grant, Opposite(credits.sent), credits.sent, "credit grants");
        return answered.passed() ? Regular(credits, CreditRecordKind::Grant, model::kCreditGrantInterval, "credit grants",
                                       "tCredits")
                             : answered;
    });
}

ModelVerdict SyncTiming(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        ModelVerdict answered = Answered(credits, CreditRecordKind::Sync, credits.sent, credits.sent, "credit syncs");
        return answered.passed()
                   ? Regular(credits, CreditRecordKind::Sync, model::kCreditSyncInterval, "credit syncs", "tSync")
                   : answered;
    });
}

// "checkBetweenMarker" N: after the last read of router space dword N (the test's marker; set-up
// reads come before it), before the next read of dword N + 1; the whole trace without it.
std::optional<Window> MarkerWindow(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> marker = NumericVariable(variables, "checkBetweenMarker");
    if (!marker)
        return Window{};
    const auto dword = static_cast<std::uint16_t>(*marker);
    const std::vector<CapturePlace> opens = MarkerReads(trace, dword);
    if (opens.empty())
        return std::nullopt;
    Window window{opens.back(), std::nullopt};
    for (const CapturePlace& close : MarkerReads(trace, static_cast<std::uint16_t>(dword + 1)))
        if (close > opens.back()) {
            window.before = close;
            break;
        }
    return window;
}

ModelVerdict GrantCredits(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [&trace](const CreditTrace& credits, const ScriptVariables& vars) {
        const std::optional<Window> window = MarkerWindow(trace, vars);
        if (!window)
            return ModelVerdict::Failed(
                kNoMarkerRead(static_cast<std::uint16_t>(NumericVariable(vars, "checkBetweenMarker").value_or(0))));
        const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, credits.sent, *window);
        if (grants.empty())
            return ModelVerdict::Failed(kNoGrantsInInterval(credits.what("credit grants")));
        const long long expected = NumericVariable(vars, "expectedCredits").value_or(-1);
        unsigned wrong = 0;
        for (const Located& grant : grants)
            wrong += grant.record.credits == expected ? 0 : grant.count;
        if (wrong > 0)
            return ModelVerdict::Failed(
                kOtherCredits(wrong, credits.what("credit grants"), expected, grants.front().record.credits), wrong);
        return ModelVerdict("Every " + credits.what("credit grant") + " offered " + std::to_string(expected) +
                            " credits.");
    });
}

// Each sync counts the packets sent on the HopID since the sync before it.
ModelVerdict SyncCredits(const TraceContent& trace, const ScriptVariables& variables)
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
                syncs += located.count;
                wrong += located.record.credits == sentSince[located.from] ? 0 : 1;
                // The rest of a run follow with nothing sent in between: the same check, sync by sync.
                wrong += located.record.credits == 0 ? 0 : located.count - 1;
                sentSince[located.from] = 0;
            }
        }
        if (syncs == 0)
            return ModelVerdict::Failed(kNoneInTrace(credits.what("credit syncs")));
        if (wrong > 0)
            return ModelVerdict::Failed(kSyncsMiscounted(wrong, credits.what("credit syncs")), wrong);
        return ModelVerdict("Every " + credits.what("credit sync") + " counted the packets sent.");
    });
}

// The port under test sends a packet only after its partner granted credits.
ModelVerdict TunneledAfterCredits(const TraceContent& trace, const ScriptVariables& variables)
{
    return Judge(trace, variables, [](const CreditTrace& credits, const ScriptVariables&) {
        const std::vector<Located> packets = credits.select(CreditRecordKind::Tunneled, credits.sent);
        if (packets.empty())
            return ModelVerdict::Failed(kNoTunneledPackets(credits.hopId));
        const std::vector<Located> grants = credits.select(CreditRecordKind::Grant, Opposite(credits.sent));
        if (grants.empty() || grants.front().when > packets.front().when)
            return ModelVerdict::Failed(kSentBeforeGrant(credits.hopId));
        return ModelVerdict("Tunneled packets of HopID " + std::to_string(credits.hopId) + " followed a credit grant.");
    });
}

// TD 5.009's script: on the path the test builds its link partner sends packets beyond the credits
// the port under test granted, and the port must take none of those in, so that its grants give back
// no more buffers than the packets its credits covered. A packet counts against the grants sent
// before it ("flowControlParam" 1: the path's own buffers, 2: the shared ones). A trace without the
// partner's packets on the path (a UFP set-up's, whose product the bench does not draw) is not
// judged here.
constexpr std::uint16_t kCreditErrorHopId = 8;
constexpr long long kSharedFlowControl = 2;

std::optional<ModelVerdict> CreditErrors(const TraceContent& trace, const ScriptVariables& variables)
{
    ScriptVariables path = variables;
    path["hopID"] = std::to_string(kCreditErrorHopId);
    path["lookForSharedBuffer"] = NumericVariable(variables, "flowControlParam") == kSharedFlowControl ? "1" : "0";
    const std::optional<CreditTrace> credits = Read(trace, path);
    if (!credits)
        return ModelVerdict::Failed(kNoCreditVariables());
    const auto inOrder = [](const Located& a, const Located& b) { return a.place < b.place; };
    std::vector<Located> packets = credits->select(CreditRecordKind::Tunneled, Opposite(credits->sent));
    if (packets.empty())
        return std::nullopt;
    std::vector<Located> grants = credits->select(CreditRecordKind::Grant, credits->sent);
    if (grants.empty())
        return ModelVerdict::Failed(kNoneInTrace(credits->what("credit grants")));
    std::sort(packets.begin(), packets.end(), inOrder);
    std::sort(grants.begin(), grants.end(), inOrder);
    // The running count of the grants, unwrapped from its 8 bits.
    const long long base = grants.front().record.credits;
    long long granted = base;
    std::uint16_t last = grants.front().record.credits;
    std::size_t next = 1;
    const auto grantsBefore = [&](std::optional<Clock::time_point> before) {
        for (; next < grants.size() && (!before || grants[next].when < *before); ++next) {
            granted += (grants[next].record.credits - last) & 0xFF;
            last = grants[next].record.credits;
        }
    };
    long long sent = 0, covered = 0, beyond = 0;
    for (const Located& packet : packets) {
        grantsBefore(packet.when);
        (granted - sent > 0 ? covered : beyond) += 1;
        ++sent;
    }
    grantsBefore(std::nullopt);
    const std::string grantsText = credits->what("credit grants");
    if (beyond == 0)
        return ModelVerdict::Failed(kNoneBeyondCredits(grantsText));
    if (granted - base > covered)
        return ModelVerdict::Failed(kTakenBeyondCredits(grantsText, granted - base, covered),
                                    static_cast<unsigned>(granted - base - covered));
    return ModelVerdict("The port under test's " + grantsText + " gave back the " + std::to_string(covered) +
                        " buffers of the packets they covered, none for the " + std::to_string(beyond) +
                        " sent beyond them.");
}

} // namespace

const ModelledScript kCreditErrors{"TD.5.009.vse", &CreditErrors,
                                   {&kNoCreditVariables, &kNoneInTrace, &kNoneBeyondCredits, &kTakenBeyondCredits}};
const ModelledScript kFindCreditGrant{"findCreditGrantPacket.vse", &FindGrant,
                                      {&kNoCreditVariables, &kTooFewMarkerReads, &kNoneInTrace, &kUnexpected}};
const ModelledScript kFindCreditSync{"findCreditSyncPacket.vse", &FindSync,
                                     {&kNoCreditVariables, &kTooFewMarkerReads, &kNoneInTrace, &kUnexpected}};
const ModelledScript kGrantAfterPathValid{"findCreditGrantAfterPathValidWrite.vse", &GrantAfterPathValid,
                                          {&kNoCreditVariables, &kNoGrantOnItsOwn, &kNoValidWrite, &kNoGrantAfterWrite,
                                           &kGrantAfterWriteLate, &kOtherLinkCredits}};
const ModelledScript kGrantTiming{"checkCreditGrantPacketTiming.vse", &GrantTiming,
                                  {&kNoCreditVariables, &kNoneInTrace, &kNotAnsweredInTime, &kGapsTooLong}};
const ModelledScript kSyncTiming{"checkCreditSyncPacketTiming.vse", &SyncTiming,
                                 {&kNoCreditVariables, &kNoneInTrace, &kNotAnsweredInTime, &kGapsTooLong}};
const ModelledScript kGrantCredits{"checkCreditGrantPacketCredits.vse", &GrantCredits,
                                   {&kNoCreditVariables, &kNoMarkerRead, &kNoGrantsInInterval, &kOtherCredits}};
const ModelledScript kSyncCredits{"checkCreditSyncPacketCredits.vse", &SyncCredits,
                                  {&kNoCreditVariables, &kNoneInTrace, &kSyncsMiscounted}};
const ModelledScript kTunneledAfterCredits{"checkTunneledPacketAfterCreditReport.vse", &TunneledAfterCredits,
                                           {&kNoCreditVariables, &kNoTunneledPackets, &kSentBeforeGrant}};

} // namespace fabric
