#include "hostprobe/engine/XhciTSInterface.h"

#include "buskit/DriverEvent.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/tree/HostController.h"
#include "internal/PortRegisters.h"
#include "internal/StatusCodes.h"
#include "internal/SupportedProtocols.h"
#include "kernelgate/KernelGate.h"
#include "kernelgate/XhciRegisters.h"

#include <cstring>
#include <memory>

namespace {

constexpr std::uint32_t kUntouchedTransferStatus = 0x80000000u;
constexpr std::uint32_t kSingleStepTimeoutMs = 5000;
constexpr std::uint32_t kSingleStepSetup = 0;
constexpr std::uint32_t kSingleStepData = 1;
constexpr std::uint32_t kPortTestModeMask = xhci::PORTPMSC_TEST_MODE_MASK;
constexpr std::uint32_t kRemoteWakeShift = xhci::PORTSC_WAKE_SHIFT;

RETURN_CODE Done(bool ok) { return ok ? status::Success : status::Failed; }

} // namespace

CXHCITSInterface::CXHCITSInterface(CDriverHandles* handles) : CTSInterface(true)
{
    m_Gate = std::make_unique<CKernelGate>(handles);
    m_pGate = m_Gate.get();
    m_DefaultRequest = true;
    m_Valid = m_Gate->InitCompleted();
}

CXHCITSInterface::~CXHCITSInterface()
{
    m_IoThread.reset();
    if (m_Gate) {
        if (!m_PrimitiveMode)
            m_Gate->DeleteSlot(0);
        m_pGate = nullptr;
        m_Gate.reset();
    }
}

RETURN_CODE CXHCITSInterface::IsValid() { return m_Valid ? status::Success : status::InvalidHostInterface; }

CKernelGate* CXHCITSInterface::GetKernelGate() const { return dynamic_cast<CKernelGate*>(m_pGate); }

RETURN_CODE CXHCITSInterface::SetPrimitiveMode(bool primitive)
{
    m_PrimitiveMode = primitive;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::WaitForInterrupt(std::uint32_t timeoutMs, std::uint32_t& interrupts)
{
    if (!m_IoThread)
        return status::Failed;
    return m_IoThread->WaitForInterrupt(timeoutMs, interrupts);
}

bool CXHCITSInterface::CurrentHostIsPCIEnumerated() const
{
    if (m_pHostController == nullptr)
        return false;
    const char* id = m_pHostController->GetHostID();
    return id != nullptr && std::strstr(id, "PCI") != nullptr;
}

RETURN_CODE CXHCITSInterface::ReadRegister(ZEL_REG_SELECTOR selector, std::uint32_t& value)
{
    return Done(m_Gate->AccessRegister(selector, &value, true));
}

RETURN_CODE CXHCITSInterface::WriteRegister(ZEL_REG_SELECTOR selector, std::uint32_t value)
{
    return Done(m_Gate->AccessRegister(selector, &value, false));
}

RETURN_CODE CXHCITSInterface::ReadRegister64(ZEL_REG_SELECTOR selector, std::uint64_t& value)
{
    return Done(m_Gate->AccessRegister64(selector, &value, true));
}

RETURN_CODE CXHCITSInterface::WriteRegister64(ZEL_REG_SELECTOR selector, std::uint64_t value)
{
    return Done(m_Gate->AccessRegister64(selector, &value, false));
}

RETURN_CODE CXHCITSInterface::ReadConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer)
{
    return Done(m_Gate->AccessConfigSpace(offset, length, buffer, true));
}

RETURN_CODE CXHCITSInterface::WriteConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer)
{
    return Done(m_Gate->AccessConfigSpace(offset, length, buffer, false));
}

char* CXHCITSInterface::GetHostControllerID()
{
    wchar_t wide[CKernelGate::kHostControllerIdLength] = {};
    if (!m_Gate->GetHostControllerID(wide)) {
        static constexpr char kFallback[] = "ACPI";
        char* text = new char[sizeof(kFallback)];
        std::memcpy(text, kFallback, sizeof(kFallback));
        return text;
    }
    std::size_t length = 0;
    while (length < CKernelGate::kHostControllerIdLength - 1 && wide[length] != L'\0')
        ++length;
    char* text = new char[length + 1];
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(wide[i] & 0xFF);
    text[length] = '\0';
    return text;
}

RETURN_CODE CXHCITSInterface::GetHostInfoExt(std::uint16_t& vendorId, std::uint16_t& deviceId, std::uint8_t& revision,
                                             std::uint16_t& interfaceVersion)
{
    ZEL_HOST_INFO_EXT info{};
    if (!m_Gate->GetHostInfoExt(&info))
        return status::Failed;
    vendorId = info.vendorId;
    deviceId = info.deviceId;
    revision = info.revision;
    interfaceVersion = info.interfaceVersion;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::GetControllerInfo(std::uint32_t& value, bool& first, bool& second)
{
    std::uint8_t a = 0, b = 0;
    const bool ok = m_Gate->GetControllerInfo(value, &a, &b);
    if (a <= 1)
        first = a == 1;
    if (b <= 1)
        second = b == 1;
    return ok && a <= 1 && b <= 1 ? status::Success : status::Failed;
}

RETURN_CODE CXHCITSInterface::GetNumberOfHCPorts(std::uint32_t& ports)
{
    std::uint32_t params = 0;
    if (!status::Negative(ReadRegister({ZEL_REG_CAPABILITY, xhci::HCSPARAMS1}, params)))
        ports = (params & xhci::HCSPARAMS1_MAX_PORTS_MASK) >> xhci::HCSPARAMS1_MAX_PORTS_SHIFT;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::GetMaxPSA(std::uint32_t& size)
{
    std::uint32_t params = 0;
    if (!status::Negative(ReadRegister({ZEL_REG_CAPABILITY, xhci::HCCPARAMS1}, params)))
        size = (params & xhci::HCCPARAMS1_MAX_PSA_MASK) >> xhci::HCCPARAMS1_MAX_PSA_SHIFT;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::GetNumberOfHCDeviceSlots(std::uint32_t& slotCount)
{
    std::uint32_t params = 0;
    if (!status::Negative(ReadRegister({ZEL_REG_CAPABILITY, xhci::HCSPARAMS1}, params)))
        slotCount = params & xhci::HCSPARAMS1_MAX_SLOTS_MASK;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::GetCurrentMFIndex(std::uint32_t& index)
{
    return ReadRegister({ZEL_REG_RUNTIME, xhci::MFINDEX}, index);
}

RETURN_CODE CXHCITSInterface::Get20And30PortAssignments(std::vector<ZEL_PortListStruct>& ranges)
{
    return hostprobe::ForEachSupportedProtocol(*this, [&ranges](std::uint32_t header, std::uint32_t ports) {
        ranges.push_back({static_cast<std::uint8_t>(ports & xhci::SUPPORTED_PROTOCOL_PORT_OFFSET_MASK),
                          static_cast<std::uint8_t>((ports & xhci::SUPPORTED_PROTOCOL_PORT_COUNT_MASK) >>
                                                    xhci::SUPPORTED_PROTOCOL_PORT_COUNT_SHIFT),
                          static_cast<std::uint8_t>(header >> xhci::SUPPORTED_PROTOCOL_MAJOR_SHIFT),
                          static_cast<std::uint8_t>(header >> xhci::SUPPORTED_PROTOCOL_MINOR_SHIFT)});
        return false;
    });
}

RETURN_CODE CXHCITSInterface::ReadPortRegister(std::uint8_t port, std::uint32_t offset, std::uint32_t& value)
{
    return ReadRegister({ZEL_REG_OPERATIONAL, xhci::PortRegister(port, offset)}, value);
}

RETURN_CODE CXHCITSInterface::WritePortRegister(std::uint8_t port, std::uint32_t offset, std::uint32_t value)
{
    return WriteRegister({ZEL_REG_OPERATIONAL, xhci::PortRegister(port, offset)}, value);
}

RETURN_CODE CXHCITSInterface::HcSetPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                               TS_TEST_MODE_SELECTOR testMode, TS_PORT_INDICATOR_MODE indicator)
{
    return HcSetPortFeature(port, selector, static_cast<std::uint8_t>(testMode), static_cast<std::uint8_t>(indicator));
}

RETURN_CODE CXHCITSInterface::HcSetPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                               std::uint8_t value, std::uint8_t flag)
{
    // PORTPMSC features.
    if (selector == PORT_TEST || selector == PORT_U1_TIMEOUT || selector == PORT_U2_TIMEOUT) {
        std::uint32_t pmsc = 0;
        ReadPortRegister(port, xhci::PORTPMSC_OFFSET, pmsc);
        if (selector == PORT_TEST) {
            pmsc = (pmsc & ~kPortTestModeMask) | (static_cast<std::uint32_t>(value) << xhci::PORTPMSC_TEST_MODE_SHIFT);
        } else {
            const std::uint32_t mask =
                selector == PORT_U1_TIMEOUT ? xhci::PORTPMSC_U1_TIMEOUT_MASK : xhci::PORTPMSC_U2_TIMEOUT_MASK;
            const unsigned shift = selector == PORT_U1_TIMEOUT ? 0 : xhci::PORTPMSC_U2_TIMEOUT_SHIFT;
            pmsc = (pmsc & ~mask) | (static_cast<std::uint32_t>(value) << shift);
            pmsc = (pmsc & ~xhci::PORTPMSC_FLA) | ((flag & 1u) != 0 ? xhci::PORTPMSC_FLA : 0);
        }
        return WritePortRegister(port, xhci::PORTPMSC_OFFSET, pmsc);
    }
    if (selector == FORCE_LINKPM_ACCEPT)
        return status::Success;

    std::uint32_t keep = 0;
    const RETURN_CODE read = ReadPortRegister(port, xhci::PORTSC_OFFSET, keep);
    if (status::Negative(read) && (read & 0x40000000u) == 0)
        return read;
    const std::uint32_t m1 = keep & port_register::kWithoutLinkWrite;
    const std::uint32_t m2 = keep & port_register::kResetKeep;
    const std::uint32_t m3 = keep & port_register::kLinkWriteKeep;
    const bool enabled = (keep & xhci::PORTSC_PED) != 0;
    std::uint32_t value32 = 0;
    switch (selector) {
    case PORT_SUSPEND:
        value32 = enabled ? (m1 | port_register::Pls(xhci::PLS_U3) | xhci::PORTSC_LWS) : keep;
        break;
    case PORT_RESET: value32 = m2 | xhci::PORTSC_PR; break;
    case PORT_LINK_STATE:
        value32 = m3 | port_register::Pls(value & 0xFu) | xhci::PORTSC_LWS;
        break;
    case PORT_POWER: value32 = keep | xhci::PORTSC_PP; break;
    case PORT_REMOTE_WAKE_MASK:
        value32 = (keep & port_register::kWakeMaskKeep) | ((value & 7u) << kRemoteWakeShift);
        break;
    case BH_PORT_RESET: value32 = m2 | xhci::PORTSC_WPR; break;
    case PORT_RESUME: value32 = m1 | port_register::Pls(xhci::PLS_RESUME) | xhci::PORTSC_LWS; break;
    case PORT_L1_SUSPEND:
        value32 = enabled ? (m1 | port_register::Pls(xhci::PLS_U2) | xhci::PORTSC_LWS) : keep;
        break;
    default: return status::NotSupported;
    }
    const RETURN_CODE written = WritePortRegister(port, xhci::PORTSC_OFFSET, value32);
    std::uint32_t after = 0;
    ReadPortRegister(port, xhci::PORTSC_OFFSET, after);
    return written;
}

RETURN_CODE CXHCITSInterface::HcClearPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    if (selector == FORCE_LINKPM_ACCEPT)
        return status::Success;
    std::uint32_t keep = 0;
    const RETURN_CODE read = ReadPortRegister(port, xhci::PORTSC_OFFSET, keep);
    if (status::Negative(read) && (read & 0x40000000u) == 0)
        return read;
    const std::uint32_t withoutEnable = keep & ~xhci::PORTSC_PED;
    std::uint32_t value = 0;
    switch (selector) {
    case PORT_ENABLE: value = keep | xhci::PORTSC_PED; break;
    case PORT_SUSPEND:
    case PORT_RESUME:
        value = (keep & port_register::kWithoutLinkWrite) | port_register::Pls(xhci::PLS_U0) | xhci::PORTSC_LWS;
        break;
    case PORT_POWER: value = keep & ~(xhci::PORTSC_PED | xhci::PORTSC_PP); break;
    case C_PORT_CONNECTION: value = withoutEnable | xhci::PORTSC_CSC; break;
    case C_PORT_RESET: value = withoutEnable | xhci::PORTSC_PRC; break;
    case C_PORT_LINK_STATE:
    case C_PORT_LINK_STATE_ALT: value = withoutEnable | xhci::PORTSC_PLC; break;
    case C_PORT_CONFIG_ERROR: value = withoutEnable | xhci::PORTSC_CEC; break;
    case C_BH_PORT_RESET: value = withoutEnable | xhci::PORTSC_WRC; break;
    // Written with their change bit cleared, so the change stays unacknowledged.
    case C_PORT_ENABLE: value = withoutEnable & ~xhci::PORTSC_PEC; break;
    case C_PORT_OVER_CURRENT: value = withoutEnable & ~xhci::PORTSC_OCC; break;
    default: return status::NotSupported;
    }
    const RETURN_CODE written = WritePortRegister(port, xhci::PORTSC_OFFSET, value);
    std::uint32_t after = 0;
    ReadPortRegister(port, xhci::PORTSC_OFFSET, after);
    return written;
}

RETURN_CODE CXHCITSInterface::HCReset() { return Done(m_Gate->HCReset()); }
RETURN_CODE CXHCITSInterface::DeleteSlot(std::uint8_t slotId) { return Done(m_Gate->DeleteSlot(slotId)); }
RETURN_CODE CXHCITSInterface::SetDefaultDeviceState(std::uint8_t slotId)
{
    return Done(m_Gate->SetDefaultDeviceState(slotId));
}
RETURN_CODE CXHCITSInterface::ResetRootHubPort(std::uint8_t port) { return Done(m_Gate->ResetRootHubPort(port)); }
RETURN_CODE CXHCITSInterface::ResetAttachedDevice(std::uint8_t port) { return ResetRootHubPort(port); }
RETURN_CODE CXHCITSInterface::GetEndpointState(void* handle, std::uint8_t* state)
{
    return Done(m_Gate->GetEndpointState(handle, state));
}
RETURN_CODE CXHCITSInterface::GetDriverVersion(std::uint32_t& version) { return Done(m_Gate->GetDriverVersion(version)); }
RETURN_CODE CXHCITSInterface::Write80() { return Done(m_Gate->Write80()); }

RETURN_CODE CXHCITSInterface::CloseEndPointHandle(void* handle, std::uint32_t endpointAddress, TS_USB_ENDPOINT_TYPE type)
{
    return Done(m_Gate->CloseEndPointHandle(handle, endpointAddress, type));
}

RETURN_CODE CXHCITSInterface::ResetEndPoint(std::uint8_t slotId, std::uint8_t endpointNumber,
                                            std::uint8_t directionIn, bool keepState)
{
    return Done(m_Gate->ResetEndPoint(slotId, endpointNumber, directionIn, keepState));
}

void* CXHCITSInterface::OpenEndPointHandleXHCI(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                               std::uint8_t directionIn, std::uint8_t transferType,
                                               std::uint32_t maxPacketSize, std::uint8_t maxBurst,
                                               std::uint16_t bytesPerInterval, std::uint8_t interval,
                                               std::uint8_t mult, std::uint8_t hubFlag, std::uint8_t hubPorts,
                                               std::uint8_t errorCount)
{
    void* handle = nullptr;
    if (!m_Gate->OpenEndPointHandleXHCI(&handle, slotId, port, endpointNumber, directionIn, transferType,
                                        maxPacketSize, maxBurst, bytesPerInterval, interval, mult, hubFlag, hubPorts,
                                        errorCount))
        return nullptr;
    return handle;
}

RETURN_CODE CXHCITSInterface::OpenStreamsHandles(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                                 std::uint8_t directionIn, std::uint8_t transferType,
                                                 std::uint32_t maxPacketSize, std::uint8_t maxBurst,
                                                 std::uint16_t bytesPerInterval, std::uint8_t interval,
                                                 std::uint8_t mult, std::uint8_t hubFlag, std::uint8_t hubPorts,
                                                 std::uint16_t streamParameter, std::uint16_t streams, void** handles)
{
    return Done(m_Gate->OpenStreamsHandles(slotId, port, endpointNumber, directionIn, transferType, maxPacketSize,
                                           maxBurst, bytesPerInterval, interval, mult, hubFlag, hubPorts,
                                           streamParameter, streams, handles));
}

RETURN_CODE CXHCITSInterface::CloseStreamsHandles(void* handle) { return Done(m_Gate->CloseStreamsHandles(handle)); }
RETURN_CODE CXHCITSInterface::ClearIsochCounters(void* handle) { return Done(m_Gate->ClearIsochCounters(handle)); }
RETURN_CODE CXHCITSInterface::CheckIsochUnderrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts)
{
    return Done(m_Gate->CheckIsochUnderrun(handle, counts));
}
RETURN_CODE CXHCITSInterface::CheckIsochOverrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts)
{
    return Done(m_Gate->CheckIsochOverrun(handle, counts));
}
RETURN_CODE CXHCITSInterface::GetMaxStreamsDriver(std::uint32_t& streams)
{
    return Done(m_Gate->GetMaxStreamsDriver(streams));
}
RETURN_CODE CXHCITSInterface::AllocateBuffer(std::uint32_t size, std::uint32_t flags, void*& address, void*& handle,
                                             std::uint64_t& physical)
{
    return Done(m_Gate->AllocateBuffer(size, flags, address, handle, physical));
}
RETURN_CODE CXHCITSInterface::FreeBuffer(void* handle) { return Done(m_Gate->FreeBuffer(handle)); }
RETURN_CODE CXHCITSInterface::ReadBuffer(void* handle, std::uint32_t offset, std::uint32_t length, void* data)
{
    return Done(m_Gate->ReadBuffer(handle, offset, length, data));
}
RETURN_CODE CXHCITSInterface::WriteBuffer(void* handle, std::uint32_t offset, std::uint32_t length, const void* data)
{
    return Done(m_Gate->WriteBuffer(handle, offset, length, data));
}

RETURN_CODE CXHCITSInterface::EvaluateContext(void* handle, std::uint16_t maxPacketSize)
{
    ZEL_XHCI_ENUMERATE record{};
    record.maxPacketSize0 = maxPacketSize;
    record.ep0Handle = handle;
    return m_Gate->EvaluateContext(&record, sizeof(record)) ? status::Success : status::EvaluateContextFailed;
}

RETURN_CODE CXHCITSInterface::EvaluateContext(ZEL_XHCI_ENUMERATE* record)
{
    return m_Gate->EvaluateContext(record, sizeof(ZEL_XHCI_ENUMERATE)) ? status::Success
                                                                       : status::EvaluateContextFailed;
}

RETURN_CODE CXHCITSInterface::SetHubParameters(ZEL_XHCI_ENUMERATE* record)
{
    return m_Gate->SetHubParameters(record, sizeof(ZEL_XHCI_ENUMERATE)) ? status::Success
                                                                        : status::EvaluateContextFailed;
}

RETURN_CODE CXHCITSInterface::GetDevNotification(_DEV_NOTIFICATION_TYPE* notification, CDriverEvent* event)
{
    if (notification == nullptr)
        return status::NullPointer;
    m_Gate->SetEventCompleter([](CDriverEvent* completed, std::uint32_t code) { completed->Complete(code); });
    m_Gate->GetDevNotification(notification, event);
    return status::Success;
}

namespace {

// Builds the request of a bulk, interrupt or isochronous transfer and runs it.
RETURN_CODE RunTransfer(CKernelGate& gate, bool defaultRequest, bool read, void* handle, void* buffer,
                        std::uint32_t length, CDriverEvent* event, std::uint32_t timeoutMs, TS_USB_ENDPOINT_TYPE type,
                        std::uint8_t option, std::uint32_t flags)
{
    if (type != TS_ENDPOINT_ISOCHRONOUS && type != TS_ENDPOINT_BULK && type != TS_ENDPOINT_INTERRUPT)
        return event != nullptr ? status::Success
                                : CTSInterface::DecodeAsyncReadWriteStatus(kUntouchedTransferStatus, false);
    std::unique_ptr<CDriverEvent> own;
    if (event == nullptr)
        own = std::make_unique<CDriverEvent>(type == TS_ENDPOINT_ISOCHRONOUS ? ZELE_EVENT_MANUAL_RESET
                                                                             : static_cast<ZELE_EventType>(2));
    CDriverEvent* used = event != nullptr ? event : own.get();
    _XHCI_TRANSFER_REQUEST request{};
    request.endpointHandle = handle;
    request.length = length;
    request.buffer = buffer;
    request.timeoutMs = timeoutMs;
    request.option = option;
    request.flag0 = (flags & transfer_flags::Flag0) != 0 ? 1 : 0;
    request.flag2 = (flags & transfer_flags::Flag2) != 0 ? 1 : 0;
    request.flag3 = (flags & transfer_flags::Flag3) != 0 ? 1 : 0;
    request.flag6 = (flags & transfer_flags::Flag6) != 0 ? 1 : 0;
    request.defaultRequest = (flags & transfer_flags::ForceDefaultRequest) != 0   ? 1
                             : (flags & transfer_flags::ClearDefaultRequest) != 0 ? 0
                             : defaultRequest                                      ? 1
                                                                                   : 0;
    if (read)
        request.read = 1;
    else
        request.write = 1;
    request.asyncHandler = used->AsynchHandler();
    std::uint32_t local = kUntouchedTransferStatus;
    request.status = &local;
    request.synchronous = event != nullptr ? 0 : 1;
    gate.Transfer(&request);
    if (event != nullptr) {
        // The gate finishes a transfer before it returns: the caller's event
        // is completed with its status word here, for a later wait to see;
        // a transfer whose completion was lost leaves it waiting.
        if (local != kUntouchedTransferStatus)
            event->Complete(local);
        return status::Success;
    }
    return CTSInterface::DecodeAsyncReadWriteStatus(local, (flags & transfer_flags::Tolerant) != 0);
}

} // namespace

RETURN_CODE CXHCITSInterface::Read(void* handle, void* buffer, std::uint32_t length, CDriverEvent* event,
                                   std::uint32_t timeoutMs, TS_USB_ENDPOINT_TYPE type, std::uint8_t option,
                                   std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t flags)
{
    return RunTransfer(*m_Gate, m_DefaultRequest, true, handle, buffer, length, event, timeoutMs, type, option, flags);
}

RETURN_CODE CXHCITSInterface::Write(void* handle, void* buffer, std::uint32_t length, CDriverEvent* event,
                                    std::uint32_t timeoutMs, TS_USB_ENDPOINT_TYPE type, std::uint8_t option,
                                    std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t flags)
{
    return RunTransfer(*m_Gate, m_DefaultRequest, false, handle, buffer, length, event, timeoutMs, type, option, flags);
}

RETURN_CODE CXHCITSInterface::RestartTransfer(void*) { return status::Failed; }
RETURN_CODE CXHCITSInterface::DoControlTransferSingleStep(TS_CONTROL_TRANSFER_SINGLE_STEP*) { return status::Failed; }
RETURN_CODE CXHCITSInterface::EnableAsynchAdvanceInterrupt() { return status::Failed; }
RETURN_CODE CXHCITSInterface::DisableAsynchAdvanceInterrupt() { return status::Failed; }
RETURN_CODE CXHCITSInterface::EnableFLRollOverInterrupt() { return status::Failed; }
RETURN_CODE CXHCITSInterface::DisableFLRollOverInterrupt() { return status::Failed; }
RETURN_CODE CXHCITSInterface::StopAsyncList() { return status::Failed; }
RETURN_CODE CXHCITSInterface::StartAsyncList() { return status::Failed; }
RETURN_CODE CXHCITSInterface::StopPeriodicList() { return status::Failed; }
RETURN_CODE CXHCITSInterface::StartPeriodicList() { return status::Failed; }

RETURN_CODE CXHCITSInterface::DoControlTransferSingleStep(void* handle, TS_CONTROL_TRANSFER_SINGLE_STEP* step,
                                                          std::uint32_t* first, std::uint32_t* second)
{
    if (step == nullptr)
        return status::NullPointer;
    _XHCI_TRANSFER_REQUEST request{};
    request.endpointHandle = handle;
    request.direction = step->step;
    request.phase = step->phase;
    request.synchronous = 1;
    request.singleStep = 1;
    request.timeoutMs = kSingleStepTimeoutMs;
    request.stepFirst = first;
    request.stepSecond = second;
    // Preset as a time-out: a stage the driver accepts but never completes must not read as success.
    std::uint32_t local = 0xFF000000u;
    request.status = &local;
    if (step->phase == kSingleStepSetup && step->buffer != nullptr) {
        std::memcpy(&request.setup0, step->buffer, sizeof(USB_DEFAULT_PIPE_SETUP_PACKET));
    } else if (step->phase == kSingleStepData) {
        request.length = step->length;
        request.buffer = step->buffer;
    }
    if (!m_Gate->DoControlTransferSingleStep(&request))
        return status::Failed;
    return DecodeAsyncReadWriteStatus(local, false);
}
