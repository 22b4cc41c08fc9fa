#include "hostprobe/engine/TSInterface.h"

#include "buskit/DriverEvent.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "internal/SettingsPath.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "kernelgate/KernelGate.h"

#include <array>
#include <cstring>

namespace {

// Condition bits of the status word's top byte.
constexpr std::uint32_t kConditionShift = 24;
constexpr std::uint32_t kBytesMask = 0x00FFFFFFu;
constexpr std::uint8_t kTimedOut = 0xFF;
constexpr std::uint8_t kNoResources = 0xFE;
constexpr std::uint8_t kFailedTransfer = 0xFB;
constexpr std::uint8_t kDriverFailure = 0xFD;
constexpr std::uint8_t kActive = 0x80;
constexpr std::uint8_t kStall = 0x40;
constexpr std::uint8_t kDataBuffer = 0x20;
constexpr std::uint8_t kBabble = 0x10;
constexpr std::uint8_t kHardError = 0x08;
constexpr std::uint8_t kMissedMicroFrame = 0x04;
constexpr std::uint8_t kShortTransfer = 0x02;
constexpr std::uint32_t kMissedMicroFrameBit = 1u << 26;
constexpr std::uint32_t kTransactionErrorBit = 1u << 27;

struct FirmwareRow {
    ZELE_USB_DEVICE_SPEED speed;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint32_t kind;
};

constexpr std::array<FirmwareRow, 6> kFirmwareTable = {{
    {usb_speed::Full, 0x0547, 0x2235, 0},
    {usb_speed::Full, 0x0547, 0x2236, 0},
    {usb_speed::Full, 0x0547, 0x2225, 0},
    {usb_speed::Full, 0x0547, 0x2226, 0},
    {usb_speed::High, 0x04B4, 0x8613, 1},
    {usb_speed::High, 0x04B4, 0x1002, 1},
}};
constexpr std::uint32_t kNoFirmwareKind = 2;

} // namespace

CTSInterface::CTSInterface(bool fullDeviceAccess) : m_FullDeviceAccess(fullDeviceAccess)
{
    bool prompt = false;
    if (CAppState::AppSettings()->GetAppSetting(hostprobe::TestServicesSetting("PromptDuringConnect"), prompt,
                                                ScopeAbsolute))
        m_PromptDuringConnect = prompt;
}

CTSInterface::~CTSInterface() = default;

RETURN_CODE CTSInterface::ReadRegister64(ZEL_REG_SELECTOR, std::uint64_t&) { return status::NotImplemented; }
RETURN_CODE CTSInterface::WriteRegister64(ZEL_REG_SELECTOR, std::uint64_t) { return status::NotImplemented; }
RETURN_CODE CTSInterface::ReadConfigSpace(std::uint32_t, std::uint32_t, std::uint8_t*) { return status::Failed; }
RETURN_CODE CTSInterface::WriteConfigSpace(std::uint32_t, std::uint32_t, std::uint8_t*) { return status::Failed; }

RETURN_CODE CTSInterface::SelectHostController(std::uint32_t index)
{
    auto* gate = dynamic_cast<CKernelGate*>(m_pGate);
    if (!m_Valid || gate == nullptr)
        return status::InvalidHostInterface;
    return gate->SelectHostController(index) ? status::Success : status::Failed;
}

RETURN_CODE CTSInterface::GetHostInfoExt(std::uint16_t&, std::uint16_t&, std::uint8_t&, std::uint16_t&)
{
    return status::Failed;
}

RETURN_CODE CTSInterface::Get20And30PortAssignments(std::vector<ZEL_PortListStruct>&) { return status::Failed; }
RETURN_CODE CTSInterface::ResetEndPoint(std::uint8_t, std::uint8_t, std::uint8_t, bool) { return status::Failed; }

void* CTSInterface::OpenEndPointHandleXHCI(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                           std::uint32_t, std::uint8_t, std::uint16_t, std::uint8_t, std::uint8_t,
                                           std::uint8_t, std::uint8_t, std::uint8_t)
{
    return nullptr;
}

RETURN_CODE CTSInterface::CloseEndPointHandle(void*, std::uint32_t, TS_USB_ENDPOINT_TYPE) { return status::Failed; }

RETURN_CODE CTSInterface::OpenStreamsHandles(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                             std::uint32_t, std::uint8_t, std::uint16_t, std::uint8_t, std::uint8_t,
                                             std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void**)
{
    return status::Failed;
}

RETURN_CODE CTSInterface::CloseStreamsHandles(void*) { return status::Failed; }

RETURN_CODE CTSInterface::DoRequestDebug(TS_CONTROL_REQUEST&, void*, CDriverEvent*, std::uint32_t, std::uint32_t)
{
    return status::Failed;
}

RETURN_CODE CTSInterface::DoControlTransferSingleStep(TS_CONTROL_TRANSFER_SINGLE_STEP*) { return status::Failed; }

RETURN_CODE CTSInterface::DoControlTransferSingleStep(void*, TS_CONTROL_TRANSFER_SINGLE_STEP*, std::uint32_t*,
                                                      std::uint32_t*)
{
    return status::Failed;
}

RETURN_CODE CTSInterface::RestartTransfer(void*) { return status::Failed; }

bool CTSInterface::CheckForMissedMicroFrame(std::uint32_t word)
{
    return (word & kMissedMicroFrameBit) != 0 && (word >> kConditionShift) != kTimedOut;
}

bool CTSInterface::CheckForTransactionError(std::uint32_t word)
{
    return (word & kTransactionErrorBit) != 0 && (word >> kConditionShift) != kTimedOut;
}

RETURN_CODE CTSInterface::EnableAsynchAdvanceInterrupt() { return status::Failed; }
RETURN_CODE CTSInterface::DisableAsynchAdvanceInterrupt() { return status::Failed; }
RETURN_CODE CTSInterface::EnableFLRollOverInterrupt() { return status::Failed; }
RETURN_CODE CTSInterface::DisableFLRollOverInterrupt() { return status::Failed; }
RETURN_CODE CTSInterface::StopAsyncList() { return status::Failed; }
RETURN_CODE CTSInterface::StartAsyncList() { return status::Failed; }
RETURN_CODE CTSInterface::StopPeriodicList() { return status::Failed; }
RETURN_CODE CTSInterface::StartPeriodicList() { return status::Failed; }

RETURN_CODE CTSInterface::CancelIo(CDriverEvent* event)
{
    auto* gate = dynamic_cast<CKernelGate*>(m_pGate);
    return gate == nullptr ? status::Success : gate->CancelIo(event);
}

RETURN_CODE CTSInterface::ResetAttachedDevice(std::uint8_t) { return status::Failed; }
RETURN_CODE CTSInterface::DeleteSlot(std::uint8_t) { return status::Failed; }
RETURN_CODE CTSInterface::SetDefaultDeviceState(std::uint8_t) { return status::Failed; }
RETURN_CODE CTSInterface::EnumerateSetAddress(std::uint8_t, std::uint8_t*) { return status::Failed; }
RETURN_CODE CTSInterface::ResetRootHubPort(std::uint8_t) { return status::Failed; }
RETURN_CODE CTSInterface::GetEndpointState(void*, std::uint8_t*) { return status::Failed; }
RETURN_CODE CTSInterface::ClearIsochCounters(void*) { return status::Failed; }
RETURN_CODE CTSInterface::CheckIsochUnderrun(void*, ZEL_CHECK_OVERRUN_UNDERRUN*) { return status::Failed; }
RETURN_CODE CTSInterface::CheckIsochOverrun(void*, ZEL_CHECK_OVERRUN_UNDERRUN*) { return status::Failed; }
RETURN_CODE CTSInterface::EvaluateContext(void*, std::uint16_t) { return status::Success; }
RETURN_CODE CTSInterface::EvaluateContext(ZEL_XHCI_ENUMERATE*) { return status::Failed; }
RETURN_CODE CTSInterface::SetHubParameters(ZEL_XHCI_ENUMERATE*) { return status::Failed; }
RETURN_CODE CTSInterface::GetMaxPSA(std::uint32_t&) { return status::Failed; }
RETURN_CODE CTSInterface::GetMaxStreamsDriver(std::uint32_t&) { return status::Failed; }
RETURN_CODE CTSInterface::GetDriverVersion(std::uint32_t&) { return status::Failed; }

RETURN_CODE CTSInterface::EnumerateDeviceForResetTest(CPort*, std::uint8_t, std::uint8_t, ZELE_USB_DEVICE_SPEED,
                                                      std::uint8_t, std::uint16_t&, std::uint32_t, UCharArrayPtr&)
{
    return status::Failed;
}

void CTSInterface::DeleteUCHARArray(std::uint8_t*) {}
RETURN_CODE CTSInterface::Write80() { return status::Failed; }
void CTSInterface::GetTransferStatus(CDriverEvent*, std::uint32_t*) {}
RETURN_CODE CTSInterface::GetDescriptorOnlyOnHubPort(CXhciDevice*, std::uint8_t) { return status::Failed; }
RETURN_CODE CTSInterface::GetDescriptorOnlyOnHostPort(std::uint8_t, CDeviceNode*) { return status::Failed; }

RETURN_CODE CTSInterface::DecodeAsyncReadWriteStatus(std::uint32_t word, bool tolerant)
{
    const auto condition = static_cast<std::uint8_t>(word >> kConditionShift);
    RETURN_CODE result;
    if (condition == kTimedOut)
        result = status::TransferTimeout;
    else if (condition == kNoResources)
        result = status::InsufficientResources;
    else if (condition == kFailedTransfer)
        result = status::TransferFailed;
    else if (condition == kDriverFailure)
        result = status::DriverFailure;
    else if ((condition & kActive) != 0)
        result = status::TransferActive;
    else if ((condition & kDataBuffer) != 0)
        result = (condition & kStall) != 0 ? status::Stall : status::DataBufferError;
    else if ((condition & kBabble) != 0)
        result = status::Babble;
    else if ((condition & kStall) != 0)
        result = status::Stall;
    else if ((condition & kHardError) != 0)
        result = status::TransferHardError;
    else if ((condition & kMissedMicroFrame) != 0)
        result = status::MissedMicroFrame;
    else if ((condition & kShortTransfer) != 0 && !tolerant)
        result = status::ShortTransferWarning;
    else
        result = word & kBytesMask;
    hostprobe::Print(trace_level::StatusDecoding, "    %s: USB Request completes: status = 0x%08X (%s).\n",
                     "DecodeAsyncReadWriteStatus", result, GetStatusDetail(result, "<unknown status>"));
    return result;
}

RETURN_CODE CTSInterface::GetEventStatus(CDriverEvent& event, bool tolerant)
{
    // This platform's events carry no status buffer: the status word is the
    // one the driver stand-in completed the event with, if any.
    if (const auto* word = static_cast<const std::uint32_t*>(event.GetStatusBuffer()); word != nullptr)
        return DecodeAsyncReadWriteStatus(*word, tolerant);
    return event.GetStatus([](unsigned int completed, bool decodeTolerant) {
        return DecodeAsyncReadWriteStatus(completed, decodeTolerant);
    }, tolerant);
}

std::uint8_t CTSInterface::DefaultRequestByte(std::uint32_t flags) const
{
    if ((flags & transfer_flags::ForceDefaultRequest) != 0)
        return 1;
    if ((flags & transfer_flags::ClearDefaultRequest) != 0)
        return 0;
    return m_DefaultRequest ? 1 : 0;
}

void CTSInterface::PrepTransferRequest(_XHCI_TRANSFER_REQUEST& request, void* handle, std::uint32_t direction,
                                       std::uint32_t setup0, std::uint32_t wValue, std::uint32_t wIndex,
                                       std::uint32_t length, void* buffer, std::uint32_t flags) const
{
    std::memset(&request, 0, sizeof(request));
    request.endpointHandle = handle;
    request.direction = direction;
    request.length = length;
    request.buffer = buffer;
    if (setup0 != 0) {
        request.setup0 = static_cast<std::uint16_t>(setup0);
        request.wValue = static_cast<std::uint16_t>(wValue);
        request.wIndex = static_cast<std::uint16_t>(wIndex);
        request.wLength = static_cast<std::uint16_t>(length);
        request.defaultRequest = DefaultRequestByte(flags);
    }
}

std::uint32_t CTSInterface::SearchFWTable(ZELE_USB_DEVICE_SPEED speed, std::uint16_t vendorId, std::uint16_t productId)
{
    for (const auto& row : kFirmwareTable)
        if (row.speed == speed && row.vendorId == vendorId && row.productId == productId)
            return row.kind;
    return kNoFirmwareKind;
}

void* CTSInterface::FindDescriptorType(std::uint8_t type, void* data, std::uint16_t* remaining)
{
    if (data == nullptr || remaining == nullptr || *remaining == 0)
        return nullptr;
    auto* position = static_cast<std::uint8_t*>(data);
    auto length = [&] { return position[0]; };
    auto typeHere = [&] { return *remaining > 1 ? position[1] : 0; };
    // A descriptor of the wanted type at the start is the one already found.
    if (typeHere() == type) {
        if (length() == 0 || length() >= *remaining) {
            *remaining = 0;
            return nullptr;
        }
        *remaining = static_cast<std::uint16_t>(*remaining - length());
        position += length();
    }
    while (*remaining > 1) {
        if (position[1] == type)
            return position;
        if (length() == 0 || length() >= *remaining) {
            *remaining = 0;
            return nullptr;
        }
        *remaining = static_cast<std::uint16_t>(*remaining - length());
        position += length();
    }
    return nullptr;
}

void CTSInterface::UCharArrayDeleter(const std::uint8_t* array) { delete[] array; }

CPortListWrapper::CPortListWrapper(CTSInterface* iface)
{
    if (iface != nullptr)
        iface->Get20And30PortAssignments(*this);
}
