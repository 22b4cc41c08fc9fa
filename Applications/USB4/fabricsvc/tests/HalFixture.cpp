#include "HalFixture.h"

#include "BenchFrames.h"
#include "BenchTopologyIds.h"
#include "benchsim/EventLog.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/rings/RingManager.h"

#include <chrono>

using namespace std::chrono_literals;

HalTest::HalTest() { InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT); }

HalTest::~HalTest()
{
    HALRelease();
    RingManager::SetDefaultTimeout();
    m_bench.reset();
    CAppState::RemoveHelper();
}

void HalTest::Install(BenchBuilder const& builder)
{
    m_bench.reset();
    m_bench.emplace(builder.buildUnique());
    m_clock.advance(1s);
}

void HalTest::InitOn(BenchBuilder const& builder)
{
    InitOnUnenumerated(builder);
    WriteTopologyIds();
    ClearLines();
}

void HalTest::InitOnUnenumerated(BenchBuilder const& builder)
{
    Install(builder);
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    ClearLines();
}

void HalTest::WriteTopologyIds(fabric::Route const& route, bool below)
{
    benchtest::WriteTopologyIds(TheFabric(), route, below);
}

bool HalTest::Logged(std::string const& text) const
{
    for (LoggedLine const& line : Lines())
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::uint64_t HalTest::Mark() const { return (*m_bench)->events().mark(); }

std::vector<std::vector<std::uint8_t>> HalTest::SentSince(std::uint64_t mark) const
{
    return FramesSentSince(**m_bench, mark);
}

BenchBuilder TwoDeepBench()
{
    BenchBuilder builder;
    builder.host().device(0, 1).device(1, 3);
    return builder;
}
