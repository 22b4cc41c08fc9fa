#include "fabrictests/dptunnelling/DPTestFrame.h"

#include "fabrictests/dptunnelling/CTestCleanerDPPath.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "groundwork/FormattedString.h"

#include <exception>

bool RunDPTest(std::uint64_t setupType, const char* title, const char* cleanupName,
               const std::function<void(DPTunneling&, SETUP_TYPE)>& steps)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(title);
    DPLog().Write(TEST_STATUS_PASS, Verbose,
                  "Verbose application output is turned on.  Change back to normal output for certification testing.\n ");
    FlushOutput(true);
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    try {
        DPTunneling fixture(type);
        const CTestCleanerDPPath cleaner(&fixture, cleanupName);
        steps(fixture, type);
        fixture.finishTest(cleanupName);
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    ZelLogger& log = DPLog();
    return log.StopTest(log.TestStatus());
}

void DPPromptSinkNotConnected()
{
    showMessageWindow("Please Make Sure The DP Reference Sink Is Not Connected And Press Continue.\n", "Continue");
}

void DPPromptSinkConnected()
{
    showMessageWindow("Please Make Sure The DP Reference Sink Is Connected And Press Continue.\n", "Continue");
}

void DPPromptSourceAndSinkConnected()
{
    showMessageWindow("Please Make Sure The DP Reference Source And DP Reference Sink Are Connected And Press "
                      "Continue.\n",
                      "Continue");
}

void DPPromptConnectReferenceSink() { showMessageWindow("Connect Reference Sink and Press Continue", "Continue"); }

void DPPromptSourceConnected()
{
    showMessageWindow("Please Make Sure The DP Reference Source Is Connected And Press Continue.\n", "Continue");
}

void DPPromptReferenceConnected(SETUP_TYPE type)
{
    const CFormattedString text("Please Make Sure The DP Reference %s Is Connected And Press Continue.\n",
                                type == DC_DEV_UFP1_DPOUT_02 ? "Sink" : "Source");
    showMessageWindow(text.Text(), "Continue");
}

void DPPromptMonitorsConnected()
{
    showMessageWindow("Please Make Sure The KG Monitors are Connected and Press Continue.\n", "Continue");
}
