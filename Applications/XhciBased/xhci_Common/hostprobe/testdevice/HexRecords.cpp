#include "hostprobe/testdevice/HexRecords.h"

#include "conformkit/state/AppState.h"
#include "internal/Trace.h"

#include <cstring>

namespace {

constexpr std::size_t kCountDigits = 2;
constexpr std::size_t kAddressOffset = 2;
constexpr std::size_t kAddressDigits = 4;
constexpr std::size_t kTypeOffset = 6;
constexpr std::size_t kTypeDigits = 2;
constexpr std::size_t kDataOffset = 8;
// The longest record a byte count can announce.
constexpr std::size_t kLongestRecord = kDataOffset + 2 * 255;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Up to `digits` hexadecimal digits at offset, within the first length characters.
std::uint32_t ReadField(const char* text, std::size_t length, std::size_t offset, std::size_t digits)
{
    std::uint32_t value = 0;
    for (std::size_t i = offset; i < offset + digits && i < length; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace

const char* parseHexRecord(const char* afterColon, UlvarHexRecord& record)
{
    record = UlvarHexRecord{};
    if (afterColon == nullptr) {
        hostprobe::LogEntry(TEST_STATUS_FAIL, "Internal error:  null buffer while parsing records");
        return nullptr;
    }
    // The record never reads past the text's end.
    const std::size_t length = strnlen(afterColon, kLongestRecord);
    record.byteCount = static_cast<std::uint8_t>(ReadField(afterColon, length, 0, kCountDigits));
    record.loadAddress = static_cast<std::uint16_t>(ReadField(afterColon, length, kAddressOffset, kAddressDigits));
    record.recordType = static_cast<std::uint8_t>(ReadField(afterColon, length, kTypeOffset, kTypeDigits));
    for (std::size_t i = 0; i < record.byteCount && i < UlvarHexRecord::kMaxData; ++i)
        record.data[i] = static_cast<std::uint8_t>(ReadField(afterColon, length, kDataOffset + 2 * i, 2));
    const std::size_t dataEnd = kDataOffset + 2 * static_cast<std::size_t>(record.byteCount);
    return afterColon + (dataEnd < length ? dataEnd : length);
}

const char* findNextHexRecStart(const char* text, char mark)
{
    if (text == nullptr || mark == '\0')
        return nullptr;
    const char* found = std::strchr(text, mark);
    return found == nullptr ? nullptr : found + 1;
}
