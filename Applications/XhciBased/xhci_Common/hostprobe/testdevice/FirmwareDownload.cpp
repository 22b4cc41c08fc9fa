#include "hostprobe/testdevice/FirmwareDownload.h"

#include "conformkit/input/UIUpdate.h"
#include "hostprobe/testdevice/XhciTestDevice.h"
#include "internal/StatusCodes.h"

#include <vector>

namespace {
constexpr std::size_t kImageBuffer = 64 * 1024;
constexpr std::size_t kImageRead = 65535;
constexpr char kRecordMark = ':';
} // namespace

RETURN_CODE CFirmwareDownload::sendHexRec2Dev(std::uint8_t request, std::uint16_t wIndex, std::uint16_t address,
                                              std::uint8_t* data, std::uint16_t length)
{
    return m_Device.VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionOut, request, address, wIndex, data, length,
                                  nullptr, kRecordTimeoutMs);
}

RETURN_CODE CFirmwareDownload::do8051Reset(std::uint8_t value, std::uint16_t cpuControlRegister)
{
    return m_Device.VendorRequest(TS_RECIPIENT_DEVICE, UsbDirectionOut, test_device_request::FirmwareLoad,
                                  cpuControlRegister, 0, &value, 1, nullptr, kResetTimeoutMs);
}

RETURN_CODE CFirmwareDownload::parseAndSendRecs(const char* text, RamFilter filter, std::uint8_t request,
                                                std::uint16_t wIndex, std::uint16_t internalTop)
{
    RETURN_CODE running = status::Success;
    RETURN_CODE firstFailure = status::Success;
    for (const char* next = findNextHexRecStart(text, kRecordMark); next != nullptr;) {
        UlvarHexRecord record;
        const char* after = parseHexRecord(next, record);
        if (record.recordType == UlvarHexRecord::kDataRecord && filter(record.loadAddress, internalTop)) {
            RETURN_CODE result = kRecordTooLong;
            if (record.byteCount <= UlvarHexRecord::kMaxData) {
                for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
                    result = sendHexRec2Dev(request, wIndex, record.loadAddress, record.data, record.byteCount);
                    if (!status::Failure(result))
                        break;
                }
            }
            FlushOutput(true);
            running = result;
            if (status::Failure(result) && !status::Failure(firstFailure))
                firstFailure = result;
        }
        next = findNextHexRecStart(after, kRecordMark);
    }
    return status::Failure(firstFailure) ? firstFailure : running;
}

RETURN_CODE CFirmwareDownload::downloadImageFile(std::FILE* file, std::uint16_t cpuControlRegister,
                                                 std::uint16_t internalTop)
{
    FlushOutput(true);
    std::vector<char> text(kImageBuffer, '\0');
    const std::size_t read = file == nullptr ? 0 : std::fread(text.data(), 1, kImageRead, file);
    if (read == 0)
        return status::TransferError;
    const RETURN_CODE external = parseAndSendRecs(text.data(), isFX2ExternalRAM,
                                                  test_device_request::ExternalRamLoad, kExternalRamIndex, internalTop);
    if (status::Failure(external))
        return external;
    do8051Reset(1, cpuControlRegister);
    return parseAndSendRecs(text.data(), isFX2InternalRAM, test_device_request::FirmwareLoad, 0, internalTop);
}
