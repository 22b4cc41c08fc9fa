// The chapter 7 tests of a hub or a device under test: a hub second or third
// in a chain, seen from its upstream port (UFP tests) or from a downstream
// port (DFP tests), and a device at the end of the chain. Its TMU tracks the
// host router in each mode and link configuration, its ports count the
// handshakes each mode calls for, and times posted at once or for the future
// are taken.
#include "fabrictests/timesync/TimeSyncTests.h"

#include "fabrictests/timesync/TimeSyncTestFrame.h"

namespace {

using TS = TimeSync;

constexpr RouterUSB4Version kHubUsb4V1{1, 0};
constexpr RouterUSB4Version kHubUsb4V2{2, 0};
const std::vector<TS::TimeCalculationCaptureMethod> kHubPa = {TS::CAPTURE_PA};
const std::vector<TS::TimeCalculationCaptureMethod> kHubEveryCapture = {TS::CAPTURE_PA, TS::CAPTURE_PB,
                                                                        TS::CAPTURE_TDIFF};
const std::vector<TS::PortType> kFirstLink = {TS::DFP, TS::UFP};
const std::vector<TS::PortType> kSecondLink = {TS::DFP2, TS::UFP2};
const std::vector<TS::PortType> kThirdLink = {TS::DFP3, TS::UFP3};

// A hub's local time and statistics, the ports of the link seen, the handshake.
TimeSyncCheckSet HubChecks(SETUP_ROUTER_ROLE statistics, std::vector<TS::PortType> ports)
{
    return {.timeCalculations = kHubPa,
            .localTime = ROLE_HUB_UUT,
            .statistics = {statistics},
            .ports = std::move(ports),
            .handshake = true};
}

// A device's local time and statistics, the port of its link, the handshake (its enhanced checks
// first in the enhanced mode); no time calculation.
TimeSyncCheckSet DeviceChecks(TS::PortType port)
{
    return {.enhancedHandshake = true,
            .localTime = ROLE_DEVICE_UUT,
            .statistics = {ROLE_DEVICE_UUT},
            .ports = {port},
            .handshake = true};
}

TimeSyncCheckSet HubEnhancedChecks(std::vector<TS::PortType> ports)
{
    return {.enhancedHandshake = true,
            .timeCalculations = kHubPa,
            .localTime = ROLE_HUB_UUT,
            .statistics = {ROLE_HUB_UUT},
            .ports = std::move(ports)};
}

// The golden host's local time and the golden device's statistics, after a posting.
const TimeSyncCheckSet kHubPostingChecks{
    .timeCalculations = kHubPa, .localTime = ROLE_HOST_COMPLIANT, .statistics = {ROLE_DEVICE_COMPLIANT}};

TimeSyncTestRow Row(const char* title, const char* shortNumber, SETUP_TYPE type, TS::TMUMode mode,
                    TS::NonUniform nonUniform, const TimeSyncConfigurations* configurations, TimeSyncCheckSet checks)
{
    return {.title = title,
            .shortNumber = shortNumber,
            .setupType = type,
            .mode = mode,
            .usage = USAGE_ANALYZER,
            .adjust = TS::KEEP_TMU_MODE,
            .nonUniform = nonUniform,
            .minimum = kHubUsb4V1,
            .configurations = configurations,
            .checks = std::move(checks)};
}

// Enhanced uni-directional only: every router of USB4 version 2.
TimeSyncTestRow EnhancedRow(const char* title, const char* shortNumber, SETUP_TYPE type, TS::NonUniform nonUniform,
                            TimeSyncCheckSet checks)
{
    TimeSyncTestRow row = Row(title, shortNumber, type, TS::ENHANCED_UNI_HIFI, nonUniform, nullptr, std::move(checks));
    row.minimum = kHubUsb4V2;
    return row;
}

// The enhanced mode where the routers allow it, else bi-directional HiFi.
TimeSyncTestRow AdjustedRow(const char* title, const char* shortNumber, SETUP_TYPE type, AnalyzerUsageType usage,
                            const TimeSyncConfigurations* configurations, TimeSyncCheckSet checks)
{
    TimeSyncTestRow row =
        Row(title, shortNumber, type, TS::ENHANCED_UNI_HIFI, TS::UNIFORM, configurations, std::move(checks));
    row.usage = usage;
    row.adjust = TS::ADJUST_TMU_MODE;
    return row;
}

TimeSyncTestRow ModeChangeRow(const char* title, const char* shortNumber, SETUP_TYPE type, TimeSyncCheckSet checks,
                              TS::PortType portWhenOff)
{
    TimeSyncTestRow row = Row(title, shortNumber, type, TS::BI_HIFI, TS::UNIFORM, nullptr, std::move(checks));
    row.procedure = TimeSyncProcedure::ModeChange;
    row.portsWhenOff = {portWhenOff};
    return row;
}

TimeSyncTestRow PostingRow(const char* title, const char* shortNumber, SETUP_TYPE type, AnalyzerUsageType usage,
                           TimeSyncCheckSet checks, TimeSyncProcedure procedure, SETUP_ROUTER_ROLE posted,
                           TS::TimePostingMethod method, std::vector<SETUP_ROUTER_ROLE> postedAgain = {})
{
    TimeSyncTestRow row = AdjustedRow(title, shortNumber, type, usage, nullptr, std::move(checks));
    row.procedure = procedure;
    row.posted = posted;
    row.method = method;
    row.postedAgain = std::move(postedAgain);
    // A device's enhanced handshake checks need a capture running before TMU goes on.
    row.captureBeforeTimeSync = usage == USAGE_ANALYZER;
    return row;
}

constexpr auto kImmediate = TimeSyncProcedure::ImmediatePosting;
constexpr auto kFuture = TimeSyncProcedure::FuturePosting;

const TimeSyncTestRow kTd7018 =
    Row("TD 7.018 Hub BiDirectional HiFi Mode 2nd Hop UFP Test", "TD 7.018", SD_HUB_UFP_TMU_08, TS::BI_HIFI,
        TS::UNIFORM, &kTimeSyncLinkSweep, HubChecks(ROLE_HUB_UUT, kFirstLink));
const TimeSyncTestRow kTd7019 =
    Row("TD 7.019 Hub BiDirectional HiFi Mode 2nd Hop DFP Test", "TD 7.019", SD_HUB_DFP_TMU_09, TS::BI_HIFI,
        TS::UNIFORM, &kTimeSyncLinkSweep, HubChecks(ROLE_HUB_UUT, kSecondLink));
const TimeSyncTestRow kTd7020 =
    Row("TD 7.020 Hub UniDirectional HiFi Mode 2nd Hop UFP Test", "TD 7.020", SD_HUB_UFP_TMU_08, TS::UNI_HIFI,
        TS::NON_UNIFORM_REST_OF_TREE, nullptr, HubChecks(ROLE_HUB_UUT, kFirstLink));
const TimeSyncTestRow kTd7021 =
    Row("TD 7.021 Hub UniDirectional HiFi Mode 2nd Hop DFP Test", "TD 7.021", SD_HUB_DFP_TMU_09, TS::UNI_HIFI,
        TS::NON_UNIFORM_REST_OF_TREE, nullptr, HubChecks(ROLE_HUB_UUT, kSecondLink));
const TimeSyncTestRow kTd7022 =
    Row("TD 7.022 Hub UniDirectional LowRes Mode 2nd Hop UFP Test", "TD 7.022", SD_HUB_UFP_TMU_08, TS::UNI_LOWRES,
        TS::NON_UNIFORM_REST_OF_TREE, nullptr, HubChecks(ROLE_HUB_UUT, kFirstLink));
const TimeSyncTestRow kTd7023 =
    Row("TD 7.023 Hub UniDirectional LowRes Mode 2nd Hop DFP Test", "TD 7.023", SD_HUB_DFP_TMU_09, TS::UNI_LOWRES,
        TS::NON_UNIFORM_REST_OF_TREE, nullptr, HubChecks(ROLE_HUB_UUT, kSecondLink));
const TimeSyncTestRow kTd7024 = [] {
    TimeSyncCheckSet checks = HubChecks(ROLE_HUB_UUT, kSecondLink);
    checks.enhancedHandshake = true;
    checks.timeCalculations = kHubEveryCapture;
    return AdjustedRow("TD 7.024 Hub HiFi Mode 3rd Hop UFP Test", "TD 7.024", SD_HUB_UFP_TMU_10, USAGE_ANALYZER,
                       &kTimeSyncClxSweep, checks);
}();
const TimeSyncTestRow kTd7025 = [] {
    TimeSyncCheckSet checks = HubChecks(ROLE_DEVICE_COMPLIANT_2, kThirdLink);
    checks.enhancedHandshake = true;
    checks.timeCalculations = kHubEveryCapture;
    return AdjustedRow("TD 7.025 Hub HiFi Mode 3rd Hop DFP Test", "TD 7.025", SD_HUB_DFP_TMU_11, USAGE_ANALYZER,
                       &kTimeSyncClxSweep, checks);
}();
const TimeSyncTestRow kTd7026 = ModeChangeRow("TD 7.026 Hub TMU Mode Change UFP Test", "TD 7.026", SD_HUB_UFP_TMU_08,
                                              HubChecks(ROLE_HUB_UUT, kFirstLink), TS::DFP);
const TimeSyncTestRow kTd7027 = ModeChangeRow("TD 7.027 Hub TMU Mode Change DFP Test", "TD 7.027", SD_HUB_DFP_TMU_09,
                                              HubChecks(ROLE_DEVICE_COMPLIANT, kSecondLink), TS::DFP2);
const TimeSyncTestRow kTd7028 =
    PostingRow("TD 7.028 Hub Immediate Time Posting 15 Days Test", "TD 7.028", SD_HUB_UFP_TMU_08,
               USAGE_DIRECT_CONNECT, kHubPostingChecks, kImmediate, ROLE_HOST_COMPLIANT, TS::POSTING_15_DAYS,
               {ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT});
const TimeSyncTestRow kTd7029 =
    PostingRow("TD 7.029 Hub Immediate Time Posting 1 Hour Test", "TD 7.029", SD_HUB_UFP_TMU_08, USAGE_DIRECT_CONNECT,
               kHubPostingChecks, kImmediate, ROLE_HOST_COMPLIANT, TS::POSTING_1_HOUR,
               {ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT});
const TimeSyncTestRow kTd7030 =
    PostingRow("TD 7.030 Hub Future Time Posting 15 Days Test", "TD 7.030", SD_HUB_UFP_TMU_08, USAGE_DIRECT_CONNECT,
               kHubPostingChecks, kFuture, ROLE_HUB_UUT, TS::POSTING_15_DAYS);
const TimeSyncTestRow kTd7031 =
    PostingRow("TD 7.031 Hub Future Time Posting 1 Hour Test", "TD 7.031", SD_HUB_UFP_TMU_08, USAGE_DIRECT_CONNECT,
               kHubPostingChecks, kFuture, ROLE_HUB_UUT, TS::POSTING_1_HOUR);
const TimeSyncTestRow kTd7035 = [] {
    TimeSyncCheckSet checks = DeviceChecks(TS::UFP);
    checks.ports = kFirstLink;
    checks.abortChecks = true;
    return Row("TD 7.035 Device Bi-Directional HiFi Mode 2nd Hop Test", "TD 7.035", SD_DEVICE_UFP_TMU_15,
               TS::BI_HIFI, TS::UNIFORM, &kTimeSyncLinkSweep, checks);
}();
const TimeSyncTestRow kTd7036 = Row("TD 7.036 Device Uni-Directional HiFi Mode 2nd Hop Test", "TD 7.036",
                                    SD_DEVICE_UFP_TMU_15, TS::UNI_HIFI, TS::UNIFORM, nullptr, DeviceChecks(TS::UFP));
const TimeSyncTestRow kTd7037 = Row("TD 7.037 Device Uni-Directional LowRes Mode 2nd Hop Test", "TD 7.037",
                                    SD_DEVICE_UFP_TMU_15, TS::UNI_LOWRES, TS::UNIFORM, nullptr, DeviceChecks(TS::UFP));
const TimeSyncTestRow kTd7038 = Row("TD 7.038 Device Uni-Directional HiFi Mode as 3rd Hop Test (Peripheral Device)",
                                    "TD 7.038", SD_DEVICE_UFP_TMU_16, TS::UNI_HIFI, TS::UNIFORM, nullptr,
                                    DeviceChecks(TS::UFP2));
const TimeSyncTestRow kTd7039 =
    PostingRow("TD 7.039 Device Immediate Time Posting 15 Days Test", "TD 7.039", SD_DEVICE_UFP_TMU_15,
               USAGE_ANALYZER, DeviceChecks(TS::UFP), kImmediate, ROLE_HOST_COMPLIANT, TS::POSTING_15_DAYS,
               {ROLE_DEVICE_UUT});
const TimeSyncTestRow kTd7040 =
    PostingRow("TD 7.040 Device Immediate Time Posting 1 Hour Test", "TD 7.040", SD_DEVICE_UFP_TMU_15, USAGE_ANALYZER,
               DeviceChecks(TS::UFP), kImmediate, ROLE_HOST_COMPLIANT, TS::POSTING_1_HOUR, {ROLE_DEVICE_UUT});
const TimeSyncTestRow kTd7041 =
    PostingRow("TD 7.041 Device Future Time Posting 15 Days Test", "TD 7.041", SD_DEVICE_UFP_TMU_15, USAGE_ANALYZER,
               DeviceChecks(TS::UFP), kFuture, ROLE_DEVICE_UUT, TS::POSTING_15_DAYS);
const TimeSyncTestRow kTd7042 =
    PostingRow("TD 7.042 Device Future Time Posting 1 Hour Test", "TD 7.042", SD_DEVICE_UFP_TMU_15, USAGE_ANALYZER,
               DeviceChecks(TS::UFP), kFuture, ROLE_DEVICE_UUT, TS::POSTING_1_HOUR);
const TimeSyncTestRow kTd7104 =
    EnhancedRow("TD 7.104 Hub Enhanced Uni-Directional HiFi Mode 2nd Hop UFP Test", "TD 7.104", SD_HUB_UFP_TMU_08,
                TS::NON_UNIFORM_REST_OF_TREE, HubEnhancedChecks(kFirstLink));
const TimeSyncTestRow kTd7105 =
    EnhancedRow("TD 7.105 Hub Enhanced Uni-Directional HiFi Mode 2nd Hop DFP Test", "TD 7.105", SD_HUB_DFP_TMU_09,
                TS::NON_UNIFORM_REST_OF_TREE, HubEnhancedChecks(kSecondLink));
const TimeSyncTestRow kTd7108 = [] {
    TimeSyncCheckSet checks = DeviceChecks(TS::UFP);
    checks.handshake = false;
    checks.abortChecks = true;
    return EnhancedRow("TD 7.108 Device Enhanced Uni-Directional HiFi Mode 2nd Hop Test", "TD 7.108",
                       SD_DEVICE_UFP_TMU_15, TS::UNIFORM, checks);
}();
const TimeSyncTestRow kTd7110 = [] {
    TimeSyncCheckSet checks = DeviceChecks(TS::UFP2);
    checks.handshake = false;
    return EnhancedRow("TD 7.110 Device Enhanced Uni-Directional HiFi Mode 3rd Hop Test", "TD 7.110",
                       SD_DEVICE_UFP_TMU_16, TS::UNIFORM, checks);
}();

bool RunHubOrDeviceTest(const TimeSyncTestRow& row)
{
    return RunTimeSyncTest(row, std::nullopt);
}

} // namespace

extern "C" {
bool TD_7_18_HubBiDirectionalHiFiMode2ndHopUFPTest()
{
    return RunHubOrDeviceTest(kTd7018);
}

bool TD_7_19_HubBiDirectionalHiFiMode2ndHopDFPTest()
{
    return RunHubOrDeviceTest(kTd7019);
}

bool TD_7_20_HubUniDirectionalHiFiMode2ndHopUFPTest()
{
    return RunHubOrDeviceTest(kTd7020);
}

bool TD_7_21_HubUniDirectionalHiFiMode2ndHopDFPTest()
{
    return RunHubOrDeviceTest(kTd7021);
}

bool TD_7_22_HubUniDirectionalLowResMode2ndHopUFPTest()
{
    return RunHubOrDeviceTest(kTd7022);
}

bool TD_7_23_HubUniDirectionalLowResMode2ndHopDFPTest()
{
    return RunHubOrDeviceTest(kTd7023);
}

bool TD_7_24_HubHiFiMode3rdHopUFPTest()
{
    return RunHubOrDeviceTest(kTd7024);
}

bool TD_7_25_HubHiFiMode3rdHopDFPTest()
{
    return RunHubOrDeviceTest(kTd7025);
}

bool TD_7_26_HubTMUModeChangeUFPTest()
{
    return RunHubOrDeviceTest(kTd7026);
}

bool TD_7_27_HubTMUModeChangeDFPTest()
{
    return RunHubOrDeviceTest(kTd7027);
}

bool TD_7_28_HubImmediateTimePosting15DaysTest()
{
    return RunHubOrDeviceTest(kTd7028);
}

bool TD_7_29_HubImmediateTimePosting1HourTest()
{
    return RunHubOrDeviceTest(kTd7029);
}

bool TD_7_30_HubFutureTimePosting15DaysTest()
{
    return RunHubOrDeviceTest(kTd7030);
}

bool TD_7_31_HubFutureTimePosting1HourTest()
{
    return RunHubOrDeviceTest(kTd7031);
}

bool TD_7_35_DeviceBiDirectionalHiFiMode2ndHopTest()
{
    return RunHubOrDeviceTest(kTd7035);
}

bool TD_7_36_DeviceUniDirectionalHiFiMode2ndHopTest()
{
    return RunHubOrDeviceTest(kTd7036);
}

bool TD_7_37_DeviceUniDirectionalLowResMode2ndHopTest()
{
    return RunHubOrDeviceTest(kTd7037);
}

bool TD_7_38_DeviceUniDirectionalHiFiMode3rdHopTest()
{
    return RunHubOrDeviceTest(kTd7038);
}

bool TD_7_39_DeviceImmediateTimePosting15DaysTest()
{
    return RunHubOrDeviceTest(kTd7039);
}

bool TD_7_40_DeviceImmediateTimePosting1HourTest()
{
    return RunHubOrDeviceTest(kTd7040);
}

bool TD_7_41_DeviceFutureTimePosting15DaysTest()
{
    return RunHubOrDeviceTest(kTd7041);
}

bool TD_7_42_DeviceFutureTimePosting1HourTest()
{
    return RunHubOrDeviceTest(kTd7042);
}

bool TD_7_104_HubEnhancedUniDirectionalHiFiMode2ndHopUFPTest()
{
    return RunHubOrDeviceTest(kTd7104);
}

bool TD_7_105_HubEnhancedUniDirectionalHiFiMode2ndHopDFPTest()
{
    return RunHubOrDeviceTest(kTd7105);
}

bool TD_7_108_DeviceEnhancedUniDirectionalHiFiMode2ndHopTest()
{
    return RunHubOrDeviceTest(kTd7108);
}

bool TD_7_110_DeviceEnhancedUniDirectionalHiFiMode3rdHopTest()
{
    return RunHubOrDeviceTest(kTd7110);
}
}
