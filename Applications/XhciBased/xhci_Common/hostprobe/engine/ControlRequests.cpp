#include "hostprobe/engine/XhciTSInterface.h"

#include "buskit/DriverEvent.h"
#include "groundwork/MemWrapper.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "kernelgate/KernelGate.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint32_t kBuilderTimeoutMs = 5000;
constexpr std::uint32_t kMinimumRequestTimeoutMs = 1000;
// A request the driver accepts but never completes reads as a time-out.
constexpr std::uint32_t kUncompletedRequestStatus = 0xFF000000u;
constexpr std::uint8_t kRequestTypeIn = 0x80;
constexpr std::uint16_t kExtendedPortStatus = 2;
constexpr std::uint32_t kExtendedPortStatusLength = 8;

constexpr std::uint32_t Setup0(std::uint8_t bmRequestType, std::uint8_t bRequest)
{
    return bmRequestType + 256u * bRequest;
}

// bmRequestType of a direction, a request type and a recipient.
constexpr std::uint8_t RequestType(std::uint8_t direction, TS_GENERAL_REQUEST type, TS_RECIPIENT recipient)
{
    return static_cast<std::uint8_t>(direction | static_cast<std::uint8_t>(type) | static_cast<std::uint8_t>(recipient));
}

const char* DirectionName(std::uint32_t direction) { return direction != 0 ? "IN" : "OUT"; }

} // namespace

RETURN_CODE CXHCITSInterface::SendRequest(void* handle, std::uint32_t direction, std::uint32_t setup0,
                                          std::uint32_t wValue, std::uint32_t wIndex, std::uint32_t length,
                                          void* buffer, CDriverEvent* event, std::uint32_t timeoutMs,
                                          std::uint32_t flags, bool log)
{
    if (log)
        hostprobe::Print(trace_level::Requests,
                         "%s: Request=0x%02X, RequestType = 0x%02X, Direction=%s, wValue=0x%04X, wIndex=0x%04X, "
                         "length=%u, timeout=%ums.\n",
                         "SendRequest", (setup0 >> 8) & 0xFF, setup0 & 0xFF, DirectionName(direction),
                         wValue & 0xFFFF, wIndex & 0xFFFF, length, timeoutMs);
    std::unique_ptr<CDriverEvent> own;
    if (event == nullptr)
        own = std::make_unique<CDriverEvent>(ZELE_EVENT_AUTO_RESET);
    _XHCI_TRANSFER_REQUEST request;
    PrepTransferRequest(request, handle, direction, setup0, wValue, wIndex, length, buffer, flags);
    request.asyncHandler = (event != nullptr ? event : own.get())->AsynchHandler();
    std::uint32_t local = kUncompletedRequestStatus;
    if (event != nullptr) {
        request.synchronous = 0;
        request.status = static_cast<std::uint32_t*>(event->GetStatusBuffer());
    } else {
        request.synchronous = 1;
        request.status = &local;
    }
    request.timeoutMs = timeoutMs;
    RETURN_CODE result;
    if (!m_Gate->SendRequest(&request))
        result = status::Failed;
    else if (event != nullptr)
        result = status::Success;
    else
        result = DecodeAsyncReadWriteStatus(local, (flags & transfer_flags::Tolerant) != 0);
    if (log)
        hostprobe::Print(trace_level::Requests, "%s: SendRequest exiting: %s.  Status=0x%08X (%s).\n", "SendRequest",
                         event != nullptr ? "Aynch return" : "Synchronous return", result,
                         GetStatusDetail(result, "<unknown status>"));
    return result;
}

_XHCI_TRANSFER_REQUEST* CXHCITSInterface::PrepTransferRequestDebug(void* handle, std::uint32_t direction,
                                                                   std::uint32_t setup0, std::uint32_t wValue,
                                                                   std::uint32_t wIndex, std::uint32_t length,
                                                                   void* buffer, std::uint32_t flags,
                                                                   std::uint32_t setupLength)
{
    auto* request =
        static_cast<_XHCI_TRANSFER_REQUEST*>(CMemWrapper::AllocateMemory(sizeof(_XHCI_TRANSFER_REQUEST), true));
    request->endpointHandle = handle;
    request->direction = direction;
    request->length = length;
    request->buffer = buffer;
    if (setup0 != 0) {
        request->setup0 = static_cast<std::uint16_t>(setup0);
        request->wValue = static_cast<std::uint16_t>(wValue);
        request->wIndex = static_cast<std::uint16_t>(wIndex);
        request->wLength = static_cast<std::uint16_t>(setupLength);
        request->defaultRequest = DefaultRequestByte(flags);
    }
    return request;
}

RETURN_CODE CXHCITSInterface::SendRequestDebug(void* handle, std::uint32_t direction, std::uint32_t setup0,
                                               std::uint32_t wValue, std::uint32_t wIndex, std::uint32_t length,
                                               void* buffer, CDriverEvent* event, std::uint32_t timeoutMs,
                                               std::uint32_t flags, std::uint32_t setupLength)
{
    void* block = PrepTransferRequestDebug(handle, direction, setup0, wValue, wIndex, length, buffer, flags,
                                           setupLength);
    auto* request = static_cast<_XHCI_TRANSFER_REQUEST*>(block);
    std::unique_ptr<CDriverEvent> own;
    if (event == nullptr)
        own = std::make_unique<CDriverEvent>(ZELE_EVENT_AUTO_RESET);
    request->asyncHandler = (event != nullptr ? event : own.get())->AsynchHandler();
    std::uint32_t local = kUncompletedRequestStatus;
    if (event != nullptr) {
        request->synchronous = 0;
        request->status = static_cast<std::uint32_t*>(event->GetStatusBuffer());
    } else {
        request->synchronous = 1;
        request->status = &local;
    }
    request->timeoutMs = timeoutMs;
    const bool accepted = m_Gate->SendRequest(request);
    CMemWrapper::ReleaseMemory(block);
    return accepted ? status::Success : status::Failed;
}

RETURN_CODE CXHCITSInterface::DoRequest(TS_CONTROL_REQUEST& request, void* handle, CDriverEvent* event,
                                        std::uint32_t timeoutMs)
{
    const std::uint32_t timeout = std::max(timeoutMs, kMinimumRequestTimeoutMs);
    hostprobe::Print(trace_level::Requests,
                     "%s: Calling SendRequest to device - addr=0x%02X:\n    Request=0x%02X, RequestType = 0x%02X, "
                     "Direction=%s, wValue=0x%04X, wIndex=0x%04X, length=%u, timeout=%ums.\n",
                     "DoRequest", request.deviceAddress, request.request, request.bmRequestType(),
                     DirectionName(request.direction), request.wValue, request.wIndex, request.length(), timeout);
    const RETURN_CODE result =
        SendRequest(handle, request.direction, request.setup0(), request.wValue, request.wIndex, request.length(),
                    request.buffer(), event, timeout, request.transferFlags | transfer_flags::Tolerant, false);
    hostprobe::Print(trace_level::Requests, "%s: SendRequest completed.  Status=0x%08X.\n", "DoRequest", result);
    return result;
}

RETURN_CODE CXHCITSInterface::DoRequestDebug(TS_CONTROL_REQUEST& request, void* handle, CDriverEvent* event,
                                             std::uint32_t timeoutMs, std::uint32_t setupLength)
{
    return SendRequestDebug(handle, request.direction, request.setup0(), request.wValue, request.wIndex,
                            request.length(), request.buffer(), event,
                            std::max(timeoutMs, kMinimumRequestTimeoutMs), request.transferFlags, setupLength);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_GetDescriptor(void* handle, std::uint8_t type, std::uint8_t index,
                                                     std::uint32_t length, void* buffer)
{
    return SendRequest(handle, 1, Setup0(kRequestTypeIn, usb_request::GetDescriptor), type * 256u + index, 0, length,
                       buffer, nullptr, kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_GetHubDescriptor(void* handle, std::uint8_t type, std::uint8_t index,
                                                        std::uint32_t length, void* buffer)
{
    return SendRequest(handle, 1, Setup0(RequestType(kRequestTypeIn, TS_REQUEST_CLASS, TS_RECIPIENT_DEVICE), usb_request::GetDescriptor),
                       type * 256u + index, 0, length, buffer, nullptr, kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_SetAddress(void* handle, std::uint8_t address)
{
    return SendRequest(handle, 0, Setup0(0x00, usb_request::SetAddress), address, 0, 0, nullptr, nullptr,
                       kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_SetConfiguration(void* handle, std::uint8_t configuration)
{
    return SendRequest(handle, 0, Setup0(0x00, usb_request::SetConfiguration), configuration, 0, 0, nullptr, nullptr,
                       kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_SetHubDepth(void* handle, std::uint8_t depth)
{
    return SendRequest(handle, 0, Setup0(TS_REQUEST_CLASS, usb_request::SetHubDepth), depth, 0, 0, nullptr, nullptr,
                       kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_SetInterface(void* handle, std::uint8_t alternateSetting,
                                                    std::uint8_t interfaceNumber)
{
    return SendRequest(handle, 0, Setup0(TS_RECIPIENT_INTERFACE, usb_request::SetInterface), alternateSetting,
                       interfaceNumber, 0, nullptr, nullptr, kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_GetPortStatus(void* handle, std::uint8_t port, std::uint16_t length,
                                                     void* buffer)
{
    return SendRequest(handle, 1, Setup0(RequestType(kRequestTypeIn, TS_REQUEST_CLASS, TS_RECIPIENT_OTHER), usb_request::GetStatus),
                       0, port, length, buffer, nullptr, kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_GetPortExtendedStatus(void* handle, std::uint8_t port, void* buffer)
{
    return SendRequest(handle, 1, Setup0(RequestType(kRequestTypeIn, TS_REQUEST_CLASS, TS_RECIPIENT_OTHER), usb_request::GetStatus),
                       kExtendedPortStatus, port, kExtendedPortStatusLength, buffer, nullptr, kBuilderTimeoutMs, 0,
                       true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_SetPortFeature(void* handle, ZELE_HUB_PORT_FEATURE_SELECTOR feature,
                                                      std::uint8_t port)
{
    return SendRequest(handle, 0, Setup0(RequestType(0, TS_REQUEST_CLASS, TS_RECIPIENT_OTHER), usb_request::SetFeature), feature,
                       port, 0, nullptr, nullptr, kBuilderTimeoutMs, 0, true);
}

RETURN_CODE CXHCITSInterface::USB_XHCI_ClearPortFeature(void* handle, ZELE_HUB_PORT_FEATURE_SELECTOR feature,
                                                        std::uint8_t port)
{
    return SendRequest(handle, 0, Setup0(RequestType(0, TS_REQUEST_CLASS, TS_RECIPIENT_OTHER), usb_request::ClearFeature), feature,
                       port, 0, nullptr, nullptr, kBuilderTimeoutMs, 0, true);
}
