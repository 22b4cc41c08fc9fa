#include "benchsim/fabric/CreditFlow.h"

#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kCreditsMisreported{
    "router.credits.misreported",
    "Routers misreport credits: a credit grant offers the lane's link credits on top of the path's own and a credit "
    "sync counts every packet twice, so the credit grant and credit sync checks of the trace fail."};

const FaultSwitch kNoSyncAtTeardown{
    "router.credits.no_sync_at_teardown",
    "A router sends no shared-buffers credit sync when software clears the Valid bit of a path entry with shared "
    "buffers, so TD 5.010's shared-buffers check finds none between its two marker reads."};

namespace {

constexpr std::size_t kRecordBytes = 6;

bool Valid(const PathEntry& entry) { return (entry.cs0 & PATH_CS_0_VALID) != 0; }
bool GrantsCredits(const PathEntry& entry) { return Valid(entry) && (entry.cs1 & (PATH_CS_1_IFC | PATH_CS_1_ISE)) != 0; }
bool SyncsCredits(const PathEntry& entry) { return (entry.cs1 & (PATH_CS_1_EFC | PATH_CS_1_ESE)) != 0; }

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

// The record goes out of `from` onto its link at `when`; `note` tells more of it.
void Send(const Adapter& from, const CreditRecord& record, Clock::time_point when, std::string_view note = {})
{
    const Link* link = from.link();
    if (!from.isLane() || link == nullptr)
        return;
    const PacketDirection direction =
        &link->downstream().router() == &from.router() ? PacketDirection::Downstream : PacketDirection::Upstream;
    std::string text = std::string(KindText(record.kind)) + " from " + from.router().name() + " adapter " +
                       std::to_string(from.number()) + " HopID " + std::to_string(record.hopId);
    if (record.kind != CreditRecordKind::Tunneled)
        text += " credits " + std::to_string(record.credits) + (record.shared ? " (shared buffers)" : "");
    text += note;
    from.router().fabric().linkRecord(*link, when, direction, EncodeCreditRecord(record), text, CreditSender(from));
}

void Grant(const Adapter& in, std::uint32_t hopId, const PathEntry& entry, Clock::time_point when)
{
    std::uint32_t credits = Get(entry.cs0, PATH_CS_0_CREDITS_MASK);
    if (in.router().fabric().fault(kCreditsMisreported))
        credits += Get(in.stored(ADP_CS_5), ADP_CS_5_LINK_CREDITS_MASK);
    Send(in, {CreditRecordKind::Grant, static_cast<std::uint16_t>(hopId), static_cast<std::uint16_t>(credits),
              (entry.cs1 & PATH_CS_1_ISE) != 0},
         when);
}

// A torn-down entry with shared buffers hands them back: its egress adapter syncs the shared buffers.
void TornDown(const Adapter& in, const PathEntry& entry, Clock::time_point when)
{
    if ((entry.cs1 & PATH_CS_1_ESE) == 0 || in.router().fabric().fault(kNoSyncAtTeardown))
        return;
    if (const Adapter* out = in.router().adapter(Get(entry.cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK)))
        Send(*out, {CreditRecordKind::Sync, static_cast<std::uint16_t>(Get(entry.cs0, PATH_CS_0_OUTPUT_HOPID_MASK)), 0,
                    true},
             when);
}

} // namespace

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

std::optional<CreditRecord> DecodeCreditRecord(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.bytes.size() != kRecordBytes)
        return std::nullopt;
    const std::uint8_t kind = event.bytes[0];
    if (kind < static_cast<std::uint8_t>(CreditRecordKind::Grant) ||
        kind > static_cast<std::uint8_t>(CreditRecordKind::Tunneled) || event.bytes[5] > 1 ||
        !event.text.starts_with(KindText(static_cast<CreditRecordKind>(kind))))
        return std::nullopt;
    return CreditRecord{static_cast<CreditRecordKind>(kind),
                        static_cast<std::uint16_t>(event.bytes[1] | event.bytes[2] << 8),
                        static_cast<std::uint16_t>(event.bytes[3] | event.bytes[4] << 8), event.bytes[5] == 1};
}

void PathEntriesWritten(const Adapter& adapter, std::uint32_t firstHop, std::span<const PathEntry> before,
                        Clock::time_point now)
{
    for (std::uint32_t i = 0; i < before.size(); ++i) {
        const std::optional<PathEntry> after = adapter.pathEntry(firstHop + i, now);
        // The first grant goes when flow control starts on an enabled entry.
        if (after && GrantsCredits(*after) && !GrantsCredits(before[i]))
            Grant(adapter, firstHop + i, *after, now);
        if (after && Valid(before[i]) && !Valid(*after))
            TornDown(adapter, before[i], now);
    }
}

void PacketSent(const Adapter& out, std::uint32_t hopId, const Adapter& in, const PathEntry& ingress,
                Clock::time_point when)
{
    Send(out, {CreditRecordKind::Tunneled, static_cast<std::uint16_t>(hopId), 0, false}, when,
         " in on adapter " + std::to_string(in.number()));
    if (!SyncsCredits(ingress))
        return;
    // One credit per packet since the last sync.
    const std::uint16_t consumed = out.router().fabric().fault(kCreditsMisreported) ? 2 : 1;
    Send(out, {CreditRecordKind::Sync, static_cast<std::uint16_t>(hopId), consumed, (ingress.cs1 & PATH_CS_1_ESE) != 0},
         when);
}

void PacketTakenIn(const Adapter& in, std::uint32_t hopId, const PathEntry& entry, Clock::time_point when)
{
    // The buffer is free again once the packet has moved on.
    if (GrantsCredits(entry))
        Grant(in, hopId, entry, when);
}

} // namespace fabric
