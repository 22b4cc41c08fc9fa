#pragma once
// The HAL on a simulated bench, initialised as a suite initialises it: a USB4
// helper first, then HALInit on segment 0. The clock is manual (every ring
// wait passes at once) and the links have trained; HALRelease runs at the end.

#include "FabricTestSupport.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/hostif/HostInterface.h"
#include "groundwork/Clock.h"

#include <optional>
#include <string>
#include <vector>

class HalTest : public LoggingTest
{
protected:
    HalTest();
    ~HalTest() override;

    // Installs the bench and lets its links train.
    void Install(BenchBuilder const& builder);
    // Installs the bench, initialises the HAL on it and writes every router's
    // topology ID, so that requests reach past it and its adapters answer.
    void InitOn(BenchBuilder const& builder);
    // The same without the topology IDs: the routers wait to be enumerated.
    void InitOnUnenumerated(BenchBuilder const& builder);
    // Writes the topology IDs (ROUTER_CS_2 and 3) of the router at `route` and,
    // with `below`, of every router below it, parents first, as enumeration does.
    void WriteTopologyIds(fabric::Route const& route = {}, bool below = true);
    bool Logged(std::string const& text) const;
    std::uint64_t Mark() const;
    // Control frames the fabric received from the host since the mark.
    std::vector<std::vector<std::uint8_t>> SentSince(std::uint64_t mark) const;
    fabric::Fabric& TheFabric() const { return *(*m_bench)->find<fabric::Fabric>(); }
    HostInterface& TheHostInterface() const { return *(*m_bench)->find<HostInterface>(); }

    ManualClock m_clock;
    ClockOverride m_installed{m_clock};
    std::optional<ScopedBench> m_bench;
};

// Route texts of the small topologies: seven numbers, level 7 first.
inline constexpr char const* kDevice1Text = "0 0 0 0 0 0 1";
inline constexpr char const* kDevice2Text = "0 0 0 0 0 3 1";

//   [Host]
//     1 |
//   [Device 1]
//     3 |
//   [Device 2]
BenchBuilder TwoDeepBench();
