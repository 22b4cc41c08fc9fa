#pragma once
// The exported tests of chapter 10 (DP tunnelling). Each takes the set-up
// type in the low 32 bits of its one 64-bit argument and returns true when it
// passed: neither the fail nor the abort bit in its status.
#include <cstdint>

extern "C" {
bool TD_10_001_DPInAdapterConfigurationCapability_TD_DP_IN_1_Test(std::uint64_t setupType);
bool TD_10_002_DPInAdapterDPCTSLL_TD_DP_IN_2_Test(std::uint64_t setupType);
bool TD_10_003_DPInAdapterDPCTSLL_LTTPR_TD_DP_IN_3_Test(std::uint64_t setupType);
bool TD_10_004_DPInAdapterMST_TD_DP_IN_4_Test(std::uint64_t setupType);
bool TD_10_005_DPInSinkCount_TD_DP_IN_5(std::uint64_t setupType);
bool TD_10_006_DP_IN_MFDP_TD_DP_IN_6(std::uint64_t setupType);
bool TD_10_007_TunnelSpecificDPCDRegister_TD_DP_IN_7_Test(std::uint64_t setupType);
bool TD_10_008_DPInAdapter_DPCTS_HDCP_Test(std::uint64_t setupType);
bool TD_10_009_DPOutAdapterConfigurationCapability_TD_DP_OUT_1_Test(std::uint64_t setupType);
bool TD_10_010_DPOutAdapterDPCTSLL_TD_DP_OUT_2_Test(std::uint64_t setupType);
bool TD_10_011_DPOutAdapterDPCTSLL_LTTPR_TD_DP_OUT_3_Test(std::uint64_t setupType);
bool TD_10_012_DPOutAdapterMST_TD_DP_OUT_4_Test(std::uint64_t setupType);
bool TD_10_013_DPOutSinkCount_TD_DP_OUT_5(std::uint64_t setupType);
bool TD_10_014_DP_OUT_MFDP_TD_DP_OUT_6(std::uint64_t setupType);
bool TD_10_015_DPOutAdapter_DPCTS_HDCP_Test(std::uint64_t setupType);
bool TD_10_016_TBT3DPInAdapterDPCTSLL_LTTPR_TD_TBT3_DP_IN_1_Test(std::uint64_t setupType);
bool TD_10_102_DPInAdapterDPClockSync_TD_DP_IN_101(std::uint64_t setupType);
bool TD_10_104_DPInAdapterBWAllocation_TD_DP_IN_103_Test(std::uint64_t setupType);
}
