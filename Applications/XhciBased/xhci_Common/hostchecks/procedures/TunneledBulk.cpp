/*
 * Runs 258 bulk transfers of growing size against the USB 3.2 compliance device, either as plain
 * writes or as a loopback whose data is compared. Both procedures check for the device, allocate
 * buffers, open endpoints and then loop over the same sizes and fill pattern. A failed transfer is
 * logged and the loop goes on, whereas a setup failure throws and is caught and printed inside the
 * procedure. Buffers and endpoints belong to local objects, so they are released on both paths.
 */
#include "hostchecks/procedures/TunneledBulk.h"

#include "buskit/DriverEvent.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/EndpointHelpers.h"
#include "hostprobe/endpoint/UsbEndPoint.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/services/XhciTestServices.h"

#include <cstring>
#include <exception>
#include <vector>

namespace {

// Four bytes more than a packet, so the largest transfer needs a second one: 1024 bytes and then
// 4.
constexpr std::uint32_t kBufferSize = 1028;
constexpr std::uint32_t kFirstStep = 4;
constexpr std::uint32_t kChunk = 1024;
constexpr std::uint32_t kEveryByte = 0x01010101u;
constexpr std::uint16_t kMaxPacket = 1024;
constexpr std::uint8_t kBurst = 0;
constexpr long kBytesPerBurst = 1024;
constexpr std::uint32_t kTransferTimeoutMs = 3000;
constexpr std::uint8_t kTransferOption = 0xFF;
constexpr std::uint32_t kWriteWaitMs = 500;
constexpr std::uint32_t kByteCountMask = 0x00FFFFFFu;
constexpr auto kBulk = static_cast<TS_USB_ENDPOINT_TYPE>(2);
constexpr auto kTransferEvent = static_cast<ZELE_EventType>(2);

// 1, then 4 to 1028 in steps of 4.
std::vector<std::uint32_t> TransferSizes()
{
    // Gives 258 entries: the single byte and 257 multiples of 4. From the second transfer on,
    // transfer k has the size 4 * (k - 1), so k = 258 is the one with 1028 bytes.
    std::vector<std::uint32_t> sizes{1};
    for (std::uint32_t size = kFirstStep; size <= kBufferSize; size += kFirstStep)
        sizes.push_back(size);
    return sizes;
}

// Transfer k (from 1) carries k mod 256 in every byte of each 1024-byte chunk, one more per chunk.
void FillTransfer(void* buffer, std::uint32_t size, std::uint32_t k)
{
    // Multiplying by 0x01010101 copies a value below 256 into all four bytes without overflow: k =
    // 5 gives 0x05050505. For k = 258 the first chunk holds 0x02 and the 4 bytes after it hold
    // 0x03.
    LoopbackSetBuffer(buffer, size, kChunk, (k % 256) * kEveryByte, kEveryByte);
}

bool Good(RETURN_CODE status, std::uint32_t size)
{
    // The low 24 bits of a status that did not fail are the byte count, so a short transfer is not
    // good: for a size of 512, a count of 508 gives false.
    return !ReturnCodeFailed(status) && (status & kByteCountMask) == size;
}

// A bad transfer is logged unless it failed with the warning bit.
bool Reportable(RETURN_CODE status, std::uint32_t size)
{
    // A short transfer that did not fail is still reported; only a failure carrying the warning
    // bit stays out of the log.
    return !Good(status, size) && !(ReturnCodeFailed(status) && (status & RETURN_CODE_WARNING) != 0);
}

// A zeroed block from CMemWrapper, released on every way out.
class TransferBuffer {
public:
    TransferBuffer() : m_Block(CMemWrapper::AllocateMemory(kBufferSize, true))
    {
        // When this throws, the destructor does not run, so the null block is not passed to
        // ReleaseMemory.
        if (m_Block == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Memory allocation failed.");
    }
    ~TransferBuffer() { CMemWrapper::ReleaseMemory(m_Block); }
    // Copying is barred because two owners would release the same block twice.
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    void* Data() const { return m_Block; }
    // Clears the full 1028 bytes and not just the next transfer's size, so nothing from the
    // transfer before is left behind the data.
    void Clear() { std::memset(m_Block, 0, kBufferSize); }

private:
    void* m_Block;
};

// Endpoints opened for one procedure, closed on every way out.
struct OpenedEndpoints {
    CEndPoint* first = nullptr;
    CEndPoint* second = nullptr;
    // Either pointer may still be null here, for example after a failed search or when a procedure
    // opens only one endpoint.
    ~OpenedEndpoints() { CommonCloseEndpoints(first, second); }
};

const char* Ending(std::uint32_t size) { return size == 1 ? "" : "s"; }

void LogStart(ZelLogger& log)
{
    log.Write(TEST_STATUS_PASS, "Starting USB 3.2 %s data transfers.", "Bulk");
}

void RequireComplianceDevice(CXhciHelper& helper)
{
    if (helper.GetComplianceTestDevice() == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to find USB 3.2 compliance device\n");
}

void LogBurst(ZelLogger& log) { log.Write(TEST_STATUS_PASS, "Bytes per burst for this test = %ld\n", kBytesPerBurst); }

void LogTransferFailure(ZelLogger& log, const char* format, std::uint32_t size, RETURN_CODE status)
{
    // The caller's format must take the size, the status text and the status code, in this order.
    log.Write(TEST_STATUS_FAIL, format, size, CXhciTestServices::GetStatusDetail(status), status);
}

} // namespace

void BulkOutForUSB3Tunneling(CXhciTestServices& services)
{
    ZelLogger& log = *CAppState::Log();
    CXhciHelper& helper = *XhciHelper();
    // Nothing is returned, so the log is the only place where a failure shows. No std::exception
    // leaves this function.
    try {
        LogStart(log);
        RequireComplianceDevice(helper);
        LogBurst(log);
        const std::vector<std::uint32_t> sizes = TransferSizes();
        TransferBuffer buffer;
        // Declared after the buffer and therefore destroyed first: the endpoint is closed before
        // the memory it was using is released.
        OpenedEndpoints opened;
        const RETURN_CODE found =
            CommonGetEndpoint(services, opened.first, kBulk, kBurst, usb_speed::Gen2x1, kMaxPacket, UsbDirectionOut);
        FlushOutput(true);
        if (ReturnCodeFailed(found))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to open write endpoint on USB 3.2 compliance device");
        for (std::uint32_t k = 1; k <= sizes.size(); ++k) {
            const std::uint32_t size = sizes[k - 1];
            buffer.Clear();
            FillTransfer(buffer.Data(), size, k);
            FlushOutput(true);
            log.Write(TEST_STATUS_PASS, "Sending %04d byte write", static_cast<int>(size));
            // No event is passed, so the returned status is judged at once as the result of the
            // whole write.
            const RETURN_CODE status =
                opened.first->DoTransfer(buffer.Data(), size, nullptr, kTransferTimeoutMs, kTransferOption, 0);
            if (Reportable(status, size))
                LogTransferFailure(log, "Write to compliance device failed for size (0x%04d) (%s)[0x%08x]\n", size,
                                   status);
        }
    } catch (const std::exception& error) {
        helper.PrintStdExceptionMessage(error, true);
    }
}

RETURN_CODE BulkLoopbackForUSB3Tunneling(CXhciTestServices& services, std::uint8_t* writeEndpoint,
                                         std::uint8_t* readEndpoint)
{
    ZelLogger& log = *CAppState::Log();
    CXhciHelper& helper = *XhciHelper();
    RETURN_CODE result = 0;
    // Set only when the endpoint pair cannot be opened, so that the search's own code survives the
    // throw and is returned by the handler.
    RETURN_CODE searchFailure = 0;
    try {
        LogStart(log);
        RequireComplianceDevice(helper);
        CDriverEvent event(kTransferEvent);
        LogBurst(log);
        const std::vector<std::uint32_t> sizes = TransferSizes();
        TransferBuffer written;
        TransferBuffer read;
        OpenedEndpoints opened;
        // References to the holder's two slots, so the endpoints that the search stores through
        // them are closed along with it.
        CEndPoint*& in = opened.first;
        CEndPoint*& out = opened.second;
        const RETURN_CODE found =
            CommonGetLoopbackPair(services, in, kBulk, kBurst, out, kBulk, kBurst, usb_speed::Gen2x1, kMaxPacket);
        FlushOutput(true);
        if (ReturnCodeFailed(found)) {
            searchFailure = found;
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to open endpoints on USB 3.2 compliance device");
        }
        // Both output pointers are optional. They are filled before the first transfer, so the
        // caller has the endpoint numbers even if transfers fail later.
        if (writeEndpoint != nullptr)
            out->GetEndPointNumber(writeEndpoint);
        if (readEndpoint != nullptr)
            in->GetEndPointNumber(readEndpoint);
        CTSInterface& driver = *services.GetTSInterface();
        for (std::uint32_t k = 1; k <= sizes.size(); ++k) {
            const std::uint32_t size = sizes[k - 1];
            FlushOutput(true);
            written.Clear();
            read.Clear();
            FillTransfer(written.Data(), size, k);
            log.Write(TEST_STATUS_PASS, "Sending %04d byte%s", static_cast<int>(size), Ending(size));
            FlushOutput(true);
            // The write is only posted, with an event, so that the read can start while the write
            // is still outstanding.
            const RETURN_CODE posted =
                out->DoTransfer(written.Data(), size, &event, kTransferTimeoutMs, kTransferOption, 0);
            // Only a failure to post is checked here; the byte count is judged later, from the
            // event's status.
            if (ReturnCodeFailed(posted))
                LogTransferFailure(log, "Posting of Write Loopback Failed for size (0x%04d) (%s)[0x%08x]\n", size,
                                   posted);
            log.Write(TEST_STATUS_PASS, "Receiving %04d byte%s", static_cast<int>(size), Ending(size));
            FlushOutput(true);
            const RETURN_CODE received =
                in->DoTransfer(read.Data(), size, nullptr, kTransferTimeoutMs, kTransferOption, 0);
            if (Reportable(received, size))
                LogTransferFailure(log, "Read loopback failed  for size (0x%04d) (%s)[0x%08x]\n", size, received);
            FlushOutput(true);
            // The result of the wait is not used; the status fetched from the event next decides
            // how the write went.
            event.WaitOnEvent(kWriteWaitMs);
            result = driver.GetEventStatus(event, false);
            if (Reportable(result, size))
                LogTransferFailure(log, "Write loopback failed  for size (0x%04d) (%s)[0x%08x]\n", size, result);
            FlushOutput(true);
            // Compares the whole buffers and not just size bytes. Both were cleared beforehand, so
            // for a 4-byte transfer bytes 4 to 1027 must still be zero in each, and data received
            // past the end would show up too.
            if (std::memcmp(written.Data(), read.Data(), kBufferSize) != 0) {
                log.Write(TEST_STATUS_FAIL, "Loopback write/read buffer compare failure\n");
                result = RETURN_CODE_FAILED;
            }
        }
        FlushOutput(true);
    } catch (const std::exception& error) {
        helper.PrintStdExceptionMessage(error, true);
        return searchFailure;
    }
    return result;
}
