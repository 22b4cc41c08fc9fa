#include "fabrictests/logical/ExerciserPort.h"

#include "fabrictests/core/Tests.h"
#include "fabricsvc/texts/USB4Values.h"

PortLanes FindPortLanes(Tests& fixture)
{
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    const std::uint8_t lane0 = fixture.m_setup.getAdapterNumberForConnectedRouter(rut);
    return {rut.m_topologyId.ToHALFormatString(), lane0, rut.getAdapterCapabilityOffset(lane0, LANE_CAPABILITY)};
}
