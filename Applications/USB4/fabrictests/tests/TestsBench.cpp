/*
 * Builds an analyzer bench, by default a host with one device, and brings the HAL up on it; a test
 * may call Bench repeatedly, and the destructor releases a HAL still up.
 */
#include "TestsBench.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabricsvc/hal/HALInit.h"

#include <chrono>

TestsOnBench::~TestsOnBench()
{
    if (m_halUp)
        HALRelease();
}

void TestsOnBench::Bench(std::int64_t unit, AnalyzerSetup setup)
{
    BenchBuilder builder;
    builder.host().device(0, 1);
    Bench(unit, std::move(setup), std::move(builder));
}

void TestsOnBench::Bench(std::int64_t unit, AnalyzerSetup setup, BenchBuilder builder)
{
    // The HAL goes down before its bench is replaced. If HALInit fails, ASSERT_EQ returns early
    // and m_halUp stays false.
    if (m_halUp)
        HALRelease();
    m_halUp = false;
    setup.units.front().hardwareCode = unit;
    Install(setup, std::move(builder));
    Clock::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    m_halUp = true;
    m_State.Clear();
}

std::string TestsOnBench::Route(const Router& router) { return router.m_topologyId.ToHALFormatString().get(); }
