#pragma once
// The scope guards of the PCIe tests, armed once the change they undo is made
// and declared after what they guard: TMU switched off again, the PCIe path
// torn down again, however the adapter's turn ends. Both pause user aborts
// while they work; neither lets anything leave its destructor.
#include "fabrictests/procedures/PCIePath.h"

#include <cstdint>

class PCIeServices;

// The time-sync packet interval the PCIe tests switch TMU on with.
inline constexpr std::uint16_t PCIE_TIME_SYNC_INTERVAL = 1000;

struct CPCIeTMUCleaner
{
    ~CPCIeTMUCleaner();

    // Not owned.
    PCIeServices* m_pcieServices = nullptr;
    // What the owner last applied; an interval of 0 leaves nothing to restore.
    bool m_enabled = false;
    std::uint16_t m_interval = 0;
};

struct CPCIePathCleaner
{
    ~CPCIePathCleaner();

    // Not owned.
    PCIeServices* m_pcieServices = nullptr;
    bool m_armed = false;
    TearDownPorts m_ports = TEARDOWN_BOTH_ENDS;
};

// TMU on between the set-up's routers, then the PCIe path up for the adapter
// under test (with its 15-second wait), each guard armed once its change is made.
void EnableGuardedTMU(PCIeServices& services, CPCIeTMUCleaner& tmuGuard);
void SetUpGuardedPath(PCIeServices& services, CPCIePathCleaner& pathGuard);
void SetUpGuardedTunnel(PCIeServices& services, CPCIeTMUCleaner& tmuGuard, CPCIePathCleaner& pathGuard);
