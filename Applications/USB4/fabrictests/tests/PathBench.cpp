#include "PathBench.h"

#include "BenchTopologyIds.h"
#include "benchsim/fabric/Fabric.h"

#include "AppStateHarness.h"
#include "LineCapturingLogger.h"
#include "PlugEvents.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/rings/RingManager.h"

#include <chrono>
#include <sstream>

using namespace std::chrono_literals;

namespace {

std::vector<PathBenchLine>& Captured()
{
    static std::vector<PathBenchLine> lines;
    return lines;
}

} // namespace

PathBenchTest::PathBenchTest()
    : m_harness(std::make_unique<conformtest::AppStateHarness>(QStringList{}, QStringList{},
                                                                benchtest::MakeLineCapturingLogger(Captured())))
{
    CAppState::ZelLogVerbosityLevel(Diagnostic);
    Captured().clear();
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
}

PathBenchTest::~PathBenchTest()
{
    HALRelease();
    RingManager::SetDefaultTimeout();
    m_bench.reset();
    CAppState::RemoveHelper();
    m_harness.reset();
    Captured().clear();
}

void PathBenchTest::InitOn(BenchBuilder const& builder)
{
    m_bench.reset();
    m_bench.emplace(builder.buildUnique());
    m_clock.advance(1s);
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    benchtest::WriteTopologyIds(*(*m_bench)->find<fabric::Fabric>());
    ClearLines();
}

void PathBenchTest::Enumerate(char const* routeText, std::uint8_t notificationMs)
{
    // ROUTER_CS_2/3: the Topology ID, level 1 in the low byte; the text
    // names level 7 first.
    std::istringstream text(routeText);
    unsigned levels[7] = {};
    for (int i = 6; i >= 0; --i)
        text >> levels[i];
    std::uint32_t low = 0, high = 0;
    for (int i = 0; i < 4; ++i)
        low |= levels[i] << (8 * i);
    for (int i = 4; i < 7; ++i)
        high |= levels[i] << (8 * (i - 4));
    EUSB4EventCode* none = nullptr;
    HALWriteDwordWithMaskToUSB4ConfigSpace(routeText, 0, "DEVICE", 4, notificationMs, 0xFF, none);
    HALWriteDwordToUSB4ConfigSpace(routeText, 0, "DEVICE", 2, low, none);
    HALWriteDwordToUSB4ConfigSpace(routeText, 0, "DEVICE", 3, high | 0x80000000u, none);
    ClearLines();
}

void PathBenchTest::InjectPlugEvent(char const* routeText, std::uint8_t adapter, bool unplug)
{
    ASSERT_TRUE(SendPlugEvent(TheFabric(), routeText, adapter, unplug));
}

std::vector<PathBenchLine> const& PathBenchTest::Lines() const { return Captured(); }

void PathBenchTest::ClearLines() { Captured().clear(); }

bool PathBenchTest::Logged(std::string const& text) const { return CountLogged(text) > 0; }

std::size_t PathBenchTest::CountLogged(std::string const& text) const
{
    std::size_t count = 0;
    for (PathBenchLine const& line : Lines())
        if (line.text.find(text) != std::string::npos)
            ++count;
    return count;
}

BenchBuilder HubBench()
{
    BenchBuilder builder;
    builder.host().device(0, 1).device(1, 3);
    return builder;
}
