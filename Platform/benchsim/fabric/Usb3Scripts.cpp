// The verification scripts of the USB3 tunnelling tests, judged from the tunnelled USB3 packets
// of one HopID in the trace (Usb3TunnelTrace.h). Each construct travels in a tunnelled packet
// of its own; a packet that carries two is a failure of every script that looks at that kind of
// construct. "testDirection" says which end is the port under test: 2 the downstream facing
// end (its packets go downstream), 3 the upstream facing end. Every script sets "resultMessage"
// to its summary.
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Usb3TunnelTrace.h"

namespace fabric {
namespace {

constexpr int kUpstreamFacingPort = 3;
constexpr const char* kNoValue = "255";

struct Usb3Trace {
    std::vector<Usb3TunneledPacket> packets;
    std::uint16_t hopId = 0;
    // The direction of the port under test's packets.
    PacketDirection put = PacketDirection::Downstream;
};

bool CarriesConstruct(const Usb3TunneledPacket& packet, Usb3Construct construct)
{
    for (const Usb3ConstructRecord& record : packet.constructs)
        if (record.construct == construct)
            return true;
    return false;
}

std::optional<Usb3Trace> ReadUsb3Trace(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> hop = NumericVariable(variables, "hopID");
    const std::optional<int> direction = TestDirection(variables);
    if (!hop || !direction)
        return std::nullopt;
    Usb3Trace out;
    out.hopId = static_cast<std::uint16_t>(*hop);
    out.put = *direction == kUpstreamFacingPort ? PacketDirection::Upstream : PacketDirection::Downstream;
    for (const BenchEvent& event : trace.events)
        if (std::optional<Usb3TunneledPacket> packet = DecodeUsb3Packet(event); packet && packet->hopId == out.hopId)
            out.packets.push_back(std::move(*packet));
    return out;
}

const ScriptFinding kNoUsb3Variables{"The script needs \"hopID\" and the test direction (\"testDirection\")."};
const ScriptFinding kNoLfpsHandshake{"No completed LFPS handshake on HopID {}."};
const ScriptFinding kLfpsWithOthers{"An LFPS was tunnelled together with another construct on HopID {}."};
const ScriptFinding kNoTraining{"No link training on HopID {}."};
const ScriptFinding kOrderedSetMissing{"The last training on HopID {} lacks an ordered set of its handshake."};
const ScriptFinding kOrderedSetsOutOfOrder{"The last training on HopID {} tunnelled its TS2 ordered sets ahead of its "
                                           "TS1 ({})."};
const ScriptFinding kOrderedSetsMerged{"{} tunnelled packets on HopID {} carry an ordered set together with another "
                                       "construct."};
const ScriptFinding kTooFewPackets{"{} tunnelled packets on HopID {}, {} required."};
const ScriptFinding kLinkManagementMissing{"The link initialisation on HopID {} lacks a link management packet."};
const ScriptFinding kConfigurationAnsweredEarly{"The Port Configuration Response on HopID {} crossed before the Port "
                                               "Configuration it answers."};
const ScriptFinding kLinkManagementMerged{"{} tunnelled packets on HopID {} carry a link management packet together "
                                          "with another construct."};
const ScriptFinding kNoHotReset{"No hot reset handshake on HopID {}."};
const ScriptFinding kHotResetWidth{"The hot reset's ordered sets on HopID {} name {} lanes, the link {}."};
const ScriptFinding kWarmResetMerged{"The warm reset LFPS on HopID {} was tunnelled with another construct."};
const ScriptFinding kNoTrainingAfterWarmReset{"No link training after the warm reset on HopID {}."};
const ScriptFinding kNoWarmReset{"No warm reset LFPS from link state {} on HopID {}."};
const ScriptFinding kNoBulkOut{"No bulk OUT data of device {} on HopID {}."};
const ScriptFinding kNoBulkIn{"No bulk IN data of device {} on HopID {}."};
const ScriptFinding kDataMerged{"{} tunnelled packets on HopID {} carry a data packet together with another construct."};

// Every script gives its report in "resultMessage" too.
ModelVerdict Usb3Verdict(ModelVerdict verdict)
{
    verdict.variables["resultMessage"] = verdict.summary();
    return verdict;
}

ModelVerdict Usb3Passed(std::string summary, ScriptVariables variables = {})
{
    return Usb3Verdict(ModelVerdict(std::move(summary), std::move(variables)));
}

ModelVerdict Usb3Failed(FoundLine found, unsigned failures = 1, ScriptVariables variables = {})
{
    return Usb3Verdict(ModelVerdict::Failed(std::move(found), failures, {}, std::move(variables)));
}

ModelVerdict Usb3VariablesMissing() { return Usb3Failed(kNoUsb3Variables()); }

std::string OnHop(const Usb3Trace& trace) { return " on HopID " + std::to_string(trace.hopId); }

// The tunnelled packets that carry a construct of the kinds along with another construct.
unsigned MergedPackets(const Usb3Trace& trace, std::initializer_list<Usb3Construct> kinds)
{
    unsigned merged = 0;
    for (const Usb3TunneledPacket& packet : trace.packets) {
        bool watched = false;
        for (Usb3Construct kind : kinds)
            watched = watched || CarriesConstruct(packet, kind);
        if (watched && packet.constructs.size() > 1)
            ++merged;
    }
    return merged;
}

// The trace's completed trainings: a Polling LFPS downstream answered by one upstream. Each
// training's index of its first packet.
std::vector<std::size_t> CompletedTrainings(const Usb3Trace& trace)
{
    constexpr std::size_t kNone = ~std::size_t{0};
    std::vector<std::size_t> trainings;
    std::size_t started = kNone;
    for (std::size_t i = 0; i < trace.packets.size(); ++i) {
        const Usb3TunneledPacket& packet = trace.packets[i];
        if (!CarriesConstruct(packet, Usb3Construct::PollingLfps))
            continue;
        if (packet.direction == PacketDirection::Downstream) {
            started = i;
        } else if (started != kNone) {
            trainings.push_back(started);
            started = kNone;
        }
    }
    return trainings;
}

bool IsConstruct(const Usb3ConstructRecord& record, Usb3Construct kind, bool hotReset)
{
    return record.construct == kind && (record.detail[2] != 0) == hotReset;
}

// Where the first construct of the kind in the direction at or after `from` lies (a hot reset's
// ordered sets when hotReset): its packet's place, or the packets' end.
std::size_t ConstructPlace(const Usb3Trace& trace, std::size_t from, PacketDirection direction, Usb3Construct kind,
                           bool hotReset = false)
{
    for (std::size_t i = from; i < trace.packets.size(); ++i)
        if (trace.packets[i].direction == direction)
            for (const Usb3ConstructRecord& record : trace.packets[i].constructs)
                if (IsConstruct(record, kind, hotReset))
                    return i;
    return trace.packets.size();
}

// That construct, or nothing.
const Usb3ConstructRecord* FindConstruct(const Usb3Trace& trace, std::size_t from, PacketDirection direction,
                                         Usb3Construct kind, bool hotReset = false)
{
    const std::size_t at = ConstructPlace(trace, from, direction, kind, hotReset);
    if (at == trace.packets.size())
        return nullptr;
    for (const Usb3ConstructRecord& record : trace.packets[at].constructs)
        if (IsConstruct(record, kind, hotReset))
            return &record;
    return nullptr;
}

PacketDirection OtherDirection(PacketDirection direction)
{
    return direction == PacketDirection::Upstream ? PacketDirection::Downstream : PacketDirection::Upstream;
}

ModelVerdict JudgeLinkInitLfps(const TraceContent& content, const ScriptVariables& variables)
{
    const std::optional<Usb3Trace> trace = ReadUsb3Trace(content, variables);
    if (!trace)
        return Usb3VariablesMissing();
    const std::vector<std::size_t> trainings = CompletedTrainings(*trace);
    ScriptVariables set{{"LFPS_completed_count", std::to_string(trainings.size())},
                        {"FinalGpsPUT", kNoValue},
                        {"FinalLaneWidthPUT", kNoValue},
                        {"FinalGpsPortPartner", kNoValue},
                        {"FinalLaneWidthPortPartner", kNoValue}};
    if (!trainings.empty()) {
        for (const auto& [direction, gen, width] :
             {std::tuple{trace->put, "FinalGpsPUT", "FinalLaneWidthPUT"},
              std::tuple{OtherDirection(trace->put), "FinalGpsPortPartner", "FinalLaneWidthPortPartner"}})
            if (const Usb3ConstructRecord* ts2 = FindConstruct(*trace, trainings.back(), direction, Usb3Construct::Ts2)) {
                set[gen] = std::to_string(ts2->detail[0]);
                set[width] = std::to_string(ts2->detail[1]);
            }
    }
    const unsigned merged = MergedPackets(*trace, {Usb3Construct::PollingLfps, Usb3Construct::WarmResetLfps});
    if (trainings.empty())
        return Usb3Failed(kNoLfpsHandshake(trace->hopId), 1, std::move(set));
    if (merged != 0)
        return Usb3Failed(kLfpsWithOthers(trace->hopId), merged, std::move(set));
    return Usb3Passed(std::to_string(trainings.size()) + " LFPS handshakes" + OnHop(*trace) + ".", std::move(set));
}

ModelVerdict JudgeOrderedSets(const TraceContent& content, const ScriptVariables& variables)
{
    const std::optional<Usb3Trace> trace = ReadUsb3Trace(content, variables);
    if (!trace)
        return Usb3VariablesMissing();
    const std::vector<std::size_t> trainings = CompletedTrainings(*trace);
    if (trainings.empty())
        return Usb3Failed(kNoTraining(trace->hopId));
    for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream}) {
        const std::size_t ts1 = ConstructPlace(*trace, trainings.back(), direction, Usb3Construct::Ts1);
        const std::size_t ts2 = ConstructPlace(*trace, trainings.back(), direction, Usb3Construct::Ts2);
        if (ts1 == trace->packets.size() || ts2 == trace->packets.size())
            return Usb3Failed(kOrderedSetMissing(trace->hopId));
        // Polling.Active's TS1 before Polling.Configuration's TS2, in the capture's time order.
        if (ts2 < ts1)
            return Usb3Failed(kOrderedSetsOutOfOrder(
                trace->hopId, direction == PacketDirection::Downstream ? "downstream" : "upstream"));
    }
    if (const unsigned merged = MergedPackets(*trace, {Usb3Construct::Ts1, Usb3Construct::Ts2}); merged != 0)
        return Usb3Failed(kOrderedSetsMerged(merged, trace->hopId), merged);
    return Usb3Passed("Every ordered set" + OnHop(*trace) + " in a tunnelled packet of its own.");
}

ModelVerdict JudgeLinkInitSequence(const TraceContent& content, const ScriptVariables& variables)
{
    const std::optional<Usb3Trace> trace = ReadUsb3Trace(content, variables);
    if (!trace)
        return Usb3VariablesMissing();
    const auto window = static_cast<std::size_t>(NumericVariable(variables, "tPackets").value_or(0));
    const auto required = static_cast<std::size_t>(NumericVariable(variables, "requiredPackets").value_or(0));
    const std::size_t seen = std::min(trace->packets.size(), window);
    if (seen < required)
        return Usb3Failed(kTooFewPackets(seen, trace->hopId, required));
    const bool complete = FindConstruct(*trace, 0, PacketDirection::Downstream, Usb3Construct::PortCapability) &&
                          FindConstruct(*trace, 0, PacketDirection::Upstream, Usb3Construct::PortCapability) &&
                          FindConstruct(*trace, 0, PacketDirection::Downstream, Usb3Construct::PortConfiguration) &&
                          FindConstruct(*trace, 0, PacketDirection::Upstream, Usb3Construct::PortConfigurationResponse);
    if (!complete)
        return Usb3Failed(kLinkManagementMissing(trace->hopId));
    // The downstream port's Port Capability, then its Port Configuration, which the upstream port's Response
    // answers: each Response follows a Port Configuration not answered yet, in the capture's time order.
    unsigned configurations = 0;
    bool capability = false;
    for (const Usb3TunneledPacket& packet : trace->packets) {
        const bool down = packet.direction == PacketDirection::Downstream;
        capability = capability || (down && CarriesConstruct(packet, Usb3Construct::PortCapability));
        if (down && capability && CarriesConstruct(packet, Usb3Construct::PortConfiguration))
            ++configurations;
        if (!down && CarriesConstruct(packet, Usb3Construct::PortConfigurationResponse)) {
            if (configurations == 0)
                return Usb3Failed(kConfigurationAnsweredEarly(trace->hopId));
            --configurations;
        }
    }
    const unsigned merged = MergedPackets(*trace, {Usb3Construct::PortCapability, Usb3Construct::PortConfiguration,
                                                   Usb3Construct::PortConfigurationResponse});
    if (merged != 0)
        return Usb3Failed(kLinkManagementMerged(merged, trace->hopId), merged);
    return Usb3Passed("The link initialisation sequence" + OnHop(*trace) + " verified.");
}

ModelVerdict JudgeHotReset(const TraceContent& content, const ScriptVariables& variables)
{
    const std::optional<Usb3Trace> trace = ReadUsb3Trace(content, variables);
    if (!trace)
        return Usb3VariablesMissing();
    const long long width = NumericVariable(variables, "linkWidth").value_or(0);
    for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream})
        for (const Usb3Construct kind : {Usb3Construct::Ts1, Usb3Construct::Ts2}) {
            const Usb3ConstructRecord* record = FindConstruct(*trace, 0, direction, kind, true);
            if (!record)
                return Usb3Failed(kNoHotReset(trace->hopId));
            if (record->detail[1] + 1 != width)
                return Usb3Failed(kHotResetWidth(trace->hopId, record->detail[1] + 1, width));
        }
    if (const unsigned merged = MergedPackets(*trace, {Usb3Construct::Ts1, Usb3Construct::Ts2}); merged != 0)
        return Usb3Failed(kOrderedSetsMerged(merged, trace->hopId), merged);
    return Usb3Passed("The hot reset handshake" + OnHop(*trace) + " verified.");
}

ModelVerdict JudgeWarmReset(const TraceContent& content, const ScriptVariables& variables)
{
    const std::optional<Usb3Trace> trace = ReadUsb3Trace(content, variables);
    if (!trace)
        return Usb3VariablesMissing();
    const long long state = NumericVariable(variables, "warmResetLinkParam").value_or(-1);
    const std::vector<std::size_t> trainings = CompletedTrainings(*trace);
    for (std::size_t i = 0; i < trace->packets.size(); ++i) {
        const Usb3TunneledPacket& packet = trace->packets[i];
        if (packet.direction != PacketDirection::Downstream || !CarriesConstruct(packet, Usb3Construct::WarmResetLfps))
            continue;
        const bool retrained = !trainings.empty() && trainings.back() > i;
        if (packet.constructs.size() != 1)
            return Usb3Failed(kWarmResetMerged(trace->hopId));
        if (packet.constructs.front().detail[0] != state)
            continue;
        if (!retrained)
            return Usb3Failed(kNoTrainingAfterWarmReset(trace->hopId));
        return Usb3Passed("Warm reset from link state " + std::to_string(state) + " and the training after it" +
                          OnHop(*trace) + ".");
    }
    return Usb3Failed(kNoWarmReset(state, trace->hopId));
}

ModelVerdict JudgeLoopback(const TraceContent& content, const ScriptVariables& variables)
{
    const std::optional<Usb3Trace> trace = ReadUsb3Trace(content, variables);
    if (!trace)
        return Usb3VariablesMissing();
    const long long address = NumericVariable(variables, "deviceAddressParam").value_or(-1);
    const long long out = NumericVariable(variables, "bulkOutEPParam").value_or(-1) & 0x0F;
    const long long in = NumericVariable(variables, "bulkInEPParam").value_or(-1) & 0x0F;
    bool sent = false;
    bool received = false;
    for (const Usb3TunneledPacket& packet : trace->packets)
        for (const Usb3ConstructRecord& record : packet.constructs) {
            if (record.construct != Usb3Construct::DataPacket || record.detail[0] != address)
                continue;
            const bool inward = (record.detail[1] & 0x80) != 0;
            const long long number = record.detail[1] & 0x0F;
            sent = sent || (packet.direction == PacketDirection::Downstream && !inward && number == out);
            received = received || (packet.direction == PacketDirection::Upstream && inward && number == in);
        }
    if (!sent)
        return Usb3Failed(kNoBulkOut(address, trace->hopId));
    if (!received)
        return Usb3Failed(kNoBulkIn(address, trace->hopId));
    if (const unsigned merged = MergedPackets(*trace, {Usb3Construct::DataPacket}); merged != 0)
        return Usb3Failed(kDataMerged(merged, trace->hopId), merged);
    return Usb3Passed("Bulk loopback data of device " + std::to_string(address) + OnHop(*trace) + " verified.");
}

const ModelledScript kLinkInitLfps{"USB3TunnelLinkInitLFPS.vse", &JudgeLinkInitLfps,
                                   {&kNoUsb3Variables, &kNoLfpsHandshake, &kLfpsWithOthers}};
const ModelledScript kOrderedSets{"USB3TunnelLinkInitOrderedSet.vse", &JudgeOrderedSets,
                                  {&kNoUsb3Variables, &kNoTraining, &kOrderedSetMissing, &kOrderedSetsOutOfOrder,
                                   &kOrderedSetsMerged}};
const ModelledScript kLinkInitSequence{"USB3TunnelLinkInitSequence.vse", &JudgeLinkInitSequence,
                                       {&kNoUsb3Variables, &kTooFewPackets, &kLinkManagementMissing,
                                        &kConfigurationAnsweredEarly, &kLinkManagementMerged}};
const ModelledScript kHotResetScript{"TD.9.006.vse", &JudgeHotReset,
                                     {&kNoUsb3Variables, &kNoHotReset, &kHotResetWidth, &kOrderedSetsMerged}};
const ModelledScript kWarmResetScript{"USB3TunnelLFPSWarmReset.vse", &JudgeWarmReset,
                                      {&kNoUsb3Variables, &kWarmResetMerged, &kNoTrainingAfterWarmReset, &kNoWarmReset}};
const ModelledScript kLoopback{"TD.9.008.vse", &JudgeLoopback,
                               {&kNoUsb3Variables, &kNoBulkOut, &kNoBulkIn, &kDataMerged}};

} // namespace
} // namespace fabric
