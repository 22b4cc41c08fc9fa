#pragma once
// The HAL on a simulated USB4 fabric, initialised as a suite initialises it
// (a USB4 helper first, then the HAL on segment 0, which opens the PCI
// access on the bench's PCI tree); the clock moves only when someone waits.
#include "BenchRoutes.h"
#include "FabricTestsLog.h"

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "groundwork/Clock.h"

#include <optional>

class HalTest : public LoggedTest
{
protected:
    HalTest();
    ~HalTest() override;

    void InitOn(const BenchBuilder& builder);
    Bench& TheBench() const { return **m_Bench; }

    PollingClock m_Clock;
    ClockOverride m_Installed{m_Clock};

private:
    std::optional<ScopedBench> m_Bench;
};
