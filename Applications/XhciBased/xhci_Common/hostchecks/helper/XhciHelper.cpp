#include "hostchecks/helper/XhciHelper.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/CustomUniquePtr.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/procedures/ConfigurationProcedures.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/testdevice/XhciTestDevice.h"

#include "procedures/internal/DeclaredConfigurations.h"

namespace {

constexpr std::uint16_t kXhciHelperConfigurationHeaderLength = 9;

} // namespace

CXhciHelper::CXhciHelper(UsbZelPointers* pointers) : CUsbHelper(pointers)
{
    if (pointers == nullptr || pointers->m_pTestServices == nullptr)
        return;
    // The facade of a suite is always the xHCI one.
    auto* services = static_cast<CXhciTestServices*>(pointers->m_pTestServices);
    if (CTSInterface* driver = services->GetTSInterface()) {
        std::uint16_t vendor = 0, device = 0, version = 0;
        std::uint8_t revision = 0;
        if (!ReturnCodeFailed(driver->GetHostInfoExt(vendor, device, revision, version))) {
            m_HostVendorID = vendor;
            m_HostDeviceID = device;
            m_HostRevision = revision;
            m_HostXhciVersion = version;
        }
    }
    SaveDeviceLocation();
}

CXhciHelper::~CXhciHelper() = default;

bool CXhciHelper::InitializePointers(CTestServices*& testServices, CDevice*& device, bool deviceOptional,
                                     TEST_STATUS status) const
{
    const bool valid = CUsbHelper::InitializePointers(testServices, device, deviceOptional, status);
    return valid && dynamic_cast<CXhciTestServices*>(testServices) != nullptr &&
           dynamic_cast<CXhciDevice*>(device) != nullptr;
}

void CXhciHelper::SetDevice(CDevice* device)
{
    CUsbHelper::SetDevice(device);
    SaveDeviceLocation();
}

CXhciDevice* CXhciHelper::GetDevice() const { return dynamic_cast<CXhciDevice*>(CUsbHelper::GetDevice()); }

CXhciTestServices* CXhciHelper::GetTestServices() const
{
    return dynamic_cast<CXhciTestServices*>(CUsbHelper::GetTestServices());
}

CXhciHIDDevice* CXhciHelper::GetHidDevice() const { return dynamic_cast<CXhciHIDDevice*>(CUsbHelper::GetDevice()); }

CXhciHubDevice* CXhciHelper::GetHub() const { return dynamic_cast<CXhciHubDevice*>(CUsbHelper::GetDevice()); }

CXhciTestDevice* CXhciHelper::GetComplianceTestDevice() const
{
    return dynamic_cast<CXhciTestDevice*>(CUsbHelper::GetDevice());
}

std::uint32_t CXhciHelper::SaveDeviceLocation()
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr) {
        m_RootPort = 0;
        m_RouteString = 0;
        return 0;
    }
    m_RootPort = device->GetRootHubPort();
    m_RouteString = device->GetRouteString();
    return m_RouteString;
}

void CXhciHelper::GetDeviceLocation(unsigned char& rootPort, unsigned int& routeString) const
{
    rootPort = m_RootPort;
    routeString = m_RouteString;
}

RETURN_CODE CXhciHelper::BCDUSBofDevice(std::uint16_t* bcd) { return ZelHelper_BCDUSBofDevice(GetDevice(), bcd); }

std::uint16_t CXhciHelper::BCDUSBofDevice() const
{
    const UsbZelPointers* pointers = Pointers();
    return pointers != nullptr ? pointers->m_bcdUSB : 0;
}

RETURN_CODE CXhciHelper::CloseAllDUTEndPoints()
{
    if (CXhciTestDevice* device = GetComplianceTestDevice())
        device->CloseAllEndPoints();
    return 0;
}

bool CXhciHelper::IsThisHubDS(CXhciHubDevice* hub) const
{
    const CXhciHubDevice* underTest = GetHub();
    if (underTest == nullptr || hub == nullptr)
        return false;
    return hub->GetRootHubPort() == underTest->GetRootHubPort() &&
           CXhciDevice::CalcHubDepthFromRouteString(underTest->GetRouteString()) <
               CXhciDevice::CalcHubDepthFromRouteString(hub->GetRouteString());
}

RETURN_CODE CXhciHelper::GetNumberOfConfigurationDeviceSupports(unsigned char* count, bool otherSpeed)
{
    if (count == nullptr)
        return RETURN_CODE_FAILED;
    *count = 0;
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (DebugCapRequiresUsb()) {
        if (CXhciDevice* device = GetDevice())
            device->GetDeviceSpeed(&speed);
    } else {
        speed = DebugCapGetDeviceSpeed();
    }
    // Enhanced SuperSpeed devices have no other-speed configurations.
    if (otherSpeed && speed >= 3 && speed <= 6)
        return 0;
    std::uint16_t bcd = 0;
    const RETURN_CODE release = BCDUSBofDevice(&bcd);
    if (ReturnCodeFailed(release)) {
        CAppState::Log()->Error("Couldn't get USB Version of Device Under Test");
        return release;
    }
    CAppState::Log()->Write(TEST_STATUS_PASS, "USB Version number of device:  %X.%02X", bcd >> 8, bcd & 0xFF);
    std::uint8_t read = 0;
    const RETURN_CODE result = hostchecks::ReadDeclaredConfigurations(GetDevice(), read, otherSpeed, true);
    if (!ReturnCodeFailed(result))
        *count = read;
    return result;
}

RETURN_CODE CXhciHelper::GetConfigValueForConfigIndex(unsigned char index, unsigned char* value)
{
    ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
    const RETURN_CODE result =
        ZelCommon_GetConfigDescriptor(&header, kXhciHelperConfigurationHeaderLength, index, GetDevice(), false);
    if (ReturnCodeFailed(result))
        return result;
    if ((result & RETURN_CODE_WARNING) == 0 && result < kXhciHelperConfigurationHeaderLength)
        return RETURN_CODE_SHORT_READ;
    if (value != nullptr)
        *value = header.bConfigurationValue;
    return result;
}

void InitXhciHelper(UsbZelPointers* pointers)
{
    CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>(new CXhciHelper(pointers), &CustomDelete<ZelHelper>));
}

bool XhciHelperCreated()
{
    return CAppState::HelperCreated() && dynamic_cast<CXhciHelper*>(CAppState::Helper()) != nullptr;
}

CXhciHelper* XhciHelper()
{
    if (auto* helper = dynamic_cast<CXhciHelper*>(CAppState::Helper()))
        return helper;
    ThrowHelperMissing("XHCI");
}
