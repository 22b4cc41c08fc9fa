#include "benchsim/fabric/CreditFlow.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/fabric/Router.h"
#include "internal/EventText.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kCreditsMisreported{
    "router.credits.misreported",
    "Routers misreport credits: a credit grant offers the lane's link credits on top of the path's own and a credit "
    "sync counts every packet twice, so the credit grant and credit sync checks of the trace fail."};

const FaultSwitch kGrantShort{
    "router.credits.grant_short",
    "An ingress adapter's credit grants offer one credit fewer than its buffers hold: each running count is one "
    "below the path's own credits or the shared ones, so TD 5.007's credit grant checks find the grants short of the "
    "credits expected and the first shared grant short of Link Credits Allocated."};

const FaultSwitch kNoSyncAtTeardown{
    "router.credits.no_sync_at_teardown",
    "A router sends no shared-buffers credit sync when software clears the Valid bit of a path entry with shared "
    "buffers, so TD 5.010's shared-buffers check finds none after the tear-down write between its two marker reads."};

const FaultSwitch kNoGrantAtEnable{
    "router.credits.no_grant_at_enable",
    "An ingress adapter sends no credit grant when flow control starts on an enabled path entry, only its periodic "
    "ones and those after packets: TD 5.007's check for the grant owed at the write that set the Valid bit finds none "
    "(none in time after the write on the link, or none sent on its own before the path's first packet)."};

const FaultSwitch kGrantsWithoutFlowControl{
    "router.credits.grants_without_flow_control",
    "An ingress adapter answers each packet it takes in on a path entry without flow control with a credit grant, as "
    "if Ingress Flow Control were set, so TD 5.007 finds credit grants on a path without flow control."};

const FaultSwitch kGrantNamesOutputHopId{
    "router.credits.grant_names_output_hopid",
    "An ingress adapter's credit grant records name its path entry's Output HopID in place of the HopID the path's "
    "packets arrive on, so its link partner gets no credit for the path: TD 5.007's grant timing check and TD "
    "5.009's script find no credit grants of HopID 8 in the trace."};

const FaultSwitch kGrantTimerStartsLate{
    "router.credits.grant_timer_starts_late",
    "An ingress adapter starts its tCredits timer on a path with the first packet it takes in, not when flow control "
    "starts, so an idle new path gets only the grant sent when flow control started: TD 5.007 finds no grant between "
    "its marker reads before the burst, and the gap up to the burst longer than tCredits."};

const FaultSwitch kGrantMissedAtWrap{
    "router.credits.grant_missed_at_wrap",
    "An ingress adapter sends the grant of a packet only where the running count of its credits rose, which it does "
    "not where the count comes round from 255 to 0, so the packet that brings it round goes without a grant: TD "
    "5.007's grant timing check finds that packet not followed by a credit grant in time."};

const FaultSwitch kFirstPacketUnsynced{
    "router.credits.first_packet_unsynced",
    "An egress adapter's count of consumed credits starts with the second packet it sends after flow control starts "
    "on a path, so the first packet changes no count and gets no credit sync: TD 5.008 finds that packet not followed "
    "by a credit sync in time and the next sync counting one packet fewer than were sent."};

const FaultSwitch kPeriodicSyncSkipped{
    "router.credits.periodic_sync_skipped",
    "An egress adapter leaves out the periodic credit sync that falls due after a tSync in which it synced a packet, "
    "so after the last packet of a burst the next sync comes up to two tSync later: TD 5.008's sync timing check "
    "finds that gap longer than tSync."};

const FaultSwitch kEnableGrantIgnored{
    "router.credits.enable_grant_ignored",
    "An egress adapter with flow control takes no credit from the grant its link partner sends when flow control "
    "starts, only from grants that answer packets, so it never has a credit and holds every packet of the path: "
    "TD 5.008 finds no tunneled packets of HopID 8 in the trace."};

const FaultSwitch kSyncsAfterTeardown{
    "router.credits.syncs_after_teardown",
    "An egress adapter's tSync timer goes on running for a path entry software tore down, syncing the path's own "
    "buffers until the entry is enabled again, so TD 5.010 finds path credit syncs of the main path after its "
    "second marker read."};

namespace {

constexpr std::size_t kRecordBytes = 6;
constexpr std::size_t kRunBytes = kRecordBytes + kRunTailBytes;
constexpr std::uint32_t kCreditModulo = 0xFF;

bool Valid(const PathEntry& entry) { return (entry.cs0 & PATH_CS_0_VALID) != 0; }
bool GrantsPath(const PathEntry& entry) { return Valid(entry) && (entry.cs1 & PATH_CS_1_IFC) != 0; }
bool GrantsShared(const PathEntry& entry) { return Valid(entry) && (entry.cs1 & PATH_CS_1_ISE) != 0; }
bool GrantsCredits(const PathEntry& entry) { return GrantsPath(entry) || GrantsShared(entry); }
bool SyncsCredits(const PathEntry& entry) { return (entry.cs1 & (PATH_CS_1_EFC | PATH_CS_1_ESE)) != 0; }
bool FlowControlled(const PathEntry& entry) { return Valid(entry) && (GrantsCredits(entry) || SyncsCredits(entry)); }

const char* KindText(CreditRecordKind kind)
{
    switch (kind) {
    case CreditRecordKind::Grant:
        return "credit grant";
    case CreditRecordKind::Sync:
        return "credit sync";
    case CreditRecordKind::Tunneled:
        break;
    }
    return "tunneled packet";
}

// Whether `from` sends on a link.
bool SendsOnLink(const Adapter& from) { return from.isLane() && from.link() != nullptr; }

// The records leave `from` on its link at `when`.
void SendAt(const Adapter& from, Clock::time_point when, std::span<const std::uint8_t> bytes, std::string text)
{
    const Link& link = *from.link();
    const PacketDirection direction =
        &link.downstream().router() == &from.router() ? PacketDirection::Downstream : PacketDirection::Upstream;
    from.router().fabric().linkRecord(link, when, direction, LinkRecordType::Credit, bytes, std::move(text),
                                      CreditSender(from));
}

EventText& RecordText(EventText& text, const Adapter& from, const CreditRecord& record)
{
    text << KindText(record.kind) << " from " << from.router().name() << " adapter " << from.number() << " HopID "
         << record.hopId;
    if (record.kind != CreditRecordKind::Tunneled)
        text << " credits " << record.credits << (record.shared ? " (shared buffers)" : "");
    return text;
}

// The record goes out of `from` onto its link at `when`; `note` tells more of it.
void Send(const Adapter& from, const CreditRecord& record, Clock::time_point when, std::string_view note = {})
{
    if (!SendsOnLink(from))
        return;
    EventText text;
    SendAt(from, when, EncodeCreditRecord(record), (RecordText(text, from, record) << note).take());
    Clock::time_point& last = from.router().fabric().credits().lastSent[CreditSender(from)];
    last = std::max(last, when);
}

// `count` periodic records of `from`, one every `interval` from `first`, as one event.
void SendRunAt(const Adapter& from, const CreditRecord& record, Clock::time_point first, std::uint32_t count,
               Clock::duration interval)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
    EventText text;
    SendAt(from, first, EncodeCreditRun({record, count, interval}),
           (RecordText(text, from, record) << ", " << count << " every " << us << " us").take());
}

// Periodic records of `from` that fell due after `last` by `now`, one every `interval`, as runs
// stamped with their first; one due at the end of an interval that holds a time of `skipped` is left
// out. `last` moves to the last due.
void SendRun(const Adapter& from, const CreditRecord& record, Clock::time_point& last, Clock::duration interval,
             Clock::time_point now, std::span<const Clock::time_point> skipped = {})
{
    if (!SendsOnLink(from) || now - last < interval)
        return;
    // A link that is down carries nothing; its interval starts again.
    if (!LaneTrained(from.link()->state(from, now))) {
        last = now;
        return;
    }
    const auto count = static_cast<std::uint32_t>((now - last) / interval);
    const Clock::time_point start = last;
    last += interval * count;
    // The records left out, by their place (1 is the first due).
    std::vector<std::uint32_t> left;
    for (const Clock::time_point at : skipped)
        if (at > start && at <= last)
            left.push_back(static_cast<std::uint32_t>((at - start + interval - Clock::duration(1)) / interval));
    std::sort(left.begin(), left.end());
    left.push_back(count + 1);
    std::uint32_t next = 1;
    for (const std::uint32_t gap : left) {
        if (gap > next)
            SendRunAt(from, record, start + interval * next, gap - next, interval);
        next = std::max(next, gap + 1);
    }
}

std::uint16_t Running(std::uint32_t base, std::uint32_t freed, std::uint32_t misreport)
{
    return static_cast<std::uint16_t>((base + freed + misreport) & kCreditModulo);
}

// What a misreporting router adds to its grants: the lane's link credits; under router.credits.grant_short
// one credit less (modulo the count's range).
std::uint32_t Misreport(const Adapter& in)
{
    const Fabric& fabric = in.router().fabric();
    const std::uint32_t more = fabric.fault(kCreditsMisreported) ? Get(in.stored(ADP_CS_5), ADP_CS_5_LINK_CREDITS_MASK) : 0;
    return fabric.fault(kGrantShort) ? more + kCreditModulo : more;
}

CreditBook& Book(const Adapter& adapter) { return adapter.router().fabric().credits(); }

// The records of one entry for its own buffers, the shared ones, or both: kept in place, since the
// periodic ones are made at every look at the fabric.
class EntryRecords
{
public:
    void add(const CreditRecord& record) { m_Records[m_Size++] = record; }
    const CreditRecord* begin() const { return m_Records.data(); }
    const CreditRecord* end() const { return m_Records.data() + m_Size; }

private:
    std::array<CreditRecord, 2> m_Records{};
    std::size_t m_Size = 0;
};

// The shared buffers' counts of an ingress adapter; until software gives them out, its Link Credits.
CreditBook::Pool SharedPool(const Adapter& in)
{
    const CreditBook& book = Book(in);
    const auto pool = book.pools.find(CreditSender(in));
    return pool != book.pools.end()
               ? pool->second
               : CreditBook::Pool{static_cast<std::uint16_t>(Get(in.stored(ADP_CS_5), ADP_CS_5_LINK_CREDITS_MASK)), 0};
}

// The grant records of the entry: its own buffers, the shared ones, or both.
EntryRecords GrantRecords(const Adapter& in, std::uint32_t hopId, const PathEntry& entry)
{
    CreditBook& book = Book(in);
    const CreditBook::Entry& state = book.entries[{CreditSender(in), hopId}];
    const auto hop = static_cast<std::uint16_t>(in.router().fabric().fault(kGrantNamesOutputHopId)
                                                    ? Get(entry.cs0, PATH_CS_0_OUTPUT_HOPID_MASK)
                                                    : hopId);
    EntryRecords out;
    if (GrantsPath(entry))
        out.add({CreditRecordKind::Grant, hop, Running(state.pathBase, state.pathFreed, Misreport(in)), false});
    if (GrantsShared(entry)) {
        const CreditBook::Pool pool = SharedPool(in);
        out.add({CreditRecordKind::Grant, hop, Running(pool.base, pool.freed, Misreport(in)), true});
    }
    return out;
}

// The sync records of an egress adapter for the entry that feeds it: its own buffers, the shared ones, or both.
EntryRecords SyncRecords(const PathEntry& ingress, std::uint16_t outHopId, std::uint16_t consumed)
{
    EntryRecords out;
    if ((ingress.cs1 & PATH_CS_1_EFC) != 0)
        out.add({CreditRecordKind::Sync, outHopId, consumed, false});
    if ((ingress.cs1 & PATH_CS_1_ESE) != 0)
        out.add({CreditRecordKind::Sync, outHopId, consumed, true});
    return out;
}

// The grant when flow control starts or, with `packet`, the one that answers a packet taken in.
void Grant(const Adapter& in, std::uint32_t hopId, const PathEntry& entry, Clock::time_point now, bool packet = false)
{
    const bool missesWrap = packet && in.router().fabric().fault(kGrantMissedAtWrap);
    for (const CreditRecord& record : GrantRecords(in, hopId, entry))
        if (!missesWrap || record.credits != 0)
            Send(in, record, now);
    CreditBook::Entry& state = Book(in).entries[{CreditSender(in), hopId}];
    state.lastGrant = state.lastSharedGrant = now;
}

bool UsesSharedBuffers(const Adapter& in, Clock::time_point now, std::uint32_t except)
{
    const CreditBook& book = Book(in);
    for (const auto& [key, state] : book.entries)
        if (key.first == CreditSender(in) && key.second != except)
            if (const std::optional<PathEntry> entry = in.pathEntry(key.second, now); entry && GrantsShared(*entry))
                return true;
    return false;
}

// The egress key of the path an ingress entry sends on: its output adapter's CreditSender and its Output HopID.
std::optional<std::pair<std::uint64_t, std::uint32_t>> EgressOf(const Adapter& in, const PathEntry& entry)
{
    const Adapter* out = in.router().adapter(Get(entry.cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK));
    if (!out)
        return std::nullopt;
    return std::pair{CreditSender(*out), Get(entry.cs0, PATH_CS_0_OUTPUT_HOPID_MASK)};
}

// Flow control starts on an enabled entry: its counts start from what software allocated, and so do
// those of the egress adapter it sends to.
void Started(const Adapter& in, std::uint32_t hopId, const PathEntry& entry, Clock::time_point now)
{
    CreditBook& book = Book(in);
    CreditBook::Entry started;
    started.pathBase = static_cast<std::uint16_t>(Get(entry.cs0, PATH_CS_0_CREDITS_MASK));
    started.lastGrant = started.lastSharedGrant = started.lastSync = started.lastSharedSync = now;
    book.entries[{CreditSender(in), hopId}] = started;
    if (const auto egress = EgressOf(in, entry))
        book.egress.erase(*egress);
}

// After a write left the entry without flow control: its counts go, unless the entry was torn down
// and its egress adapter's tSync timer outlives it (a fault), which a later write that enables the
// entry stops.
void FlowControlEnded(const Adapter& in, std::uint32_t hopId, const PathEntry& before, const PathEntry& after)
{
    CreditBook& book = Book(in);
    const auto state = book.entries.find({CreditSender(in), hopId});
    if (state == book.entries.end())
        return;
    if (Valid(before) && !Valid(after) && SyncsCredits(before) && in.router().fabric().fault(kSyncsAfterTeardown))
        state->second.tornDown = before;
    else if (!state->second.tornDown || Valid(after))
        book.entries.erase(state);
}

// The first entry to take up the adapter's shared buffers (when its flow control starts or later)
// starts their counts from what software allocated.
void SharedBuffersTakenUp(const Adapter& in, std::uint32_t hopId, Clock::time_point now)
{
    if (!UsesSharedBuffers(in, now, hopId))
        Book(in).pools[CreditSender(in)] = {
            static_cast<std::uint16_t>(Get(in.stored(ADP_CS_5), ADP_CS_5_LINK_CREDITS_MASK)), 0};
}

// A torn-down entry with shared buffers hands them back: its egress adapter syncs the shared buffers.
void TornDown(const Adapter& in, const PathEntry& entry, Clock::time_point now)
{
    if ((entry.cs1 & PATH_CS_1_ESE) == 0 || in.router().fabric().fault(kNoSyncAtTeardown))
        return;
    if (const Adapter* out = in.router().adapter(Get(entry.cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK)))
        Send(*out, {CreditRecordKind::Sync, static_cast<std::uint16_t>(Get(entry.cs0, PATH_CS_0_OUTPUT_HOPID_MASK)), 0,
                    true},
             now);
}


} // namespace

void CreditBook::setRecording(bool on, Clock::time_point now)
{
    recording = on;
    for (auto& [key, state] : entries)
        state.lastGrant = state.lastSharedGrant = state.lastSync = state.lastSharedSync = now;
}

std::uint64_t CreditSender(const Adapter& adapter)
{
    return adapter.router().route().value() << 8 | adapter.number();
}

std::vector<std::uint8_t> EncodeCreditRecord(const CreditRecord& record)
{
    return {static_cast<std::uint8_t>(record.kind),
            static_cast<std::uint8_t>(record.hopId & 0xFF),
            static_cast<std::uint8_t>(record.hopId >> 8),
            static_cast<std::uint8_t>(record.credits & 0xFF),
            static_cast<std::uint8_t>(record.credits >> 8),
            static_cast<std::uint8_t>(record.shared ? 1 : 0)};
}

std::vector<std::uint8_t> EncodeCreditRun(const CreditRun& run)
{
    std::vector<std::uint8_t> bytes = EncodeCreditRecord(run.record);
    AppendRun(bytes, {run.count, run.interval});
    return bytes;
}

std::optional<CreditRecord> DecodeCreditRecord(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || (event.bytes.size() != kRecordBytes && event.bytes.size() != kRunBytes))
        return std::nullopt;
    const std::uint8_t kind = event.bytes[0];
    if (kind < static_cast<std::uint8_t>(CreditRecordKind::Grant) ||
        kind > static_cast<std::uint8_t>(CreditRecordKind::Tunneled) || event.bytes[5] > 1 ||
        event.type != LinkRecordType::Credit)
        return std::nullopt;
    return CreditRecord{static_cast<CreditRecordKind>(kind),
                        static_cast<std::uint16_t>(event.bytes[1] | event.bytes[2] << 8),
                        static_cast<std::uint16_t>(event.bytes[3] | event.bytes[4] << 8), event.bytes[5] == 1};
}

std::vector<std::uint8_t> EncodeDamagedCreditRecords(const DamagedCreditRecords& records)
{
    return {kDamagedRecordsMark,
            static_cast<std::uint8_t>(records.kind),
            static_cast<std::uint8_t>(records.single ? 1 : 0),
            static_cast<std::uint8_t>(records.count & 0xFF),
            static_cast<std::uint8_t>(records.count >> 8 & 0xFF),
            static_cast<std::uint8_t>(records.count >> 16 & 0xFF),
            static_cast<std::uint8_t>(records.count >> 24)};
}

std::optional<DamagedCreditRecords> DecodeDamagedCreditRecords(const BenchEvent& event)
{
    const std::vector<std::uint8_t>& bytes = event.bytes;
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Credit || bytes.size() != 7 ||
        bytes[0] != kDamagedRecordsMark || bytes[2] > 1 ||
        (bytes[1] != static_cast<std::uint8_t>(CreditRecordKind::Grant) &&
         bytes[1] != static_cast<std::uint8_t>(CreditRecordKind::Sync)))
        return std::nullopt;
    return DamagedCreditRecords{static_cast<CreditRecordKind>(bytes[1]), bytes[2] == 1,
                                static_cast<std::uint32_t>(bytes[3] | bytes[4] << 8 | bytes[5] << 16) |
                                    static_cast<std::uint32_t>(bytes[6]) << 24};
}

std::optional<CreditRun> DecodeCreditRun(const BenchEvent& event)
{
    const std::optional<CreditRecord> record = DecodeCreditRecord(event);
    if (!record)
        return std::nullopt;
    CreditRun run{*record};
    if (event.bytes.size() == kRunBytes) {
        const std::optional<RecordRun> tail = ReadRun(event.bytes);
        if (!tail)
            return std::nullopt;
        run.count = tail->count;
        run.interval = tail->interval;
    }
    return run;
}

void PathEntriesWritten(const Adapter& adapter, std::uint32_t firstHop, std::span<const PathEntry> before,
                        Clock::time_point now)
{
    for (std::uint32_t i = 0; i < before.size(); ++i) {
        const std::uint32_t hopId = firstHop + i;
        const std::optional<PathEntry> after = adapter.pathEntry(hopId, now);
        if (!after)
            continue;
        if (FlowControlled(*after) && !FlowControlled(before[i]))
            Started(adapter, hopId, *after, now);
        if (GrantsShared(*after) && !GrantsShared(before[i]))
            SharedBuffersTakenUp(adapter, hopId, now);
        // The first grant goes when flow control starts on an enabled entry.
        if (GrantsCredits(*after) && !GrantsCredits(before[i]) && !adapter.router().fabric().fault(kNoGrantAtEnable))
            Grant(adapter, hopId, *after, now);
        if (Valid(before[i]) && !Valid(*after))
            TornDown(adapter, before[i], now);
        if (!FlowControlled(*after))
            FlowControlEnded(adapter, hopId, before[i], *after);
    }
}

void PacketSent(const Adapter& out, std::uint32_t hopId, const Adapter& in, const PathEntry& ingress,
                Clock::time_point now)
{
    Send(out, {CreditRecordKind::Tunneled, static_cast<std::uint16_t>(hopId), 0, false}, now,
         " in on adapter " + std::to_string(in.number()));
    if (!SyncsCredits(ingress))
        return;
    const Fabric& fabric = out.router().fabric();
    CreditBook& book = Book(out);
    CreditBook::Egress& egress = book.egress[{CreditSender(out), hopId}];
    // A count that starts late misses the first packet: nothing changed, nothing to sync.
    if (!std::exchange(egress.sent, true) && fabric.fault(kFirstPacketUnsynced))
        return;
    // One credit per packet since the last sync.
    const std::uint16_t consumed = fabric.fault(kCreditsMisreported) ? 2 : 1;
    for (const CreditRecord& record : SyncRecords(ingress, static_cast<std::uint16_t>(hopId), consumed))
        Send(out, record, now);
    if (book.recording && fabric.fault(kPeriodicSyncSkipped))
        egress.synced.push_back(now);
}

bool HeldForCredits(const Adapter& out, const PathEntry& ingress)
{
    return SyncsCredits(ingress) && out.router().fabric().fault(kEnableGrantIgnored);
}

void PacketTakenIn(const Adapter& in, std::uint32_t hopId, const PathEntry& entry, Clock::time_point now)
{
    if (!GrantsCredits(entry)) {
        if (in.router().fabric().fault(kGrantsWithoutFlowControl))
            Send(in, {CreditRecordKind::Grant, static_cast<std::uint16_t>(hopId), 0, false}, now);
        return;
    }
    // The buffer is free again once the packet has moved on.
    CreditBook& book = Book(in);
    CreditBook::Entry& state = book.entries[{CreditSender(in), hopId}];
    state.takenIn = true;
    if (GrantsPath(entry))
        ++state.pathFreed;
    if (GrantsShared(entry))
        ++book.pools[CreditSender(in)].freed;
    Grant(in, hopId, entry, now, true);
}

std::optional<std::uint32_t> CreditsForBurst(const Adapter& in, std::uint32_t hopId, Clock::time_point now)
{
    const std::optional<PathEntry> entry = in.pathEntry(hopId, now);
    if (!entry || !GrantsCredits(*entry))
        return std::nullopt;
    const CreditBook& book = Book(in);
    if (GrantsPath(*entry)) {
        const auto state = book.entries.find({CreditSender(in), hopId});
        return state != book.entries.end() ? state->second.pathBase : Get(entry->cs0, PATH_CS_0_CREDITS_MASK);
    }
    return SharedPool(in).base;
}

Clock::time_point NextSendingTime(const Adapter& from, Clock::time_point now)
{
    const CreditBook& book = from.router().fabric().credits();
    const auto last = book.lastSent.find(CreditSender(from));
    return last != book.lastSent.end() && last->second >= now ? last->second + std::chrono::nanoseconds(1) : now;
}

void ExerciserPacketSent(const Adapter& from, std::uint32_t hopId, Clock::time_point when)
{
    Send(from, {CreditRecordKind::Tunneled, static_cast<std::uint16_t>(hopId), 0, false}, when, " from the exerciser");
}

void SendPeriodicCredits(Fabric& fabric, Clock::time_point now)
{
    CreditBook& book = fabric.credits();
    if (!book.recording)
        return;
    for (auto it = book.entries.begin(); it != book.entries.end();) {
        const Adapter* in = fabric.creditAdapter(it->first.first);
        const std::uint32_t hopId = it->first.second;
        const std::optional<PathEntry> current = in ? in->pathEntry(hopId, now) : std::nullopt;
        CreditBook::Entry& state = it->second;
        const bool live = current && FlowControlled(*current);
        if (!in || (!live && !state.tornDown)) {
            it = book.entries.erase(it);
            continue;
        }
        // A torn-down entry whose syncs outlive it grants nothing.
        const PathEntry& entry = live ? *current : *state.tornDown;
        if (live && !state.takenIn && fabric.fault(kGrantTimerStartsLate))
            state.lastGrant = state.lastSharedGrant = now;
        else if (live)
            for (const CreditRecord& record : GrantRecords(*in, hopId, entry))
                SendRun(*in, record, record.shared ? state.lastSharedGrant : state.lastGrant,
                        model::kCreditGrantInterval, now);
        const Adapter* out = in->router().adapter(Get(entry.cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK));
        const auto outHopId = static_cast<std::uint16_t>(Get(entry.cs0, PATH_CS_0_OUTPUT_HOPID_MASK));
        if (out) {
            std::vector<Clock::time_point>& synced = book.egress[{CreditSender(*out), outHopId}].synced;
            std::optional<Clock::time_point> done;
            for (const CreditRecord& record : SyncRecords(entry, outHopId, 0)) {
                Clock::time_point& last = record.shared ? state.lastSharedSync : state.lastSync;
                SendRun(*out, record, last, model::kCreditSyncInterval, now, synced);
                done = done ? std::min(*done, last) : last;
            }
            // The packets' syncs that the periodic ones sent have passed.
            if (done)
                std::erase_if(synced, [&](Clock::time_point at) { return at <= *done; });
        }
        ++it;
    }
}

} // namespace fabric
