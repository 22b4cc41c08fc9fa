#include "fabrictests/pcietunnelling/PCIeTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/ZelException.h"

void StartPCIeTest(const char* title)
{
    Usb4Helper()->StartTest(title);
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose,
                            "Verbose application output is turned on.  Change back to normal output for "
                            "certification testing.\n ");
    FlushOutput(true);
}

CVendorInfoFile& GivenVif(CVendorInfoFile* vif)
{
    if (vif == nullptr)
        throw ZelRunTimeException("No VIF given.", TEST_STATUS_ABORT);
    return *vif;
}
