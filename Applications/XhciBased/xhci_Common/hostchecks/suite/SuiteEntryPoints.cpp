#include "hostchecks/suite/SuiteEntryPoints.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/log/Logger.h"
#include "conformkit/startup/CommonInit.h"
#include "conformkit/startup/Versions.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/DeviceSelection.h"
#include "hostchecks/suite/HostSelection.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/services/XhciTestServices.h"
#include "hostprobe/testdevice/XhciTestDevice.h"

#include <memory>

namespace {

constexpr const char* kSuiteTitle = "USB Tarnwick (xHCI - USB 3)";
constexpr const char* kStackFailed = "Test Stack Initialization failed.";
// Warning bit of a RETURN_CODE: a failure that counts as success with a warning.
constexpr RETURN_CODE kHostInitializationFailed = 0x80007007u;
constexpr RETURN_CODE kComplianceDriverError = 0x80008015u;

// The stack's facade and a compliance test device under test are freed here,
// in the library that made them.
void CloseServices(UsbZelPointers& pointers)
{
    if (auto* device = dynamic_cast<CXhciTestDevice*>(pointers.m_pDevice))
        device->CloseAllEndPoints();
    pointers.m_pDevice = nullptr;
    delete pointers.m_pTestServices;
    pointers.m_pTestServices = nullptr;
}

void EnsureXhciHelper()
{
    if (!XhciHelperCreated())
        InitXhciHelper(nullptr);
}

std::uint32_t InitializeNoDevice(TS_STACK_NAME stack, EZelTestTypes type)
{
    UsbZelPointers* pointers = InitializeTestStack(stack, type, HostCountOne);
    if (pointers == nullptr) {
        Log().Abort(kStackFailed);
        return 0;
    }
    InitXhciHelper(pointers);
    return 1;
}

} // namespace

EnumType EnumTypeForTestType(EZelTestTypes type)
{
    switch (type) {
    case TestTypeLink:
    case TestTypeTypeCFunctionalLink: return EnumLink;
    case TestTypeHubOrHostOnly:
    case TestTypeNoDeviceRequired: return EnumNoDevice;
    case TestTypeComplianceDevice: return EnumDeviceOnly;
    case TestTypeTunneledExerciser: return EnumExerciserTunneledComplianceDevice;
    default: return EnumAnyPeripheral;
    }
}

UsbZelPointers* InitializeTestStack(TS_STACK_NAME stack, EZelTestTypes type, TS_HOST_COUNT hosts)
{
    EnsureXhciHelper();
    CUSBDebugCapabilities::SetupUsbDebugCapabilities();
    UsbZelPointers* pointers = ZelHelper_InitializeTestSuite(type);
    if (pointers == nullptr) {
        Log().Abort("Couldn't initialize common sub-systems: aborting test suite.");
        return nullptr;
    }
    const RETURN_CODE status = ZelHelper_InitializeXhciStack(pointers, hosts, EnumTypeForTestType(type), stack);
    if (ReturnCodeFailed(status)) {
        Log().Abort("Unable to initialize xHCI Stack (Status = 0x%08X (%s)): aborting test suite.", status,
                    GetStatusDetail(status, "<unknown status>"));
        // Nobody else holds the record yet.
        delete pointers;
        return nullptr;
    }
    return pointers;
}

UsbZelPointers* ZelHelper_InitializeTestSuite(EZelTestTypes type)
{
    auto pointers = std::make_unique<UsbZelPointers>();
    Common_InitTestSuite(kSuiteTitle, nullptr);
    ZelHelper_DisplayCommonXhciDllVersions();
    // No test library of this system belongs to a test type, so no related
    // library versions follow; only the blank line that ends the banner.
    if (type != TestTypeNoDeviceRequired)
        Log().DoWritePrintOnly(0, "\n");
    return pointers.release();
}

void ZelHelper_DisplayCommonXhciDllVersions()
{
    for (const char* library : {"kernelgate", "hostprobe", "buskit", "hostchecks"})
        Common_DisplayFileCmakeVersion(library, true);
}

RETURN_CODE ZelHelper_InitializeXhciStack(UsbZelPointers* pointers, TS_HOST_COUNT hosts, EnumType mode,
                                          TS_STACK_NAME stack)
{
    if (pointers == nullptr)
        return RETURN_CODE_NULL_POINTER;
    pointers->m_pTestServices = nullptr;
    auto services = std::make_unique<CXhciTestServices>();
    RETURN_CODE status = services->SelectStack(stack, hosts == HostCountOne ? 1 : 2);
    if (ReturnCodeFailed(status)) {
        Log().Abort("Could not select Test Stack. (Status = 0x%08X)", status);
        return status;
    }
    std::uint32_t count = 0;
    status = services->GetNumberOfHC(&count);
    if (ReturnCodeFailed(status)) {
        Log().Abort("Couldn't get number of xHCI Host Controllers. (Status = 0x%08X)", status);
        return status;
    }
    if (count == 0) {
        Log().Abort("No xHCI Hosts found.");
        return kHostInitializationFailed;
    }
    status = ZelHelper_UserSelectHost(services.get(), hosts, mode);
    if (!ReturnCodeFailed(status) || (status & RETURN_CODE_WARNING) != 0) {
        pointers->m_pTestServices = services.release();
        return 0;
    }
    const char* detail = GetStatusDetail(status, "");
    const CFormattedString text = *detail != '\0' ? CFormattedString(" (%s)", detail) : CFormattedString();
    Log().Abort("Could not select a Host Controller. (Status = 0x%08X%s)", status, text.Text());
    return status;
}

void ZelHelper_CleanupXhciStack(UsbZelPointers* pointers)
{
    if (pointers == nullptr || DebugCapNoUsb())
        return;
    CloseServices(*pointers);
}

RETURN_CODE ZelHelper_CheckDriverVersion(CTSInterface* driver, EPrintDriverVersion print)
{
    (void)CAppState::GetArchitectureType();
    std::uint32_t version = 0;
    if (driver == nullptr || ReturnCodeFailed(driver->GetDriverVersion(version))) {
        Log().Abort("Couldn't get driver version number.  Please ensure that the compliance driver is installed.");
        return kComplianceDriverError;
    }
    const auto byte = [version](unsigned shift) { return (version >> shift) & 0xFFu; };
    if (print == PrintDriverVersion)
        Log().Write(TEST_STATUS_PASS, "Compliance driver version: %u.%u.%u.%u", byte(24), byte(16), byte(8), byte(0));
    // Any other version is named, never refused.
    if (version != kExpectedDriverVersion)
        Log().Write(TEST_STATUS_PASS, "Warning:  expected driver version %u.%u.%u.%u", 1u, 0u, 5u, 15u);
    return 0;
}

void InitializeTunneledDriverflip(SwitchControllerType type)
{
    if (static_cast<std::uint8_t>(type) == 0) {
        Log().Info("Driver stack switch skipped (controller type 0).");
        return;
    }
    (void)InitDriverflipTunneled(type);
}

std::uint32_t ZelCommon_InitializeTestSuite(std::uint64_t stack, std::uint64_t type, std::uint64_t skipPreselection,
                                            std::uint64_t vendorId, std::uint64_t productId, std::uint64_t hosts)
{
    const auto testType = static_cast<EZelTestTypes>(type & 0xFF);
    UsbZelPointers* pointers = InitializeTestStack(static_cast<TS_STACK_NAME>(stack & 0xFF), testType,
                                                   static_cast<TS_HOST_COUNT>(hosts & 0xFF));
    if (pointers == nullptr) {
        Log().Abort(kStackFailed);
        return 0;
    }
    InitXhciHelper(pointers);
    if (XhciHelper()->GetTestServices() == nullptr) {
        Log().Abort("Internal error: NULL xHCI Test Services subsystem.");
        delete pointers->m_pTestServices;
        pointers->m_pTestServices = nullptr;
        return 0;
    }
    InitXhciHelper(pointers);
    return SelectDeviceUnderTest(testType, (skipPreselection & 0xFF) != 0, static_cast<std::uint16_t>(vendorId),
                                 static_cast<std::uint16_t>(productId))
               ? 1
               : 0;
}

std::uint32_t ZelCommon_InitializeTestSuite_NoDevice(std::uint64_t stack, std::uint64_t type)
{
    return InitializeNoDevice(static_cast<TS_STACK_NAME>(stack & 0xFF), static_cast<EZelTestTypes>(type & 0xFF));
}

std::uint32_t ZelCommon_InitializeTestSuite_NoUSBHardware(std::uint64_t type)
{
    UsbZelPointers* pointers = ZelHelper_InitializeTestSuite(static_cast<EZelTestTypes>(type & 0xFF));
    if (pointers == nullptr) {
        Log().Abort(kStackFailed);
        return 0;
    }
    if (!XhciHelperCreated() || XhciHelper()->Pointers() == nullptr)
        InitXhciHelper(pointers);
    else
        delete pointers; // the registered helper keeps its own record
    return 1;
}

std::uint32_t ZelCommon_InitializeTestSuiteTunneled(std::uint64_t stack, std::uint64_t type, std::uint64_t switchType)
{
    InitializeTunneledDriverflip(static_cast<SwitchControllerType>(switchType & 0xFF));
    return InitializeNoDevice(static_cast<TS_STACK_NAME>(stack & 0xFF), static_cast<EZelTestTypes>(type & 0xFF));
}

std::uint32_t ZelCommon_CloseTestSuite()
{
    EnsureXhciHelper();
    CXhciHelper* helper = XhciHelper();
    try {
        if (CAppState::HelperCreated()) {
            if (UsbZelPointers* pointers = helper->Pointers()) {
                CloseServices(*pointers);
                delete pointers;
            }
        }
        CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, TEST_STATUS_ABORT, true);
    }
    CAppState::RemoveHelper();
    return 1;
}

std::uint32_t ZelCommon_CloseTestSuiteTunneled()
{
    EnsureXhciHelper();
    const std::uint32_t result = ZelCommon_CloseTestSuite();
    (void)CleanupDriverflipTunneled();
    CAppState::RemoveHelper();
    return result;
}
