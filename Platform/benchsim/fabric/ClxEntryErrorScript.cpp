// The verification script of the CLx entry errors test ("TD.4.037.vse"): after each of the
// exerciser's disturbed entries (ClxEntryError) into the state "CLParam" names (2 CL2, 1 CL1,
// 0 CL0s), the port under test answered, and entered no low-power state up to the exerciser's
// next link action: acknowledged or not, an entry that went wrong leaves the link in CL0. A trace
// without the exerciser's link actions (its programs on UFP set-ups hold none) is left to the
// verdict the bench file states.
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"
#include "benchsim/fabric/ClxRequest.h"
#include "benchsim/fabric/LinkActions.h"

namespace fabric {
namespace {

// "CLParam" as the test gives it.
constexpr const char* kClParamStates[] = {"CL0s", "CL1", "CL2"};

std::optional<ScriptVerdict> JudgeClxEntryErrors(const TraceContent& trace, const ScriptVariables& variables)
{
    bool acted = false;
    for (const BenchEvent& event : trace.events)
        acted = acted || IsLinkActionEvent(event, "ClxEntryError");
    if (!acted)
        return std::nullopt;
    const std::optional<long long> param = NumericVariable(variables, "CLParam");
    const char* expected = param && *param >= 0 && *param <= 2 ? kClParamStates[*param] : nullptr;
    ScriptVerdict verdict;
    std::string findings;
    unsigned entries = 0;
    bool watching = false;
    std::optional<ClxAnswerRecord> answer;
    const auto endEntry = [&] {
        if (watching && (!answer || answer->answer == ClxAnswer::None)) {
            ++verdict.failures;
            findings += "The port under test did not answer the exerciser's CLx entry request.\n";
        }
        watching = false;
    };
    for (const BenchEvent& event : trace.events) {
        if (IsLinkActionEvent(event)) {
            endEntry();
            watching = IsLinkActionEvent(event, "ClxEntryError");
            answer.reset();
            entries += watching ? 1 : 0;
            continue;
        }
        if (!watching)
            continue;
        if (const std::optional<ClxAnswerRecord> answered = event.kind == BenchEventKind::Note
                                                                ? ClxAnswerOf(event.text)
                                                                : std::nullopt;
            answered && !answer) {
            answer = answered;
            if (expected && answer->state != expected) {
                ++verdict.failures;
                findings += "The exerciser requested " + answer->state + " where the script judges " + expected + ".\n";
            }
            continue;
        }
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (record && record->kind == ClxRecord::Kind::Entry) {
            ++verdict.failures;
            findings += "The port under test entered a low-power state after the exerciser's " +
                        (answer ? answer->state : std::string("CLx")) + " entry went wrong: " + event.text + ".\n";
            watching = false;
        }
    }
    endEntry();
    verdict.pass = verdict.failures == 0;
    verdict.summary = verdict.pass ? "The link stayed in CL0 after each of the exerciser's " + std::to_string(entries) +
                                         " disturbed CLx entries."
                                   : findings;
    return verdict;
}

const ModelledScript kClxEntryErrorsScript{"TD.4.037.vse", &JudgeClxEntryErrors};

} // namespace
} // namespace fabric
