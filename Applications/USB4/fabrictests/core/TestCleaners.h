#pragma once
// Scope guards that undo a test's set-up however the test ends. Each is a
// plain record that the test fills in (aggregate initialisation) once the
// state change is made, declared after the fixture so that it runs before the
// fixture goes. The destructor pauses user aborts while it undoes the change,
// reports every failure itself and lets nothing out.
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

class TestAnalyzer;

// Stops the exerciser (m_stopExerciser) and the analyzer, saving the trace
// under m_testName (m_stopAnalyzer), releases the script engine and the analyzer.
struct CTestCleanerAnalyzer
{
    ~CTestCleanerAnalyzer();
    // The same stops with the given trace name, between iterations of a test:
    // user aborts and the analyzer are left as they are.
    void cleanupBetweenTestIterations(sv_wrapper traceName);

    // Not owned: the fixture's analyzer wrapper.
    TestAnalyzer* m_analyzer;
    // Some analyzer takes part (usage other than 3).
    bool m_stopAnalyzer;
    // The exerciser is the link partner (usage 1).
    bool m_stopExerciser;
    CSafeString m_testName;
};

// Switches time synchronisation off on the link between the two routers,
// the upstream router of the link first, as the test switched it on.
struct CTestCleanerTMUMode
{
    ~CTestCleanerTMUMode();

    SETUP_TYPE m_setupType;
    CSafeString m_upstreamRoute;
    CSafeString m_downstreamRoute;
};

// Turns the automatic processing of hot-plug events back on and clears and
// acknowledges receive ring 0; always acts.
struct CTestCleanerPlugProcessing
{
    ~CTestCleanerPlugProcessing();
};

// Tears down a host-interface loopback path whose far end is gone (one router).
struct CTestCleanerHostInterfacePathOneSided
{
    ~CTestCleanerHostInterfacePathOneSided();

    bool m_active;
    SETUP_TYPE m_setupType;
    // The router at the far end of the loopback path.
    CSafeString m_route;
    // The adapter through which that router is connected.
    std::uint8_t m_adapter;
    // The host router's host-interface adapter.
    std::uint8_t m_hostInterfaceAdapter;
    std::uint8_t m_hopId;
    std::uint8_t m_txRing;
    std::uint8_t m_rxRing;
};

// Tears down a host-interface loopback path through two routers.
struct CTestCleanerHostInterfacePath
{
    ~CTestCleanerHostInterfacePath();

    bool m_active;
    SETUP_TYPE m_setupType;
    CSafeString m_route1;
    CSafeString m_route2;
    std::uint8_t m_adapter1;
    std::uint8_t m_adapter2;
    std::uint8_t m_hopId;
    std::uint8_t m_txRing;
    std::uint8_t m_rxRing;
};

// Tears down the host-interface loopback paths 1 to m_count still set up (path k: HopID k + 7,
// transmit and receive ring k), in increasing order; the first failure stops it.
struct CTestCleanerMultipleHostInterfacePaths
{
    ~CTestCleanerMultipleHostInterfacePaths();

    std::uint16_t m_count = 0;
    SETUP_TYPE m_setupType{};
    CSafeString m_rutRoute;
    CSafeString m_partnerRoute;
    std::uint8_t m_laneAdapter = 0;
    std::uint8_t m_hostInterfaceAdapter = 0;
};

// Disables the path's two rings and tears down its one hop.
struct CTestCleanerPathSingleHop
{
    ~CTestCleanerPathSingleHop();

    bool m_active;
    // The router that holds the hop.
    CSafeString m_route;
    std::uint8_t m_adapter;
    std::uint8_t m_hopId;
    std::uint8_t m_txRing;
    std::uint8_t m_rxRing;
};
