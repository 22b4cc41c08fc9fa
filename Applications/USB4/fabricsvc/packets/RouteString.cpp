#include "fabricsvc/packets/RouteString.h"

#include "groundwork/ByteOrder.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned int kCmByte = 0;
constexpr std::uint8_t kCmBit = 0x80;
constexpr unsigned int kLevels = 7;

// Level index i lives in byte 7 - i.
constexpr unsigned int ByteOfLevel(unsigned int levelIndex) { return 7 - levelIndex; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

RouteString::RouteString() { AllocateCleared(); }

RouteString::RouteString(RouteString const& other) : ITrafficObject(other)
{
    AllocateCleared();
    std::memcpy(m_Bytes.Data(), other.m_Bytes.Data(), ROUTE_STRING_LENGTH);
}

RouteString::RouteString(void const* data, unsigned int length) : RouteString(data, length, false) {}

RouteString::RouteString(void const* data, unsigned int length, bool reverseDwords)
{
    AllocateCleared();
    RouteString::SetBuffer(data, length, reverseDwords);
}

RouteString::RouteString(unsigned char level1, unsigned char level2, unsigned char level3, unsigned char level4,
                         unsigned char level5, unsigned char level6, unsigned char level7)
{
    AllocateCleared();
    SetLevels({level1, level2, level3, level4, level5, level6, level7});
}

RouteString::RouteString(unsigned char level1, unsigned char level2, unsigned char level3, unsigned char level4,
                         unsigned char level5, unsigned char level6, unsigned char level7, bool cmBit)
    : RouteString(level1, level2, level3, level4, level5, level6, level7)
{
    std::uint8_t& flags = m_Bytes.Data()[kCmByte];
    flags = cmBit ? std::uint8_t(flags | kCmBit) : std::uint8_t(flags & ~kCmBit);
}

RouteString::RouteString(char const* text)
{
    if (text == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to initialize Route String with null string.");
    AllocateCleared();
    // Runs of decimal digits, as "\d+" finds them; the first is level 7.
    unsigned int runs = 0;
    for (char const* p = text; *p != '\0';) {
        if (!IsDigit(*p)) {
            ++p;
            continue;
        }
        char const* end = p;
        while (IsDigit(*end))
            ++end;
        const int value = std::stoi(std::string(p, end));
        StoreLevel((MAX_LEVEL_INDEX - runs) & 0xFFu, static_cast<unsigned long>(value));
        ++runs;
        p = end;
    }
    if (runs < kLevels)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error:  invalid route string [%s]", text);
}

void RouteString::AllocateCleared()
{
    if (!m_Bytes.Allocate(ROUTE_STRING_LENGTH))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to allocate %u bytes for Route String",
                                     ROUTE_STRING_LENGTH);
    std::memset(m_Bytes.Data(), 0, ROUTE_STRING_LENGTH);
}

void RouteString::SetLevels(unsigned char const (&levels)[7])
{
    for (unsigned int i = 0; i < kLevels; ++i)
        SetAdapterNumber(static_cast<unsigned char>(i), levels[i]);
}

RouteString& RouteString::operator=(RouteString const& other)
{
    if (this != &other)
        std::memcpy(m_Bytes.Data(), other.m_Bytes.Data(), ROUTE_STRING_LENGTH);
    return *this;
}

bool RouteString::operator==(RouteString const& other) const
{
    return std::memcmp(m_Bytes.Data() + 1, other.m_Bytes.Data() + 1, ROUTE_STRING_LENGTH - 1) == 0;
}

void RouteString::StoreLevel(unsigned int levelIndex, unsigned long adapterNumber)
{
    if (levelIndex > MAX_LEVEL_INDEX)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set the Adapter Number at Level %u in Route String. Highest Level is %u.",
                                     levelIndex, unsigned(MAX_LEVEL_INDEX));
    if (adapterNumber > MAX_ADAPTER_NUMBER)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set Route String Level %u to Invalid Adapter Number %lu (Max Adapter "
                                     "Number is %u)",
                                     levelIndex, adapterNumber, unsigned(MAX_ADAPTER_NUMBER));
    m_Bytes.Data()[ByteOfLevel(levelIndex)] = static_cast<std::uint8_t>(adapterNumber);
}

void RouteString::SetAdapterNumber(unsigned char levelIndex, unsigned char adapterNumber)
{
    StoreLevel(levelIndex, adapterNumber);
}

unsigned char RouteString::AdapterNumber(unsigned char levelIndex) const
{
    return levelIndex <= MAX_LEVEL_INDEX ? m_Bytes.Data()[ByteOfLevel(levelIndex)] : 0;
}

bool RouteString::CMBit() const { return (m_Bytes.Data()[kCmByte] & kCmBit) != 0; }

unsigned char RouteString::RouterDepth() const
{
    unsigned char depth = 0;
    while (depth < kLevels && m_Bytes.Data()[ByteOfLevel(depth)] != 0)
        ++depth;
    return depth;
}

RouteString RouteString::RouterUpstream() const
{
    RouteString upstream;
    const unsigned char depth = RouterDepth();
    for (unsigned char level = 0; level + 1 < depth; ++level)
        upstream.SetAdapterNumber(level, AdapterNumber(level));
    return upstream;
}

unsigned long RouteString::ToRegister(bool cmBit) const
{
    unsigned long value = 0;
    for (unsigned int byte = 1; byte < ROUTE_STRING_LENGTH; ++byte)
        value = (value << 8) | m_Bytes.Data()[byte];
    if (cmBit)
        value |= 1ul << 63;
    return value;
}

CSafeString RouteString::ToString() const
{
    std::uint8_t const* b = m_Bytes.Data();
    return CSafeString(CFormattedString("Route String: %u-%u-%u-%u-%u-%u-%u%s", unsigned(b[1]), unsigned(b[2]),
                                        unsigned(b[3]), unsigned(b[4]), unsigned(b[5]), unsigned(b[6]),
                                        unsigned(b[7]), CMBit() ? ", CM" : "")
                           .Text());
}

CSafeString RouteString::ToHALFormatString() const
{
    std::uint8_t const* b = m_Bytes.Data();
    return CSafeString(CFormattedString("%u %u %u %u %u %u %u", unsigned(b[1]), unsigned(b[2]), unsigned(b[3]),
                                        unsigned(b[4]), unsigned(b[5]), unsigned(b[6]), unsigned(b[7]))
                           .Text());
}

void RouteString::SetBuffer(void const* data, unsigned int length, bool reverseDwords)
{
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Tried to set Route String buffer with null data.");
    if (length < ROUTE_STRING_LENGTH)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Buffer is not big enough to contain a Route String (Got Buffer of "
                                     "%u bytes, Need %u bytes to store a Route String).",
                                     length, ROUTE_STRING_LENGTH);
    if (reverseDwords)
        MemCpyDwordRev(m_Bytes.Data(), data, ROUTE_STRING_LENGTH);
    else
        std::memcpy(m_Bytes.Data(), data, ROUTE_STRING_LENGTH);
    // The bytes stay loaded even when a level is refused.
    for (unsigned int level = 0; level < kLevels; ++level) {
        const unsigned int value = m_Bytes.Data()[ByteOfLevel(level)];
        if (value > MAX_ADAPTER_NUMBER)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Invalid Adapter Number %u found in Route String (Greater than %u)", value,
                                         unsigned(MAX_ADAPTER_NUMBER));
    }
}

void RouteString::ToBuffer(void* destination) const
{
    std::memcpy(destination, m_Bytes.Data(), ROUTE_STRING_LENGTH);
}

unsigned int RouteString::GetBuffer(unsigned long index) const
{
    if (index >= ROUTE_STRING_LENGTH / 4)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to read dword %lu of a Route String, which has %u dwords.",
                                     index, ROUTE_STRING_LENGTH / 4);
    return byteorder::GetHost<std::uint32_t>(m_Bytes.Data() + 4 * index);
}

void RouteString::UpdateBuffer(unsigned int value, unsigned long index)
{
    if (index >= ROUTE_STRING_LENGTH / 4)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to write dword %lu of a Route String, which has %u dwords.",
                                     index, ROUTE_STRING_LENGTH / 4);
    byteorder::PutHost<std::uint32_t>(m_Bytes.Data() + 4 * index, value);
}
