#include "hostprobe/endpoint/TestDeviceEndPoint.h"

#include "buskit/DebugCapabilities.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/testdevice/XhciTestDevice.h"
#include "internal/StatusCodes.h"
#include "internal/Waits.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kCommitTimeoutMs = 5000;
constexpr int kCommitResends = 5;
constexpr std::uint32_t kCommitResendWaitMs = 1000;
constexpr std::uint32_t kMinimumTransferTimeoutMs = 100;
constexpr std::uint32_t kTransferTimeoutMarginMs = 10;
constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;
constexpr std::uint32_t kMaxIsoBaseBuffer = 6;
constexpr std::array<std::uint32_t, 4> kIsoStartTimes = {0, 1, 8, 16};
constexpr std::uint8_t kTimeoutWorkaroundEndpoint = 5;
constexpr RETURN_CODE kBadBurstType = 0x80008009u;

template <typename Record>
void CopyTypeEntries(const Record& caps, auto& entries, auto convert)
{
    entries[TS_ENDPOINT_CONTROL] = convert(caps.control);
    entries[TS_ENDPOINT_ISOCHRONOUS] = convert(caps.isochronous);
    entries[TS_ENDPOINT_BULK] = convert(caps.bulk);
    entries[TS_ENDPOINT_INTERRUPT] = convert(caps.interrupt);
}

std::uint32_t DerivedBits(std::uint8_t flags)
{
    std::uint32_t bits = 0;
    if ((flags & test_ep_caps::FlagA) != 0)
        bits |= test_ep_caps::DerivedA;
    if ((flags & test_ep_caps::FlagB) != 0)
        bits |= test_ep_caps::DerivedB;
    if ((flags & test_ep_caps::FlagC) != 0)
        bits |= test_ep_caps::DerivedC;
    return bits;
}

bool RequiredBitsHeld(std::uint32_t required, std::uint32_t capabilityBits, std::uint8_t responseModes)
{
    const std::uint32_t capabilityRequired =
        required & (test_ep_caps::DerivedA | test_ep_caps::DerivedB | test_ep_caps::DerivedC);
    const std::uint32_t modesRequired = required & test_ep_caps::ResponseModeMask;
    return (capabilityBits & capabilityRequired) == capabilityRequired && (responseModes & modesRequired) == modesRequired;
}

} // namespace

CTestDeviceEndPoint::CTestDeviceEndPoint(CTSInterface* iface) : CEndPoint(iface)
{
    CTestDeviceEndPoint::SetDefaultValues();
}

CTestDeviceEndPoint::CTestDeviceEndPoint(CTSInterface* iface, CXhciDevice* parent, std::uint8_t index, bool bound)
    : CEndPoint(iface)
{
    CTestDeviceEndPoint::SetDefaultValues();
    m_EndpointIndex = index;
    m_Bound = bound;
    CopyParent(parent);
}

CTestDeviceEndPoint::CTestDeviceEndPoint(CTSInterface* iface, CXhciDevice* parent,
                                         const TEST_USB2_EP_GEN_CAPABILITIES& caps, std::uint8_t index, bool bound)
    : CTestDeviceEndPoint(iface, parent, index, bound)
{
    m_Address = caps.endpointAddress;
    m_ReportedAddress = caps.endpointAddress;
    m_LoopBackPartner = caps.loopbackPartner;
    m_CapabilityFlags = caps.capabilityFlags;
    m_SupportedResponseModes = caps.responseModes;
    CopyTypeEntries(caps, m_Entries, [](const TEST_USB2_EP_TYPE_ENTRY& e) {
        return TypeEntry{e.supported != 0, e.maxPacketSize, 0, 0};
    });
    m_CapabilityBits = DerivedBits(caps.capabilityFlags) | (caps.responseModes & test_ep_caps::ResponseModeMask);
}

CTestDeviceEndPoint::CTestDeviceEndPoint(void* handle, CTestDeviceEndPoint* other) : CEndPoint(handle)
{
    CTestDeviceEndPoint::SetDefaultValues();
    if (other != nullptr) {
        m_TransferType = other->m_TransferType;
        m_MaxPacketSize = other->m_MaxPacketSize;
        m_Address = other->m_Address;
        m_pInterface = other->m_pInterface;
        m_pParentDevice = other->m_pParentDevice;
    }
}

void CTestDeviceEndPoint::CopyParent(CXhciDevice* parent)
{
    m_pParentDevice = parent;
    if (parent == nullptr)
        return;
    parent->GetAddress(&m_DeviceAddress);
    parent->GetParentHubAddress(&m_ParentHubAddress);
    parent->GetParentHubPort(&m_ParentHubPort);
    m_DeviceSpeed = parent->GetSpeedByte();
    parent->GetMaxPacketSize0(&m_DeviceMaxPacketSize0);
    m_SlotId = parent->GetSlotId();
}

void CTestDeviceEndPoint::SetDefaultValues()
{
    m_ResponseMode = 0;
    m_TransferType = TS_ENDPOINT_NOT_SET;
    m_Period = 1;
    m_Pattern = m_Modifier = 0;
    m_ErrorCount = 3;
    m_SMask = m_CMask = m_IBitMask = m_IBitFlag = m_SecondPeriod = 0;
    m_DataToggleSource = 0xFF;
    m_NakCountReload = 0;
    m_Enabled = 1;
    m_LoopBack = 0;
    m_IsoPacketSize = m_IsoBaseBuffer = m_IsoStartTime = 0;
    m_Interval = m_Mult = 0;
    m_MaxBurst = 0;
    m_ReportedAddress = 0;
}

const CTestDeviceEndPoint::TypeEntry* CTestDeviceEndPoint::Entry(TS_USB_ENDPOINT_TYPE type) const
{
    return type <= TS_ENDPOINT_INTERRUPT ? &m_Entries[type] : nullptr;
}

RETURN_CODE CTestDeviceEndPoint::SetTransferType(TS_USB_ENDPOINT_TYPE type)
{
    const TypeEntry* entry = Entry(type);
    if (entry == nullptr || (m_Bound && !entry->supported))
        return status::InvalidTransferType;
    m_TransferType = type;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetMaxPacketSize(std::uint32_t size)
{
    if (m_TransferType == TS_ENDPOINT_NOT_SET)
        return status::TransferTypeUndefined;
    const TypeEntry* entry = Entry(m_TransferType);
    if (entry == nullptr)
        return status::Failed;
    if (m_Bound && size > entry->maxPacketSize)
        return status::InvalidPacketSize;
    m_MaxPacketSize = size;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetMaxBurst(std::uint8_t burst)
{
    if (m_TransferType == TS_ENDPOINT_NOT_SET)
        return status::TransferTypeUndefined;
    if (m_TransferType > TS_ENDPOINT_INTERRUPT)
        return kBadBurstType;
    m_MaxBurst = burst;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetIsoPacketSize(std::uint32_t size)
{
    if (m_TransferType == TS_ENDPOINT_NOT_SET)
        return status::TransferTypeUndefined;
    // What one service interval can carry: every burst of every Mult.
    if (size > (m_MaxBurst + 1u) * (m_Mult + 1u) * m_MaxPacketSize)
        return status::InvalidPacketSize;
    m_IsoPacketSize = size;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetEndPointNumber(std::uint8_t number)
{
    if (m_Bound && (m_CapabilityFlags & test_ep_caps::NumberChanges) == 0)
        return status::ParameterFixed;
    m_Address = static_cast<TS_ENDPOINT_ADDRESS>((m_Address & kEndpointDirectionIn) | (number & kEndpointNumberMask));
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetDirection(std::uint8_t directionIn)
{
    if (m_Bound && (m_CapabilityFlags & test_ep_caps::DirectionChanges) == 0)
        return status::ParameterFixed;
    m_Address = static_cast<TS_ENDPOINT_ADDRESS>((m_Address & kEndpointNumberMask) |
                                                 (directionIn != 0 ? kEndpointDirectionIn : 0));
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetEndPointAddress(TS_ENDPOINT_ADDRESS address)
{
    const RETURN_CODE result = SetEndPointNumber(address & kEndpointNumberMask);
    if (status::Negative(result))
        return result;
    return SetDirection((address & kEndpointDirectionIn) != 0 ? 1 : 0);
}

RETURN_CODE CTestDeviceEndPoint::EnableLoopBack()
{
    if (m_Bound && (m_CapabilityFlags & test_ep_caps::Loopback) == 0)
        return status::InvalidOption;
    m_LoopBack = 1;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::DisableLoopBack()
{
    m_LoopBack = 0;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetResponse(std::uint8_t mode)
{
    if (mode != 0 && m_Bound && (mode & m_SupportedResponseModes) == 0)
        return status::InvalidResponseMode;
    m_ResponseMode = mode;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::GetResponse(std::uint8_t& mode) const
{
    mode = m_ResponseMode;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetIsoBaseBuffer(std::uint32_t buffer)
{
    if (buffer > kMaxIsoBaseBuffer)
        return status::Failed;
    m_IsoBaseBuffer = buffer;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetIsoStartTime(std::uint32_t startTime)
{
    if (std::find(kIsoStartTimes.begin(), kIsoStartTimes.end(), startTime) == kIsoStartTimes.end())
        return status::Failed;
    m_IsoStartTime = startTime;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::EnableEndPoint()
{
    m_Enabled = 1;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::DisableEndPoint()
{
    m_Enabled = 0;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::EnableHighBandwidth(bool enable)
{
    m_HighBandwidth = enable ? 1 : 0;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetDataToggleFromTransfer()
{
    m_DataToggleSource = 1;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetDataToggleFromEndpointHandle()
{
    m_DataToggleSource = 0;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetInterruptEPHandle(void* handle)
{
    m_TransferHandle = handle;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetPeriod(std::uint8_t period, std::uint8_t second)
{
    m_Period = period;
    m_SecondPeriod = second;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetSMask(std::uint8_t mask)
{
    m_SMask = mask;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetCMask(std::uint8_t mask)
{
    m_CMask = mask;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetIBitMask(std::uint8_t mask, bool flag)
{
    m_IBitMask = mask;
    m_IBitFlag = flag ? 1 : 0;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetNakCountReload(std::uint8_t reload)
{
    m_NakCountReload = reload & 0x0F;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetCError(std::uint8_t errors)
{
    m_ErrorCount = errors;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetPattern(std::uint32_t pattern)
{
    m_Pattern = pattern;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SetModifier(std::uint32_t modifier)
{
    m_Modifier = modifier;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::GetParentDevice(CXhciTestDevice** parent)
{
    return status::Store(parent, dynamic_cast<CXhciTestDevice*>(m_pParentDevice));
}

bool CTestDeviceEndPoint::ParentIsMutt() const
{
    const auto* parent = dynamic_cast<const CXhciTestDevice*>(m_pParentDevice);
    return parent != nullptr && parent->IsMUTT();
}

bool CTestDeviceEndPoint::IsMUTT() const { return ParentIsMutt(); }

RETURN_CODE CTestDeviceEndPoint::GetLoopBackPartner(CEndPoint** partner)
{
    if (m_Bound && partner != nullptr && m_pParentDevice != nullptr)
        *partner = m_pParentDevice->GetEndPoint(m_LoopBackPartner);
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::GetTransferCount(std::uint32_t* count)
{
    auto* parent = dynamic_cast<CXhciTestDevice*>(m_pParentDevice);
    if (parent == nullptr)
        return status::WrongType;
    return parent->GetTransferCount(m_EndpointIndex, count);
}

RETURN_CODE CTestDeviceEndPoint::GetTestDeviceStatus(std::uint8_t, std::uint8_t*) { return status::Success; }

RETURN_CODE CTestDeviceEndPoint::SetBytesPerInterval() { return CEndPoint::SetBytesPerInterval(); }

RETURN_CODE CTestDeviceEndPoint::CheckRequirements(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                                   EUsbDirection direction, std::uint32_t required, std::uint8_t,
                                                   std::uint8_t)
{
    const TypeEntry* entry = Entry(type);
    const EUsbDirection own = (m_Address & kEndpointDirectionIn) != 0 ? UsbDirectionIn : UsbDirectionOut;
    if (speed != m_DeviceSpeed || entry == nullptr || !entry->supported || direction != own ||
        !RequiredBitsHeld(required, m_CapabilityBits, m_SupportedResponseModes))
        return status::Failed;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::DoTransfer(void* buffer, std::uint32_t length, CDriverEvent* event,
                                            std::uint32_t timeoutMs, std::uint8_t option, std::uint32_t flags)
{
    if (m_pInterface == nullptr)
        return status::NullPointer;
    const TS_STACK_NAME stack = m_pInterface->GetStackType();
    if (stack != 2 && stack != 5 && stack != 6)
        return status::Success;
    const std::uint32_t timeout =
        timeoutMs == kNoTimeout ? 0 : std::max(timeoutMs, kMinimumTransferTimeoutMs) - kTransferTimeoutMarginMs;
    if (m_TransferType == TS_ENDPOINT_CONTROL) {
        auto* data = static_cast<std::uint8_t*>(buffer);
        const auto shortLength = static_cast<std::uint8_t>(length);
        return (m_Address & kEndpointDirectionIn) != 0 ? ControlRead(data, shortLength, event, timeout)
                                                        : ControlWrite(data, shortLength, event, timeout);
    }
    return CEndPoint::DoTransfer(buffer, length, event, timeout, option, flags);
}

RETURN_CODE CTestDeviceEndPoint::ControlRead(std::uint8_t* data, std::uint8_t length, CDriverEvent* event,
                                             std::uint32_t timeoutMs)
{
    if (m_pParentDevice == nullptr)
        return status::NullPointer;
    TS_CONTROL_REQUEST request;
    request.requestType = TS_REQUEST_VENDOR;
    request.direction = UsbDirectionIn;
    request.request = test_device_request::ControlRead;
    request.inBuffer = data;
    request.inLength = length;
    return m_pParentDevice->DoDeviceRequest(request, m_TransferHandle, event, timeoutMs);
}

RETURN_CODE CTestDeviceEndPoint::ControlWrite(std::uint8_t* data, std::uint8_t length, CDriverEvent* event,
                                              std::uint32_t timeoutMs)
{
    if (m_pParentDevice == nullptr)
        return status::NullPointer;
    TS_CONTROL_REQUEST request;
    request.requestType = TS_REQUEST_VENDOR;
    request.direction = UsbDirectionOut;
    request.request = test_device_request::ControlWrite;
    request.outBuffer = data;
    request.outLength = length;
    return m_pParentDevice->DoDeviceRequest(request, m_TransferHandle, event, timeoutMs);
}

RETURN_CODE CTestDeviceEndPoint::Close() { return CEndPoint::Close(); }

RETURN_CODE CTestDeviceEndPoint::ReOpenEndpoint()
{
    if (m_TransferHandle != nullptr)
        Close();
    return CEndPoint::Open();
}

RETURN_CODE CTestDeviceEndPoint::SuperMUTTWorkaroundForTimeout()
{
    m_Address = static_cast<TS_ENDPOINT_ADDRESS>((m_Address & kEndpointDirectionIn) | kTimeoutWorkaroundEndpoint);
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SuperMUTTWorkaroundForTimeoutRestore()
{
    m_Address = m_ReportedAddress;
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::SendChange(const TEST_EP_CHANGE_INFO& info, bool withDelays)
{
    auto* parent = dynamic_cast<CXhciTestDevice*>(m_pParentDevice);
    if (parent == nullptr)
        return status::WrongType;
    TEST_EP_CHANGE_INFO copy = info;
    if (withDelays)
        SuperMUTTControlTransferDelay();
    RETURN_CODE result = parent->VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionOut, test_device_request::ChangeEndPoint,
                                               0, m_EndpointIndex, &copy, sizeof(copy), nullptr, kCommitTimeoutMs);
    if (withDelays)
        SuperMUTTControlTransferDelay();
    for (int resend = 0; resend < kCommitResends && status::Failure(result); ++resend) {
        result = parent->VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionOut, test_device_request::ChangeEndPoint, 0,
                                       m_EndpointIndex, &copy, sizeof(copy), nullptr, kCommitTimeoutMs);
        hostprobe::WaitMs(kCommitResendWaitMs);
    }
    return result;
}

RETURN_CODE CTestDeviceEndPoint::ReadVersionTwice()
{
    auto* parent = dynamic_cast<CXhciTestDevice*>(m_pParentDevice);
    if (parent == nullptr)
        return status::WrongType;
    std::uint32_t version = 0;
    parent->GetVersion(&version);
    parent->GetVersion(&version);
    return status::Success;
}

RETURN_CODE CTestDeviceEndPoint::CommitChanges(bool a, bool b)
{
    RETURN_CODE result = status::Success;
    if (m_Bound) {
        TEST_EP_CHANGE_INFO info{};
        std::uint8_t burst = 0;
        if (m_HighBandwidth != 0)
            burst = static_cast<std::uint8_t>((ParentIsMutt() ? m_MaxBurst : m_MaxBurst + 1) & 3);
        info.flags = static_cast<std::uint8_t>((m_Enabled & 1) | (m_LoopBack & 1) << 1 | (m_TransferType & 3) << 2 |
                                               burst << 4);
        info.endpointAddress = m_Address;
        info.maxPacketSize = static_cast<std::uint16_t>(m_MaxPacketSize);
        info.pattern = m_Pattern;
        info.modifier = m_Modifier;
        info.period = m_Period;
        info.responseMode = m_ResponseMode;
        result = SendChange(info, true);
    }
    const bool mutt = ParentIsMutt();
    if (mutt)
        ReadVersionTwice();
    if (!b || status::Failure(result))
        return result;
    if ((m_TransferType != TS_ENDPOINT_CONTROL || a) && mutt)
        ReadVersionTwice();
    return result;
}

RETURN_CODE CTestDeviceEndPoint::CommitChangesBurstWorkaround(std::uint8_t burst)
{
    if (!ParentIsMutt())
        return status::Success;
    const std::uint8_t saved = m_MaxBurst;
    m_MaxBurst = burst;
    const RETURN_CODE result = CommitChanges(false, true);
    m_MaxBurst = saved;
    return result;
}

RETURN_CODE CTestDeviceEndPoint::UpdateRespondMode() { return status::Success; }

RETURN_CODE CTestDeviceEndPoint::ClearRespondMode()
{
    m_Modifier = 0;
    return CommitChanges(false, true);
}

CUSB3TestDeviceEndPoint::CUSB3TestDeviceEndPoint(CTSInterface* iface, CXhciTestDevice* parent,
                                                 const TEST_EP_GEN_CAPABILITIES& caps, std::uint8_t index, bool bound)
    : CTestDeviceEndPoint(iface, parent, index, bound)
{
    m_SupportedResponseModes = 0xFF;
    m_Address = caps.endpointAddress;
    m_ReportedAddress = caps.endpointAddress;
    m_LoopBackPartner = caps.loopbackPartner;
    m_CapabilityFlags = caps.capabilityFlags;
    CopyTypeEntries(caps, m_Entries, [](const TEST_EP_TYPE_ENTRY& e) {
        return TypeEntry{e.supported != 0, e.maxPacketSize, e.maxBurst, e.maxMult};
    });
    m_CapabilityBits = DerivedBits(caps.capabilityFlags);
}

void CUSB3TestDeviceEndPoint::SetDefaultValues()
{
    const std::uint8_t reported = m_ReportedAddress;
    CTestDeviceEndPoint::SetDefaultValues();
    m_ReportedAddress = reported;
}

RETURN_CODE CUSB3TestDeviceEndPoint::SetMaxBurst(std::uint8_t burst)
{
    m_MaxBurst = burst;
    return status::Success;
}

RETURN_CODE CUSB3TestDeviceEndPoint::SetBytesPerInterval()
{
    m_BytesPerInterval = 0;
    if (m_TransferType != TS_ENDPOINT_CONTROL && m_TransferType != TS_ENDPOINT_BULK)
        m_BytesPerInterval = static_cast<std::uint16_t>((m_MaxBurst + 1u) * m_MaxPacketSize);
    return status::Success;
}

RETURN_CODE CUSB3TestDeviceEndPoint::CheckRequirements(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                                       EUsbDirection direction, std::uint32_t required,
                                                       std::uint8_t burst, std::uint8_t mult)
{
    const RETURN_CODE result = CTestDeviceEndPoint::CheckRequirements(type, speed, direction, required, burst, mult);
    if (status::Negative(result))
        return result;
    const TypeEntry* entry = Entry(type);
    if (burst != 0 && ParentIsMutt()) {
        if (burst > entry->maxBurst)
            return status::InvalidMaxBurst;
        if (mult > entry->maxMult)
            return status::InvalidMult;
    }
    return status::Success;
}

RETURN_CODE CUSB3TestDeviceEndPoint::CommitChanges(bool, bool)
{
    RETURN_CODE result = status::Success;
    if (m_Bound) {
        TEST_EP_CHANGE_INFO info{};
        info.flags = static_cast<std::uint8_t>((m_Enabled & 1) | (m_LoopBack & 1) << 1 | (m_TransferType & 3) << 2);
        info.maxPacketSize = static_cast<std::uint16_t>(m_MaxPacketSize);
        info.pattern = m_Pattern;
        info.modifier = m_Modifier;
        info.maxBurst = m_MaxBurst;
        info.mult = m_Mult;
        result = SendChange(info, false);
    }
    UpdateRespondMode();
    if (ParentIsMutt())
        ReadVersionTwice();
    return result;
}

RETURN_CODE CUSB3TestDeviceEndPoint::SendRespondModeRates(std::uint16_t rate)
{
    auto* parent = dynamic_cast<CXhciTestDevice*>(m_pParentDevice);
    RETURN_CODE result = status::Success;
    if ((m_ResponseMode & response_mode::Timeout) != 0)
        result |= parent->SetTORate(rate, m_Address);
    if ((m_ResponseMode & response_mode::Stall) != 0)
        result |= parent->SetStallRate(rate, m_Address);
    if ((m_ResponseMode & response_mode::Nrdy) != 0)
        result |= parent->SetNRDYRate(rate, m_Address);
    if ((m_ResponseMode & response_mode::ErdyB) != 0)
        result |= parent->SetERDYRate(rate, m_Address);
    if ((m_ResponseMode & response_mode::ErdyA) != 0)
        result |= parent->SetERDYRate(rate, m_Address);
    return result;
}

RETURN_CODE CUSB3TestDeviceEndPoint::UpdateRespondMode()
{
    if (dynamic_cast<CXhciTestDevice*>(m_pParentDevice) == nullptr)
        return status::Success;
    return SendRespondModeRates(1);
}

RETURN_CODE CUSB3TestDeviceEndPoint::ClearRespondMode()
{
    if (dynamic_cast<CXhciTestDevice*>(m_pParentDevice) == nullptr)
        return status::Failed;
    const RETURN_CODE result = SendRespondModeRates(0);
    m_ResponseMode = 0;
    return result;
}

void ConvertUsbEndpointTypeToPipeXferType(TS_USB_ENDPOINT_TYPE in, TS_USB_ENDPOINT_TYPE* out)
{
    if (out != nullptr && in <= TS_ENDPOINT_INTERRUPT)
        *out = in;
}
