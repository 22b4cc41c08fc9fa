/*
 * Turns the stamps of the two analyzers into a verdict on each packet's forwarding delay. The
 * counts of all four arrays are checked first, so the loop after it can index them freely. Each
 * read then yields two delays, one for the request and one for the response, and each is judged on
 * its own against the same limit.
 */
#include "fabrictests/configuration_layer/ForwardDelay.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"

namespace forwarddelay {

constexpr auto REQ_FORWARDED_IN_TIME = static_cast<EUSB4_Assertions>(890); // 6.4.4.4

void JudgeOneDelay(const char* kind, unsigned read, std::uint64_t delay)
{
    // The limit itself still passes: 550000 ns is accepted and 550001 ns fails.
    if (delay > kForwardDelayLimitNs)
        LogRequirementFailure(REQ_FORWARDED_IN_TIME,
                              "The Control Packet Forward Delay of %s %u (%llu ns) is greater than tCPForward + 10%% of "
                              "tCPForward (%llu ns)",
                              kind, read, static_cast<unsigned long long>(delay),
                              static_cast<unsigned long long>(kForwardDelayLimitNs));
    else
        LogPass("Verified the Control Packet Forward Delay of %s %u", kind, read);
}

} // namespace forwarddelay

void JudgeForwardDelays(const ForwardDelayStamps& stamps)
{
    // One short array is enough to stop before anything is judged. Stamps beyond the tenth are
    // ignored.
    for (const std::vector<std::uint64_t>* array : {&stamps.primaryRequests, &stamps.primaryResponses,
                                                    &stamps.secondaryRequests, &stamps.secondaryResponses})
        if (array->size() < kForwardDelayReads) {
            ConfigLog().Fail("Could not get enough data from Primary and Secondary analyzers.");
            return;
        }
    for (std::size_t k = 0; k < kForwardDelayReads; ++k) {
        const auto read = static_cast<unsigned>(k + 1);
        // Stamps with the same index belong to the same read. A request seen at 1000000 ns and at
        // 1400000 ns gives 400000 ns, which passes.
        const std::uint64_t request = ForwardDelayNs(stamps.primaryRequests[k], stamps.secondaryRequests[k]);
        ConfigLog().Info("\nRead Request %u Forward Delay: %llu ns", read, static_cast<unsigned long long>(request));
        forwarddelay::JudgeOneDelay("Read Request", read, request);
        const std::uint64_t response = ForwardDelayNs(stamps.primaryResponses[k], stamps.secondaryResponses[k]);
        ConfigLog().Info("Read Response %u Forward Delay: %llu ns", read, static_cast<unsigned long long>(response));
        forwarddelay::JudgeOneDelay("Read Response", read, response);
        FlushOutput(true);
    }
}
