#include "hostchecks/procedures/AsyncControlTransfer.h"

#include "buskit/DriverEvent.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/endpoint/UsbEndPoint.h"
#include "hostprobe/engine/TSInterface.h"

namespace {

constexpr RETURN_CODE kSystemWaitTimeout = 0x80005001u;
constexpr RETURN_CODE kTransferTimeout = 0x80004000u;
constexpr std::uint32_t kRequestTimeoutMs = 5000;
constexpr std::uint32_t kAsyncControlTransferWaitForever = 0xFFFFFFFFu;
constexpr std::uint8_t kAsyncControlTransferTransferOption = 0xFF;
constexpr std::uint32_t kTransferFlags = 0x80;
constexpr auto kManagerEvent = static_cast<ZELE_EventType>(2);

enum : std::size_t { Start = 0, Request = 1, Completion = 2 };

} // namespace

CAsyncControlTransferMgr::CAsyncControlTransferMgr(CTSInterface& driver, CXhciDevice& device, CEndPoint& endpoint)
    : m_Driver(driver), m_Device(device), m_EndPoint(endpoint)
{
}

CAsyncControlTransferMgr::~CAsyncControlTransferMgr() = default;

void CAsyncControlTransferMgr::CancelAndWait(CDriverEvent& event)
{
    m_Driver.CancelIo(&event);
    event.WaitOnEvent(kAsyncControlTransferWaitForever);
}

AsyncTransferStatus CAsyncControlTransferMgr::AsyncTransferStart(const TS_CONTROL_REQUEST& request, void* buffer,
                                                                 std::uint32_t length, CDriverEvent* event,
                                                                 bool cancel, std::uint32_t timeoutMs)
{
    AsyncTransferStatus status{RETURN_CODE_FAILED, RETURN_CODE_FAILED, RETURN_CODE_FAILED};
    std::get<Start>(status) = m_EndPoint.DoTransfer(buffer, length, event, timeoutMs, kAsyncControlTransferTransferOption, kTransferFlags);
    if (ReturnCodeFailed(std::get<Start>(status)) && cancel) {
        if (event != nullptr)
            CancelAndWait(*event);
        return status;
    }
    std::get<Request>(status) = m_Device.DoDeviceRequest(request, nullptr, nullptr, kRequestTimeoutMs);
    if (event != nullptr && cancel && ReturnCodeFailed(std::get<Request>(status)))
        CancelAndWait(*event);
    return status;
}

RETURN_CODE CAsyncControlTransferMgr::AsyncTransferComplete(CDriverEvent& event, bool cancel, std::uint32_t timeoutMs)
{
    if (event.WaitOnEvent(timeoutMs) != kSystemWaitTimeout)
        return m_Driver.GetEventStatus(event, true);
    if (cancel)
        CancelAndWait(event);
    return kSystemWaitTimeout;
}

AsyncTransferStatus CAsyncControlTransferMgr::AsyncTransfer(const TS_CONTROL_REQUEST& request, void* buffer,
                                                            std::uint32_t length, std::uint32_t timeoutMs)
{
    CDriverEvent event;
    event.InitializeManualReset(kManagerEvent);
    AsyncTransferStatus status = AsyncTransferStart(request, buffer, length, &event, true, timeoutMs);
    if (AsyncTransferStarted(status))
        std::get<Completion>(status) = AsyncTransferComplete(event, true, timeoutMs);
    return status;
}

bool AsyncTransferStarted(const AsyncTransferStatus& status)
{
    return !ReturnCodeFailed(std::get<Start>(status)) && !ReturnCodeFailed(std::get<Request>(status));
}

bool AsyncTransferCompleted(const AsyncTransferStatus& status)
{
    return AsyncTransferStarted(status) && !ReturnCodeFailed(std::get<Completion>(status));
}

bool AsyncTransferSTALL(const AsyncTransferStatus& status) { return std::get<Request>(status) == RETURN_CODE_STALL; }

bool AsyncTransferTimeout(const AsyncTransferStatus& status)
{
    return std::get<Completion>(status) == kSystemWaitTimeout || std::get<Completion>(status) == kTransferTimeout;
}
