#include "fabrictests/procedures/HostInterfaceRestart.h"

#include "procedures/internal/LinkFields.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <bitset>

using namespace linkfields;

namespace {
constexpr std::uint64_t kExerciserTransitionToCL0 = 15000;
}

unsigned char findCapabilityPointer(const char* route, unsigned char adapter, ECapabilityID id)
{
    const std::string text(route);
    unsigned offset = kFirstCapabilityPointer.get(ReadPort(text, adapter, ADP_CS_1));
    // A list that points back at a capability already read ends the walk.
    std::bitset<256> visited;
    while (offset != 0 && !visited[offset]) {
        visited[offset] = true;
        const std::uint32_t header = ReadPort(text, adapter, static_cast<std::uint16_t>(offset));
        if (kCapabilityId.get(header) == static_cast<std::uint32_t>(id))
            return static_cast<unsigned char>(offset);
        offset = kNextCapability.get(header);
    }
    return 0;
}

void SetExerciserConnectTiming(SETUP_TYPE type)
{
    if (!isExerciserSetupType(type) || ConnectionManager::TRANSITION_TO_CL0 >= kExerciserTransitionToCL0)
        return;
    ConnectionManager::TRANSITION_TO_CL0 = kExerciserTransitionToCL0;
    CAppState::Log()->Info("Using %lums CL0 transition timer for exerciser.",
                           static_cast<unsigned long>(kExerciserTransitionToCL0));
}
