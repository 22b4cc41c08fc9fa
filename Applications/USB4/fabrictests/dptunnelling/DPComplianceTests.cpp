// TD 10.002, 10.003, 10.010 and 10.011: the outside DP compliance test set
// runs its link-layer and LTTPR tests through the DP tunnel of the product,
// the tunnel following the sink while the operator runs them; a set-up whose
// link training the tester judges only notes a late DPRX capabilities read.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"
#include "fabrictests/procedures/OperatorPrompts.h"

extern "C" bool TD_10_002_DPInAdapterDPCTSLL_TD_DP_IN_2_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.002 DP IN Adapter DP CTS LL TD_DP IN_2 Test", "",
                     [](DPTunneling& fixture, SETUP_TYPE type) {
                         fixture.m_continueOnReadDoneTimeout = true;
                         DPLog().Info("Refer to CTS to determine which tests to run from Table 8 - Table 13.\n");
                         DPPromptSinkConnected();
                         const bool tunnelOnly =
                             type == DC_DEV_UFP1_DPIN_03 &&
                             showPassFailWindow("Can DPTX only be utilized through DP Tunneling?", "Yes", "No");
                         testInit(0);
                         fixture.initTest(false);
                         fixture.verifyDPCTSDeviceServicesTestProceduresDPIN(tunnelOnly);
                         fixture.verifyDPCTSDeviceLinkServicesTestProceduresDPIN(tunnelOnly);
                         fixture.verifyDPCTSSourceIsochronousTransportServicesTestProceduresDPIN(tunnelOnly);
                         fixture.verifyDPCTSSourceDevicesFECTestProceduresDPIN(tunnelOnly);
                         fixture.verifyDPCTSSourceDevicesDSCTestProceduresDPIN(tunnelOnly);
                         fixture.verifyDPCTSSourceLTTPRTestProceduresDPIN(tunnelOnly);
                         fixture.m_continueOnReadDoneTimeout = false;
                     });
}

extern "C" bool TD_10_003_DPInAdapterDPCTSLL_LTTPR_TD_DP_IN_3_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.003 DP IN Adapter LTTPR TD_DP IN_3 Test", "", [](DPTunneling& fixture, SETUP_TYPE) {
        fixture.m_continueOnReadDoneTimeout = true;
        DPPromptSourceAndSinkConnected();
        testInit(0);
        fixture.initTest(false);
        fixture.verifyDPCTSLTTPRTests(true);
        fixture.m_continueOnReadDoneTimeout = false;
    });
}

extern "C" bool TD_10_010_DPOutAdapterDPCTSLL_TD_DP_OUT_2_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.010 DP OUT Adapter DP CTS LL TD_DP OUT_2 Test", "",
                     [](DPTunneling& fixture, SETUP_TYPE type) {
                         fixture.m_continueOnReadDoneTimeout = true;
                         testInit(0);
                         DPPromptReferenceConnected(type);
                         if (type == DC_DEV_UFP1_DPOUT_02) {
                             fixture.initTest(false);
                             fixture.verifyDPCTSSourceDeviceServicesTestProceduresDPOUT();
                             fixture.verifyDPCTSSourceDeviceLinkServicesTestProceduresDPOUT();
                             fixture.verifyDPCTSSourceIsochronousTransportServicesTestProceduresDPOUT();
                             fixture.verifyDPCTSSourceDevicesFECTestProceduresDPOUT();
                             fixture.verifyDPCTSSourceDevicesDSCTestProceduresDPOUT();
                             fixture.verifyDPCTSSourceDeviceEmbeddedLTTPRTestProceduresDPOUT();
                         } else {
                             const bool asks = type == DC_DEV_UFP1_DPOUT_04 || type == DC_HOST_DFP1_DPOUT_01;
                             const bool tunnelOnly =
                                 !asks ||
                                 showPassFailWindow("Can DPRX only be utilized through DP Tunneling?", "Yes", "No");
                             fixture.initTest(false);
                             fixture.verifyDPCTSSinkDeviceServicesTestProceduresDPOUT(tunnelOnly);
                             fixture.verifyDPCTSSinkDeviceLinkServicesTestProceduresDPOUT(tunnelOnly);
                             fixture.verifyDPCTSSinkIsochronousTransportServicesTestProceduresDPOUT(tunnelOnly);
                             fixture.verifyDPCTSSinkDevicesFECTestProceduresDPOUT(tunnelOnly);
                             fixture.verifyDPCTSSinkDevicesDSCTestProceduresDPOUT(tunnelOnly);
                             fixture.verifyDPCTSSinkDeviceEmbeddedLTTPRTestProceduresDPOUT(tunnelOnly);
                         }
                         fixture.m_continueOnReadDoneTimeout = false;
                     });
}

extern "C" bool TD_10_011_DPOutAdapterDPCTSLL_LTTPR_TD_DP_OUT_3_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.011 DP OUT Adapter LTTPR TD_DP OUT_3 Test", "",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         fixture.m_continueOnReadDoneTimeout = true;
                         testInit(0);
                         DPPromptSourceAndSinkConnected();
                         fixture.initTest(false);
                         fixture.verifyDPCTSLTTPRTests(false);
                         fixture.m_continueOnReadDoneTimeout = false;
                     });
}
