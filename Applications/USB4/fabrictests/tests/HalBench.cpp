#include "HalBench.h"

#include "BenchTopologyIds.h"
#include "benchsim/fabric/Fabric.h"

#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/rings/RingManager.h"

#include <chrono>

HalTest::HalTest() { InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT); }

HalTest::~HalTest()
{
    HALRelease();
    RingManager::SetDefaultTimeout();
    m_Bench.reset();
    CAppState::RemoveHelper();
}

void HalTest::InitOn(const BenchBuilder& builder)
{
    if (m_Bench)
        HALRelease();
    m_Bench.reset();
    m_Bench.emplace(builder.buildUnique());
    // The links train.
    m_Clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    benchtest::WriteTopologyIds(*TheBench().find<fabric::Fabric>());
    m_State.Clear();
}
