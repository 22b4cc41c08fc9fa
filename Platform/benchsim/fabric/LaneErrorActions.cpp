// The exerciser's link actions that make the router across its link detect
// errors: an ordered set error, an uncorrectable SCR error or a lane that times
// out on its way to CL0 (RS-FEC blocks with correctable errors it must not
// report), and the next packet up with a damaged header (a single-bit
// error the receiver corrects, or a multi-bit one it drops).
#include <string>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Router.h"

namespace fabric {
namespace {

std::string ErrorLaneName(const Adapter& lane)
{
    return lane.router().name() + " adapter " + std::to_string(lane.number());
}

// The lane adapter across the link from the exerciser's lane that records what
// arrives there: the port's lane 0 adapter while the lanes are joined.
Adapter& Receiver(const LinkActionScene& scene, std::uint8_t lane)
{
    Adapter& sender = *scene.exerciser.router().adapter(scene.exerciser.number() + lane);
    Adapter& receiver = scene.link.partner(sender);
    return scene.link.joined() ? *receiver.router().adapter(receiver.number() - receiver.lane()) : receiver;
}

// Both are Ordered Set Errors to the receiver.
void DetectOrderedSetError(const LinkActionScene& scene, std::int64_t lane, const std::string& what)
{
    Adapter& receiver = Receiver(scene, static_cast<std::uint8_t>(lane));
    scene.fabric.note(ErrorLaneName(receiver) + " receives " + what + " on lane " + std::to_string(lane));
    receiver.laneErrorDetected(regs::LANE_ADP_CS_2_OSE, scene.now);
}

void SendOrderedSetError(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    DetectOrderedSetError(scene, arguments.at(0), "an ordered set with an error");
}

void SendScrError(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    DetectOrderedSetError(scene, arguments.at(0), "an SCR ordered set with an uncorrectable error");
}

// The lane misses CL0 after symbol alignment and trains again: a Timeout Error to the receiver.
void SendLaneTimeout(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    Adapter& receiver = Receiver(scene, static_cast<std::uint8_t>(arguments.at(0)));
    scene.fabric.note(ErrorLaneName(receiver) + " times out waiting for CL0 on lane " +
                      std::to_string(arguments.at(0)) + " and trains again");
    receiver.laneErrorDetected(regs::LANE_ADP_CS_2_TE, scene.now);
}

// RS-FEC blocks with correctable errors: the receiver corrects them and reports nothing.
void SendRsFecErrors(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    Adapter& receiver = Receiver(scene, static_cast<std::uint8_t>(arguments.at(0)));
    scene.fabric.note(ErrorLaneName(receiver) + " receives RS-FEC blocks with correctable errors on lane " +
                      std::to_string(arguments.at(0)));
    receiver.correctableRsFecErrorsReceived(scene.now);
}

std::string ReadHecErrorKind(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    if (words.size() != 1 || (words[0] != "Single" && words[0] != "Multi"))
        return "expects Single or Multi";
    arguments.push_back(words[0] == "Single" ? 1 : 0);
    return {};
}

// The damage rides on the exerciser router's next control packet up the link (ControlPacketEngine).
void SendHecError(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const bool single = arguments.at(0) != 0;
    scene.fabric.note(scene.link.child().name() + "'s next packet up carries a header with a " +
                      (single ? "single-bit error" : "multi-bit error"));
    scene.link.damageNextHeader(single);
}

const LinkActionKind kOrderedSetError{"OrderedSetError", "Lane <0|1>", &ReadLaneArgument, &SendOrderedSetError};
const LinkActionKind kScrError{"ScrError", "Lane <0|1>", &ReadLaneArgument, &SendScrError};
const LinkActionKind kLaneTimeout{"LaneTimeout", "Lane <0|1>", &ReadLaneArgument, &SendLaneTimeout};
const LinkActionKind kRsFecErrors{"RsFecErrors", "Lane <0|1>", &ReadLaneArgument, &SendRsFecErrors};
const LinkActionKind kHecError{"HecError", "Single|Multi", &ReadHecErrorKind, &SendHecError};

} // namespace
} // namespace fabric
