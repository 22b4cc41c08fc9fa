#include "fabrictests/procedures/PCIePath.h"

#include "fabrictests/procedures/PCIConfigSpace.h"
#include "procedures/internal/PCIePathAdapters.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/state/ServiceHelper.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"

namespace {

using namespace pciepath;

void Disable(const CSafeString& route, std::uint8_t adapter, unsigned short capability)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.get(), adapter, "PORT", capability, 0, kPathEnable, false);
}

void RemovePath(const CSafeString& route, std::uint8_t adapter)
{
    ConnectionManager::tearDownPathSingleHop(route, adapter, kPcieHopId);
}

// One hop: the downstream end's PCIe down adapter, and with both ends the
// upstream end's PCIe up adapter; paths of the PCIe adapters and lane adapters go.
struct PCIePathTeardownHop {
    CSafeString downstream;
    CSafeString upstream;
    const TunnelingAdapters& adapters;
    unsigned short downstreamCapability; // 0: look it up
    bool bothEnds;
};

void TearDown(const PCIePathTeardownHop& hop)
{
    const TunnelingAdapters& a = hop.adapters;
    const unsigned short up = hop.bothEnds ? getPcieAdapterCapability(hop.upstream, a.m_ufpPCIeAdapter) : 0;
    const unsigned short down = hop.downstreamCapability != 0 ? hop.downstreamCapability
                                                                : getPcieAdapterCapability(hop.downstream, a.m_dfpPCIeAdapter);
    Disable(hop.downstream, a.m_dfpPCIeAdapter, down);
    if (hop.bothEnds)
        Disable(hop.upstream, a.m_ufpPCIeAdapter, up);
    RemovePath(hop.downstream, a.m_dfpPCIeAdapter);
    if (hop.bothEnds) {
        RemovePath(hop.upstream, a.m_ufpLaneAdapter);
        RemovePath(hop.upstream, a.m_ufpPCIeAdapter);
    }
    RemovePath(hop.downstream, a.m_dfpLaneAdapter);
    FlushOutput(true);
}

} // namespace

void tearDownPCIePath(SETUP_TYPE type, const CSafeString& first, const CSafeString& second,
                      TunnelingAdapters& pathAdapters, TunnelingAdapters& hostHopAdapters, TearDownPorts ports)
{
    try {
        FlushOutput(true);
        Log().Info("Tearing down PCIe path %s...\n", first);
        RequireAdapters(type, pathAdapters, hostHopAdapters);
        const bool twoHops = TwoHops(type);
        const std::uint8_t hostDown = twoHops ? hostHopAdapters.m_dfpPCIeAdapter : pathAdapters.m_dfpPCIeAdapter;
        const unsigned short hostCapability = getPcieAdapterCapability(kHostRouter, hostDown);

        const bool bothEnds = ports == TEARDOWN_BOTH_ENDS;
        switch (type) {
        case AN_HOST_DFP1:
            Log().Info("Tearing down PCIe path.");
            TearDown({kHostRouter, second, pathAdapters, hostCapability, bothEnds});
            break;
        case AN_HUB_UFP1:
        case AN_DEV_UFP1:
            Log().Info("Tearing down PCIe path.");
            TearDown({kHostRouter, first, pathAdapters, hostCapability, bothEnds});
            break;
        case AN_HUB_UFP2:
        case AN_HUB_DFP1:
        case AN_HUB_DFP2:
            Log().Info("Tearing down PCIe path.");
            TearDown({first, second, pathAdapters, 0, bothEnds});
            TearDown({kHostRouter, first, hostHopAdapters, hostCapability, true});
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        Log().Fail("Error while tearing down PCIe path.");
        if (CAppState::HelperCreated())
            CAppState::Helper()->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, false);
        else
            Log().Fail("%s", error.what());
    } catch (TEST_STATUS) {
        Log().Fail("Error while tearing down PCIe path.");
    }
}
