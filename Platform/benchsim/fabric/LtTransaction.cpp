// LT transactions, and the exerciser's link action that sends one with a bad CLSE.
#include "benchsim/fabric/LtTransaction.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kClseNotIgnored{
    "router.lane.clse_not_ignored",
    "A lane that receives an LT transaction whose CLSE is not the complement of its LSE acts on it: the link "
    "leaves CL0 and trains again, so the invalid-CLSE test reads its lane adapters out of CL0 (requirements "
    "4.1.1.2.1.5 and 4.1.1.2.1.6) and its script finds the lane's state change in the trace."};

const FaultSwitch kClseAnswered{
    "router.lane.clse_answered",
    "A lane that receives an LT transaction whose CLSE is not the complement of its LSE answers it with an LT "
    "transaction of its own (the same LSE, its CLSE the complement) while it stays in CL0, so the invalid-CLSE "
    "test's script finds the lane's answer in the trace."};

namespace {

// The LSE the exerciser's transaction carries; its CLSE repeats it instead of complementing it.
constexpr std::uint8_t kExerciserLse = 0x00;
// How long the lane takes to answer it (the fault).
constexpr std::chrono::microseconds kLtAnswerTime{1};

std::string LtLaneName(const Adapter& lane)
{
    return lane.router().name() + " adapter " + std::to_string(lane.number());
}

std::string LtByteText(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

void SendInvalidClse(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const auto lane = static_cast<std::uint8_t>(arguments.at(0));
    Adapter& sender = *scene.exerciser.router().adapter(scene.exerciser.number() + lane);
    Adapter& receiver = scene.link.partner(sender);
    const LtTransactionRecord record{lane, kExerciserLse, kExerciserLse};
    scene.link.record(LinkRecordType::LtTransaction, sender, scene.now, record.bytes(),
                      std::string(kLtTransactionPrefix) + " on lane " + std::to_string(lane) + " from " +
                          LtLaneName(sender) + " to " + LtLaneName(receiver) + ": LSE " + LtByteText(record.lse) +
                          ", CLSE " + LtByteText(record.clse) + " (not the complement of the LSE)");
    // LT transactions travel on the sideband channel, which a lane has from connection on,
    // training or not.
    const regs::AdapterState state = scene.link.state(receiver, scene.now);
    if (state == regs::AdapterState::Disabled || state == regs::AdapterState::CLd) {
        scene.fabric.note(LtLaneName(receiver) + " receives nothing: its lane is not connected");
        return;
    }
    if (scene.fabric.fault(kClseAnswered)) {
        const LtTransactionRecord answer{lane, record.lse, static_cast<std::uint8_t>(~record.lse)};
        scene.link.record(LinkRecordType::LtTransaction, receiver, scene.now + kLtAnswerTime, answer.bytes(),
                          std::string(kLtTransactionPrefix) + " on lane " + std::to_string(lane) + " from " +
                              LtLaneName(receiver) + " to " + LtLaneName(sender) + ": LSE " + LtByteText(answer.lse) +
                              ", CLSE " + LtByteText(answer.clse) + " (the answer to one it should have dropped)");
        return;
    }
    if (!scene.fabric.fault(kClseNotIgnored)) {
        scene.fabric.note(LtLaneName(receiver) + " drops the LT transaction: its CLSE is not the complement of its LSE");
        return;
    }
    scene.fabric.note(std::string(kLaneStatePrefix) + LtLaneName(receiver) +
                      " acts on an LT transaction whose CLSE is not the complement of its LSE: " +
                      (state == regs::AdapterState::CL0 ? "it leaves CL0 and trains again" : "it trains again"));
    scene.link.trainAwaitingPartner(scene.now);
}

const LinkActionKind kInvalidClse{"InvalidClse", "Lane <0|1>", &ReadLaneArgument, &SendInvalidClse};

} // namespace

std::optional<LtTransactionRecord> LtTransactionRecord::From(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != 3 || bytes[0] > 1)
        return std::nullopt;
    return LtTransactionRecord{bytes[0], bytes[1], bytes[2]};
}

std::optional<LtTransactionRecord> LtTransactionOf(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::LtTransaction)
        return std::nullopt;
    return LtTransactionRecord::From(event.bytes);
}

} // namespace fabric
