// The exerciser's CLx entry request: the lane adapter across its link answers CL_ACK and the
// link enters the state when the adapter supports it and has it enabled (LANE_ADP_CS_1; the
// link's own request, Link::requestLowPower), CL_NACK otherwise, and also for the states its
// router refuses while enabled. Its own end: it enables a state on its lane adapter, as its
// program sets up its side. And its exit: it ends the low-power state the link is in from its
// end, and the adapter across follows back to CL0. Its disturbed entry ("ClxEntryError"): the
// same request, answered alike, after whose CL_ACK the exerciser's entry goes wrong, so the
// adapter stays in CL0.
#include "benchsim/fabric/ClxRequest.h"

#include <array>
#include <chrono>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kClxEntryRequestIgnored{
    "router.clx.entry_request_ignored",
    "Lane adapters leave a link partner's CLx entry request unanswered (neither CL_ACK nor CL_NACK), so TD 4.038 "
    "stops while waiting for the transition to CL0s and the CL2 and CL1 scripts (TD 4.010 to 4.013) find the "
    "exerciser's request unanswered."};

const FaultSwitch kClxEnabledRequestRefused{
    "router.clx.enabled_request_refused",
    "Lane adapters answer a link partner's entry request into a CLx state they support and enable with CL_NACK, so "
    "the CL2 and CL1 scripts (TD 4.010 to 4.013) find the exerciser's request refused."};

const FaultSwitch kClxAckedEntryNotMade{
    "router.clx.acked_entry_not_made",
    "A lane adapter that answers its link partner's CLx entry request with CL_ACK stays in CL0, the entry never made, "
    "so TD 4.038's script finds no CL0s entry after the CL_ACK and the test stops while waiting for the transition to "
    "CL0s."};

const FaultSwitch kClxDisturbedEntryCompleted{
    "router.clx.disturbed_entry_completed",
    "A lane adapter that acknowledged its link partner's CLx entry request enters the state although the partner's "
    "entry then goes wrong, so the CLx entry errors test's script finds the low-power entry in the trace."};

const FaultSwitch kClxAnswerAheadOfRequest{
    "router.clx.answer_ahead_of_request",
    "Lane adapters send their CL_ACK or CL_NACK 1 us before the link partner's CLx entry request crosses the link, "
    "an answer to no request yet, so no answer follows the request: the CL2 and CL1 scripts (TD 4.010 to 4.013) find "
    "the exerciser's request unanswered, TD 4.037's script finds it not answered, and TD 4.038 stops "
    "while waiting for the transition to CL0s."};

namespace {

// How far ahead of the request its answer crosses under router.clx.answer_ahead_of_request.
constexpr std::chrono::microseconds kAnswerAhead{1};

struct ClxRequestState {
    const char* name;
    // The router's refusals name states by their enable bits.
    std::uint32_t enable;
    regs::AdapterState state;
};

constexpr std::array<ClxRequestState, 3> kClxRequestStates{{
    {"CL0s", regs::LANE_ADP_CS_1_CL0S_ENABLE, regs::AdapterState::CL0sTx},
    {"CL1", regs::LANE_ADP_CS_1_CL1_ENABLE, regs::AdapterState::CL1},
    {"CL2", regs::LANE_ADP_CS_1_CL2_ENABLE, regs::AdapterState::CL2},
}};

constexpr std::array<std::pair<ClxAnswer, std::string_view>, 3> kClxAnswerWords{{
    {ClxAnswer::Ack, "CL_ACK from "},
    {ClxAnswer::Nack, "CL_NACK from "},
    {ClxAnswer::None, "unanswered by "},
}};

std::string ReadClxState(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    for (std::size_t index = 0; index < kClxRequestStates.size(); ++index)
        if (words.size() == 1 && SameActionName(words[0], kClxRequestStates[index].name)) {
            arguments.push_back(static_cast<std::int64_t>(index));
            return {};
        }
    return "expects CL0s, CL1 or CL2";
}

// The exerciser's request and the partner's answer cross the link; with `enter`, an acknowledged
// request takes the link into the state. The bench's log says what the answer was.
ClxAnswer AnswerClxRequest(const LinkActionScene& scene, const ClxRequestState& state, bool enter)
{
    Adapter& partner = ReceivingLane(scene, 0);
    scene.link.logLowPowerHandshake(ClxRecord::Kind::Request, state.state, scene.exerciser, scene.now);
    ClxAnswer answer = ClxAnswer::None;
    if (!scene.fabric.fault(kClxEntryRequestIgnored)) {
        const bool refused =
            (partner.router().spec().clxRefused & state.enable) != 0 || scene.fabric.fault(kClxEnabledRequestRefused);
        const bool acknowledged = !refused && scene.link.acknowledgesLowPower(scene.exerciser, state.state, scene.now);
        answer = acknowledged ? ClxAnswer::Ack : ClxAnswer::Nack;
        const Clock::time_point answered =
            scene.fabric.fault(kClxAnswerAheadOfRequest) ? scene.now - kAnswerAhead : scene.now;
        scene.link.logLowPowerHandshake(acknowledged ? ClxRecord::Kind::Ack : ClxRecord::Kind::Nack, state.state,
                                        partner, answered);
        if (acknowledged && enter && !scene.fabric.fault(kClxAckedEntryNotMade))
            scene.link.requestLowPower(scene.exerciser, state.state, scene.now);
    }
    scene.fabric.note(ClxAnswerText({state.name, answer}, ActionLaneName(partner)));
    return answer;
}

void RequestClx(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    AnswerClxRequest(scene, kClxRequestStates.at(static_cast<std::size_t>(arguments.at(0))), true);
}

// The request answered as RequestClx does, the entry after a CL_ACK not made.
void RequestClxAndDisturbEntry(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const ClxRequestState& state = kClxRequestStates.at(static_cast<std::size_t>(arguments.at(0)));
    if (AnswerClxRequest(scene, state, false) != ClxAnswer::Ack)
        return;
    const bool entered = scene.fabric.fault(kClxDisturbedEntryCompleted) &&
                         scene.link.requestLowPower(scene.exerciser, state.state, scene.now);
    scene.fabric.note("the exerciser's entry into " + std::string(state.name) + " goes wrong after the CL_ACK: " +
                      ActionLaneName(ReceivingLane(scene, 0)) + (entered ? " enters it anyway" : " stays in CL0"));
}

const LinkActionKind kClxRequest{"ClxRequest", "CL0s|CL1|CL2", &ReadClxState, &RequestClx};
const LinkActionKind kClxEntryError{"ClxEntryError", "CL0s|CL1|CL2", &ReadClxState, &RequestClxAndDisturbEntry};

void EnableClx(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const ClxRequestState& state = kClxRequestStates.at(static_cast<std::size_t>(arguments.at(0)));
    const std::uint32_t control = scene.exerciser.stored(regs::kLaneControlDword) | state.enable;
    scene.exerciser.write(Space::Adapter, regs::kLaneControlDword, std::span(&control, 1), scene.now);
}

const LinkActionKind kClxEnable{"ClxEnable", "CL0s|CL1|CL2", &ReadClxState, &EnableClx};

void ExitClx(const LinkActionScene& scene, const std::vector<std::int64_t>&)
{
    if (const std::optional<regs::AdapterState> state = scene.link.lowPowerState(scene.now))
        scene.link.logLowPowerHandshake(ClxRecord::Kind::Wake, *state, scene.exerciser, scene.now);
    scene.link.wakeFromLowPower(scene.exerciser, scene.now);
}

const LinkActionKind kClxExit{"ClxExit", "", &ReadNoArguments, &ExitClx};

} // namespace

std::string ClxAnswerText(const ClxAnswerRecord& record, const std::string& lane)
{
    for (const auto& [answer, word] : kClxAnswerWords)
        if (answer == record.answer)
            return std::string(kClxAnswerPrefix) + record.state + ": " + std::string(word) + lane;
    return {};
}

} // namespace fabric
