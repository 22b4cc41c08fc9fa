#include "hostprobe/device/XhciDevice.h"

#include "buskit/BuiltInDescriptors.h"
#include "buskit/DebugCapabilities.h"
#include "buskit/DriverEvent.h"
#include "groundwork/FormattedString.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/StatusCodes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {


// Speed texts of the display string, each with its trailing blank.
constexpr std::array<const char*, 7> kDisplaySpeed = {"LS ", "FS ", "HS ", "SS ", "SSP ", "Gen1x2 ", "Gen2x2 "};

bool IsHidClassDescriptor(std::uint8_t type) { return type >= 0x21 && type <= 0x23; }
bool IsHubClassDescriptor(std::uint8_t type)
{
    return type == usb_desc_type::Hub || type == usb_desc_type::SuperSpeedHub;
}

// The length of a built-in descriptor: the whole block its readers take.
std::uint32_t StoredLength(std::uint8_t type, const std::uint8_t* bytes)
{
    switch (type) {
    case usb_desc_type::Configuration:
    case usb_desc_type::OtherSpeedConfiguration:
    case usb_desc_type::Bos:
        return static_cast<std::uint32_t>(bytes[2] | (bytes[3] << 8));
    case usb_desc_type::Hub:
        return builtin_desc::kUsb2Hub.size();
    case usb_desc_type::SuperSpeedHub:
        return builtin_desc::kUsb3Hub.size();
    default:
        return bytes[0];
    }
}

} // namespace

std::mutex CXhciDevice::m_TheDeviceLock;

CDevice::~CDevice() = default;

CXhciDevice::CXhciDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                         ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                         std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId,
                         void* ep0Handle)
{
    m_Speed = static_cast<std::uint8_t>(speed);
    const ZEL_USB_DEVICE_DESCRIPTOR empty{};
    const ZEL_USB_DEVICE_DESCRIPTOR& d = descriptor != nullptr ? *descriptor : empty;
    UpdateDataMembers(iface, d.bMaxPacketSize0);
    m_Address = address;
    m_ParentHubAddress = parentHubAddress;
    m_idVendor = d.idVendor;
    m_idProduct = d.idProduct;
    m_iSerialNumber = d.iSerialNumber;
    m_bDeviceProtocol = d.bDeviceProtocol;
    m_bcdUSB = d.bcdUSB;
    m_RouteString = routeString;
    m_HubDepth = CalcHubDepthFromRouteString(routeString);
    m_RootHubPort = rootHubPort;
    m_ParentHubPort = parentHubPort;
    m_SlotId = slotId;
    m_EP0Handle = ep0Handle;
}

CXhciDevice::~CXhciDevice()
{
    if (m_EP0Handle != nullptr && m_pInterface != nullptr) {
        m_pInterface->CloseEndPointHandle(m_EP0Handle, 0, TS_ENDPOINT_CONTROL);
        m_EP0Handle = nullptr;
    }
    DeleteSlot();
    if (m_pDeviceNode != nullptr)
        m_pDeviceNode->SetDevice(nullptr);
}

CEndPoint* CXhciDevice::GetEndPoint(std::uint8_t) { return nullptr; }

RETURN_CODE CXhciDevice::ControlVendorReadWrite(std::uint16_t, void*, EUsbDirection, std::uint32_t)
{
    return status::Failed;
}

RETURN_CODE CXhciDevice::GetAddress(std::uint8_t* address) const
{
    return status::Store(address, m_Address);
}

RETURN_CODE CXhciDevice::GetParentHubAddress(std::uint8_t* address) const
{
    return status::Store(address, m_ParentHubAddress);
}

RETURN_CODE CXhciDevice::GetParentHubPort(std::uint8_t* port) const
{
    return status::Store(port, m_ParentHubPort);
}

RETURN_CODE CXhciDevice::GetPhysicalParentHubPort(std::uint8_t* port) const
{
    if (port == nullptr)
        return status::NullPointer;
    if (m_pDeviceNode == nullptr)
        return status::Failed;
    *port = static_cast<std::uint8_t>(m_pDeviceNode->GetDeviceNodePort());
    return status::Success;
}

RETURN_CODE CXhciDevice::GetMaxPacketSize0(std::uint16_t* size) const
{
    return status::Store(size, m_bMaxPacketSize0);
}

RETURN_CODE CXhciDevice::GetDeviceType(TS_DEVICE_TYPE& type) const
{
    type = m_DeviceType;
    return status::Success;
}

RETURN_CODE CXhciDevice::GetDeviceSpeed(ZELE_USB_DEVICE_SPEED* speed) const
{
    if (speed == nullptr)
        return status::NullPointer;
    *speed = m_Speed;
    return m_Speed == usb_speed::UnknownByte ? status::DeviceNotFound : status::Success;
}

RETURN_CODE CXhciDevice::GetVidPidSerialNumber(std::uint16_t* vid, std::uint16_t* pid,
                                               std::uint16_t* serialIndex) const
{
    if (vid == nullptr || pid == nullptr || serialIndex == nullptr)
        return status::NullPointer;
    *vid = m_idVendor;
    *pid = m_idProduct;
    *serialIndex = m_iSerialNumber;
    return status::Success;
}

RETURN_CODE CXhciDevice::SetAddress(std::uint8_t) { return status::Failed; }

RETURN_CODE CXhciDevice::SetAddressRaw(std::uint8_t address)
{
    m_Address = address;
    return m_pDeviceNode == nullptr ? status::Success : m_pDeviceNode->SetDeviceNodeAddress(address);
}

RETURN_CODE CXhciDevice::SetDeviceSpeed(ZELE_USB_DEVICE_SPEED speed)
{
    m_Speed = static_cast<std::uint8_t>(speed);
    m_DeviceType = DeviceTypeForSpeed(speed);
    return status::Success;
}

void CXhciDevice::UpdateDataMembers(CTSInterface* iface, std::uint16_t maxPacketSize0)
{
    m_NeedsReEnumeration = false;
    m_pInterface = iface;
    m_bMaxPacketSize0 = maxPacketSize0;
    m_idVendor = 0xDEAD;
    m_idProduct = 0xBEEF;
    m_iSerialNumber = 0xA5A5;
    m_bcdUSB = 0xFFFFFFFF;
    m_pDeviceNode = nullptr;
    m_IsUsbCompliance = m_IsPD = m_IsHid = m_IsOTG = m_IsUVC = m_IsMscBot = m_IsCBAF = m_IsMscUasp = m_IsPHDC =
        m_IsBillboard = m_IsAuth = m_IsACB = m_IsBridge = m_IsUAC3 = m_RemoteWakeup = false;
    m_AlwaysSet = true;
    m_DeviceType = DeviceTypeForSpeed(m_Speed);
    m_EP0Handle = nullptr;
}

void CXhciDevice::Update(ZEL_USB_DEVICE_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr)
        return;
    m_bMaxPacketSize0 = descriptor->bMaxPacketSize0;
    m_idVendor = descriptor->idVendor;
    m_idProduct = descriptor->idProduct;
    m_iSerialNumber = descriptor->iSerialNumber;
    m_bDeviceProtocol = descriptor->bDeviceProtocol;
    m_bcdUSB = descriptor->bcdUSB;
}

void CXhciDevice::SetDeviceType(const CDeviceCaps& caps)
{
    m_RemoteWakeup = m_RemoteWakeup || caps.remoteWakeup;
    m_IsPD = m_IsPD || caps.pd;
    m_IsOTG = m_IsOTG || caps.otg;
    m_IsUVC = m_IsUVC || caps.uvc;
    m_IsPHDC = m_IsPHDC || caps.phdc;
    m_IsMscBot = m_IsMscBot || caps.mscBot;
    m_IsMscUasp = m_IsMscUasp || caps.mscUasp;
    m_IsCBAF = m_IsCBAF || caps.cbaf;
    m_IsBillboard = m_IsBillboard || caps.billboard;
    m_IsAuth = m_IsAuth || caps.auth;
    m_IsACB = m_IsACB || caps.acb;
    m_IsBridge = m_IsBridge || caps.bridge;
    m_IsUAC3 = m_IsUAC3 || caps.uac3;
}

std::uint8_t CXhciDevice::CalcHubDepthFromRouteString(std::uint32_t routeString)
{
    std::uint8_t depth = 0;
    while (depth < 5 && ((routeString >> (4 * depth)) & 0xF) != 0)
        ++depth;
    return depth;
}

RETURN_CODE CXhciDevice::GetDisplayString(const char*& text, bool rebuild)
{
    if (m_DisplayString.empty() || rebuild) {
        const char* speed = m_Speed < kDisplaySpeed.size() ? kDisplaySpeed[m_Speed] : "";
        const std::array<std::pair<bool, const char*>, 14> classes = {{
            {m_IsPD, "PD"},
            {m_IsHid, "HID"},
            {m_IsPHDC, "PHDC"},
            {m_IsUsbCompliance, "USB Compliance"},
            {m_IsUVC, "UVC"},
            {m_IsCBAF, "CBAF"},
            {m_IsMscBot, "MSC/BOT"},
            {m_IsOTG, "OTG"},
            {m_IsMscUasp, "MSC/UASP"},
            {m_IsBillboard, "Billboard"},
            {m_IsAuth, "Auth"},
            {m_IsACB, "ACB"},
            {m_IsBridge, "Bridge"},
            {m_IsUAC3, "UAC3"},
        }};
        std::string list;
        for (const auto& [set, name] : classes) {
            if (!set)
                continue;
            list += list.empty() ? " (" : ",";
            list += name;
        }
        if (!list.empty())
            list += ")";
        const char* kind = IsHubType(m_DeviceType) ? "Hub" : "Device";
        CFormattedString built("%s %s%s addr=%d:   VID=%04X, PID=%04X", speed, kind, list.c_str(),
                               static_cast<int>(m_Address), static_cast<unsigned>(m_idVendor),
                               static_cast<unsigned>(m_idProduct));
        m_DisplayString = built.Text();
    }
    text = m_DisplayString.c_str();
    return status::Success;
}

bool CXhciDevice::ResetAttachedDevice()
{
    return m_pInterface != nullptr && !status::Negative(m_pInterface->ResetAttachedDevice(m_SlotId));
}

bool CXhciDevice::DeleteSlot()
{
    if (m_SlotId == 0)
        return true;
    return m_pInterface != nullptr && !status::Negative(m_pInterface->DeleteSlot(m_SlotId));
}

void CXhciDevice::Address(TS_CONTROL_REQUEST& request) const
{
    request.deviceAddress = m_Address;
    request.parentHubAddress = m_ParentHubAddress;
    request.parentPort = m_ParentHubPort;
    request.speed = m_Speed;
    request.maxPacketSize0 = m_bMaxPacketSize0;
    request.slotId = m_SlotId;
}

RETURN_CODE CXhciDevice::DoDeviceRequest(TS_CONTROL_REQUEST request, void* endpointHandle, CDriverEvent* event,
                                         std::uint32_t timeoutMs)
{
    if (DebugCapNoUsb())
        return status::StallWithoutUsb(event);
    if (m_pInterface == nullptr)
        return status::NullPointer;
    std::lock_guard lock(m_TheDeviceLock);
    Address(request);
    return m_pInterface->DoRequest(request, endpointHandle != nullptr ? endpointHandle : m_EP0Handle, event,
                                   timeoutMs);
}

RETURN_CODE CXhciDevice::DoDeviceRequestDebug(TS_CONTROL_REQUEST request, void* endpointHandle, CDriverEvent* event,
                                              std::uint32_t timeoutMs, std::uint32_t setupLength)
{
    if (m_pInterface == nullptr)
        return status::NullPointer;
    std::lock_guard lock(m_TheDeviceLock);
    Address(request);
    return m_pInterface->DoRequestDebug(request, endpointHandle != nullptr ? endpointHandle : m_EP0Handle, event,
                                        timeoutMs, setupLength);
}

RETURN_CODE CXhciDevice::Request(TS_RECIPIENT recipient, std::uint8_t type, EUsbDirection direction,
                                 std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex, void* data,
                                 std::uint16_t length, std::uint32_t flags, void* handle, std::uint32_t timeoutMs)
{
    TS_CONTROL_REQUEST request;
    request.recipient = recipient;
    request.requestType = type;
    request.direction = direction;
    request.request = bRequest;
    request.wValue = wValue;
    request.wIndex = wIndex;
    if (direction == UsbDirectionIn) {
        request.inBuffer = data;
        request.inLength = length;
    } else {
        request.outBuffer = data;
        request.outLength = length;
    }
    request.transferFlags = flags;
    return DoDeviceRequest(request, handle, nullptr, timeoutMs);
}

RETURN_CODE CXhciDevice::GetDescriptor(CXhciDevice* device, std::uint8_t type, std::uint8_t index,
                                       std::uint16_t wIndex, void* buffer, std::uint32_t length)
{
    if (DebugCapNeedFakeDescriptor(type)) {
        const std::uint8_t* fake = DebugCapGetFakeDesc(type, index, wIndex);
        if (fake == nullptr)
            return status::Stall;
        // Never more than the built-in descriptor holds.
        const std::uint32_t copied = std::min(length, StoredLength(type, fake));
        if (buffer != nullptr)
            std::memcpy(buffer, fake, copied);
        return copied;
    }
    if (device == nullptr)
        return status::NullPointer;
    const TS_RECIPIENT recipient = IsHidClassDescriptor(type) ? TS_RECIPIENT_INTERFACE : TS_RECIPIENT_DEVICE;
    const std::uint8_t requestType = IsHubClassDescriptor(type) ? TS_REQUEST_CLASS : TS_REQUEST_STANDARD;
    return device->Request(recipient, requestType, UsbDirectionIn, usb_request::GetDescriptor,
                           static_cast<std::uint16_t>(type << 8 | index), wIndex, buffer,
                           static_cast<std::uint16_t>(length));
}

RETURN_CODE CXhciDevice::GetConfiguration(std::uint8_t* value)
{
    return Request(TS_RECIPIENT_DEVICE, TS_REQUEST_STANDARD, UsbDirectionIn, usb_request::GetConfiguration, 0, 0,
                   value, 1);
}

RETURN_CODE CXhciDevice::SetConfiguration(std::uint8_t value)
{
    return Request(TS_RECIPIENT_DEVICE, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::SetConfiguration, value, 0,
                   nullptr, 0);
}

RETURN_CODE CXhciDevice::SetIsochDelay(std::uint16_t delay)
{
    return Request(TS_RECIPIENT_DEVICE, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::SetIsochDelay, delay, 0,
                   nullptr, 0);
}

RETURN_CODE CXhciDevice::SetHubDepth(std::uint8_t depth)
{
    return Request(TS_RECIPIENT_DEVICE, TS_REQUEST_CLASS, UsbDirectionOut, usb_request::SetHubDepth, depth, 0,
                   nullptr, 0);
}

RETURN_CODE CXhciDevice::SetInterface(std::uint8_t interfaceNumber, std::uint8_t alternateSetting)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::SetInterface,
                   alternateSetting, interfaceNumber, nullptr, 0);
}

RETURN_CODE CXhciDevice::GetInterface(std::uint8_t* alternateSetting, std::uint8_t interfaceNumber)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_STANDARD, UsbDirectionIn, usb_request::GetInterface, 0,
                   interfaceNumber, alternateSetting, 1);
}

RETURN_CODE CXhciDevice::SetSEL(ZEL_USB_SET_SEL_BUFFER& sel)
{
    return Request(TS_RECIPIENT_DEVICE, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::SetSel, 0, 0, &sel,
                   sizeof(sel));
}

RETURN_CODE CXhciDevice::GetBatteryStatus(FW_USB_PD_BATTERY_STATUS& batteryStatus, std::uint8_t battery)
{
    return Request(TS_RECIPIENT_DEVICE, TS_REQUEST_CLASS, UsbDirectionIn, usb_request::GetBatteryStatus, 0, battery,
                   &batteryStatus, sizeof(batteryStatus));
}

RETURN_CODE CXhciDevice::GetStatus(TS_RECIPIENT recipient, TS_GENERAL_REQUEST type, TS_USB_STATUS_TYPE statusType,
                                   std::uint16_t wIndex, std::uint16_t length, void* buffer)
{
    return Request(recipient, type, UsbDirectionIn, usb_request::GetStatus, statusType, wIndex, buffer, length);
}

RETURN_CODE CXhciDevice::GetStatus(TS_RECIPIENT recipient, std::uint16_t wIndex, std::uint16_t length, void* buffer)
{
    return Request(recipient, TS_REQUEST_STANDARD, UsbDirectionIn, usb_request::GetStatus, 0, wIndex, buffer, length);
}

RETURN_CODE CXhciDevice::GetStatus(TS_RECIPIENT recipient, TS_GENERAL_REQUEST type, std::uint16_t wIndex,
                                   std::uint16_t length, void* buffer)
{
    return Request(recipient, type, UsbDirectionIn, usb_request::GetStatus, 0, wIndex, buffer, length);
}

RETURN_CODE CXhciDevice::ClearFeature(TS_RECIPIENT recipient, TS_FEATURE_SELECTOR selector, std::uint8_t index)
{
    return Request(recipient, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::ClearFeature, selector, index,
                   nullptr, 0);
}

RETURN_CODE CXhciDevice::ClearFeature(TS_RECIPIENT recipient, TS_GENERAL_REQUEST type, std::uint8_t selector,
                                      std::uint8_t index)
{
    return Request(recipient, type, UsbDirectionOut, usb_request::ClearFeature, selector, index, nullptr, 0);
}

RETURN_CODE CXhciDevice::SetFeature(TS_RECIPIENT recipient, TS_FEATURE_SELECTOR selector, std::uint8_t high,
                                    std::uint8_t low)
{
    return Request(recipient, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::SetFeature, selector,
                   static_cast<std::uint16_t>(high << 8 | low), nullptr, 0);
}

RETURN_CODE CXhciDevice::SetFeature(TS_RECIPIENT recipient, TS_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR mode,
                                    std::uint8_t index)
{
    std::uint16_t wIndex = 0;
    if (selector == TS_FEATURE_TEST_MODE)
        wIndex = static_cast<std::uint16_t>(mode << 8);
    else if (selector == TS_FEATURE_ENDPOINT_HALT)
        wIndex = index;
    return Request(recipient, TS_REQUEST_STANDARD, UsbDirectionOut, usb_request::SetFeature, selector, wIndex,
                   nullptr, 0);
}

RETURN_CODE CXhciDevice::DisableRemoteWakeup()
{
    return ClearFeature(TS_RECIPIENT_DEVICE, TS_FEATURE_DEVICE_REMOTE_WAKEUP, 0);
}

RETURN_CODE CXhciDevice::ClearDeviceFeature(TS_FEATURE_SELECTOR selector)
{
    return ClearFeature(TS_RECIPIENT_DEVICE, selector, 0);
}

RETURN_CODE CXhciDevice::ClearDeviceClassFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    return ClearFeature(TS_RECIPIENT_DEVICE, TS_REQUEST_CLASS, selector, 0);
}

RETURN_CODE CXhciDevice::ClearEndPointHalt(std::uint8_t endpointAddress, bool keepState)
{
    ClearFeature(TS_RECIPIENT_ENDPOINT, TS_FEATURE_ENDPOINT_HALT, endpointAddress);
    if (m_pInterface == nullptr)
        return status::NullPointer;
    return m_pInterface->ResetEndPoint(m_SlotId, endpointAddress & kEndpointNumberMask,
                                       (endpointAddress & kEndpointDirectionIn) != 0 ? 1 : 0, keepState);
}

RETURN_CODE CXhciDevice::EnableFunctionSuspend(std::uint8_t interfaceNumber)
{
    return SetFeature(TS_RECIPIENT_INTERFACE, TS_FEATURE_FUNCTION_SUSPEND, 1, interfaceNumber);
}

RETURN_CODE CXhciDevice::DisableFunctionSuspend(std::uint8_t interfaceNumber)
{
    return SetFeature(TS_RECIPIENT_INTERFACE, TS_FEATURE_FUNCTION_SUSPEND, 0, interfaceNumber);
}

RETURN_CODE CXhciDevice::EnableFunctionRemoteWakeup(std::uint8_t interfaceNumber, std::uint8_t options)
{
    return SetFeature(TS_RECIPIENT_INTERFACE, TS_FEATURE_FUNCTION_SUSPEND, static_cast<std::uint8_t>(options | 2),
                      interfaceNumber);
}

RETURN_CODE CXhciDevice::DisableFunctionRemoteWakeup(std::uint8_t interfaceNumber, std::uint8_t options)
{
    return SetFeature(TS_RECIPIENT_INTERFACE, TS_FEATURE_FUNCTION_SUSPEND, options, interfaceNumber);
}

RETURN_CODE CXhciDevice::SetDeviceFeature(TS_FEATURE_SELECTOR selector, const ZEL_WSTRUCT& w)
{
    return SetFeature(TS_RECIPIENT_DEVICE, selector, w.high, w.low);
}

RETURN_CODE CXhciDevice::SetDeviceFeature(TS_FEATURE_SELECTOR selector)
{
    return SetFeature(TS_RECIPIENT_DEVICE, selector, std::uint8_t{0}, std::uint8_t{0});
}

RETURN_CODE CXhciDevice::SetPDFeaturePDWakeMask(std::uint8_t mask)
{
    return SetFeature(TS_RECIPIENT_DEVICE, TS_FEATURE_PD_BATTERY_WAKE_MASK, std::uint8_t{0}, mask);
}

RETURN_CODE CXhciDevice::SetPDFeatureChargingPolicy(std::uint8_t policy)
{
    return SetFeature(TS_RECIPIENT_DEVICE, TS_FEATURE_PD_CHARGING_POLICY, std::uint8_t{0}, policy);
}

RETURN_CODE CXhciDevice::SetTestMode(TS_TEST_MODE_SELECTOR mode)
{
    return SetFeature(TS_RECIPIENT_DEVICE, TS_FEATURE_TEST_MODE, static_cast<std::uint8_t>(mode), std::uint8_t{0});
}

RETURN_CODE CXhciDevice::EnableRemoteWakeup()
{
    return SetFeature(TS_RECIPIENT_DEVICE, TS_FEATURE_DEVICE_REMOTE_WAKEUP, std::uint8_t{0}, std::uint8_t{0});
}

RETURN_CODE CXhciDevice::HaltEndPoint(std::uint8_t endpointAddress)
{
    return SetFeature(TS_RECIPIENT_ENDPOINT, TS_FEATURE_ENDPOINT_HALT, std::uint8_t{0}, endpointAddress);
}

RETURN_CODE CXhciDevice::SendControlRequest(USB_DEFAULT_PIPE_SETUP_PACKET& setup, void* data, std::uint16_t length,
                                            CDriverEvent* event)
{
    TS_CONTROL_REQUEST request;
    request.recipient = setup.bmRequestType & 0x03;
    request.requestType = setup.bmRequestType & 0x60;
    request.direction = (setup.bmRequestType & 0x80) != 0 ? UsbDirectionIn : UsbDirectionOut;
    request.request = setup.bRequest;
    request.wValue = setup.wValue;
    request.wIndex = setup.wIndex;
    if (request.direction == UsbDirectionIn) {
        request.inBuffer = data;
        request.inLength = length;
    } else {
        request.outBuffer = data;
        request.outLength = length;
    }
    return DoDeviceRequest(request, m_EP0Handle, event, kRequestTimeoutMs);
}

void CXhciDevice::FillSingleStep(TS_CONTROL_TRANSFER_SINGLE_STEP& record) const
{
    record.deviceAddress = m_Address;
    record.parentHubAddress = m_ParentHubAddress;
    record.parentHubPort = m_ParentHubPort;
    record.speed = m_Speed;
    record.maxPacketSize0 = m_bMaxPacketSize0;
}

RETURN_CODE CXhciDevice::DoControlTransferSingleStep(void* buffer, std::uint32_t length, ZELE_SINGLE_STEP step,
                                                     std::uint32_t* first, std::uint32_t* second)
{
    if (m_pInterface == nullptr)
        return status::NullPointer;
    TS_CONTROL_TRANSFER_SINGLE_STEP record;
    FillSingleStep(record);
    record.buffer = buffer;
    record.length = length;
    record.step = step;
    record.phase = step >= SINGLE_STEP_SETUP ? step - SINGLE_STEP_SETUP : 0;
    record.firstStep = step == SINGLE_STEP_SETUP;
    return m_pInterface->DoControlTransferSingleStep(m_EP0Handle, &record, first, second);
}

RETURN_CODE CXhciDevice::DoControlTransferSingleStep(void* buffer, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if (m_pInterface == nullptr)
        return status::NullPointer;
    TS_CONTROL_TRANSFER_SINGLE_STEP record;
    FillSingleStep(record);
    record.buffer = buffer;
    record.words[0] = a;
    record.words[1] = b;
    record.words[2] = c;
    return m_pInterface->DoControlTransferSingleStep(&record);
}

CXhciHIDDevice::CXhciHIDDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                               ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                               std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId,
                               void* ep0Handle)
    : CXhciDevice(iface, address, descriptor, speed, routeString, rootHubPort, parentHubAddress, parentHubPort, slotId,
                  ep0Handle)
{
    m_IsHid = true;
}

namespace {
constexpr std::uint8_t kHidDescriptor = 0x21;
constexpr std::uint8_t kReportDescriptor = 0x22;
constexpr std::uint8_t kPhysicalDescriptor = 0x23;
constexpr std::uint8_t kHidGetReport = 1;
constexpr std::uint8_t kHidGetIdle = 2;
constexpr std::uint8_t kHidGetProtocol = 3;
constexpr std::uint8_t kHidSetReport = 9;
constexpr std::uint8_t kHidSetIdle = 0x0A;
constexpr std::uint8_t kHidSetProtocol = 0x0B;
} // namespace

RETURN_CODE CXhciHIDDevice::GetHIDDescriptor(std::uint8_t interfaceNumber, void* buffer, std::uint32_t length)
{
    return GetDescriptor(this, kHidDescriptor, 0, interfaceNumber, buffer, length);
}

RETURN_CODE CXhciHIDDevice::GetReportDescriptor(std::uint8_t interfaceNumber, void* buffer, std::uint32_t length)
{
    return GetDescriptor(this, kReportDescriptor, 0, interfaceNumber, buffer, length);
}

RETURN_CODE CXhciHIDDevice::GetPhysicalDescriptor(std::uint8_t interfaceNumber, std::uint8_t index, void* buffer,
                                                  std::uint32_t length)
{
    return GetDescriptor(this, kPhysicalDescriptor, index, interfaceNumber, buffer, length);
}

RETURN_CODE CXhciHIDDevice::GetReport(std::uint8_t interfaceNumber, std::uint8_t reportType, std::uint8_t reportId,
                                      void* buffer, std::uint32_t length)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionIn, kHidGetReport,
                   static_cast<std::uint16_t>(reportType << 8 | reportId), interfaceNumber, buffer,
                   static_cast<std::uint16_t>(length));
}

RETURN_CODE CXhciHIDDevice::SetReport(std::uint8_t interfaceNumber, std::uint8_t reportType, std::uint8_t reportId,
                                      void* buffer, std::uint32_t length)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionOut, kHidSetReport,
                   static_cast<std::uint16_t>(reportType << 8 | reportId), interfaceNumber, buffer,
                   static_cast<std::uint16_t>(length));
}

RETURN_CODE CXhciHIDDevice::GetIdle(std::uint8_t interfaceNumber, std::uint8_t reportId, void* buffer)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionIn, kHidGetIdle, reportId, interfaceNumber,
                   buffer, 1);
}

RETURN_CODE CXhciHIDDevice::SetIdle(std::uint8_t interfaceNumber, std::uint8_t duration, std::uint8_t reportId)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionOut, kHidSetIdle,
                   static_cast<std::uint16_t>(duration << 8 | reportId), interfaceNumber, nullptr, 0);
}

RETURN_CODE CXhciHIDDevice::GetProtocol(std::uint8_t interfaceNumber, void* buffer)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionIn, kHidGetProtocol, 0, interfaceNumber,
                   buffer, 1);
}

RETURN_CODE CXhciHIDDevice::SetBootProtocol(std::uint8_t interfaceNumber)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionOut, kHidSetProtocol, 0, interfaceNumber,
                   nullptr, 0);
}

RETURN_CODE CXhciHIDDevice::SetReportProtocol(std::uint8_t interfaceNumber)
{
    return Request(TS_RECIPIENT_INTERFACE, TS_REQUEST_CLASS, UsbDirectionOut, kHidSetProtocol, 1, interfaceNumber,
                   nullptr, 0);
}
