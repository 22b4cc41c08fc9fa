// Configuration-space dword reads through the control port, its rings and the
// simulated fabric, two routers deep: the round trip the operator waits on.

#include "BenchFigures.h"
#include "ReadTiming.h"

#include "benchsim/BenchBuilder.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelDriver.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <stdexcept>

namespace {

// Both links of the chain have trained by then.
constexpr auto kTraining = std::chrono::milliseconds(300);

} // namespace

std::unique_ptr<ScopedBench> InstallTwoDeepBench()
{
    // device(0, 1) puts Device 1 on adapter 1 of the host, and device(1, 3) puts Device 2 on
    // adapter 3 of Device 1.
    auto bench = std::make_unique<ScopedBench>(BenchBuilder().host().device(0, 1).device(1, 3).buildUnique());
    // The wait goes through Clock, and the bench is handed over only after it, so callers can read
    // Device 2 at once.
    Clock::sleep_for(kTraining);
    return bench;
}

ReadFigures MeasureControlPortReads(int reads)
{
    // The access object and the manager refer to each other: the manager is built on the access
    // object, which then gets the manager's address before initInterface is called. The rings and
    // the port are built on both.
    HostInterfaceAccess access;
    KestrelDriver driver;
    KestrelMng manager(access, driver);
    access.SetKestrelMng(&manager);
    access.initInterface();
    TXRingManager tx(0, 32, 256, RingManager::RAW_MODE, false, access, manager);
    RXRingManager rx(0, 32, 256, RingManager::RAW_MODE, false, 0, 0, 0, access, true, 0, 0, 0, 0, manager);
    USB4ControlPortAccess port(access, manager);
    port.SetControlPortAccessRings({&tx}, {&rx});

    // The hops are listed from the host outwards, adapter 1 and then adapter 3.
    const RouteString device2(1, 3, 0, 0, 0, 0, 0);
    const ReadFigures figures = TimeReads(reads, [&](int i) {
        unsigned int value = 0;
        // A failed read throws, so it cannot enter the figures as a quick one.
        if (port.ReadDwordFromUSB4ConfigSpace(device2, 0, USB4_ROUTER_CONFIGURATION_SPACE,
                                              static_cast<unsigned short>(i % 8), value, nullptr, false) != NO_ERROR)
            throw std::runtime_error("a read two routers deep failed");
    });
    // The port lets go of the rings before their flow is disabled, while tx and rx still exist.
    port.UnsetControlPortAccessRings();
    tx.TxRingDisableFlow();
    rx.RxRingDisableFlow();
    return figures;
}
