#pragma once
// The exported chapter 7 tests (time synchronisation): each runs the TMU
// engine on its set-up and mode and judges local time, offsets, frequency,
// propagation delay, port counters and handshakes; true when its verdict
// carries neither a fail nor an abort. The host tests take one word whose low
// byte says whether the operator runs the time calculations on the remote
// computer; the hub and device tests take nothing.
#include <cstdint>

extern "C" {
bool TD_7_1_HostSinglePortBiDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_2_HostSinglePortUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_3_HostSinglePortUniDirectionalLowResModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_4_HostSinglePortTMUModeChangeTest(std::uint64_t remoteTimeCalc);
bool TD_7_5_HostSinglePortFutureTimePosting15DaysTest(std::uint64_t remoteTimeCalc);
bool TD_7_6_HostSinglePortFutureTimePosting1HourTest(std::uint64_t remoteTimeCalc);
bool TD_7_11_HostMultiPortBiDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_12_HostMultiPortUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_13_HostMultiPortUniDirectionalLowResModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_14_HostMultiPortTMUModeChangeTest(std::uint64_t remoteTimeCalc);
bool TD_7_15_HostMultiPortFutureTimePosting15DaysTest(std::uint64_t remoteTimeCalc);
bool TD_7_16_HostMultiPortFutureTimePosting1HourTest(std::uint64_t remoteTimeCalc);
bool TD_7_101_HostSinglePortEnhancedUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc);
bool TD_7_103_HostMultiPortEnhancedUniDirectionalHiFiModeTest(std::uint64_t remoteTimeCalc);

bool TD_7_18_HubBiDirectionalHiFiMode2ndHopUFPTest();
bool TD_7_19_HubBiDirectionalHiFiMode2ndHopDFPTest();
bool TD_7_20_HubUniDirectionalHiFiMode2ndHopUFPTest();
bool TD_7_21_HubUniDirectionalHiFiMode2ndHopDFPTest();
bool TD_7_22_HubUniDirectionalLowResMode2ndHopUFPTest();
bool TD_7_23_HubUniDirectionalLowResMode2ndHopDFPTest();
bool TD_7_24_HubHiFiMode3rdHopUFPTest();
bool TD_7_25_HubHiFiMode3rdHopDFPTest();
bool TD_7_26_HubTMUModeChangeUFPTest();
bool TD_7_27_HubTMUModeChangeDFPTest();
bool TD_7_28_HubImmediateTimePosting15DaysTest();
bool TD_7_29_HubImmediateTimePosting1HourTest();
bool TD_7_30_HubFutureTimePosting15DaysTest();
bool TD_7_31_HubFutureTimePosting1HourTest();
bool TD_7_35_DeviceBiDirectionalHiFiMode2ndHopTest();
bool TD_7_36_DeviceUniDirectionalHiFiMode2ndHopTest();
bool TD_7_37_DeviceUniDirectionalLowResMode2ndHopTest();
bool TD_7_38_DeviceUniDirectionalHiFiMode3rdHopTest();
bool TD_7_39_DeviceImmediateTimePosting15DaysTest();
bool TD_7_40_DeviceImmediateTimePosting1HourTest();
bool TD_7_41_DeviceFutureTimePosting15DaysTest();
bool TD_7_42_DeviceFutureTimePosting1HourTest();
bool TD_7_104_HubEnhancedUniDirectionalHiFiMode2ndHopUFPTest();
bool TD_7_105_HubEnhancedUniDirectionalHiFiMode2ndHopDFPTest();
bool TD_7_108_DeviceEnhancedUniDirectionalHiFiMode2ndHopTest();
bool TD_7_110_DeviceEnhancedUniDirectionalHiFiMode3rdHopTest();
}
