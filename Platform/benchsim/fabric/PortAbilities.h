#pragma once
// What the USB4 port of a lane adapter supports, as its lane adapter
// capability advertises it: the speeds and widths its link can run at and
// the low-power states it can enter. It comes from the bench's word on the
// port's router and on the link its cable makes.

#include <cstdint>

#include "benchsim/fabric/FabricSpec.h"

namespace fabric {

class Adapter;

struct PortAbilities {
    unsigned generation = 0;  // the fastest speed
    std::uint32_t speeds = 0; // Supported Link Speeds: the speed codes up to `generation`
    std::uint32_t widths = 0; // Supported Link Widths: regs::SUPPORTED_WIDTH_* bits
    ClxSupport clx;
};

PortAbilities AbilitiesOf(const Adapter& lane);
// The speed codes of every generation up to `generation`.
std::uint32_t SpeedsUpTo(unsigned generation);

} // namespace fabric
