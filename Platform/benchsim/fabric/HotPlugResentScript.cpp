// The verification script that checks what routers do with a hot plug event the connection
// manager has not acknowledged yet: send it again every Notification Timeout. It reads the
// control packets crossing the link, as the fabric's codec writes them: the hot plug events going
// up, the HP_ACKs coming down.
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"

namespace fabric {
namespace {

// The router's Notification Timeout, which the test passes as a script variable.
constexpr const char* kTimeoutVariable = "NotificationTimeoutMs";
constexpr std::chrono::milliseconds kDefaultTimeout{10};

using Key = std::vector<std::uint8_t>;

bool IsHotPlugEvent(const BenchEvent& event)
{
    return event.direction == PacketDirection::Upstream && ControlKindOf(event) == ControlKind::HotPlugEvent;
}

// The event an HP_ACK of the connection manager acknowledges, in the bytes the router sends.
std::optional<Key> Acknowledged(const BenchEvent& event)
{
    if (event.direction != PacketDirection::Downstream || ControlKindOf(event) != ControlKind::Notification)
        return std::nullopt;
    const HostFrame frame = DecodeHostFrame(event.bytes, static_cast<std::uint8_t>(Pdf::Notification));
    if (!frame.problem.empty() || frame.notification.eventCode != static_cast<std::uint8_t>(EventCode::HP_ACK))
        return std::nullopt;
    return EncodeHotPlugEvent(frame.route, frame.notification.eventInfo,
                              frame.notification.plug == NOTIFICATION_PLUG_UNPLUG);
}

std::chrono::milliseconds Timeout(const ScriptVariables& variables)
{
    const auto found = variables.find(kTimeoutVariable);
    if (found == variables.end())
        return kDefaultTimeout;
    try {
        return std::chrono::milliseconds(std::stoul(found->second));
    } catch (const std::exception&) {
        return kDefaultTimeout;
    }
}

struct Pending {
    Clock::time_point firstSent;
    unsigned sends = 0;
    std::string text;
};

ScriptVerdict JudgeHotPlugResent(const TraceContent& trace, const ScriptVariables& variables)
{
    const auto timeout = Timeout(variables);
    std::map<Key, Pending> pending;
    ScriptVerdict verdict;
    const auto judge = [&](const Pending& event, Clock::time_point until) {
        if (until - event.firstSent <= timeout || event.sends >= 2)
            return;
        ++verdict.failures;
        verdict.summary += event.text + " went unacknowledged for longer than " + std::to_string(timeout.count()) +
                           " ms and was never resent. ";
    };
    for (const BenchEvent& event : trace.events) {
        if (IsHotPlugEvent(event)) {
            Pending& entry = pending[event.bytes];
            if (entry.sends++ == 0) {
                entry.firstSent = event.when;
                entry.text = event.text;
            }
        } else if (const std::optional<Key> key = Acknowledged(event)) {
            if (const auto found = pending.find(*key); found != pending.end()) {
                judge(found->second, event.when);
                pending.erase(found);
            }
        }
    }
    // Still unacknowledged when the recording stopped.
    const Clock::time_point end = trace.events.empty() ? Clock::time_point{} : trace.events.back().when;
    for (const auto& [key, event] : pending)
        judge(event, end);
    verdict.pass = verdict.failures == 0;
    if (verdict.pass)
        verdict.summary = "Every hot plug event was resent until it was acknowledged.";
    return verdict;
}

} // namespace

const ModelledScript kHotPlugResent{"HotPlugResent.vse", &JudgeHotPlugResent};

} // namespace fabric
