// The exerciser's link action that provokes flow control errors: "Link CreditError HopID <h>
// Count <k>" sends at once, on HopID h into the lane adapter facing the exerciser, the tunnelled
// packets that adapter's credits cover and k more beyond them. Each crosses the link into the
// trace; the adapter takes in those its credits cover and meets the rest as flow control errors
// (Adapter::flowControlErrorReceived). On a path without flow control nothing is beyond.
#include <string>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Loopback.h"
#include "benchsim/fabric/Router.h"

namespace fabric {
namespace {

constexpr std::uint8_t kCreditErrorPdf = 0xD;
constexpr std::size_t kCreditErrorPacketBytes = 8;
constexpr std::int64_t kMostBeyondCredits = 64;

std::string ReadCreditError(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    constexpr ActionField kFields[] = {{"HopID", 1, 2047}, {"Count", 1, kMostBeyondCredits}};
    if (words.size() != 4 || !ReadActionFields(words, 0, kFields, arguments))
        return "expects HopID <1-2047> Count <1-" + std::to_string(kMostBeyondCredits) + ">";
    return {};
}

void SendCreditError(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const auto hopId = static_cast<std::uint32_t>(arguments.at(0));
    const auto beyond = static_cast<std::uint32_t>(arguments.at(1));
    Adapter& entry = scene.link.partner(scene.exerciser);
    // The burst follows whatever the exerciser's adapter already has on the link.
    const Clock::time_point at = NextSendingTime(scene.exerciser, scene.now);
    const std::optional<std::uint32_t> covered = CreditsForBurst(entry, hopId, at);
    const std::uint32_t count = covered.value_or(0) + beyond;
    scene.fabric.note(ActionLaneName(entry) + " receives " + std::to_string(count) + " tunnelled packets on HopID " +
                      std::to_string(hopId) + " at once, " +
                      (covered ? std::to_string(beyond) + " beyond the credits it granted" : "on a path it grants no credits for"));
    for (std::uint32_t i = 0; i < count; ++i) {
        ExerciserPacketSent(scene.exerciser, hopId, at);
        if (covered && i >= *covered && !entry.flowControlErrorReceived(at)) {
            scene.fabric.refused(ActionLaneName(entry) + " dropped the exerciser's packet " + std::to_string(i + 1) +
                                 ": no credit for it");
            continue;
        }
        hostif::TransmitFrame packet;
        packet.sofPdf = kCreditErrorPdf;
        packet.eofPdf = kCreditErrorPdf;
        packet.bytes.assign(kCreditErrorPacketBytes, static_cast<std::uint8_t>(i));
        CarryFrame(scene.fabric, entry, hopId, packet, "exerciser packet " + std::to_string(i + 1), at);
    }
}

const LinkActionKind kCreditError{"CreditError", "HopID <h> Count <k>", &ReadCreditError, &SendCreditError};

} // namespace
} // namespace fabric
