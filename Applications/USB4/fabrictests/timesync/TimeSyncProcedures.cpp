// The procedures of the chapter 7 tests within a cycle: the check set; the
// five mode steps with the ports checked while TMU is off; and the future and
// immediate time postings, each followed by the check set.
#include "internal/TimeSyncProcedures.h"

#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "groundwork/FormattedString.h"

#include <string>

namespace {

// The modes of the five steps of a mode change test; the first is the engine's own.
constexpr TimeSync::TMUMode kModeSteps[] = {TimeSync::BI_HIFI, TimeSync::UNI_HIFI, TimeSync::UNI_LOWRES,
                                            TimeSync::UNI_LOWRES, TimeSync::BI_HIFI};
// The ports are checked with TMU off after this step.
constexpr unsigned kStepBeforeTmuOff = 3;

void RunChecks(TimeSync& engine, const TimeSyncCheckSet& checks, const CSafeString& trace, bool remoteTimeCalc,
               TEST_STATUS& status)
{
    const bool enhanced = engine.m_tmuMode == TimeSync::ENHANCED_UNI_HIFI;
    if (checks.enhancedHandshake && enhanced)
        engine.validateEnhancedHandshake(trace.get());
    // The enhanced mode's packet interval (1) has no limits in the time calculation: it is judged at HiFi's.
    const TimeSync::TSPacketIntervalMode interval = enhanced ? TimeSync::TS_INTERVAL_HIFI : engine.m_tsPacketInterval;
    for (const TimeSync::TimeCalculationCaptureMethod method : checks.timeCalculations) {
        if (remoteTimeCalc)
            TimeSync::PromptToRunExternalProFPGAScripts(method, interval);
        else
            status = TimeSync::validateTimeCalculation(method, interval);
    }
    const auto abortCheck = [&] {
        if (checks.abortChecks)
            Usb4Helper()->CheckForAbortAndThrowException();
    };
    if (checks.localTime) {
        status = engine.validateLocalTimeConsistency(*engine.getTSRouter(*checks.localTime));
        abortCheck();
    }
    for (const SETUP_ROUTER_ROLE role : checks.statistics) {
        status = engine.validateStatistics(*engine.getTSRouter(role));
        abortCheck();
    }
    // The enhanced mode's handshakes with CLx states enabled are the protocol checks' alone.
    const TimeSync::TestConfiguration* configuration = engine.m_testConfiguration;
    if (enhanced && configuration != nullptr && configuration->clxStates == TimeSync::CLX_ENABLED)
        return;
    for (const TimeSync::PortType port : checks.ports) {
        status = engine.validatePortStatistics(*engine.getTSPort(port));
        abortCheck();
    }
    if (checks.handshake && !enhanced)
        status = engine.validateHandshake(trace);
}

void RunModeSteps(TimeSync& engine, const TimeSyncTestRow& row, bool remoteTimeCalc, TEST_STATUS& status)
{
    for (unsigned step = 1; step <= std::size(kModeSteps); ++step) {
        if (step > 1) {
            engine.changeTMUMode(kModeSteps[step - 1], true);
            TmuFlushAndWait(kTmuOneSecond);
        }
        RunChecks(engine, row.checks, CSafeString(CFormattedString("%s_Test_%u", row.shortNumber, step).Text()),
                  remoteTimeCalc, status);
        if (step == kStepBeforeTmuOff) {
            engine.changeTMUMode(TimeSync::TMU_OFF, true);
            for (const TimeSync::PortType port : row.portsWhenOff)
                status = engine.validatePortStatistics(*engine.getTSPort(port));
        }
    }
}

} // namespace

void RunTimeSyncProcedure(TimeSync& engine, const TimeSyncTestRow& row, unsigned cycle, bool remoteTimeCalc,
                          TEST_STATUS& status)
{
    const CSafeString shortNumber(row.shortNumber);
    switch (row.procedure) {
    case TimeSyncProcedure::Checks:
        RunChecks(engine, row.checks,
                  row.configurations != nullptr
                      ? CSafeString(CFormattedString("%s_Cycle_%u", row.shortNumber, cycle + 1).Text())
                      : shortNumber,
                  remoteTimeCalc, status);
        return;
    case TimeSyncProcedure::ModeChange:
        RunModeSteps(engine, row, remoteTimeCalc, status);
        return;
    case TimeSyncProcedure::FuturePosting:
        status = engine.validateFutureTimePosting(*engine.getTSRouter(row.posted), row.method);
        break;
    case TimeSyncProcedure::ImmediatePosting: {
        TimeSyncRouter& source = *engine.getTSRouter(row.posted);
        status = engine.validateImmediateTimePosting(source, row.method);
        engine.configureLinks();
        for (const SETUP_ROUTER_ROLE target : row.postedAgain)
            engine.performInitialTimePosting(source, *engine.getTSRouter(target));
        if (row.captureBeforeTimeSync && engine.m_tmuMode == TimeSync::ENHANCED_UNI_HIFI)
            engine.startAnalyzerCapture();
        engine.setMode(TimeSync::ENABLE, TimeSync::UNIFORM, nullptr);
        break;
    }
    }
    RunChecks(engine, row.checks, shortNumber, remoteTimeCalc, status);
}
