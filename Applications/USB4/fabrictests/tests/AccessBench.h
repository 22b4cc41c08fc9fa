#pragma once
// The HAL on a simulated bench as a suite's initialisation leaves it (a USB4
// helper, HALInit on segment 0), with a captured log and the clock running a
// thousand times faster, so that the 500 ms waits of the access classes end
// quickly. The routes and small topologies the access tests use:
//
//   [Host]            route "0 0 0 0 0 0 0"
//     1 |
//   [Device]          route "0 0 0 0 0 0 1"
#include "BenchRoutes.h"
#include "CapturedAppState.h"
#include "ThrownText.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The host's lane 0 adapter that faces the device.
inline constexpr unsigned char kHostPort = 1;

class AccessBenchTest : public ::testing::Test
{
protected:
    AccessBenchTest();
    ~AccessBenchTest() override;

    // Installs the bench, lets its links train, initialises the HAL and writes
    // every router's topology ID, as enumeration leaves it.
    void InitOn(const BenchBuilder& builder);
    // The same without the topology IDs: the routers wait to be enumerated.
    void InitOnUnenumerated(const BenchBuilder& builder);
    // What enumeration leaves in a router: its topology ID, marked valid (a
    // version 2 router notifies completions only then). low: bits 31:0.
    static void GiveTopologyId(const char* route, std::uint32_t low);
    // Host and one device router of the given USB4 version.
    static BenchBuilder HostAndDevice(unsigned version = 1);

    std::vector<benchtest::CapturedEntry> Entries() const { return m_state.Entries(); }
    // The first entry holding the text, or null.
    std::optional<benchtest::CapturedEntry> Find(const std::string& text) const;
    bool Logged(const std::string& text) const { return Find(text).has_value(); }
    // The status of the first entry holding the text; 0xFFFFFFFF when none does.
    TEST_STATUS StatusOf(const std::string& text) const
    {
        const std::optional<benchtest::CapturedEntry> entry = Find(text);
        return entry ? entry->status : 0xFFFFFFFF;
    }
    // Every status written, or'ed.
    TEST_STATUS StatusesLogged() const;
    // Whether a fail or an abort was written.
    bool Failed() const { return (StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT)) != 0; }
    void ClearLog() { m_state.Clear(); }
    fabric::Fabric& TheFabric() const { return *(*m_bench)->find<fabric::Fabric>(); }

    ScaledClock m_clock{1000};
    ClockOverride m_installed{m_clock};
    benchtest::CapturedAppState m_state{"FabricTests"};
    std::optional<ScopedBench> m_bench;
};

