// The HAL's initialisation and release, its small entry points and the
// library's extra exports.
#include "fabricsvc/hal/HALInit.h"

#include "conformkit/input/UserInput.h"
#include "driverflip/Driverflip.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/FormattedString.h"
#include "hal/internal/HalState.h"

#include <cstring>

namespace {

constexpr TEST_STATUS kFailureLimit = 0x3FFFFFFF;
constexpr std::size_t kPciHeaderBytes = 16;
constexpr std::uint32_t kVendorMask = 0xFFFF;
constexpr unsigned kProductShift = 16;

bool Failed(TEST_STATUS status) { return status > kFailureLimit; }

void DestroyManager() noexcept
{
    HALLogicManager*& manager = hal::ManagerPointer();
    delete manager;
    manager = nullptr;
}

} // namespace

namespace hal {

HALLogicManager*& ManagerPointer()
{
    static HALLogicManager* manager = nullptr;
    return manager;
}

HALLogicManager& Manager()
{
    HALLogicManager* manager = ManagerPointer();
    if (manager == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: the HAL is not initialized (no successful HALInit)");
    return *manager;
}

USB4ControlPortAccess& Port() { return *Manager().getUSB4ControlPortAccess(false); }

} // namespace hal

TEST_STATUS HALInit(unsigned short pciSegment)
{
    CUSB4Helper* helper = nullptr;
    try {
        helper = Usb4Helper();
    } catch (std::exception const& failure) {
        // Without a USB4 helper nothing can be printed through it.
        CAppState::Log()->Write(TEST_STATUS_ABORT, "%s", failure.what());
        return TEST_STATUS_ABORT;
    }
    TEST_STATUS status = TEST_STATUS_PASS;
    try {
        status = HALInitLib();
        if (Failed(status))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error initializing HAL lib");
        status |= HALInitHostInterface(pciSegment);
        if (Failed(status))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error initializing HAL interface");
        status |= HALSetHostInterfaceAccessDevice();
        if (Failed(status))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error setting host interface device access");
        return status;
    } catch (std::exception const& failure) {
        helper->PrintStdExceptionMessage(failure, true);
        return status | TEST_STATUS_ABORT;
    } catch (TEST_STATUS thrown) {
        return status | thrown;
    }
}

TEST_STATUS HALInitLib()
{
    ZelLogger& log = *CAppState::Log();
    try {
        // A manager left from an earlier HALInit goes first, with its rings and driver handle.
        DestroyManager();
        hal::ManagerPointer() = new HALLogicManager(CreateHostInterfaceAccess());
    } catch (std::exception const& failure) {
        log.Error("%s", failure.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: Failed to initiate logic manager at HALInitLib()");
    }
    return TEST_STATUS_PASS;
}

TEST_STATUS HALInitHostInterface(unsigned short pciSegment)
{
    if (core::Core_Init(hal::Manager().GetPciWrapper(), pciSegment) != 1)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Core init error.  Aborting test.");
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetHostInterfaceAccessDevice()
{
    try {
        hal::Manager().setHostInterfaceAccessDevice();
    } catch (TEST_STATUS status) {
        CAppState::Log()->Write(TEST_STATUS_ERROR, "HAL Error: Failed to set host interface at %s(...)",
                                "HALSetHostInterfaceAccessDevice");
        return status;
    }
    return TEST_STATUS_PASS;
}

TEST_STATUS HALRelease()
{
    TEST_STATUS result = TEST_STATUS_PASS;
    try {
        if (core::Core_Release() != 1)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error releasing core");
        HALLogicManager* manager = hal::ManagerPointer();
        if (manager != nullptr && manager->GetHostInterfaceAccess().IsInitialized()) {
            try {
                manager->unsetHostInterfaceAccessDevice();
            } catch (TEST_STATUS status) {
                result = status;
            }
        }
    } catch (...) {
        DestroyManager();
        throw;
    }
    DestroyManager();
    return result;
}

bool HALIsUSB4HostInitialized()
{
    HALLogicManager const* manager = hal::ManagerPointer();
    return manager != nullptr && const_cast<HALLogicManager*>(manager)->GetHostInterfaceAccess().IsInitialized();
}

TEST_STATUS HALGetSelectedDevicePCIHeader(void* buffer)
{
    std::memcpy(buffer, core::getSelectedDevicePCIHeader(), kPciHeaderBytes);
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSwitchDriverPOC() { return TEST_STATUS_PASS; }

TEST_STATUS HALRollBackDriverPOC() { return TEST_STATUS_PASS; }

custom_unique_ptr<HostInterfaceAccess, HostInterfaceAccess> CreateHostInterfaceAccess()
{
    return custom_unique_ptr<HostInterfaceAccess, HostInterfaceAccess>(new HostInterfaceAccess,
                                                                       &CustomDelete<HostInterfaceAccess>);
}

unsigned int showVIDPIDListMessageWindow(std::vector<unsigned int> const& identifiers)
{
    std::vector<CSafeString> items;
    items.reserve(identifiers.size());
    for (unsigned int entry : identifiers)
        items.emplace_back(CFormattedString("VID %04x/PID %04x", entry & kVendorMask, entry >> kProductShift).Text());
    std::int32_t chosen = -1;
    CUserInput& input = *CAppState::UserInput();
    input.SelectItem(EUIMode::Modal, 0xFFFFFFFF, "Select host router.", items, &chosen, "", "",
                     gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    if (!input.ReturnedResult() || chosen < 0 || static_cast<std::size_t>(chosen) >= identifiers.size())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Host Interface was not found.\n    Make sure that Norvane compliance driver "
                                     "(Kestrel.sys) was installed correctly.");
    return identifiers[static_cast<std::size_t>(chosen)];
}

int FabricSvcMinimalInit()
{
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    return 1;
}

int FabricSvcHalInitRelease()
{
    try {
        HALInit(0);
        HALRelease();
    } catch (std::exception const&) {
        return 0;
    } catch (TEST_STATUS) {
        return 0;
    }
    return 1;
}

int FabricSvcMinimalCleanup()
{
    CAppState::RemoveHelper();
    return 1;
}

unsigned int KestrelLibDoNothing() { return 1; }
