#pragma once
// The HAL on a simulated bench for the procedures that drive paths, hot plug
// events and time synchronisation: a USB4 helper, HALInit on segment 0, a
// manual clock (every wait passes at once) and the links trained. Every
// logged line is kept.

#include "LineCapturingLogger.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "groundwork/Clock.h"
#include "groundwork/TestStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace conformtest {
struct AppStateHarness;
}

using PathBenchLine = benchtest::LoggedLine;

class PathBenchTest : public ::testing::Test
{
protected:
    PathBenchTest();
    ~PathBenchTest() override;

    // Installs the bench, lets its links train, initialises the HAL and writes
    // every router's topology ID, as enumeration leaves it.
    void InitOn(BenchBuilder const& builder);
    // Gives the router its topology ID and sets it valid, as enumeration does,
    // so that it reports hot plug events; notificationMs is its resend time.
    void Enumerate(char const* routeText, std::uint8_t notificationMs);
    // A hot plug event as if a router had sent it, straight into receive ring 0.
    void InjectPlugEvent(char const* routeText, std::uint8_t adapter, bool unplug);
    fabric::Fabric& TheFabric() const { return *(*m_bench)->find<fabric::Fabric>(); }
    Bench& TheBench() const { return **m_bench; }

    std::vector<PathBenchLine> const& Lines() const;
    void ClearLines();
    bool Logged(std::string const& text) const;
    std::size_t CountLogged(std::string const& text) const;

    ManualClock m_clock;
    ClockOverride m_installed{m_clock};
    std::optional<ScopedBench> m_bench;

private:
    std::unique_ptr<conformtest::AppStateHarness> m_harness;
};

// The text of what f throws, or "" when it throws nothing.
template <typename F>
std::string ThrownBy(F&& f)
{
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return {};
}

// Route texts of the small topologies: seven numbers, level 7 first.
inline constexpr char const* kHostText = "0 0 0 0 0 0 0";
inline constexpr char const* kRutText = "0 0 0 0 0 0 1";
inline constexpr char const* kFarText = "0 0 0 0 0 3 1";

//   [Host] HI 5
//     1 |
//   [Router under test] 0 0 0 0 0 0 1
//     3 |
//   [Compliance device] 0 0 0 0 0 3 1
BenchBuilder HubBench();
