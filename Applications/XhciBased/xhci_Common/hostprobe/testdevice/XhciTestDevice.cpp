#include "hostprobe/testdevice/XhciTestDevice.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/UsbHelper.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "hostprobe/endpoint/TestDeviceEndPoint.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/testdevice/FirmwareDownload.h"
#include "internal/SettingsPath.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr std::uint32_t kResourceTableSize = 1024;
constexpr std::uint32_t kXhciTestDeviceNoFirmwareKind = 2;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenImage(const CSafeString& folder, const char* name)
{
    const std::filesystem::path path = std::filesystem::path(folder.get()) / name;
    return FilePtr(std::fopen(path.c_str(), "rb"));
}

// How many records of `size` bytes the table's first byte announces and its bytes hold.
std::uint32_t RecordCount(const std::uint8_t* table, std::uint32_t received, std::uint32_t size)
{
    if (received == 0)
        return 0;
    const std::uint32_t held = (received - 1) / size;
    return table[0] < held ? table[0] : held;
}

} // namespace

CXhciTestDevice::CXhciTestDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                                 ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                                 std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId,
                                 void* ep0Handle)
    : CXhciDevice(iface, address, descriptor, speed, routeString, rootHubPort, parentHubAddress, parentHubPort, slotId,
                  ep0Handle)
{
    CAppState::Log();
    m_IsUsbCompliance = true;
    m_RemoteWakeup = true;
    m_Kind = KindOf(m_idVendor, m_idProduct);
    if ((m_Kind == TestDeviceMutt || m_Kind == TestDeviceKind040E) && descriptor != nullptr)
        m_DeviceRelease = descriptor->bcdDevice;
    if (LoadFirmware(iface, speed, m_idVendor, m_idProduct) == 0)
        CreateEndpoints(speed);
}

CXhciTestDevice::~CXhciTestDevice() { m_EndPoints.clear(); }

ETestDeviceKind CXhciTestDevice::KindOf(std::uint16_t vendorId, std::uint16_t productId)
{
    if (vendorId == 0x045E && productId == 0x078F)
        return TestDeviceMutt;
    if (vendorId == 0x040E)
        return TestDeviceKind040E;
    if (vendorId == 0x05FF)
        return TestDeviceKind05FF;
    return TestDeviceOther;
}

std::uint32_t CXhciTestDevice::LoadFirmware(CTSInterface*, ZELE_USB_DEVICE_SPEED speed, std::uint16_t vendorId,
                                            std::uint16_t productId)
{
    if (!UsbHelperCreated())
        InitUsbHelper(nullptr);
    if (m_Kind != TestDeviceOther)
        return 0;
    const std::uint32_t row = CTSInterface::SearchFWTable(speed, vendorId, productId);
    if (row == kXhciTestDeviceNoFirmwareKind || row >= kFirmwareImages.size()) {
        FlushOutput(true);
        return 0;
    }
    const FirmwareImages& images = kFirmwareImages[row];
    CSafeString folder;
    if (CAppState::AppSettings()->GetAppSetting(hostprobe::TestServicesSetting("FsLsComplianceDeviceFirmware"),
                                                folder, ScopeAbsolute)) {
        FilePtr loader = OpenImage(folder, images.loaderFile);
        FilePtr firmware = OpenImage(folder, images.firmwareFile);
        if (loader && firmware) {
            CFirmwareDownload download(*this);
            if (status::Failure(download.downloadImageFile(loader.get(), images.cpuControlRegister,
                                                           images.internalRamTop)))
                hostprobe::LogEntry(TEST_STATUS_ABORT,
                                    "Failed to correctly download first compliance device firmare image.");
            download.do8051Reset(0, images.cpuControlRegister);
            if (status::Failure(download.downloadImageFile(firmware.get(), images.cpuControlRegister,
                                                           images.internalRamTop)))
                hostprobe::LogEntry(TEST_STATUS_ABORT,
                                    "Failed to correctly download second compliance device firmare image.");
            download.do8051Reset(0, images.cpuControlRegister);
            m_NeedsReEnumeration = true;
        }
    }
    FlushOutput(true);
    return 1;
}

void CXhciTestDevice::CreateEndpoints(ZELE_USB_DEVICE_SPEED speed)
{
    std::array<std::uint8_t, kResourceTableSize> table{};
    RETURN_CODE result = GetEndPointResourceTable(table.data(), kResourceTableSize);
    if (status::Failure(result))
        return;
    if (speed > usb_speed::High) {
        table.fill(0);
        result = GetEndPointResourceTable(table.data(), kResourceTableSize);
        if (status::Failure(result))
            return;
        const std::uint32_t count = RecordCount(table.data(), result & 0xFFFFFF, sizeof(TEST_EP_GEN_CAPABILITIES));
        for (std::uint32_t i = 0; i < count; ++i) {
            TEST_EP_GEN_CAPABILITIES record;
            std::memcpy(&record, table.data() + 1 + i * sizeof(record), sizeof(record));
            m_EndPoints.push_back(std::make_unique<CUSB3TestDeviceEndPoint>(m_pInterface, this, record,
                                                                            static_cast<std::uint8_t>(i), true));
        }
        return;
    }
    const std::uint32_t count = RecordCount(table.data(), result & 0xFFFFFF, sizeof(TEST_USB2_EP_GEN_CAPABILITIES));
    for (std::uint32_t i = 0; i < count; ++i) {
        TEST_USB2_EP_GEN_CAPABILITIES record;
        std::memcpy(&record, table.data() + 1 + i * sizeof(record), sizeof(record));
        m_EndPoints.push_back(
            std::make_unique<CTestDeviceEndPoint>(m_pInterface, this, record, static_cast<std::uint8_t>(i), true));
    }
}

CEndPoint* CXhciTestDevice::GetEndPoint(std::uint8_t index)
{
    return index < m_EndPoints.size() ? m_EndPoints[index].get() : nullptr;
}

void CXhciTestDevice::CloseAllEndPoints()
{
    for (auto& endpoint : m_EndPoints)
        endpoint->Close();
}

RETURN_CODE CXhciTestDevice::VendorRequest(TS_RECIPIENT recipient, EUsbDirection direction, std::uint8_t bRequest,
                                           std::uint16_t wValue, std::uint16_t wIndex, void* data,
                                           std::uint16_t length, void* handle, std::uint32_t timeoutMs,
                                           std::uint32_t flags)
{
    return Request(recipient, TS_REQUEST_VENDOR, direction, bRequest, wValue, wIndex, data, length, flags, handle,
                   timeoutMs);
}

RETURN_CODE CXhciTestDevice::ControlVendorReadWrite(std::uint16_t length, void* buffer, EUsbDirection direction,
                                                    std::uint32_t flags)
{
    const std::uint8_t request =
        direction == UsbDirectionIn ? test_device_request::ControlRead : test_device_request::ControlWrite;
    return VendorRequest(TS_RECIPIENT_DEVICE, direction, request, 0, 0, buffer, length, nullptr, 5000, flags);
}

RETURN_CODE CXhciTestDevice::VendorOut(TS_RECIPIENT recipient, std::uint8_t bRequest, std::uint16_t wValue,
                                       std::uint16_t wIndex)
{
    return VendorRequest(recipient, UsbDirectionOut, bRequest, wValue, wIndex, nullptr, 0);
}

RETURN_CODE CXhciTestDevice::GetEndPointResourceTable(std::uint8_t* table, std::uint32_t length)
{
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionIn, test_device_request::GetEndPointResourceTable, 0, 0,
                         table, static_cast<std::uint16_t>(length));
}

RETURN_CODE CXhciTestDevice::DisconnectReconnect(std::uint8_t a, std::uint8_t b)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::DisconnectReconnect,
                              static_cast<std::uint16_t>(a << 8 | b), 0);
}

RETURN_CODE CXhciTestDevice::GetTransferCount(std::uint8_t endpointIndex, std::uint32_t* count)
{
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionIn, test_device_request::GetTransferCount, 0, endpointIndex,
                         count, sizeof(std::uint32_t));
}

RETURN_CODE CXhciTestDevice::ChangeEndPoint(std::uint8_t endpointIndex, TEST_EP_CHANGE_INFO info)
{
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionOut, test_device_request::ChangeEndPoint, 0, endpointIndex,
                         &info, sizeof(info));
}

RETURN_CODE CXhciTestDevice::SetPID(std::uint16_t pid)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::SetPID, pid, 0);
}

RETURN_CODE CXhciTestDevice::EnableAutomaticRemoteWakeup(std::uint8_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::AutomaticRemoteWakeup, value, 0);
}

RETURN_CODE CXhciTestDevice::GetVersion(std::uint32_t* version)
{
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionIn, test_device_request::VersionAndLpm, 0, 0, version,
                         sizeof(std::uint32_t));
}

RETURN_CODE CXhciTestDevice::SetLPM(bool a, bool b)
{
    std::uint8_t data = static_cast<std::uint8_t>((a ? 1 : 0) | (b ? 2 : 0));
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionOut, test_device_request::VersionAndLpm, 0, 0, &data, 1);
}

RETURN_CODE CXhciTestDevice::SetVENIsochInterruptIntValidation(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::IsochInterruptValidation, value, 0);
}

RETURN_CODE CXhciTestDevice::GetVENIsochInterruptIntValidation(std::uint16_t* out, std::uint16_t length)
{
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionIn, test_device_request::IsochInterruptValidation, 0, 0, out,
                         length);
}

RETURN_CODE CXhciTestDevice::SetMUTTSpeed(ZELE_USB_DEVICE_SPEED speed)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::MuttSpeed, static_cast<std::uint16_t>(speed),
                              1);
}

RETURN_CODE CXhciTestDevice::Reconnect()
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::MuttReconnect, 0, 1);
}

RETURN_CODE CXhciTestDevice::GetTestDeviceStatus(std::uint8_t endpointIndex, std::uint8_t* status)
{
    return VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionIn, test_device_request::TestDeviceStatus, 0, endpointIndex,
                         status, 12);
}

RETURN_CODE CXhciTestDevice::SetLGOODLatency(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::LGoodLatency, value, 0);
}

RETURN_CODE CXhciTestDevice::SetLCRDLatency(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::LCrdLatency, value, 0);
}

RETURN_CODE CXhciTestDevice::SetLBADRate(std::uint16_t rate)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::LBadRate, rate, 0);
}

RETURN_CODE CXhciTestDevice::SetNRDYRate(std::uint16_t rate, std::uint8_t index)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::NrdyRate, rate, index);
}

RETURN_CODE CXhciTestDevice::SetTORate(std::uint16_t rate, std::uint8_t endpoint)
{
    return VendorOut(TS_RECIPIENT_ENDPOINT, test_device_request::TimeoutRate, rate, endpoint);
}

RETURN_CODE CXhciTestDevice::SetStallRate(std::uint16_t rate, std::uint8_t endpoint)
{
    SuperMUTTControlTransferDelay();
    const RETURN_CODE result = VendorOut(TS_RECIPIENT_ENDPOINT, test_device_request::StallRate, rate, endpoint);
    SuperMUTTControlTransferDelay();
    return result;
}

RETURN_CODE CXhciTestDevice::SetLCWCRCError(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::LcwCrcError, value, 0);
}

RETURN_CODE CXhciTestDevice::SetHPCRCError(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::HpCrcError, value, 0);
}

RETURN_CODE CXhciTestDevice::SetLUPRate(std::uint16_t rate)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::LupRate, rate, 0);
}

RETURN_CODE CXhciTestDevice::SetNumPValue(std::uint16_t value, std::uint8_t index)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::NumPValue, value, index);
}

RETURN_CODE CXhciTestDevice::SetRTYRate(std::uint16_t rate, std::uint8_t endpoint)
{
    return VendorOut(TS_RECIPIENT_ENDPOINT, test_device_request::RetryRate, rate, endpoint);
}

RETURN_CODE CXhciTestDevice::SetLTMValue(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::LtmValue, value, 0);
}

RETURN_CODE CXhciTestDevice::SetRecoveryTO(std::uint16_t value)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::RecoveryTimeout, value, 0);
}

RETURN_CODE CXhciTestDevice::SetERDYRate(std::uint16_t rate, std::uint8_t index)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::ErdyRate, rate, index);
}

RETURN_CODE CXhciTestDevice::SetDEFERRate(std::uint16_t rate)
{
    return VendorOut(TS_RECIPIENT_DEVICE, test_device_request::DeferRate, rate, 0);
}
