#include "hostprobe/endpoint/UsbEndPoint.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/DriverEvent.h"
#include "hostprobe/engine/TSInterface.h"
#include "internal/StatusCodes.h"

namespace {
constexpr std::uint8_t kInterruptInterval = 3; // 1 ms in xHCI units
}

CEndPoint::CEndPoint(CTSInterface* iface) : m_pInterface(iface) {}

CEndPoint::CEndPoint(void* handle) : m_Claimed(true), m_TransferHandle(handle), m_ExternalHandle(true) {}

CEndPoint::~CEndPoint()
{
    CEndPoint::Close();
    m_Streams.reset();
}

RETURN_CODE CEndPoint::GetMaxPacketSize(std::uint32_t* size)
{
    return status::Store(size, m_MaxPacketSize);
}

std::uint32_t CEndPoint::GetIsoMaxPacketSize() { return m_IsoPacketSize; }

RETURN_CODE CEndPoint::GetTransferType(TS_USB_ENDPOINT_TYPE* type)
{
    return status::Store(type, m_TransferType);
}

RETURN_CODE CEndPoint::GetPeriod(std::uint8_t* period)
{
    return status::Store(period, m_Period);
}

RETURN_CODE CEndPoint::GetAddress(TS_ENDPOINT_ADDRESS* address) const
{
    return status::Store(address, m_Address);
}

RETURN_CODE CEndPoint::GetEndPointNumber(std::uint8_t* number) const
{
    return status::Store(number, m_Address & kEndpointNumberMask);
}

RETURN_CODE CEndPoint::GetDirection(std::uint8_t* direction) const
{
    return status::Store(direction, (m_Address & kEndpointDirectionIn) != 0 ? 1 : 0);
}

RETURN_CODE CEndPoint::GetDeviceAddress(std::uint8_t* address) const
{
    return status::Store(address, m_DeviceAddress);
}

RETURN_CODE CEndPoint::GetTransferHandle(void** handle) const
{
    return status::Store(handle, m_TransferHandle);
}

RETURN_CODE CEndPoint::SetMaxBurst(std::uint8_t burst)
{
    m_MaxBurst = burst;
    return status::Success;
}

RETURN_CODE CEndPoint::SetInterval(std::uint8_t interval)
{
    m_Interval = interval;
    return status::Success;
}

RETURN_CODE CEndPoint::SetMult(std::uint8_t mult)
{
    m_Mult = mult;
    return status::Success;
}

RETURN_CODE CEndPoint::SetHubFlag(std::uint8_t flag)
{
    m_HubFlag = flag;
    return status::Success;
}

RETURN_CODE CEndPoint::SetNumberOfHubPorts(std::uint8_t ports)
{
    m_NumberOfHubPorts = ports;
    return status::Success;
}

RETURN_CODE CEndPoint::SetBytesPerInterval(std::uint16_t bytes)
{
    m_BytesPerInterval = bytes;
    return status::Success;
}

RETURN_CODE CEndPoint::UpdateDeviceAddress(std::uint8_t address)
{
    m_DeviceAddress = address;
    return status::Success;
}

RETURN_CODE CEndPoint::UpdateSlotID(std::uint8_t slotId)
{
    m_SlotId = slotId;
    return status::Success;
}

RETURN_CODE CEndPoint::SetBytesPerInterval()
{
    m_BytesPerInterval = 0;
    if (m_DeviceSpeed < usb_speed::Gen1x1 && m_TransferType != TS_ENDPOINT_CONTROL &&
        m_TransferType != TS_ENDPOINT_BULK)
        m_BytesPerInterval = static_cast<std::uint16_t>((m_MaxBurst + 1u) * (m_Mult + 1u) * (m_MaxPacketSize & 0xFFFF));
    return status::Success;
}

RETURN_CODE CEndPoint::SetBInterval(std::uint8_t bInterval)
{
    if (m_TransferType != TS_ENDPOINT_ISOCHRONOUS && m_TransferType != TS_ENDPOINT_INTERRUPT)
        return status::Failed;
    if (m_DeviceSpeed >= usb_speed::High) {
        m_Interval = static_cast<std::uint8_t>(bInterval - 1);
    } else if (m_DeviceSpeed == usb_speed::Full && m_TransferType == TS_ENDPOINT_ISOCHRONOUS) {
        m_Interval = bInterval >= 2 ? static_cast<std::uint8_t>(bInterval + 2) : kInterruptInterval;
    } else if (bInterval <= 1) {
        m_Interval = kInterruptInterval;
    } else {
        // The largest i with 2^i <= bInterval * 8.
        const std::uint32_t frames = bInterval * 8u;
        std::uint8_t i = 0;
        while ((2u << i) <= frames)
            ++i;
        m_Interval = i;
    }
    return status::Success;
}

RETURN_CODE CEndPoint::GetLoopBackPartner(CEndPoint**) { return status::NotImplemented; }

RETURN_CODE CEndPoint::CheckRequirements(TS_USB_ENDPOINT_TYPE, ZELE_USB_DEVICE_SPEED, EUsbDirection, std::uint32_t,
                                         std::uint8_t, std::uint8_t)
{
    return status::Failed;
}

RETURN_CODE CEndPoint::SetTransferType(TS_USB_ENDPOINT_TYPE) { return status::NotImplemented; }
RETURN_CODE CEndPoint::SetMaxPacketSize(std::uint32_t) { return status::NotImplemented; }
RETURN_CODE CEndPoint::EnableLoopBack() { return status::NotImplemented; }
RETURN_CODE CEndPoint::CommitChanges(bool, bool) { return status::NotImplemented; }

RETURN_CODE CEndPoint::UpdateEndpointMaxPacketSize(std::uint16_t size)
{
    if (DriverHandleMissing())
        return status::Failed;
    return m_pInterface->EvaluateContext(m_TransferHandle, size);
}

RETURN_CODE CEndPoint::GetEndpointState(std::uint8_t* state)
{
    if (DriverHandleMissing())
        return status::Failed;
    return m_pInterface->GetEndpointState(m_TransferHandle, state);
}

RETURN_CODE CEndPoint::ClearIsochCounters()
{
    if (DriverHandleMissing())
        return status::Failed;
    return m_pInterface->ClearIsochCounters(m_TransferHandle);
}

RETURN_CODE CEndPoint::CheckIsochUnderrun(ZEL_CHECK_OVERRUN_UNDERRUN* counts)
{
    if (DriverHandleMissing())
        return status::Failed;
    return m_pInterface->CheckIsochUnderrun(m_TransferHandle, counts);
}

RETURN_CODE CEndPoint::CheckIsochOverrun(ZEL_CHECK_OVERRUN_UNDERRUN* counts)
{
    if (DriverHandleMissing())
        return status::Failed;
    return m_pInterface->CheckIsochOverrun(m_TransferHandle, counts);
}

RETURN_CODE CEndPoint::ReStartTransfer()
{
    if (DriverHandleMissing() || m_TransferType != TS_ENDPOINT_INTERRUPT || (m_Address & kEndpointDirectionIn) == 0)
        return status::Failed;
    return m_pInterface->RestartTransfer(m_TransferHandle);
}

RETURN_CODE CEndPoint::DoTransfer(void* buffer, std::uint32_t length, CDriverEvent* event, std::uint32_t timeoutMs,
                                  std::uint8_t option, std::uint32_t flags)
{
    if (DebugCapNoUsb())
        return status::StallWithoutUsb(event);
    if (m_pInterface == nullptr)
        return status::NullPointer;
    if ((m_Address & kEndpointDirectionIn) != 0)
        return m_pInterface->Read(m_TransferHandle, buffer, length, event, timeoutMs, m_TransferType, option,
                                  m_IsoPacketSize, m_IsoBaseBuffer, m_IsoStartTime, flags);
    return m_pInterface->Write(m_TransferHandle, buffer, length, event, timeoutMs, m_TransferType, option,
                               m_IsoPacketSize, m_IsoBaseBuffer, m_IsoStartTime, flags);
}

bool CEndPoint::IsOpened() const
{
    std::lock_guard lock(m_Mutex);
    return m_Opened;
}

bool CEndPoint::IsClaimed() const
{
    std::lock_guard lock(m_Mutex);
    return m_Claimed;
}

RETURN_CODE CEndPoint::Open(std::uint32_t guard)
{
    if (guard != kClaimGuard)
        return status::Failed;
    std::lock_guard lock(m_Mutex);
    if (m_Claimed || m_Opened)
        return status::EndpointOpenError;
    m_Claimed = true;
    return status::Success;
}

RETURN_CODE CEndPoint::Open()
{
    {
        std::lock_guard lock(m_Mutex);
        if (m_Opened)
            return status::EndpointOpenError;
        m_Opened = true;
        m_StreamsOpen = false;
    }
    if (m_TransferHandle == nullptr) {
        if (m_pInterface == nullptr)
            return status::Failed;
        m_TransferHandle = m_pInterface->OpenEndPointHandleXHCI(
            m_SlotId, m_ParentHubPort, m_Address & kEndpointNumberMask, (m_Address & kEndpointDirectionIn) != 0 ? 1 : 0,
            m_TransferType, m_MaxPacketSize, m_MaxBurst, m_BytesPerInterval, m_Interval, m_Mult, m_HubFlag,
            m_NumberOfHubPorts, m_ErrorCount);
        if (m_TransferHandle == nullptr)
            return status::Failed;
    }
    std::lock_guard lock(m_Mutex);
    m_Claimed = false;
    return status::Success;
}

RETURN_CODE CEndPoint::OpenStreams(std::uint16_t streams, std::uint16_t streamParameter)
{
    {
        std::lock_guard lock(m_Mutex);
        if (m_Opened)
            return status::EndpointOpenError;
        m_Opened = true;
        m_NumberOfStreams = streams;
    }
    if (m_Streams || m_pInterface == nullptr)
        return status::Failed;
    m_Streams = std::make_unique<void*[]>(streams + 1u);
    const RETURN_CODE result = m_pInterface->OpenStreamsHandles(
        m_SlotId, m_ParentHubPort, m_Address & kEndpointNumberMask, (m_Address & kEndpointDirectionIn) != 0 ? 1 : 0,
        m_TransferType, m_MaxPacketSize, m_MaxBurst, m_BytesPerInterval, m_Interval, m_Mult, m_HubFlag,
        m_NumberOfHubPorts, streamParameter, streams, m_Streams.get());
    std::lock_guard lock(m_Mutex);
    if (status::Negative(result)) {
        m_Streams.reset();
        m_Claimed = m_Opened = false;
        return result;
    }
    m_StreamsOpen = true;
    m_TransferHandle = m_Streams[0];
    m_Claimed = false;
    return status::Success;
}

void* CEndPoint::GetStream(std::uint16_t index) const
{
    if (!m_Streams || index == 0 || index > m_NumberOfStreams)
        return nullptr;
    return m_Streams[index];
}

RETURN_CODE CEndPoint::Close()
{
    if (m_StreamsOpen)
        return CloseStreams();
    if (m_TransferHandle != nullptr && !m_ExternalHandle) {
        if (m_pInterface != nullptr)
            m_pInterface->CloseEndPointHandle(m_TransferHandle, m_Address, m_TransferType);
        m_TransferHandle = nullptr;
    }
    std::lock_guard lock(m_Mutex);
    m_Claimed = m_Opened = false;
    return status::Success;
}

RETURN_CODE CEndPoint::CloseStreams()
{
    if (!m_StreamsOpen)
        return status::Failed;
    if (m_pInterface != nullptr)
        m_pInterface->CloseStreamsHandles(m_TransferHandle);
    m_Streams.reset();
    m_StreamsOpen = false;
    m_TransferHandle = nullptr;
    std::lock_guard lock(m_Mutex);
    m_Claimed = m_Opened = false;
    return status::Success;
}
