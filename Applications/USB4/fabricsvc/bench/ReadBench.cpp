// Configuration-space dword reads through the control port, its rings and the
// simulated fabric, two routers deep: the round trip the operator waits on.

#include "BenchFigures.h"

#include "CapturedAppState.h"
#include "benchsim/BenchBuilder.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelDriver.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "groundwork/Clock.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kReads = 100000;
// Both links of the chain have trained by then.
constexpr auto kTraining = std::chrono::milliseconds(300);
using Wall = std::chrono::steady_clock;

} // namespace

ReadFigures MeasureReads()
{
    benchtest::CapturedAppState state("ControlPortBench");
    //   [Host]
    //     1 |
    //   [Device 1]
    //     3 |
    //   [Device 2]
    ScopedBench bench = BenchBuilder().host().device(0, 1).device(1, 3).install();
    Clock::sleep_for(kTraining);

    HostInterfaceAccess access;
    KestrelDriver driver;
    KestrelMng manager(access, driver);
    access.SetKestrelMng(&manager);
    access.initInterface();
    TXRingManager tx(0, 32, 256, RingManager::RAW_MODE, false, access, manager);
    RXRingManager rx(0, 32, 256, RingManager::RAW_MODE, false, 0, 0, 0, access, true, 0, 0, 0, 0, manager);
    USB4ControlPortAccess port(access, manager);
    port.SetControlPortAccessRings({&tx}, {&rx});

    const RouteString device2(1, 3, 0, 0, 0, 0, 0);
    std::vector<double> microseconds;
    microseconds.reserve(kReads);
    for (int i = 0; i < kReads; ++i) {
        unsigned int value = 0;
        const auto start = Wall::now();
        const EUSB4EventCode result = port.ReadDwordFromUSB4ConfigSpace(
            device2, 0, USB4_ROUTER_CONFIGURATION_SPACE, static_cast<unsigned short>(i % 8), value, nullptr, false);
        microseconds.push_back(std::chrono::duration<double, std::micro>(Wall::now() - start).count());
        if (result != NO_ERROR)
            throw std::runtime_error("a read two routers deep failed");
    }
    port.UnsetControlPortAccessRings();
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}
