// The PCIe tunnelling operator entries: the operator switches PCIe tunnelling
// on and off on the host, offers the link-state power management setting,
// and disables the operating system's power management for the product with
// its PCIe tunnel up.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/core/PlatformShims.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/PCIePath.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TMUModes.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

#include <filesystem>
#include <vector>

namespace {

constexpr std::uint32_t kPromptWithoutTimeout = 0xFFFFFFFF;
constexpr std::uint32_t kPowerSettingOffered = 2;
constexpr TunnelingAdapters kNoPathAdapter{0xFF, 0xFF, 0xFF, 0xFF};

// The "Attributes" value of the operating system's link-state power management setting (PCI Express group).
const std::vector<sv_wrapper>& LinkStatePowerSettingPath()
{
    static const std::vector<sv_wrapper> parts = {
        "HKEY_LOCAL_MACHINE", "SYSTEM",       "CurrentControlSet",
        "Control",            "Power",        "PowerSettings",
        "501a4d13-42af-4429-9fd1-a8218c268e20", "ee12f906-d277-404b-b6da-e5fa1a576df5",
        "Attributes"};
    return parts;
}

void ShowContinue(const char* text)
{
    CAppState::UserInput()->ShowInfo(EUIMode::Modal, kPromptWithoutTimeout, text, true, "Continue", EUIEmphasis::None,
                                     gui::EAbortPromptState::Hide, "");
}

// How far the D3 flow got, for its clean-up.
struct DisableD3Flow
{
    explicit DisableD3Flow(SETUP_TYPE setupType) : type(setupType) {}

    SETUP_TYPE type;
    CSafeString rutRoute;
    CSafeString partnerRoute;
    TunnelingAdapters pathAdapters = kNoPathAdapter;
    TunnelingAdapters hostHopAdapters = kNoPathAdapter;
    bool tunnelUp = false;

    void tearDownTunnel()
    {
        tearDownPCIePath(type, rutRoute, partnerRoute, pathAdapters, hostHopAdapters, TEARDOWN_BOTH_ENDS);
    }
    void tmu(bool on) { setTMUModeForSetup(type, rutRoute, partnerRoute, on, on ? PCIE_TIME_SYNC_INTERVAL : 0); }
};

// The status that ends the test: the lane bonding's.
TEST_STATUS RunDisableD3(DisableD3Flow& flow)
{
    // The product is reset in its device set-up, whatever set-up the entry was given.
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    enumerateSetup(flow.type, flow.rutRoute, flow.partnerRoute, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    HALClearAndAckRxRing();
    const TEST_STATUS bonded = static_cast<TEST_STATUS>(bondLanes(flow.type, flow.rutRoute));
    flow.tmu(true);
    setupPCIePath(flow.type, flow.rutRoute, flow.partnerRoute, flow.pathAdapters, flow.hostHopAdapters);
    flow.tunnelUp = true;
    showMessageWindow(CFormattedString("Disable OS power management for device under test.\n").Text(), "Continue");
    flow.tearDownTunnel();
    flow.tmu(false);
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    return bonded;
}

void CleanUpDisableD3(DisableD3Flow& flow)
{
    RunReportingFailures("Unexpected failure during PCIe Tunneling Disable cleanup.", [&] {
        if (flow.tunnelUp) {
            flow.tearDownTunnel();
            resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
        }
        flow.tmu(false);
    });
}

} // namespace

extern "C" bool EnablePCIeTunneling()
{
    SavePcieRegistryKey();
    SetPcieRegistryKey();
    ShowContinue("Enable test signing and reboot to enable PCIe Tunneling in Quorren.\n\n[Bcdedit.exe -set TESTSIGNING "
                 "ON]");
    return true;
}

extern "C" bool DisablePCIeTunneling()
{
    RestorePcieRegistryKey();
    ShowContinue("Disable test signing and reboot the system to disable PCIe Tunneling in Quorren.\n\n[Bcdedit.exe -set "
                 "TESTSIGNING OFF]");
    return true;
}

extern "C" bool PCIeTunnelingEnablePwrMgmnt()
{
    const CSafeString path = MakePath(LinkStatePowerSettingPath(), std::filesystem::path::generic_format);
    const bool written = CAppState::AppSettings()->UpdateAbsoluteAppSetting(path, kPowerSettingOffered);
    // The prompt goes when it is answered: the log keeps why.
    if (!written)
        CAppState::Log()->Abort("Couldn't enable relevant power options: the settings file %s.",
                                CAppSettings::AbsoluteWriteFailure(path));
    showMessageWindow(written ? "Change Link State Power Management to Moderate Power Savings."
                              : "Couldn't enable relevant power options.",
                      "Continue");
    return written;
}

bool PCIeTunnelingDisableD3(SETUP_TYPE setupType)
{
    StartPCIeTest("Disable D3 Management Flow Test");
    DisableD3Flow flow(setupType);
    TEST_STATUS status = TEST_STATUS_PASS;
    bool failed = true;
    RunReportingFailures("Test aborted due to error.", [&] {
        status = RunDisableD3(flow);
        failed = false;
    });
    if (failed)
        CleanUpDisableD3(flow);
    return CAppState::Log()->StopTest(status);
}
