// The chapter 7 tests of a host router under test: on the single-port set-up
// (its first downstream port linked to a golden device) and the multi-port
// set-up (its first two to two golden devices), the host's TMU tracks its
// own clock, the golden devices follow it in each TMU mode and link
// configuration, its ports count the handshakes each mode calls for, and a
// time posted for the future is taken when due.
#include "fabrictests/timesync/TimeSyncTests.h"

#include "fabrictests/timesync/TimeSyncTestFrame.h"

namespace {

using TS = TimeSync;

constexpr RouterUSB4Version kHostUsb4V1{1, 0};
constexpr RouterUSB4Version kHostUsb4V2{2, 0};
const std::vector<TS::TimeCalculationCaptureMethod> kHostPa = {TS::CAPTURE_PA};
const std::vector<TS::TimeCalculationCaptureMethod> kHostEveryCapture = {TS::CAPTURE_PA, TS::CAPTURE_PB,
                                                                         TS::CAPTURE_TDIFF};

// The host's local time, the golden device's statistics, both ends of the link, the handshake.
const TimeSyncCheckSet kSinglePortChecks{.timeCalculations = kHostPa,
                                         .localTime = ROLE_HOST_UUT,
                                         .statistics = {ROLE_DEVICE_COMPLIANT},
                                         .ports = {TS::DFP, TS::UFP},
                                         .handshake = true};
const TimeSyncCheckSet kMultiPortChecks{.timeCalculations = kHostEveryCapture,
                                        .localTime = ROLE_HOST_UUT,
                                        .statistics = {ROLE_DEVICE_COMPLIANT, ROLE_DEVICE_COMPLIANT_2},
                                        .ports = {TS::DFP, TS::DFP2, TS::UFP, TS::UFP2},
                                        .handshake = true};
// After a future posting on the host: no ports, no handshake.
const TimeSyncCheckSet kHostPostingChecks{
    .timeCalculations = kHostPa, .localTime = ROLE_HOST_UUT, .statistics = {ROLE_DEVICE_COMPLIANT}};
// Enhanced uni-directional: its own handshake checks first.
const TimeSyncCheckSet kHostEnhancedChecks{.enhancedHandshake = true,
                                           .timeCalculations = kHostPa,
                                           .localTime = ROLE_HOST_UUT,
                                           .statistics = {ROLE_DEVICE_COMPLIANT},
                                           .ports = {TS::DFP, TS::UFP}};

TimeSyncTestRow HostRow(const char* title, const char* shortNumber, SETUP_TYPE type, TS::TMUMode mode,
                        const TimeSyncConfigurations* configurations, const TimeSyncCheckSet& checks)
{
    return {.title = title,
            .shortNumber = shortNumber,
            .setupType = type,
            .mode = mode,
            .usage = USAGE_ANALYZER,
            .adjust = TS::KEEP_TMU_MODE,
            .nonUniform = TS::UNIFORM,
            .minimum = mode == TS::ENHANCED_UNI_HIFI ? kHostUsb4V2 : kHostUsb4V1,
            .configurations = configurations,
            .checks = checks};
}

TimeSyncTestRow HostModeChangeRow(const char* title, const char* shortNumber, SETUP_TYPE type,
                                  const TimeSyncCheckSet& checks, std::vector<TS::PortType> portsWhenOff)
{
    TimeSyncTestRow row = HostRow(title, shortNumber, type, TS::BI_HIFI, nullptr, checks);
    row.procedure = TimeSyncProcedure::ModeChange;
    row.portsWhenOff = std::move(portsWhenOff);
    return row;
}

// Without an analyzer; a host of USB4 version 1 runs it bi-directional.
TimeSyncTestRow HostFuturePostingRow(const char* title, const char* shortNumber, SETUP_TYPE type,
                                     TS::TimePostingMethod method)
{
    TimeSyncTestRow row = HostRow(title, shortNumber, type, TS::ENHANCED_UNI_HIFI, nullptr, kHostPostingChecks);
    row.usage = USAGE_DIRECT_CONNECT;
    row.adjust = TS::ADJUST_TMU_MODE;
    row.minimum = kHostUsb4V1;
    row.procedure = TimeSyncProcedure::FuturePosting;
    row.posted = ROLE_HOST_UUT;
    row.method = method;
    return row;
}

const TimeSyncTestRow kTd7001 =
    HostRow("TD 7.001 Host Single-Port Bi-Directional HiFi Mode Test", "TD 7.001", SD_HOST_DFP_TMU_01, TS::BI_HIFI,
            &kTimeSyncLinkSweep, kSinglePortChecks);
const TimeSyncTestRow kTd7002 = HostRow("TD 7.002 Host Single-Port Uni-Directional HiFi Mode Test", "TD 7.002",
                                        SD_HOST_DFP_TMU_01, TS::UNI_HIFI, nullptr, kSinglePortChecks);
const TimeSyncTestRow kTd7003 = HostRow("TD 7.003 Host Single-Port Uni-Directional LowRes Mode Test", "TD 7.003",
                                        SD_HOST_DFP_TMU_01, TS::UNI_LOWRES, nullptr, kSinglePortChecks);
const TimeSyncTestRow kTd7004 = HostModeChangeRow("TD 7.004 Host Single-Port TMU Mode Change Test", "TD 7.004",
                                                  SD_HOST_DFP_TMU_01, kSinglePortChecks, {TS::DFP});
const TimeSyncTestRow kTd7005 =
    HostFuturePostingRow("TD 7.005 Host Single-Port Future Time Posting 15 Days Test", "TD 7.005",
                         SD_HOST_DFP_TMU_01, TS::POSTING_15_DAYS);
const TimeSyncTestRow kTd7006 = HostFuturePostingRow("TD 7.006 Host Single-Port Future Time Posting 1 Hour Test",
                                                     "TD 7.006", SD_HOST_DFP_TMU_01, TS::POSTING_1_HOUR);
const TimeSyncTestRow kTd7011 = [] {
    TimeSyncTestRow row = HostRow("TD 7.011 Host Multi-Port Bi-Directional HiFi Mode Test", "TD 7.011",
                                  SD_HOST_DFP_TMU_05, TS::BI_HIFI, &kTimeSyncLinkSweep, kMultiPortChecks);
    row.engineFirst = true;
    return row;
}();
const TimeSyncTestRow kTd7012 = HostRow("TD 7.012 Host Multi-Port Uni-Directional HiFi Mode Test", "TD 7.012",
                                        SD_HOST_DFP_TMU_05, TS::UNI_HIFI, nullptr, kMultiPortChecks);
const TimeSyncTestRow kTd7013 = HostRow("TD 7.013 Host Multi-Port Uni-Directional LowRes Mode Test", "TD 7.013",
                                        SD_HOST_DFP_TMU_05, TS::UNI_LOWRES, nullptr, kMultiPortChecks);
const TimeSyncTestRow kTd7014 = HostModeChangeRow("TD 7.014 Host Mutli-Port TMU Mode Change Test", "TD 7.014",
                                                  SD_HOST_DFP_TMU_05, kMultiPortChecks, {TS::DFP, TS::DFP2});
const TimeSyncTestRow kTd7015 =
    HostFuturePostingRow("TD 7.015 Host Multi-Port Future Time Posting 15 Days Test", "TD 7.015",
                         SD_HOST_DFP_TMU_05, TS::POSTING_15_DAYS);
const TimeSyncTestRow kTd7016 = HostFuturePostingRow("TD 7.016 Host Multi-Port Future Time Posting 1 Hour Test",
                                                     "TD 7.016", SD_HOST_DFP_TMU_05, TS::POSTING_1_HOUR);
const TimeSyncTestRow kTd7101 =
    HostRow("TD 7.101 Host Single-Port Enhanced Uni-Directional HiFi Mode Test", "TD 7.101", SD_HOST_DFP_TMU_01,
            TS::ENHANCED_UNI_HIFI, &kTimeSyncClxSweep, kHostEnhancedChecks);
const TimeSyncTestRow kTd7103 =
    HostRow("TD 7.103 Host Multi-Port Enhanced Uni-Directional HiFi Mode Test", "TD 7.103", SD_HOST_DFP_TMU_05,
            TS::ENHANCED_UNI_HIFI, &kTimeSyncClxSweep, kHostEnhancedChecks);

bool RunHostTest(const TimeSyncTestRow& row, std::uint64_t remoteTimeCalc)
{
    return RunTimeSyncTest(row, (remoteTimeCalc & 0xFF) != 0);
}

} // namespace

extern "C" {
bool TD_7_1_HostSinglePortBiDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7001, remoteTimeCalc);
}

bool TD_7_2_HostSinglePortUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7002, remoteTimeCalc);
}

bool TD_7_3_HostSinglePortUniDirectionalLowResModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7003, remoteTimeCalc);
}

bool TD_7_4_HostSinglePortTMUModeChangeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7004, remoteTimeCalc);
}

bool TD_7_5_HostSinglePortFutureTimePosting15DaysTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7005, remoteTimeCalc);
}

bool TD_7_6_HostSinglePortFutureTimePosting1HourTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7006, remoteTimeCalc);
}

bool TD_7_11_HostMultiPortBiDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7011, remoteTimeCalc);
}

bool TD_7_12_HostMultiPortUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7012, remoteTimeCalc);
}

bool TD_7_13_HostMultiPortUniDirectionalLowResModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7013, remoteTimeCalc);
}

bool TD_7_14_HostMultiPortTMUModeChangeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7014, remoteTimeCalc);
}

bool TD_7_15_HostMultiPortFutureTimePosting15DaysTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7015, remoteTimeCalc);
}

bool TD_7_16_HostMultiPortFutureTimePosting1HourTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7016, remoteTimeCalc);
}

bool TD_7_101_HostSinglePortEnhancedUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7101, remoteTimeCalc);
}

bool TD_7_103_HostMultiPortEnhancedUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc)
{
    return RunHostTest(kTd7103, remoteTimeCalc);
}
}
