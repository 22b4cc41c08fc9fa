// "Part 2 - Verify Configuration Bits": with the path up and the operator
// watching, SW Link Init makes the DP link train again (DP OUT) or stops the
// DP IN adapter forwarding the main path until it retrains (DP IN), and HPD
// Output Clear then Set makes the source retrain; the analyzer's scripts
// judge the traces.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace {

constexpr std::uint32_t kBitSettleMs = 2000;
constexpr unsigned kPartSeparator = 37;
constexpr const char* kImageInSink = "Press \"PASS\" if image is visible in sink, otherwise press \"FAIL\".\n";
constexpr const char* kTrainingScript = "DPTunnelTraining.vse";
// The training script's check after HPDC then HPDS, and after SW Link Init.
constexpr int kTrainingAfterHpd = 1;
constexpr int kTrainingAfterSwli = 2;

void WaitLogged(DPTunneling& fixture)
{
    DPLog().Info("Waiting %u ms...", kBitSettleMs);
    FlushOutput(true);
    fixture.delayAndCheckForPackets(kBitSettleMs);
}

void StopAnalyzer(DPTunneling& fixture, bool& traced, sv_wrapper testName, const char* suffix)
{
    DPLog().Info("");
    DPLog().Info("Stopping analyzer...");
    FlushOutput(true);
    traced = fixture.stopTrace(DPTraceName(testName, suffix));
}

} // namespace

int DPTunneling::verifyConfigurationBitsDPOUT(sv testName)
{
    DPHeading(kPartSeparator, "Part 2 - Verify Configuration Bits");
    DPTunnelingRouter& router = *getDPRouter(m_dpOutRouterRole);
    const DPTunnelingAdapter& adapter = DPAdapterOf(router, router.m_availableDPOut, "Unable to find DP OUT Adapter");
    clearAndAckPackets();
    DPLog().Info("Wait for DP link to stable.");
    DPJudgeImage(DPAskImage(kImageInSink));
    clearAndAckPackets();
    DPLog().Info("");
    startTrace(AuxOnly);
    DPLog().Info("Set the SWLI bit to 1b in the DP OUT Adapter in the UUT.");
    WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, dpregs::SW_LINK_INIT, dpregs::SW_LINK_INIT);
    WaitLogged(*this);
    FlushOutput(true);
    WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, 0, dpregs::SW_LINK_INIT);
    bool traced = false;
    StopAnalyzer(*this, traced, testName, "_SWLI");
    VSEParamClass swli;
    swli.Add("testAssertion", kTrainingAfterSwli);
    verifyInTrace(traced, "Verifying that DP link initiated link training after setting SWLI...", kTrainingScript,
                  &swli, "Verified that DP link initiated link training after setting SWLI.",
                  "Failed to get trace from analyzer. SWLI behavior was not verified.");
    clearAndAckPackets();
    DPLog().Info("");
    DPLog().Info("Wait for DP link to stabilize.");
    DPJudgeImage(DPAskImage(kImageInSink));
    return 0;
}

int DPTunneling::verifyConfigurationBitsDPIN(sv testName)
{
    DPHeading(kPartSeparator, "Part 2 - Verify Configuration Bits");
    DPTunnelingRouter& router = *getDPRouter(m_dpInRouterRole);
    auto* adapter = dynamic_cast<DPTunnelingAdapter*>(router.getAdapter(router.m_availableDPIn));
    if (adapter == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find DP tunneling adapter object for adapter number %d",
                                     int(router.m_availableDPIn));
    DPLog().Info("Waiting for DP link to be stable...");
    FlushOutput(true);
    DPJudgeImage(DPAskImage(kImageInSink));
    clearAndAckPackets();
    const std::uint32_t lanes = dpregs::STATUS_LANE_COUNT.Get(ReadDPRegister(*adapter, dpregs::DP_STATUS));
    DPLog().Info("");
    startTrace(SWLI);
    DPLog().Info("Setting the SWLI bit to 1b in the DP IN Adapter in the UUT...");
    FlushOutput(true);
    WriteDPRegister(*adapter, dpregs::ADP_DP_CS_2, dpregs::SW_LINK_INIT, dpregs::SW_LINK_INIT);
    ReadRouterDword(*getDPRouter(m_ufpRouterRole), 0);
    WaitLogged(*this);
    DPLog().Info("Setting the SWLI bit to 0b in the DP IN Adapter in the UUT...");
    FlushOutput(true);
    WriteDPRegister(*adapter, dpregs::ADP_DP_CS_2, 0, dpregs::SW_LINK_INIT);
    bool traced = false;
    StopAnalyzer(*this, traced, testName, "_SWLI");
    VSEParamClass swli;
    swli.Add("testNumLanes", static_cast<int>(lanes));
    verifyInTrace(traced,
                  "Verifying that the DP IN Adapter stopped forwarding DP Main Path packets after setting SWLI...",
                  "DPTunnelSWLI.vse", &swli,
                  "Verified that the DP IN Adapter stopped forwarding DP Main Path packets, allowing for the link to "
                  "begin retraining.",
                  "Failed to get trace from analyzer. SWLI behavior was not verified.");
    clearAndAckPackets();
    DPLog().Info("");
    DPLog().Info("Waiting for DP link to be stable...");
    FlushOutput(true);
    DPWaitMs(kBitSettleMs);
    clearAndAckPackets();
    DPLog().Info("");
    startTrace(SWLI);
    DPLog().Info("");
    DPLog().Info("Writing 1b to HPDC in the DP IN Adapter in the UUT...");
    FlushOutput(true);
    WriteDPRegister(*adapter, dpregs::ADP_DP_CS_3, dpregs::HPD_OUTPUT_CLEAR, dpregs::HPD_OUTPUT_CLEAR);
    WaitLogged(*this);
    DPLog().Info("");
    DPLog().Info("Writing 1b to HPDS in the DP IN Adapter in the UUT...");
    FlushOutput(true);
    WriteDPRegister(*adapter, dpregs::ADP_DP_CS_3, dpregs::HPD_OUTPUT_CLEAR | dpregs::HPD_OUTPUT_SET,
                    dpregs::HPD_OUTPUT_SET);
    WaitLogged(*this);
    StopAnalyzer(*this, traced, testName, "_HPD");
    VSEParamClass hpd;
    hpd.Add("testAssertion", kTrainingAfterHpd);
    verifyInTrace(traced, "Verifying that DP link initiated link training after setting HPDC then HPDS...",
                  kTrainingScript, &hpd, "Verified that DP link initiated link training after setting HPDC then HPDS.",
                  "Failed to get trace from analyzer. HPDC/HPDS behavior was not verified.");
    clearAndAckPackets();
    return 0;
}
