// Hot Plug Failure Indication: a router that has the capability enabled sends
// ERR_PLUG (the adapter as event info) when a link plugged into one of its
// downstream ports has not reached CL0 tTrainingAbort1 after the plug. The
// exerciser makes such a hot plug with its link action HotPlugTrainingFails:
// its cable goes out and in again, and the link's trainings miss CL0 until the
// program ends (or is stopped), when the link trains as usual.
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kNoErrPlug{
    "router.hot_plug_failure.no_err_plug",
    "The router under test never sends ERR_PLUG, though Hot Plug Failure Indication is enabled and a hot plug's link "
    "misses CL0 within tTrainingAbort1, so TD 8.016 and TD 8.101 wait for it in vain (922, 1605)."};

namespace {

void FailHotPlugTraining(const LinkActionScene& scene, const std::vector<std::int64_t>&)
{
    scene.fabric.hotPlugTrainingFails(scene.link, scene.now);
}

const LinkActionKind kHotPlugTrainingFails{"HotPlugTrainingFails", "", &ReadNoArguments, &FailHotPlugTraining};

} // namespace

void Fabric::hotPlugTrainingFails(Link& link, Clock::time_point now)
{
    const std::string who = "the exerciser";
    analyzerPlug(link, false, now, who);
    link.trainingFails(now);
    analyzerPlug(link, true, now, who);
    note(link.parent().name() + " adapter " + std::to_string(link.downstream().number()) +
         ": the link's training misses CL0 until the exerciser's program ends");
}

void Fabric::judgeFailedTrainings(Clock::time_point now)
{
    for (const std::unique_ptr<Link>& link : m_Links)
        judgeFailedTraining(*link, now);
}

void Fabric::judgeFailedTraining(Link& link, Clock::time_point now)
{
    const std::optional<Clock::time_point> since = link.trainingFailsSince();
    if (!since || link.trainingFailureJudged() || !link.connected() || now < *since + model::kTrainingAbort1)
        return;
    link.judgeTrainingFailure();
    const Router& router = link.parent();
    if (!router.capabilityEnabled(regs::RouterCapability::HotPlugFailureIndication) || faultAt(router, kNoErrPlug))
        return;
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(EventCode::ERR_PLUG);
    fields.eventInfo = link.downstream().number();
    notify(router, fields, *since + model::kTrainingAbort1);
    note(router.name() + " adapter " + std::to_string(fields.eventInfo) +
         ": no CL0 within tTrainingAbort1 of the hot plug, ERR_PLUG");
}

void Fabric::exerciserProgramEnded(Link& link, Clock::time_point now)
{
    // A failure that lasted tTrainingAbort1 is reported even when nobody looked before the end.
    judgeFailedTraining(link, now);
    if (!link.trainingRecovers(now))
        return;
    note(link.parent().name() + " adapter " + std::to_string(link.downstream().number()) +
         ": the exerciser's program ended, the link trains");
    reportLanes(link, now);
}

} // namespace fabric
