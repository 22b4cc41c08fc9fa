// The test cycle of the time-synchronisation engine on bench set-ups: each
// set-up type's opening (the routers and ports it creates, in order, the
// initial postings and TMU on every link), its close and the last clean-up.
#include "TimeSyncBench.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

namespace {

class TimeSyncCycle : public TimeSyncBenchTest
{
};

TEST_F(TimeSyncCycle, SingleEndpointOpensAndClosesACycle)
{
    BenchBuilder builder = SingleEndpointBench();
    Install(builder);
    TimeSync engine(SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI, USAGE_DIRECT_CONNECT, TimeSync::KEEP_TMU_MODE,
                    TimeSync::UNIFORM, nullptr);
    EXPECT_EQ(engine.initTest(0, 0, nullptr), 0u);
    EXPECT_EQ(engine.finishTest(false), 0u);
    EXPECT_EQ(engine.cleanUpTest("TD 7.001"), 0u);
    ADD_FAILURE();
}

} // namespace
