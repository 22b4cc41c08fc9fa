// dp_chapter_bench: the DP tunnelling suite through benchcmd on its conforming bench
// (dp-tunnelling.json, which runs on the stepped clock whatever ZEL_TIME_SCALE says: the DP
// polls judge tens of milliseconds), beside its floor measured in this process (InProcessFloor.h)
// with the suite's eighteen entries run here on the same bench. Every run must reach the verdicts
// of the suite's row for that bench in the expectations list. Target for the wall time beyond the
// waits: 2 s.
#include "InProcessFloor.h"
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include "fabrictests/dptunnelling/DPTunnelingTests.h"
#include "fabrictests/setup/SetupTypes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr const char* kBench = "benches/dp-tunnelling.json";
constexpr const char* kSuiteFile = "suites/DPTunneling.daduvuvi";
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

struct SuiteEntry
{
    bool (*entry)(std::uint64_t);
    SETUP_TYPE type;
};
// The suite's order: the DP IN tests on set-up type 23, then the DP OUT tests on 60.
const SuiteEntry kSuite[] = {
    {TD_10_001_DPInAdapterConfigurationCapability_TD_DP_IN_1_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_002_DPInAdapterDPCTSLL_TD_DP_IN_2_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_003_DPInAdapterDPCTSLL_LTTPR_TD_DP_IN_3_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_004_DPInAdapterMST_TD_DP_IN_4_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_005_DPInSinkCount_TD_DP_IN_5, DC_HOST_DFP1_DPIN_01},
    {TD_10_006_DP_IN_MFDP_TD_DP_IN_6, DC_HOST_DFP1_DPIN_01},
    {TD_10_007_TunnelSpecificDPCDRegister_TD_DP_IN_7_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_008_DPInAdapter_DPCTS_HDCP_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_016_TBT3DPInAdapterDPCTSLL_LTTPR_TD_TBT3_DP_IN_1_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_102_DPInAdapterDPClockSync_TD_DP_IN_101, DC_HOST_DFP1_DPIN_01},
    {TD_10_104_DPInAdapterBWAllocation_TD_DP_IN_103_Test, DC_HOST_DFP1_DPIN_01},
    {TD_10_009_DPOutAdapterConfigurationCapability_TD_DP_OUT_1_Test, DC_DEV_UFP1_DPOUT_02},
    {TD_10_010_DPOutAdapterDPCTSLL_TD_DP_OUT_2_Test, DC_DEV_UFP1_DPOUT_02},
    {TD_10_011_DPOutAdapterDPCTSLL_LTTPR_TD_DP_OUT_3_Test, DC_DEV_UFP1_DPOUT_02},
    {TD_10_012_DPOutAdapterMST_TD_DP_OUT_4_Test, DC_DEV_UFP1_DPOUT_02},
    {TD_10_013_DPOutSinkCount_TD_DP_OUT_5, DC_DEV_UFP1_DPOUT_02},
    {TD_10_014_DP_OUT_MFDP_TD_DP_OUT_6, DC_DEV_UFP1_DPOUT_02},
    {TD_10_015_DPOutAdapter_DPCTS_HDCP_Test, DC_DEV_UFP1_DPOUT_02},
};

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("dp_chapter_bench", [] {
        const inprocessfloor::Floor floor = inprocessfloor::MeasureInProcess(kBin, kBench, nullptr, [](CVendorInfoFile*) {
            for (const SuiteEntry& test : kSuite)
                test.entry(test.type);
        });
        SuiteTiming timing{kBench, nullptr, SuiteFile(kBin, kSuiteFile)};
        timing.check = MatrixRowCheck(kBin, "benches/expectations/dp-tunnelling.json", kSuiteFile, timing);
        inprocessfloor::ReportAgainstFloor(kBin, "DP tunnelling suite on dp-tunnelling.json", timing, kRuns, floor, 2);
    });
}
