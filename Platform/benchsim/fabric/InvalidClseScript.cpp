// The verification script of the invalid-CLSE test: after each LT transaction whose CLSE is not
// the complement of its LSE, no lane answered with an LT transaction of its own and no lane
// changed state, up to the exerciser's next link action. A trace without the exerciser's link
// actions (its programs on UFP set-ups hold none) is left to the verdict the bench file states.
// With "laneParam" set, only that lane's transactions count.
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/LtTransaction.h"

namespace fabric {
namespace {

bool IsLinkAction(const BenchEvent& event)
{
    return event.kind == BenchEventKind::Note && event.text.starts_with(kLinkActionEventPrefix);
}

std::optional<ScriptVerdict> JudgeInvalidClse(const TraceContent& trace, const ScriptVariables& variables)
{
    bool actions = false;
    for (const BenchEvent& event : trace.events)
        actions = actions || IsLinkAction(event);
    if (!actions)
        return std::nullopt;
    const std::optional<long long> lane = NumericVariable(variables, "laneParam");
    unsigned sent = 0;
    unsigned failures = 0;
    std::string findings;
    // The invalid transaction being watched, until the next link action.
    std::optional<LtTransactionRecord> watched;
    PacketDirection sentTowards = PacketDirection::None;
    for (const BenchEvent& event : trace.events) {
        if (IsLinkAction(event)) {
            watched.reset();
            continue;
        }
        const std::optional<LtTransactionRecord> transaction = LtTransactionOf(event);
        if (transaction && !transaction->clseValid() && (!lane || *lane == transaction->lane) && !watched) {
            watched = transaction;
            sentTowards = event.direction;
            ++sent;
            continue;
        }
        if (!watched)
            continue;
        const bool answered = transaction && event.direction != sentTowards;
        const bool changed = event.kind == BenchEventKind::Note && event.text.starts_with(kLaneStatePrefix);
        if (answered || changed) {
            ++failures;
            findings += (answered ? "A lane answered the invalid CLSE on lane " : "A lane changed state after the "
                                                                                   "invalid CLSE on lane ") +
                        std::to_string(watched->lane) + ": " + event.text + ". ";
            watched.reset();
        }
    }
    if (failures != 0)
        return ScriptVerdict{false, failures, findings};
    return ScriptVerdict{true, 0,
                         "No lane answered or changed state after " + std::to_string(sent) +
                             " LT transactions with an invalid CLSE."};
}

const ModelledScript kInvalidClseScript{"TD.4.027.vse", &JudgeInvalidClse};

} // namespace
} // namespace fabric
