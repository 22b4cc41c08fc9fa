// The verification scripts of the exerciser as the connection manager of the router below it on
// UFP set-ups, read from the crossings of that router's link (ExerciserRequests.cpp): what the
// exerciser sent down with a damaged or unusual header, and what the router sent back up.
//   "TD.5.001.vse": a request with a single-bit HEC error is answered (the router corrected it),
//   one with a multi-bit error is not (dropped), and ERR_HEC follows it exactly when
//   "HEC_ERRORS_ENABLE_param" is 1.
//   "TD.5.101.vse": every request with reserved header bits set is answered (they are ignored).
//   "TD.5.003_UFP.vse", "TD.5.004_UFP.vse": between the exerciser's reads of ADP_CS_8 of the port,
//   its credit grant records (credit sync packets) with single-bit ECC errors leave the count as
//   it was (corrected) and those with uncorrectable ones add their number to it.
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ControlPacketEngine.h"
#include "benchsim/fabric/CreditFlow.h"

namespace fabric {
namespace {

// The kind of control packet a link crossing carried; nothing for any other event.
std::optional<ControlKind> CrossingKind(const BenchEvent& event)
{
    if (event.link == 0)
        return std::nullopt;
    return ControlKindOf(event);
}

// The first dword after the route: a request's or response's header, a notification's fields.
std::optional<std::uint32_t> FirstDword(const BenchEvent& event)
{
    if (event.bytes.size() < kRouteBytes + 4)
        return std::nullopt;
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word = word << 8 | event.bytes[kRouteBytes + i];
    return word;
}

std::optional<ConfigHeader> HeaderOf(const BenchEvent& event)
{
    const std::optional<std::uint32_t> word = FirstDword(event);
    return word ? std::optional(ConfigHeader::From(*word)) : std::nullopt;
}

// An answer to `request`: the response of its kind to the same space and dword (router space
// answers name the adapter the request came in on).
bool Answers(ControlKind kind, const ConfigHeader& header, bool write, const ConfigHeader& request)
{
    return kind == (write ? ControlKind::WriteResponse : ControlKind::ReadResponse) && header.space == request.space &&
           header.address == request.address && (request.space == Space::Router || header.adapter == request.adapter);
}

struct SentRequest {
    CapturePlace place;
    SentHeader sent;
    bool answered = false;
};

// The exerciser's requests down a link whose headers it spoilt, each with whether an answer came up
// before its next request down that link.
std::vector<SentRequest> SpoiltRequests(const TraceContent& trace)
{
    struct Open {
        std::uint64_t link;
        ConfigHeader header;
        bool write;
        std::size_t index;
    };
    std::vector<SentRequest> out;
    std::vector<Open> open;
    for (const BenchEvent& event : trace.events) {
        const std::optional<ControlKind> kind = CrossingKind(event);
        const std::optional<ConfigHeader> header = HeaderOf(event);
        if (!kind || !header)
            continue;
        const bool write = *kind == ControlKind::WriteRequest || *kind == ControlKind::WriteResponse;
        if (event.direction == PacketDirection::Downstream &&
            (*kind == ControlKind::ReadRequest || *kind == ControlKind::WriteRequest)) {
            std::erase_if(open, [&](const Open& o) { return o.link == event.link; });
            const SentHeader sent = CapturedHeaderOf(event);
            if (!sent.hecError && !sent.reservedBits)
                continue;
            open.push_back({event.link, *header, write, out.size()});
            out.push_back({PlaceOf(event), sent, false});
        } else if (event.direction == PacketDirection::Upstream) {
            for (const Open& o : open)
                if (o.link == event.link && Answers(*kind, *header, o.write, o.header))
                    out[o.index].answered = true;
        }
    }
    return out;
}

// The ERR_HEC notifications that crossed a link up after `after`.
unsigned ErrHecAfter(const TraceContent& trace, const CapturePlace& after)
{
    unsigned count = 0;
    for (const BenchEvent& event : trace.events)
        if (const std::optional<std::uint32_t> fields = FirstDword(event);
            fields && CrossingKind(event) == ControlKind::Notification && PlaceOf(event) > after &&
            event.direction == PacketDirection::Upstream &&
            (*fields & NOTIFICATION_EVENT_CODE_MASK) == static_cast<std::uint32_t>(EventCode::ERR_HEC))
            ++count;
    return count;
}

const ScriptFinding kNoHecVariable{"The script needs \"HEC_ERRORS_ENABLE_param\"."};
const ScriptFinding kNoHecErrorRequests{"The trace holds no request with a single-bit and one with a multi-bit HEC error."};
const ScriptFinding kSingleBitNotCorrected{"The router did not answer the request whose header had a single-bit HEC "
                                           "error: it did not correct the error."};
const ScriptFinding kMultiBitAnswered{"The router answered the request whose header had a multi-bit HEC error."};
const ScriptFinding kNoErrHec{"No ERR_HEC notification followed the request with the multi-bit HEC error, HEC Error "
                              "Enable set."};
const ScriptFinding kErrHecWhenClear{"The router sent ERR_HEC for the request with the multi-bit HEC error, HEC Error "
                                     "Enable clear."};
const ScriptFinding kNoReservedBitRequests{"The trace holds no request with reserved header bits set."};
const ScriptFinding kReservedBitsUnanswered{"The router did not answer {} of the {} requests whose transport header had "
                                            "reserved bits set."};

ModelVerdict HecErrors(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> enabled = NumericVariable(variables, "HEC_ERRORS_ENABLE_param");
    if (!enabled)
        return ModelVerdict::Failed(kNoHecVariable());
    std::vector<FoundLine> findings;
    std::optional<CapturePlace> firstMulti;
    bool single = false;
    for (const SentRequest& request : SpoiltRequests(trace)) {
        if (!request.sent.hecError)
            continue;
        if (*request.sent.hecError) {
            single = true;
            if (!request.answered)
                findings.push_back(kSingleBitNotCorrected());
        } else {
            firstMulti = firstMulti.value_or(request.place);
            if (request.answered)
                findings.push_back(kMultiBitAnswered());
        }
    }
    if (!single || !firstMulti)
        return ModelVerdict::Failed(kNoHecErrorRequests());
    const unsigned errHec = ErrHecAfter(trace, *firstMulti);
    if (*enabled != 0 && errHec == 0)
        findings.push_back(kNoErrHec());
    if (*enabled == 0 && errHec > 0)
        findings.push_back(kErrHecWhenClear());
    ModelVerdict verdict(std::string("The router corrected the single-bit HEC error, dropped the request with the "
                                     "multi-bit one and ") +
                         (*enabled != 0 ? "reported it with ERR_HEC." : "sent no ERR_HEC."));
    for (FoundLine& found : findings)
        verdict.fail(std::move(found));
    return verdict;
}

ModelVerdict ReservedHeaderBits(const TraceContent& trace, const ScriptVariables&)
{
    unsigned sent = 0, unanswered = 0;
    for (const SentRequest& request : SpoiltRequests(trace))
        if (request.sent.reservedBits) {
            ++sent;
            unanswered += request.answered ? 0 : 1;
        }
    if (sent == 0)
        return ModelVerdict::Failed(kNoReservedBitRequests());
    if (unanswered > 0)
        return ModelVerdict::Failed(kReservedBitsUnanswered(unanswered, sent));
    return ModelVerdict("The router answered the " + std::to_string(sent) +
                        " requests whose transport header had reserved bits set.");
}

// The dword a read response carries, when it answers a read of ADP_CS_8.
std::optional<std::uint32_t> EccCountRead(const BenchEvent& event)
{
    const std::optional<ConfigHeader> header = HeaderOf(event);
    if (event.direction != PacketDirection::Upstream || CrossingKind(event) != ControlKind::ReadResponse || !header ||
        header->space != Space::Adapter || header->address != regs::ADP_CS_8 || event.bytes.size() < kRouteBytes + 8)
        return std::nullopt;
    std::uint32_t word = 0;
    for (std::size_t i = 4; i < 8; ++i)
        word = word << 8 | event.bytes[kRouteBytes + i];
    return word;
}

const ScriptFinding kNoEccErrorRecords{"The trace holds no {} with ECC errors between reads of ADP_CS_8."};
// A corrected record leaves the count as it was; an uncorrectable one adds to it.
const ScriptFinding kSingleBitCounted{"After {} {} with single-bit ECC errors the port's ECC error count went from {} "
                                      "to {}, not {}."};
const ScriptFinding kUncorrectableMiscounted{"After {} {} with uncorrectable ECC errors the port's ECC error count went "
                                             "from {} to {}, not {}."};

ModelVerdict EccErrors(const TraceContent& trace, CreditRecordKind kind)
{
    const std::string name = kind == CreditRecordKind::Grant ? "credit grant records" : "credit sync packets";
    // The damaged records sent since the last read of the count.
    std::optional<DamagedCreditRecords> pending;
    std::optional<std::uint32_t> last;
    ModelVerdict verdict("The port corrected the single-bit ECC errors of the " + name +
                         " without counting them and counted each uncorrectable one.");
    unsigned judged = 0;
    for (const BenchEvent& event : trace.events) {
        if (const std::optional<DamagedCreditRecords> damaged = DecodeDamagedCreditRecords(event);
            damaged && event.link != 0 && event.direction == PacketDirection::Downstream) {
            if (damaged->kind == kind)
                pending = damaged;
            continue;
        }
        const std::optional<std::uint32_t> read = EccCountRead(event);
        if (!read)
            continue;
        if (pending && last) {
            ++judged;
            const std::uint32_t expected = *last + (pending->single ? 0 : pending->count);
            if (*read != expected)
                verdict.fail((pending->single ? kSingleBitCounted : kUncorrectableMiscounted)(pending->count, name, *last,
                                                                                                 *read, expected));
        }
        pending.reset();
        last = read;
    }
    if (judged == 0)
        return ModelVerdict::Failed(kNoEccErrorRecords(name));
    return verdict;
}

ModelVerdict GrantEccErrors(const TraceContent& trace, const ScriptVariables&)
{
    return EccErrors(trace, CreditRecordKind::Grant);
}

ModelVerdict SyncEccErrors(const TraceContent& trace, const ScriptVariables&)
{
    return EccErrors(trace, CreditRecordKind::Sync);
}

} // namespace

const ModelledScript kGrantEccErrorsScript{"TD.5.003_UFP.vse", &GrantEccErrors,
                                           {&kNoEccErrorRecords, &kSingleBitCounted, &kUncorrectableMiscounted}};
const ModelledScript kSyncEccErrorsScript{"TD.5.004_UFP.vse", &SyncEccErrors,
                                          {&kNoEccErrorRecords, &kSingleBitCounted, &kUncorrectableMiscounted}};
const ModelledScript kHecErrorsScript{"TD.5.001.vse", &HecErrors,
                                      {&kNoHecVariable, &kNoHecErrorRequests, &kSingleBitNotCorrected,
                                       &kMultiBitAnswered, &kNoErrHec, &kErrHecWhenClear}};
const ModelledScript kReservedHeaderBitsScript{"TD.5.101.vse", &ReservedHeaderBits,
                                               {&kNoReservedBitRequests, &kReservedBitsUnanswered}};

} // namespace fabric
