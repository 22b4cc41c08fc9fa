#include "AccessBench.h"

#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <chrono>

using namespace std::chrono_literals;

AccessBenchTest::AccessBenchTest() { InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT); }

AccessBenchTest::~AccessBenchTest()
{
    HALRelease();
    m_bench.reset();
    CAppState::RemoveHelper();
}

void AccessBenchTest::InitOn(const BenchBuilder& builder)
{
    m_bench.reset();
    m_bench.emplace(builder.buildUnique());
    Clock::sleep_for(1s);
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    m_state.Clear();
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
