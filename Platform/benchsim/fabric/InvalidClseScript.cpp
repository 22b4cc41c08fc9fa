// The verification script of the invalid-CLSE test: after each LT transaction whose CLSE is not
// the complement of its LSE, no lane answered with an LT transaction of its own and no lane
// changed state (left CL0 or started lane initialisation) as it came: within kReaction of it and
// before the next such transaction, in the order of their times. A
// trace without one on any lane (the exerciser's programs on UFP set-ups send none) is left to the
// verdict the bench file states. With "laneParam" set, only that lane's transactions count.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LtTransaction.h"

namespace fabric {
namespace {

// How soon a lane acting on the transaction shows it.
constexpr std::chrono::microseconds kReaction{100};

const ScriptFinding kLaneAnsweredClse{"A lane answered the invalid CLSE on lane {}: {}. "};
const ScriptFinding kLaneChangedAfterClse{"A lane changed state after the invalid CLSE on lane {}: {}. "};

std::optional<ModelVerdict> JudgeInvalidClse(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::optional<long long> lane = NumericVariable(variables, "laneParam");
    const auto invalid = [&](const std::optional<LtTransactionRecord>& transaction) {
        return transaction && !transaction->clseValid() && (!lane || *lane == transaction->lane);
    };
    std::vector<const BenchEvent*> timed;
    for (const BenchEvent& event : trace.events)
        timed.push_back(&event);
    std::stable_sort(timed.begin(), timed.end(), [](const BenchEvent* a, const BenchEvent* b) { return a->when < b->when; });
    unsigned sent = 0;
    ModelVerdict verdict;
    // The invalid transaction being watched, until the next one.
    std::optional<LtTransactionRecord> watched;
    PacketDirection sentTowards = PacketDirection::None;
    Clock::time_point sentAt{};
    for (const BenchEvent* record : timed) {
        const BenchEvent& event = *record;
        const std::optional<LtTransactionRecord> transaction = LtTransactionOf(event);
        // The next one from the same end starts a new watch; one from the other end answers.
        if (invalid(transaction) && (!watched || event.direction == sentTowards)) {
            watched = transaction;
            sentTowards = event.direction;
            sentAt = event.when;
            ++sent;
            continue;
        }
        if (!watched || event.when > sentAt + kReaction)
            continue;
        const bool answered = transaction && event.direction != sentTowards;
        const bool changed = LaneRecordOf(event).has_value();
        if (answered || changed) {
            verdict.fail((answered ? kLaneAnsweredClse : kLaneChangedAfterClse)(unsigned{watched->lane}, event.text));
            watched.reset();
        }
    }
    // Without one on any lane, the exerciser disturbed nothing here.
    const bool disturbed = std::any_of(trace.events.begin(), trace.events.end(), [](const BenchEvent& event) {
        const std::optional<LtTransactionRecord> transaction = LtTransactionOf(event);
        return transaction && !transaction->clseValid();
    });
    if (!disturbed)
        return std::nullopt;
    verdict.setPassSummary("No lane answered or changed state after " + std::to_string(sent) +
                           " LT transactions with an invalid CLSE.");
    return verdict;
}

const ModelledScript kInvalidClseScript{"TD.4.027.vse", &JudgeInvalidClse, {&kLaneAnsweredClse, &kLaneChangedAfterClse}};

} // namespace
} // namespace fabric
