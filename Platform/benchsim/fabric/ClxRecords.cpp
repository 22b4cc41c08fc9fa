#include "benchsim/fabric/ClxRecords.h"

#include <algorithm>
#include <iterator>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"

namespace fabric {

using regs::AdapterState;

namespace {

// Record layout: kind, state, initiator (1 the upstream-facing end).
constexpr std::size_t kClxRecordBytes = 3;

} // namespace

std::optional<std::string_view> LowPowerStateName(AdapterState state)
{
    switch (state) {
    case AdapterState::CL0sTx:
        return "CL0s";
    case AdapterState::CL1:
        return "CL1";
    case AdapterState::CL2:
        return "CL2";
    default:
        return std::nullopt;
    }
}

std::vector<std::uint8_t> ClxRecord::bytes() const
{
    return {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(state),
            static_cast<std::uint8_t>(upstreamEnd ? 1 : 0)};
}

std::optional<ClxRecord> ClxRecord::From(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != kClxRecordBytes || bytes[2] > 1)
        return std::nullopt;
    if (bytes[0] < static_cast<std::uint8_t>(Kind::Entry) || bytes[0] > static_cast<std::uint8_t>(Kind::Wake))
        return std::nullopt;
    const auto state = static_cast<AdapterState>(bytes[1]);
    if (!LowPowerStateName(state))
        return std::nullopt;
    ClxRecord record;
    record.kind = static_cast<Kind>(bytes[0]);
    record.state = state;
    record.upstreamEnd = bytes[2] == 1;
    return record;
}

std::string ClxRecord::describe(std::string_view initiator) const
{
    const std::string name(LowPowerStateName(state).value_or("?"));
    const std::string by = ", sent by " + std::string(initiator);
    switch (kind) {
    case Kind::Entry:
        return std::string(kClxEventPrefix) + "entry into " + name + ", initiated by " + std::string(initiator);
    case Kind::Exit:
        return std::string(kClxEventPrefix) + "exit from " + name + ", initiated by " + std::string(initiator);
    case Kind::Request:
        return std::string(kClxEventPrefix) + "entry request for " + name + by;
    case Kind::Ack:
        return std::string(kClxEventPrefix) + "CL_ACK for " + name + by;
    case Kind::Nack:
        return std::string(kClxEventPrefix) + "CL_NACK for " + name + by;
    case Kind::Wake:
        break;
    }
    return std::string(kClxEventPrefix) + "wake from " + name + by;
}

std::optional<ClxRecord> ClxRecordOf(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::LowPower)
        return std::nullopt;
    return ClxRecord::From(event.bytes);
}

std::vector<ClxHandshake> ClxHandshakesOf(const std::vector<BenchEvent>& events)
{
    std::vector<ClxHandshake> handshakes;
    std::vector<const BenchEvent*> answers;
    for (const BenchEvent& event : events) {
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (record && record->kind == ClxRecord::Kind::Request)
            handshakes.push_back({&event, record->state, std::nullopt});
        else if (record && (record->kind == ClxRecord::Kind::Ack || record->kind == ClxRecord::Kind::Nack))
            answers.push_back(&event);
    }
    const auto earlier = [](const BenchEvent* a, const BenchEvent* b) { return PlaceOf(*a) < PlaceOf(*b); };
    std::stable_sort(answers.begin(), answers.end(), earlier);
    std::stable_sort(handshakes.begin(), handshakes.end(),
                     [&](const ClxHandshake& a, const ClxHandshake& b) { return earlier(a.request, b.request); });
    for (auto handshake = handshakes.begin(); handshake != handshakes.end(); ++handshake) {
        const bool upstream = ClxRecordOf(*handshake->request)->upstreamEnd;
        const auto next = std::find_if(std::next(handshake), handshakes.end(), [&](const ClxHandshake& later) {
            return ClxRecordOf(*later.request)->upstreamEnd == upstream;
        });
        for (const BenchEvent* answer : answers) {
            const ClxRecord record = *ClxRecordOf(*answer);
            if (record.upstreamEnd == upstream || record.state != handshake->state ||
                !earlier(handshake->request, answer))
                continue;
            if (next == handshakes.end() || earlier(answer, next->request))
                handshake->answer = record.kind;
            break;
        }
    }
    return handshakes;
}

} // namespace fabric
