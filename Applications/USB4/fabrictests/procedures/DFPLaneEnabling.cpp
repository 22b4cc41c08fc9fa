/*
 * Turns on both lanes of each downstream facing USB4 port of a router and then resets that port.
 * EnableDFPLanes walks the adapter list and does the shared work, and the two public functions
 * differ only in the reset step they hand to it: a wait and the logged procedure, or the bare bit
 * pulse. The receive ring is cleared after each port, so that later reads do not meet leftovers of
 * its reset.
 */
#include "fabrictests/procedures/DFPLaneEnabling.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <string>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

// Pulses Downstream Port Reset itself, without the logged procedure.
void PulsePortReset(const std::string& route, std::uint8_t adapter)
{
    // Zero means that the adapter has no such capability; going on would place PORT_CS_19 at an
    // offset that belongs to something else.
    const unsigned char port = findCapabilityPointer(route.c_str(), adapter, USB4_PORT_CAPABILITY);
    if (port == 0) {
        CAppState::Log()->Warning("Capability %u was not found in port %u, router %s.",
                                  static_cast<unsigned>(USB4_PORT_CAPABILITY), static_cast<unsigned>(adapter),
                                  route.c_str());
        return;
    }
    const auto cs19 = static_cast<std::uint16_t>(port + PORT_CS_19);
    WritePortField(route, adapter, cs19, kDownstreamPortReset, 1);
    // The bit is held at 1 for this time, and the write after it ends the reset.
    Clock::sleep_for(10ms);
    WritePortField(route, adapter, cs19, kDownstreamPortReset, 0);
}

// Enables both lanes of every downstream facing USB4 port and resets the port with `reset`.
template <typename Reset>
void EnableDFPLanes(const CSafeString& route, Reset reset)
{
    try {
        const std::string text(route.get());
        const std::uint8_t upstream = static_cast<std::uint8_t>(kUpstreamAdapter.get(ReadRouter(text, ROUTER_CS_1)));
        for (const AdapterListEntry& entry : getAdapterList(sv_wrapper(text), false, false)) {
            // Drops only the upstream adapter itself; its lane 1 gets past this test and is left
            // out by the primary check below.
            if (entry.m_type != ADAPTER_TYPE_LANE || entry.m_adapter == upstream)
                continue;
            const std::uint8_t lane0 = entry.m_adapter;
            // Each port is handled once, from its lane 0. With adapters 1 to 4 and upstream 1,
            // adapter 2 is skipped here, 3 handles both 3 and 4, and 4 is skipped again.
            if (!ConfigurationSpaceAccess::isPrimaryPort(lane0, text.c_str(), EXERCISER_NO_DELAY)) {
                HALClearAndAckRxRing();
                continue;
            }
            const auto lane1 = static_cast<std::uint8_t>(lane0 + 1);
            const std::uint16_t offset0 = LaneCapabilityOrFirst(text, lane0);
            const std::uint16_t offset1 = LaneCapabilityOrFirst(text, lane1);
            ConnectionManager::enableLaneDownstream(route, lane0, offset0);
            ConnectionManager::enableLaneDownstream(route, lane1, offset1);
            reset(text, lane0);
            // The plug and link notifications of the reset are no answers.
            HALClearAndAckRxRing();
        }
    } catch (const TEST_STATUS& status) {
        // Only a bare status gets this line before it goes on to the caller; other exception types
        // pass without it.
        CAppState::Log()->Error("In testCommon::enableSetupDFPLanes(...)");
        throw status;
    }
}

} // namespace

void enableSetupDFPLanes(const CSafeString& route)
{
    EnableDFPLanes(route, [&](const std::string&, std::uint8_t lane0) {
        Clock::sleep_for(200ms);
        initiateDownstreamPortReset(route, lane0);
    });
}

void enableAndResetSetupDFPLanes(const CSafeString& route)
{
    EnableDFPLanes(route, PulsePortReset);
}
