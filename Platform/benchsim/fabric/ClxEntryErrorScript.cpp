// The verification script of the CLx entry errors test ("TD.4.037.vse"): the test's programs
// disturb each of the exerciser's entries into the state "CLParam" names (2 CL2, 1 CL1, 0 CL0s),
// so after each of its entry requests the port under test answered, and entered no low-power
// state as the entry went wrong (within kReaction of the request, before the next): acknowledged
// or not, an entry that went wrong leaves the link in CL0. A trace without the exerciser's requests (its programs on UFP set-ups hold none)
// is left to the verdict the bench file states.
#include <chrono>
#include <optional>
#include <string>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"

namespace fabric {
namespace {

// How soon an entry the request took the link into shows.
constexpr std::chrono::microseconds kReaction{100};

// "CLParam" as the test gives it.
constexpr const char* kClParamStates[] = {"CL0s", "CL1", "CL2"};

const ScriptFinding kUnanswered{"The port under test did not answer the exerciser's CLx entry request.\n"};
const ScriptFinding kOtherState{"The exerciser requested {} where the script judges {}.\n"};
const ScriptFinding kEntered{"The port under test entered a low-power state after the exerciser's {} entry went wrong: "
                             "{}.\n"};

std::optional<ModelVerdict> JudgeClxEntryErrors(const TraceContent& trace, const ScriptVariables& variables)
{
    const std::vector<ClxHandshake> handshakes = ClxHandshakesOf(trace.events);
    if (handshakes.empty())
        return std::nullopt;
    const std::optional<long long> param = NumericVariable(variables, "CLParam");
    const char* expected = param && *param >= 0 && *param <= 2 ? kClParamStates[*param] : nullptr;
    ModelVerdict verdict("The link stayed in CL0 after each of the exerciser's " + std::to_string(handshakes.size()) +
                         " disturbed CLx entries.");
    std::size_t next = 0;
    const ClxHandshake* watched = nullptr;
    for (const BenchEvent& event : trace.events) {
        if (next < handshakes.size() && &event == handshakes[next].request) {
            watched = &handshakes[next++];
            const std::string requested(*LowPowerStateName(watched->state));
            if (!watched->answer)
                verdict.fail(kUnanswered());
            if (expected && requested != expected)
                verdict.fail(kOtherState(requested, expected));
            continue;
        }
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        if (watched && record && record->kind == ClxRecord::Kind::Entry &&
            event.when <= watched->request->when + kReaction) {
            verdict.fail(kEntered(*LowPowerStateName(watched->state), event.text));
            watched = nullptr;
        }
    }
    return verdict;
}

const ModelledScript kClxEntryErrorsScript{"TD.4.037.vse", &JudgeClxEntryErrors,
                                             {&kUnanswered, &kOtherState, &kEntered}};

} // namespace
} // namespace fabric
