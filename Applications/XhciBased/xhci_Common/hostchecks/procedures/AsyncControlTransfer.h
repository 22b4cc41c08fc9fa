#pragma once
// A control transfer whose data stage runs on an endpoint while the request
// itself goes out on the device's default pipe, the two joined by one driver
// completion event.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbRequests.h"

#include <cstdint>
#include <tuple>

class CDriverEvent;
class CEndPoint;
class CTSInterface;
class CXhciDevice;

// The endpoint transfer's start status, the request's status and the completion status.
using AsyncTransferStatus = std::tuple<RETURN_CODE, RETURN_CODE, RETURN_CODE>;

class CAsyncControlTransferMgr {
public:
    // Binds the three; owns none of them.
    CAsyncControlTransferMgr(CTSInterface& driver, CXhciDevice& device, CEndPoint& endpoint);
    virtual ~CAsyncControlTransferMgr();

    // Starts the data stage on the endpoint, then sends the request (unless the
    // start failed and cancel is set); a failure with cancel set cancels the
    // event's I/O. The completion part stays 0x80000000.
    AsyncTransferStatus AsyncTransferStart(const TS_CONTROL_REQUEST& request, void* buffer, std::uint32_t length,
                                           CDriverEvent* event, bool cancel, std::uint32_t timeoutMs);
    // The event's decoded status, or 0x80005001 when the wait timed out.
    RETURN_CODE AsyncTransferComplete(CDriverEvent& event, bool cancel, std::uint32_t timeoutMs);
    // Both halves with an event of its own.
    AsyncTransferStatus AsyncTransfer(const TS_CONTROL_REQUEST& request, void* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs);

private:
    void CancelAndWait(CDriverEvent& event);

    CTSInterface& m_Driver;
    CXhciDevice& m_Device;
    CEndPoint& m_EndPoint;
};

// Start and request both not negative.
bool AsyncTransferStarted(const AsyncTransferStatus& status);
// All three not negative.
bool AsyncTransferCompleted(const AsyncTransferStatus& status);
// The request was answered with STALL.
bool AsyncTransferSTALL(const AsyncTransferStatus& status);
// The completion timed out (the wait or the transfer).
bool AsyncTransferTimeout(const AsyncTransferStatus& status);
