#include "AccessBench.h"

#include "BenchTopologyIds.h"
#include "benchsim/fabric/Fabric.h"

#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

AccessBenchTest::AccessBenchTest() { InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT); }

AccessBenchTest::~AccessBenchTest()
{
    // A failed test shows what was logged.
    if (HasFailure())
        for (const benchtest::CapturedEntry& entry : m_state.Entries())
            std::printf("  log 0x%08X: %s\n", entry.status, entry.text.c_str());
    if (Usb4HelperCreated())
        HALRelease();
    m_bench.reset();
    if (CAppState::HelperCreated())
        CAppState::RemoveHelper();
}

void AccessBenchTest::InitOn(const BenchBuilder& builder)
{
    InitOnUnenumerated(builder);
    benchtest::WriteTopologyIds(TheFabric());
    m_state.Clear();
}

void AccessBenchTest::InitOnUnenumerated(const BenchBuilder& builder)
{
    // A test that tries several benches releases the HAL of the one before.
    if (m_bench)
        HALRelease();
    m_bench.reset();
    m_bench.emplace(builder.buildUnique());
    Clock::sleep_for(1s);
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    m_state.Clear();
}

void AccessBenchTest::GiveTopologyId(const char* route, std::uint32_t low)
{
    constexpr unsigned short ROUTER_CS_2 = 2;
    constexpr unsigned short ROUTER_CS_3 = 3;
    constexpr unsigned int kTopologyIdValid = 0x80000000;
    HALWriteDwordToUSB4ConfigSpace(route, 0, "DEVICE", ROUTER_CS_2, low, nullptr);
    HALWriteDwordWithMaskToUSB4ConfigSpace(route, 0, "DEVICE", ROUTER_CS_3, kTopologyIdValid, kTopologyIdValid, false);
}

BenchBuilder AccessBenchTest::HostAndDevice(unsigned version)
{
    BenchBuilder builder;
    builder.host().version(version).device(0, 1).version(version);
    return builder;
}

std::optional<benchtest::CapturedEntry> AccessBenchTest::Find(const std::string& text) const
{
    for (const benchtest::CapturedEntry& entry : m_state.Entries())
        if (entry.text.find(text) != std::string::npos)
            return entry;
    return std::nullopt;
}

TEST_STATUS AccessBenchTest::StatusesLogged() const
{
    TEST_STATUS all = TEST_STATUS_PASS;
    for (const benchtest::CapturedEntry& entry : m_state.Entries())
        all |= entry.status;
    return all;
}
