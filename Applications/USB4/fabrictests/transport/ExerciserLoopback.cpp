#include "fabrictests/transport/ExerciserLoopback.h"

#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/AdapterLists.h"

namespace {

constexpr unsigned short kExerciserLoopbackHopId = 8;
constexpr unsigned short kExerciserLoopbackRing = 1;
constexpr const char* kExerciserLoopbackHostRoute = "0 0 0 0 0 0 0";

CSafeString HalRouteOf(Router& router)
{
    RouteString route = router.m_topologyId;
    return route.ToHALFormatString();
}

} // namespace

ExerciserLoopback::ExerciserLoopback(Tests& fixture)
    : m_type(fixture.m_setup.m_setupType),
      m_rut(HalRouteOf(fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest()))),
      m_exerciser(HalRouteOf(fixture.m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM))),
      m_port(fixture.m_setup.getAdapterNumberForConnectedRouter(
          fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest()))),
      m_hostInterface(getHIAdapter(kExerciserLoopbackHostRoute)),
      m_guard{false, m_type, m_rut, m_port, m_hostInterface, kExerciserLoopbackHopId, kExerciserLoopbackRing, kExerciserLoopbackRing}
{
}

void ExerciserLoopback::setUp(FLOW_CONTROL flowControl, EForceTestCredits credits)
{
    setupHostInterfaceLoopBackPath(m_rut, m_exerciser, m_port, m_hostInterface, m_type, flowControl, kExerciserLoopbackHopId,
                                   kExerciserLoopbackRing, kExerciserLoopbackRing, credits, false, false, 0, CONFIGURE_RINGS);
    m_guard.m_active = true;
}

void ExerciserLoopback::tearDown()
{
    tearDownHostInterfaceLoopBackPath(m_type, m_rut, m_port, m_hostInterface, kExerciserLoopbackHopId, kExerciserLoopbackRing,
                                      kExerciserLoopbackRing, CONFIGURE_RINGS);
    m_guard.m_active = false;
}
