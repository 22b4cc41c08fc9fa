#include "hostprobe/hub/XhciHubDevice.h"

#include "hostprobe/endpoint/TestDeviceEndPoint.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/StatusCodes.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint16_t kXhciHubDeviceUsb2HubDescriptorLength = 71;
constexpr std::uint16_t kXhciHubDeviceUsb3HubDescriptorLength = 12;
// Hub descriptor fields.
constexpr std::size_t kNumberOfPorts = 2;
constexpr std::size_t kCharacteristics = 3;
constexpr std::uint16_t kPowerSwitchingMask = 0x0003;
constexpr std::uint16_t kOverCurrentMask = 0x0018;
constexpr std::uint16_t kPortIndicators = 0x0080;
constexpr std::uint8_t kMultipleTTProtocol = 2;
constexpr std::uint16_t kMaxPacketSizeMask = 0x07FF;
constexpr std::uint16_t kBurstMask = 0x1800;
constexpr unsigned kBurstShift = 11;
constexpr std::uint8_t kStatusChangeOption = 0xFF;
constexpr std::uint32_t kStatusChangeFlags = 0x80;

} // namespace

CXhciHubDevice::CXhciHubDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                               ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                               std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId,
                               void* ep0Handle, std::uint8_t portCount)
    : CXhciDevice(iface, address, descriptor, speed, routeString, rootHubPort, parentHubAddress, parentHubPort, slotId,
                  ep0Handle)
{
    m_DeviceType = HubTypeForSpeed(speed);
    m_PortCount = portCount;
    CreatePorts();
}

CXhciHubDevice::CXhciHubDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                               ZEL_USB_ENDPOINT_DESCRIPTOR* statusChangeEndpoint,
                               ZEL_USB_SUPERSPEED_ENDPOINT_COMPANION_DESCRIPTOR& companion,
                               ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                               std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId,
                               void* ep0Handle)
    : CXhciDevice(iface, address, descriptor, speed, routeString, rootHubPort, parentHubAddress, parentHubPort, slotId,
                  ep0Handle)
{
    // A hub whose descriptor cannot be read stays a plain device without ports.
    m_DeviceType = TS_DEVICE_TYPE_NONE;
    if (!ReadHubDescriptor())
        return;
    CreatePorts();
    const bool superSpeed = usb_speed::IsSuperSpeed(speed);
    if (statusChangeEndpoint == nullptr) {
        m_DeviceType = HubTypeForSpeed(speed);
        ReadConfigurationHeader();
        return;
    }
    CreateStatusChangeEndpoint(statusChangeEndpoint->bEndpointAddress, statusChangeEndpoint->wMaxPacketSize);
    CTestDeviceEndPoint& endpoint = *m_StatusChangeEndpoint;
    const std::uint8_t bInterval = statusChangeEndpoint->bInterval;
    if (speed == usb_speed::Full) {
        endpoint.SetInterval(bInterval <= 4 ? CalculateFSHubInterval(bInterval) : 4);
        endpoint.SetBytesPerInterval();
    } else if (speed == usb_speed::High) {
        endpoint.SetInterval(bInterval <= 5 ? static_cast<std::uint8_t>(bInterval - 1) : 4);
        endpoint.SetBytesPerInterval();
    } else if (superSpeed) {
        endpoint.SetInterval(static_cast<std::uint8_t>(bInterval - 1));
        endpoint.SetBytesPerInterval(companion.wBytesPerInterval);
    } else {
        endpoint.SetInterval(0);
        endpoint.SetBytesPerInterval();
    }
    const auto burst = static_cast<std::uint8_t>((statusChangeEndpoint->wMaxPacketSize & kBurstMask) >> kBurstShift);
    if (!status::Negative(endpoint.SetMaxBurst(burst))) {
        endpoint.SetMult(0);
        endpoint.SetHubFlag(1);
        endpoint.SetNumberOfHubPorts(m_PortCount);
        m_StatusChangeEndpointOpened = !status::Negative(endpoint.CEndPoint::Open());
    }
    m_DeviceType = HubTypeForSpeed(speed);
    ReadConfigurationHeader();
}

CXhciHubDevice::~CXhciHubDevice()
{
    m_Ports.clear();
    m_StatusChangeEndpoint.reset();
}

bool CXhciHubDevice::ReadHubDescriptor()
{
    const bool superSpeed = usb_speed::IsSuperSpeed(m_Speed);
    std::array<std::uint8_t, kXhciHubDeviceUsb2HubDescriptorLength> hub{};
    const std::uint8_t type = superSpeed ? usb_desc_type::SuperSpeedHub : usb_desc_type::Hub;
    const std::uint16_t length = superSpeed ? kXhciHubDeviceUsb3HubDescriptorLength : kXhciHubDeviceUsb2HubDescriptorLength;
    if (status::Failure(GetDescriptor(this, type, 0, 0, hub.data(), length)))
        return false;
    m_PortCount = hub[kNumberOfPorts];
    const auto characteristics = static_cast<std::uint16_t>(hub[kCharacteristics] | hub[kCharacteristics + 1] << 8);
    m_GangedPower = (characteristics & kPowerSwitchingMask) == 0;
    m_GlobalOverCurrent = (characteristics & kOverCurrentMask) == 0;
    if (!superSpeed) {
        m_PortIndicators = (characteristics & kPortIndicators) != 0;
        m_MultipleTT = m_bDeviceProtocol == kMultipleTTProtocol;
    }
    return true;
}

void CXhciHubDevice::ReadConfigurationHeader()
{
    GetDescriptor(this, usb_desc_type::Configuration, 0, 0, &m_ConfigurationHeader, sizeof(m_ConfigurationHeader));
}

void CXhciHubDevice::CreatePorts()
{
    m_Ports.clear();
    const bool l1 = m_bcdUSB == 0x0201 || m_bcdUSB == 0x0210;
    for (std::uint8_t n = 1; n <= m_PortCount && n != 0; ++n) {
        auto port = std::make_unique<CHubPort>(this, n);
        port->SetL1Capable(l1);
        port->SetSuperSpeed(usb_speed::IsSuperSpeed(m_Speed));
        m_Ports.push_back(std::move(port));
    }
}

RETURN_CODE CXhciHubDevice::HubRequest(TS_RECIPIENT recipient, EUsbDirection direction, std::uint8_t bRequest,
                                       std::uint16_t wValue, std::uint16_t wIndex, void* data, std::uint16_t length,
                                       void* handle)
{
    return Request(recipient, TS_REQUEST_CLASS, direction, bRequest, wValue, wIndex, data, length, 0, handle);
}

RETURN_CODE CXhciHubDevice::GetHubStatus(ZEL_USB_HUB_STATUS_AND_CHANGE* hubStatus)
{
    return HubRequest(TS_RECIPIENT_DEVICE, UsbDirectionIn, usb_request::GetStatus, 0, 0, hubStatus,
                      sizeof(ZEL_USB_HUB_STATUS_AND_CHANGE));
}

RETURN_CODE CXhciHubDevice::GetTTState(std::uint8_t port, TS_TT_RETURN_FLAGS* flags)
{
    return HubRequest(TS_RECIPIENT_OTHER, UsbDirectionIn, usb_request::GetTTState, 0, port, flags,
                      sizeof(TS_TT_RETURN_FLAGS));
}

RETURN_CODE CXhciHubDevice::StopTT(std::uint8_t port, void* endpointHandle)
{
    return HubRequest(TS_RECIPIENT_OTHER, UsbDirectionOut, usb_request::StopTT, 0, port, nullptr, 0, endpointHandle);
}

RETURN_CODE CXhciHubDevice::ResetTT(std::uint8_t port, void* endpointHandle)
{
    return HubRequest(TS_RECIPIENT_OTHER, UsbDirectionOut, usb_request::ResetTT, 0, port, nullptr, 0, endpointHandle);
}

RETURN_CODE CXhciHubDevice::ClearTT(std::uint8_t port, std::uint8_t endpointNumber, std::uint8_t deviceAddress,
                                    TS_USB_ENDPOINT_TYPE type, std::uint8_t directionIn, void* endpointHandle)
{
    const auto wValue = static_cast<std::uint16_t>((endpointNumber & 0xF) | (deviceAddress & 0x7F) << 4 |
                                                   (type & 3) << 11 | (directionIn & 1) << 15);
    return HubRequest(TS_RECIPIENT_OTHER, UsbDirectionOut, usb_request::ClearTTBuffer, wValue, port, nullptr, 0,
                      endpointHandle);
}

RETURN_CODE CXhciHubDevice::GetHubDeviceStatus(void* deviceStatus)
{
    return GetStatus(TS_RECIPIENT_DEVICE, 0, 2, deviceStatus);
}

CHubPort* CXhciHubDevice::GetHubPort(std::uint8_t port) const
{
    return port >= 1 && port <= m_Ports.size() ? m_Ports[port - 1].get() : nullptr;
}

CXhciDevice* CXhciHubDevice::GetDeviceOnPort(std::uint8_t port) const
{
    if (m_pDeviceNode == nullptr || m_pDeviceNode->GetDeviceNodeList() == nullptr)
        return nullptr;
    CDeviceNode* node = m_pDeviceNode->GetDeviceNodeList()->Locate(port);
    return node == nullptr ? nullptr : node->GetDevice();
}

CXhciDevice* CXhciHubDevice::ReEnumeratePort(std::uint8_t port, EDeviceState state, RETURN_CODE* result,
                                             bool warmReset, bool noReset)
{
    CDeviceNode* hubNode = m_pDeviceNode;
    if (hubNode == nullptr || m_pInterface == nullptr)
        return nullptr;
    CDeviceNodeList* list = hubNode->GetDeviceNodeList();
    CDeviceNode* kept = nullptr;
    if (list != nullptr) {
        CDeviceNode* old = list->Locate(port);
        if (noReset)
            kept = old;
        else if (old != nullptr)
            list->Delete(old);
    }
    CDeviceNode* node = nullptr;
    const RETURN_CODE code = m_pInterface->ReEnumerateHubPort(hubNode, port, state, &node, noReset, warmReset);
    if (result != nullptr)
        *result = code;
    if (status::Failure(code))
        return nullptr;
    // The device found again takes the place of the node that was kept.
    if (kept != nullptr && node != nullptr && node != kept && hubNode->GetDeviceNodeList() != nullptr)
        hubNode->GetDeviceNodeList()->Delete(kept);
    return node == nullptr ? nullptr : node->GetDevice();
}

RETURN_CODE CXhciHubDevice::GetPortLinkPartnerDescriptor(std::uint8_t port)
{
    if (CXhciDevice* device = GetDeviceOnPort(port)) {
        ZEL_USB_DEVICE_DESCRIPTOR scratch{};
        return GetDescriptor(device, usb_desc_type::Device, 0, 0, &scratch, sizeof(scratch));
    }
    if (m_pInterface == nullptr)
        return status::NullPointer;
    return m_pInterface->GetDescriptorOnlyOnHubPort(this, port);
}

RETURN_CODE CXhciHubDevice::CreateStatusChangeEndpoint(std::uint8_t endpointAddress, std::uint16_t maxPacketSize)
{
    m_StatusChangeEndpoint = std::make_unique<CTestDeviceEndPoint>(m_pInterface, this, 0, false);
    m_StatusChangeEndpoint->SetTransferType(TS_ENDPOINT_INTERRUPT);
    m_StatusChangeEndpoint->SetEndPointAddress(endpointAddress);
    return m_StatusChangeEndpoint->SetMaxPacketSize(maxPacketSize & kMaxPacketSizeMask);
}

RETURN_CODE CXhciHubDevice::ReadStatusChangeEndpoint(void* destination, std::uint32_t size, std::uint32_t timeoutMs)
{
    if (!m_StatusChangeEndpoint)
        return status::NotSupported;
    std::uint32_t maxPacketSize = 0;
    m_StatusChangeEndpoint->GetMaxPacketSize(&maxPacketSize);
    if (size < maxPacketSize)
        return status::BufferTooSmall;
    std::vector<std::uint8_t> scratch(size, 0);
    const RETURN_CODE result = m_StatusChangeEndpoint->DoTransfer(scratch.data(), maxPacketSize, nullptr, timeoutMs,
                                                                  kStatusChangeOption, kStatusChangeFlags);
    if (status::Negative(result))
        return result;
    const std::uint32_t moved = std::min<std::uint32_t>(result & 0xFFFFFF, size);
    if (destination != nullptr)
        std::memcpy(destination, scratch.data(), moved);
    return result;
}

std::uint8_t CXhciHubDevice::CalculateFSHubInterval(std::uint8_t bInterval)
{
    if (bInterval >= 128)
        return 10;
    if (bInterval >= 64)
        return 9;
    if (bInterval >= 32)
        return 8;
    if (bInterval >= 16)
        return 7;
    if (bInterval >= 8)
        return 6;
    if (bInterval >= 4)
        return 5;
    if (bInterval >= 2)
        return 4;
    return 0;
}
