#pragma once
// A host-interface loopback path from the host interface through the router under test's port
// to the exerciser below it and back (HopID 8, rings 1), as the chapter 5 exerciser tests on DFP
// set-ups build it while the exerciser is paused; guarded while it stands, so a test that throws
// leaves no path behind.
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/FlowControl.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "groundwork/SafeString.h"

#include <cstdint>

class Tests;

class ExerciserLoopback
{
public:
    // Finds the router under test, its port to the exerciser and the host interface; sets nothing up.
    explicit ExerciserLoopback(Tests& fixture);

    // The path set up with the flow control and credits, the guard armed.
    void setUp(FLOW_CONTROL flowControl, EForceTestCredits credits);
    // The path torn down, the guard disarmed.
    void tearDown();

    // The router under test's route in HAL text, and its port to the exerciser.
    const CSafeString& route() const { return m_rut; }
    std::uint8_t port() const { return m_port; }

private:
    SETUP_TYPE m_type;
    CSafeString m_rut;
    CSafeString m_exerciser;
    std::uint8_t m_port;
    std::uint8_t m_hostInterface;
    CTestCleanerHostInterfacePathOneSided m_guard;
};
