#pragma once
// The frame every chapter 7 test shares: the start under its title and the
// notices, the engine and its clean-up object, the cycles the engine opens
// and closes, the checks a cycle runs, the names of their traces, the
// exceptions caught and the verdict returned. A test is one row of values.
#include "fabrictests/timesync/TimeSync.h"

#include <array>
#include <optional>
#include <vector>

// What a test checks in a cycle (or a mode step), in this order: the
// enhanced handshake (when the engine runs the enhanced mode), the time
// calculations, the local time, the statistics of its routers, its ports
// (unless CLx states are enabled in the enhanced mode) and the handshake
// (unless the engine runs the enhanced mode).
struct TimeSyncCheckSet
{
    bool enhancedHandshake = false;
    // At the mode's packet interval; at HiFi's in the enhanced mode.
    std::vector<TimeSync::TimeCalculationCaptureMethod> timeCalculations = {};
    std::optional<SETUP_ROUTER_ROLE> localTime = {};
    std::vector<SETUP_ROUTER_ROLE> statistics = {};
    std::vector<TimeSync::PortType> ports = {};
    bool handshake = false;
    // An abort request ends the test after the local time, the statistics and each port.
    bool abortChecks = false;
};

enum class TimeSyncProcedure
{
    // The check set in each cycle.
    Checks,
    // Five mode steps in one cycle, the ports checked with TMU off after the third.
    ModeChange,
    // A future time posting on one router, then the check set.
    FuturePosting,
    // An immediate time posting on the time source, the links configured and posted again, TMU on,
    // then the check set.
    ImmediatePosting,
};

using TimeSyncConfigurations = std::array<TimeSync::TestConfiguration, 4>;

struct TimeSyncTestRow
{
    const char* title;
    // "TD 7.001": the clean-up object's name and the base of the trace names.
    const char* shortNumber;
    SETUP_TYPE setupType;
    TimeSync::TMUMode mode;
    AnalyzerUsageType usage;
    TimeSync::AdjustTMUMode adjust;
    TimeSync::NonUniform nonUniform;
    RouterUSB4Version minimum;
    // One cycle per entry; none: a single cycle.
    const TimeSyncConfigurations* configurations;
    TimeSyncCheckSet checks;
    TimeSyncProcedure procedure = TimeSyncProcedure::Checks;
    // Mode change: the ports checked with TMU off.
    std::vector<TimeSync::PortType> portsWhenOff = {};
    // Postings: the router posted to and the time the method selects.
    SETUP_ROUTER_ROLE posted = ROLE_HOST_UUT;
    TimeSync::TimePostingMethod method = TimeSync::POSTING_15_DAYS;
    // Immediate posting: the routers posted again from the posted router, and whether a capture
    // starts before TMU goes on in the enhanced mode.
    std::vector<SETUP_ROUTER_ROLE> postedAgain = {};
    bool captureBeforeTimeSync = false;
    // The engine and its clean-up object are built before the test starts.
    bool engineFirst = false;
};

// Configuration set A (the link sweep) and set B (the CLx sweep).
extern const TimeSyncConfigurations kTimeSyncLinkSweep;
extern const TimeSyncConfigurations kTimeSyncClxSweep;

// Runs the test; true when its verdict carries neither a fail nor an abort. Only host tests
// take `remoteTimeCalc`: the operator runs the time calculations on the remote computer.
bool RunTimeSyncTest(const TimeSyncTestRow& row, std::optional<bool> remoteTimeCalc);
