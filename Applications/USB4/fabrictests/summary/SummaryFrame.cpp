/*
 * Initialises the test, builds the routers and then applies the link mode to them; the host is
 * fetched last from the fixture's set-up, which must outlive it.
 */
#include "fabrictests/summary/SummaryFrame.h"

#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"

Router& BuildSummaryTopology(Tests& fixture)
{
    testInit(0);
    fixture.m_setup.buildRoutersFromHardware();
    fixture.m_setup.configureTopologyLinkMode(
        {SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_UNTOUCHED},
        SetupAdapter::RSFEC_ON);
    return fixture.m_setup.getRouter(ROLE_HOST_COMPLIANT);
}
