#include "fabrictests/timesync/TimeSyncTestFrame.h"

#include "internal/TimeSyncLog.h"
#include "internal/TimeSyncProcedures.h"

#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/timesync/CTestCleanerTMUTest.h"

#include <exception>

namespace {

using SA = SetupAdapter::TargetLinkSpeed;

} // namespace

const TimeSyncConfigurations kTimeSyncLinkSweep = {{
    {SA::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X1, TimeSync::CLX_UNTOUCHED},
    {SA::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_UNTOUCHED},
    {SA::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X1, TimeSync::CLX_UNTOUCHED},
    {SA::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_UNTOUCHED},
}};

const TimeSyncConfigurations kTimeSyncClxSweep = {{
    {SA::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_DISABLED},
    {SA::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_ENABLED},
    {SA::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_DISABLED},
    {SA::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_ENABLED},
}};

bool RunTimeSyncTest(const TimeSyncTestRow& row, std::optional<bool> remoteTimeCalc)
{
    ZelLogger& log = TmuLog();
    const bool remote = remoteTimeCalc.value_or(false);
    // The status in hand: each step's result replaces it.
    TEST_STATUS status = 0;
    const auto start = [&] {
        status = Usb4Helper()->StartTest(row.title);
        LogVerboseOutputNote();
        if (remote)
            log.Info("%s", TimeSync::TIME_CALC_REMOTE_SYSTEM_STR.get());
    };
    if (!row.engineFirst)
        start();
    try {
        // The engine keeps the minimum's address.
        RouterUSB4Version minimum = row.minimum;
        TimeSync engine(row.setupType, row.mode, row.usage, row.adjust, row.nonUniform, &minimum);
        CTestCleanerTMUTest cleaner(&engine, row.shortNumber);
        // The engine takes each cycle's configuration by a pointer it may keep.
        std::optional<TimeSyncConfigurations> configurations;
        if (row.configurations != nullptr)
            configurations = *row.configurations;
        if (row.engineFirst)
            start();
        const unsigned cycles = configurations ? static_cast<unsigned>(configurations->size()) : 1;
        for (unsigned cycle = 0; cycle < cycles; ++cycle) {
            status = configurations ? engine.initTest(cycle, cycles, &(*configurations)[cycle])
                                    : engine.initTest(0, 0, nullptr);
            if (status != TEST_STATUS_WARNING)
                RunTimeSyncProcedure(engine, row, cycle, remote, status);
            // The analyzer stays open until the last cycle.
            engine.finishTest(cycle + 1 < cycles);
        }
    } catch (TEST_STATUS thrown) {
        Usb4Helper()->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, true);
    }
    return log.StopTest(status);
}
