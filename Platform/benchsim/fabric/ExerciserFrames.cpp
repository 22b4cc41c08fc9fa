// The exerciser's frames: "Link SendFrames HopID <h> Length <bytes> Count <n> Crc <good|bad>"
// sends n frames of that length into the lane adapter facing the exerciser with HopID h, each
// with its CRC and cut into padded packets as a host interface's transmit side cuts them; a
// bad CRC is the good one inverted. The frames follow the paths they meet (Loopback.h), so a
// path to the host interface adapter brings them to a receive ring.
#include <string>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Loopback.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/RingDescriptorFormat.h"

namespace fabric {
namespace {

constexpr std::uint8_t kExerciserSofPdf = 1;
constexpr std::uint8_t kExerciserEofPdf = 0xD;
constexpr std::int64_t kMostFramesAtOnce = 255;
constexpr std::int64_t kMostHopId = 2047;

std::string ReadSendFrames(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    constexpr const char* kUsage = "expects HopID <1-2047> Length <1-4096> Count <1-255> Crc <good|bad>";
    constexpr ActionField kFields[] = {{"HopID", 1, kMostHopId},
                                       {"Length", 1, hostif::kMaxDataLength},
                                       {"Count", 1, kMostFramesAtOnce}};
    if (words.size() != 8 || !ReadActionFields(words, 0, kFields, arguments))
        return kUsage;
    if (!SameActionName(words[6], "Crc") || !(SameActionName(words[7], "good") || SameActionName(words[7], "bad")))
        return kUsage;
    arguments.push_back(SameActionName(words[7], "good") ? 1 : 0);
    return {};
}

void SendFrames(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const auto hopId = static_cast<std::uint32_t>(arguments.at(0));
    const auto length = static_cast<std::size_t>(arguments.at(1));
    const auto count = arguments.at(2);
    const bool goodCrc = arguments.at(3) != 0;
    const Adapter& entry = scene.link.partner(scene.exerciser);
    for (std::int64_t i = 0; i < count; ++i) {
        hostif::TransmitFrame frame;
        frame.framed = true;
        frame.sofPdf = kExerciserSofPdf;
        frame.eofPdf = kExerciserEofPdf;
        frame.bytes.resize(length);
        for (std::size_t b = 0; b < length; ++b)
            frame.bytes[b] = static_cast<std::uint8_t>(b + i);
        frame.crc = hostif::FrameCrc(frame.bytes) ^ (goodCrc ? 0u : 0xFFFFFFFFu);
        CarryFrame(scene.fabric, entry, hopId, frame,
                   std::string("exerciser frame with a ") + (goodCrc ? "good" : "bad") + " CRC", scene.now);
    }
}

const LinkActionKind kSendFrames{"SendFrames", "HopID <h> Length <bytes> Count <n> Crc <good|bad>", &ReadSendFrames,
                                 &SendFrames};

} // namespace
} // namespace fabric
