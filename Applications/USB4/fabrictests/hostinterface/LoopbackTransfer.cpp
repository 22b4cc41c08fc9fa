#include "fabrictests/hostinterface/LoopbackTransfer.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/hal/HALRings.h"

namespace hostinterface {

bool CheckDataReceived(std::uint16_t rxRing, EUSB4_Assertions requirement)
{
    bool received = false;
    HALCheckIfTunneledPacketReceived(&received, rxRing, true);
    if (received) {
        HiLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received back on Ring %u.",
                      unsigned(rxRing));
    } else {
        HiLog().Write(TEST_STATUS_ERROR, "Ring %u: Data transmitted in the loopback tranfser was not received back.",
                      unsigned(rxRing));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
    }
    FlushOutput(true);
    return received;
}

void VerifyTransferTrace(SETUP_TYPE type, HostInterfaceAnalyzer& analyzer, const CSafeString& traceName,
                         const char* script, const char* parameter, int value, bool e2e)
{
    ZelLogger& log = HiLog();
    log.Info("");
    log.Info("Stopping analyzer and saving trace...");
    FlushOutput(true);
    if (!analyzer.recording())
        return;
    if (!analyzer.saveTrace(traceName, "Failed to get trace from analyzer. E2E Credits and Tunneled Host Interface "
                                       "Packets were not verified."))
        return;
    log.Info("Parsing trace to verify E2E Credit Sync Packets, E2E Credit Grant Packets, and Tunneled Packets...");
    FlushOutput(true);
    VSEParamClass params;
    params.Add(parameter, value);
    params.Add("flowControlEnabled", e2e ? 1 : 0);
    if (analyzer.runScript(type, script, &params))
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
                  "Verified E2E Credit Sync Packets, E2E Credit Grant Packets, and Tunneled Packets in trace.");
}

} // namespace hostinterface
