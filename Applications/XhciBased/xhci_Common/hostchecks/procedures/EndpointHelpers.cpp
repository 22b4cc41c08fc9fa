#include "hostchecks/procedures/EndpointHelpers.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostprobe/endpoint/UsbEndPoint.h"
#include "hostprobe/services/XhciTestServices.h"

#include <algorithm>
#include <array>

namespace {

constexpr RETURN_CODE kOpenError = 0x80003009u;
constexpr RETURN_CODE kInvalidBurst = 0x8000300Au;
constexpr RETURN_CODE kConfigurationFailed = 0x8000300Cu;
constexpr std::uint32_t kHighSpeedCapability = 0x20;
constexpr std::uint8_t kSlowInterval = 3;
constexpr std::uint8_t kInterval = 1;

constexpr std::array<const char*, 4> kTypeNames = {"Control", "Isochronous", "Bulk", "Interrupt"};

const char* TypeName(TS_USB_ENDPOINT_TYPE type) { return type < kTypeNames.size() ? kTypeNames[type] : "<Unknown EP Type>"; }

std::uint8_t IntervalFor(ZELE_USB_DEVICE_SPEED speed) { return speed <= usb_speed::Full ? kSlowInterval : kInterval; }

void LogOpened(CEndPoint& endpoint, TS_USB_ENDPOINT_TYPE type, const char* direction)
{
    std::uint8_t number = 0;
    endpoint.GetEndPointNumber(&number);
    Log().Write(TEST_STATUS_PASS, Verbose, "USB 3.2 compliance device %s endpoint opened %u %s", TypeName(type), number,
                direction);
}

} // namespace

RETURN_CODE CommonGetEndpoint(CXhciTestServices& services, CEndPoint*& endpoint, TS_USB_ENDPOINT_TYPE type,
                              std::uint8_t maxBurst, ZELE_USB_DEVICE_SPEED speed, std::uint16_t maxPacketSize,
                              EUsbDirection direction)
{
    ZelLogger& log = Log();
    const RETURN_CODE found = services.GetEndPoint(type, speed, direction, 0, &endpoint, true, maxBurst, 0);
    if (ReturnCodeFailedOutright(found)) {
        if (found == kInvalidBurst)
            log.Write(TEST_STATUS_ABORT, "This Device doesn't support Max Burst size (%d)\n", maxBurst);
        else
            log.Write(TEST_STATUS_ABORT, "Could not Find EndPoint (%s)\n", CXhciTestServices::GetStatusDetail(found));
        FlushOutput(true);
        return found;
    }
    endpoint->SetTransferType(type);
    const RETURN_CODE sized = endpoint->SetMaxPacketSize(maxPacketSize);
    if (ReturnCodeFailedOutright(sized)) {
        log.Write(TEST_STATUS_FAIL, "Write Endpoint (%s)\n", CXhciTestServices::GetStatusDetail(sized));
        FlushOutput(true);
        CommonCloseEndpoints(endpoint, nullptr);
        return sized;
    }
    if (ReturnCodeFailedOutright(endpoint->SetMaxBurst(maxBurst))) {
        log.Write(TEST_STATUS_FAIL, "Failed to set read burst\n");
        FlushOutput(true);
        return kOpenError;
    }
    endpoint->SetBytesPerInterval();
    FlushOutput(true);
    endpoint->SetInterval(IntervalFor(speed));
    endpoint->SetMult(0);
    if (ReturnCodeFailedOutright(endpoint->Open())) {
        log.Write(TEST_STATUS_ABORT, "Could not open Write Endpoint\n");
        return kOpenError;
    }
    const RETURN_CODE committed = endpoint->CommitChanges(false, true);
    if (ReturnCodeFailedOutright(committed)) {
        log.Write(TEST_STATUS_FAIL, "Write Loopback Endpoint Commit Changes Failed (%s)[0x%08x]\n",
                  CXhciTestServices::GetStatusDetail(committed), committed);
        return kConfigurationFailed;
    }
    LogOpened(*endpoint, type, direction == UsbDirectionIn ? "In" : "Out");
    return committed;
}

RETURN_CODE CommonGetLoopbackPair(CXhciTestServices& services, CEndPoint*& read, TS_USB_ENDPOINT_TYPE readType,
                                  std::uint8_t readBurst, CEndPoint*& write, TS_USB_ENDPOINT_TYPE writeType,
                                  std::uint8_t writeBurst, ZELE_USB_DEVICE_SPEED speed, std::uint16_t maxPacketSize)
{
    ZelLogger& log = Log();
    const bool superSpeed = speed >= usb_speed::Gen1x1;
    const std::uint32_t required = speed == usb_speed::High ? kHighSpeedCapability : 0;
    const std::uint8_t burst = superSpeed ? std::max(readBurst, writeBurst) : 0;
    const RETURN_CODE found =
        services.GetLoopBackPair(readType, speed, superSpeed ? 0 : required, &write, &read, burst, 0);
    if (ReturnCodeFailedOutright(found) || write == nullptr || read == nullptr) {
        if (found == kInvalidBurst)
            log.Write(TEST_STATUS_ABORT, "This Device doesn't support Max Burst size (%d)\n", burst);
        else
            log.Write(TEST_STATUS_ABORT, "Could not Find Loopback Pair EndPoints (%s)\n",
                      CXhciTestServices::GetStatusDetail(found));
        FlushOutput(true);
        return ReturnCodeFailedOutright(found) ? found : kOpenError;
    }
    FlushOutput(true);
    write->SetTransferType(writeType);
    read->SetTransferType(readType);
    for (auto [endpoint, text] : {std::pair{write, "Write Endpoint (%s)\n"}, std::pair{read, "Read Endpoint (%s)\n"}}) {
        const RETURN_CODE sized = endpoint->SetMaxPacketSize(maxPacketSize);
        FlushOutput(true);
        if (ReturnCodeFailedOutright(sized)) {
            log.Write(TEST_STATUS_FAIL, text, CXhciTestServices::GetStatusDetail(sized));
            CommonCloseEndpoints(read, write);
            return sized;
        }
    }
    if (ReturnCodeFailedOutright(read->SetMaxBurst(readBurst))) {
        log.Write(TEST_STATUS_FAIL, "Failed to set read burst\n");
        return kOpenError;
    }
    FlushOutput(true);
    if (ReturnCodeFailedOutright(write->SetMaxBurst(writeBurst))) {
        log.Write(TEST_STATUS_FAIL, "Failed to set write burst\n");
        return kOpenError;
    }
    for (CEndPoint* endpoint : {write, read}) {
        endpoint->SetBytesPerInterval();
        FlushOutput(true);
    }
    for (CEndPoint* endpoint : {read, write}) {
        endpoint->SetInterval(IntervalFor(speed));
        endpoint->SetMult(0);
    }
    FlushOutput(true);
    if (ReturnCodeFailedOutright(write->Open())) {
        log.Write(TEST_STATUS_ABORT, "Could not open Write Endpoint\n");
        return kOpenError;
    }
    if (ReturnCodeFailedOutright(read->Open())) {
        log.Write(TEST_STATUS_ABORT, "Could not open Read Endpoint\n");
        write->Close();
        return kOpenError;
    }
    FlushOutput(true);
    RETURN_CODE committed = 0;
    for (auto [endpoint, text] : {std::pair{write, "Write Loopback Endpoint Commit Changes Failed (%s)[0x%08x]\n"},
                                  std::pair{read, "Read Loopback Endpoint Commit Changes Failed (%s)[0x%08x]\n"}}) {
        endpoint->EnableLoopBack();
        committed = endpoint->CommitChanges(false, true);
        if (ReturnCodeFailedOutright(committed)) {
            log.Write(TEST_STATUS_FAIL, text, CXhciTestServices::GetStatusDetail(committed), committed);
            return kConfigurationFailed;
        }
        FlushOutput(true);
    }
    FlushOutput(true);
    LogOpened(*read, readType, "In");
    LogOpened(*write, writeType, "Out");
    FlushOutput(true);
    return committed;
}

void CommonCloseEndpoints(CEndPoint* first, CEndPoint* second)
{
    for (CEndPoint* endpoint : {first, second}) {
        if (endpoint == nullptr)
            continue;
        // The search reserved the partner by opening it; a partner closed here already is left alone.
        CEndPoint* partner = nullptr;
        endpoint->GetLoopBackPartner(&partner);
        endpoint->Close();
        if (partner != nullptr && partner != first && partner != second)
            partner->Close();
    }
}

void LoopbackSetPattern(void* buffer, std::uint32_t value, std::uint32_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (i % 4)));
}

void LoopbackSetBuffer(void* buffer, std::uint32_t length, std::uint32_t chunk, std::uint32_t start,
                       std::uint32_t increment)
{
    if (chunk == 0)
        return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t whole = length / chunk;
    for (std::uint32_t i = 0; i < whole; ++i)
        LoopbackSetPattern(bytes + static_cast<std::size_t>(i) * chunk, start + i * increment, chunk);
    if (length % chunk != 0)
        LoopbackSetPattern(bytes + static_cast<std::size_t>(whole) * chunk, start + whole * increment, length % chunk);
}
