#include "benchsim/fabric/PortAbilities.h"

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;

std::uint32_t SpeedsUpTo(unsigned generation)
{
    std::uint32_t speeds = 0;
    for (const LinkGeneration& known : kLinkGenerations)
        if (known.generation <= generation)
            speeds |= known.speedCode;
    return speeds;
}

PortAbilities AbilitiesOf(const Adapter& lane)
{
    const Link* link = lane.link();
    PortAbilities abilities;
    abilities.clx = lane.router().spec().clx;
    if (!link) {
        abilities.generation =
            lane.router().version() >= 2 ? model::kUnlinkedGenerationV2 : model::kUnlinkedGenerationV1;
    } else {
        const LinkSpec& spec = link->spec();
        const bool device = &lane.router() == &link->child();
        abilities.generation = device && spec.deviceGeneration ? spec.deviceGeneration : spec.generation;
    }
    abilities.speeds = SpeedsUpTo(abilities.generation);
    const bool gen4 = abilities.generation >= 4;
    // A port that cannot bond its lanes supports x1 only, unless it runs Gen 4 on both.
    const bool x2 = !link || (link->spec().width == 2 && link->spec().bonding) || gen4;
    abilities.widths = SUPPORTED_WIDTH_X1 | (x2 ? SUPPORTED_WIDTH_X2 : 0);
    if (gen4 && (!link || link->spec().asymmetric))
        abilities.widths |= SUPPORTED_WIDTH_ASYM_TX | SUPPORTED_WIDTH_ASYM_RX;
    return abilities;
}

} // namespace fabric
