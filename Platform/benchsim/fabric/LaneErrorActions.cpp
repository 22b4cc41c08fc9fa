// The exerciser's link actions that make the router across its link detect
// errors: an ordered set error, an uncorrectable SCR error or a lane that times
// out on its way to CL0 (RS-FEC blocks with correctable errors and a lane skew
// within what its receiver deskews, which it must not report), and the next
// packet up with a damaged header (a single-bit error the receiver corrects,
// or a multi-bit one it drops).
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LaneSkew.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kDeskewErrorReported{
    "router.lane.deskew_error_reported",
    "Lane adapters report a De-skew Buffer Error (DBE in LANE_ADP_CS_2) for a skew between joined lanes that is "
    "within what a receiver must deskew, so TD 4.043 on DFP set-ups finds DBE set (4.4.4.1)."};

void DeskewJoinedLanes(Fabric& fabric, const LaneSkew& skew, Clock::time_point now)
{
    fabric.note(ActionLaneName(*skew.receiver) + " deskews its joined lanes, lane " + std::to_string(skew.ahead) +
                " ahead, within what it takes out");
    if (fabric.fault(kDeskewErrorReported))
        skew.receiver->laneErrorDetected(regs::LANE_ADP_CS_2_DBE, now);
}

namespace {

// Both are Ordered Set Errors to the receiver.
void DetectOrderedSetError(const LinkActionScene& scene, std::int64_t lane, const std::string& what)
{
    Adapter& receiver = ReceivingLane(scene, static_cast<std::uint8_t>(lane));
    scene.fabric.note(ActionLaneName(receiver) + " receives " + what + " on lane " + std::to_string(lane));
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
    Adapter& receiver = ReceivingLane(scene, static_cast<std::uint8_t>(arguments.at(0)));
    scene.fabric.note(ActionLaneName(receiver) + " times out waiting for CL0 on lane " +
                      std::to_string(arguments.at(0)) + " and trains again");
    receiver.laneErrorDetected(regs::LANE_ADP_CS_2_TE, scene.now);
}

// RS-FEC blocks with correctable errors: the receiver corrects them and reports nothing.
void SendRsFecErrors(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    Adapter& receiver = ReceivingLane(scene, static_cast<std::uint8_t>(arguments.at(0)));
    scene.fabric.note(ActionLaneName(receiver) + " receives RS-FEC blocks with correctable errors on lane " +
                      std::to_string(arguments.at(0)));
    receiver.correctableRsFecErrorsReceived(scene.now);
}

void SendSkew(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    Adapter& lane = ReceivingLane(scene, static_cast<std::uint8_t>(arguments.at(0)));
    Adapter& receiver = *lane.router().adapter(lane.number() - lane.lane());
    scene.fabric.note(ActionLaneName(receiver) + "'s port receives lane " + std::to_string(arguments.at(0)) +
                      " ahead of the other from now on");
    scene.link.skew({&receiver, static_cast<std::uint8_t>(arguments.at(0))}, scene.now);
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
const LinkActionKind kSkew{"Skew", "Lane <0|1>", &ReadLaneArgument, &SendSkew};
const LinkActionKind kHecError{"HecError", "Single|Multi", &ReadHecErrorKind, &SendHecError};

} // namespace
} // namespace fabric
