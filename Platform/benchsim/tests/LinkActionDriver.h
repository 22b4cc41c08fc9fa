#pragma once
// Exerciser link actions applied straight to a fabric, without a program: the
// tests of what an action does to the routers.
#include <string_view>

#include "benchsim/fabric/ControlPacketCodec.h"

namespace fabric {
class Fabric;
}

// Applies one action line ("OrderedSetError Lane 0", without the "Link" word)
// on the link of the device router at `exerciser` at once; the test fails for
// a line the action kinds refuse.
void ApplyLinkAction(fabric::Fabric& fabric, const fabric::Route& exerciser, std::string_view line);
