#pragma once
// The TBT3 DROM as read from a router's flash: the identification and header
// sections and the entries by kind. Every entry keeps its header word's
// length, adapter number (a generic entry's identifier), bit 14 and bit 15,
// then the fields its kind has. Multi-byte fields are little-endian.
//
// The walk (ReadTbt3Drom) reads 16-bit words at any byte address through the
// reader it is given, so the bit-banged flash and a test's byte image serve
// alike.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// DROM offsets from its flash address.
inline constexpr std::uint16_t TBT3_DROM_UUID = 1;
inline constexpr std::uint16_t TBT3_DROM_CRC32 = 9;
inline constexpr std::uint16_t TBT3_DROM_VERSION = 13;
inline constexpr std::uint16_t TBT3_DROM_LENGTH = 14;
inline constexpr std::uint16_t TBT3_DROM_VENDOR_ID = 16;
inline constexpr std::uint16_t TBT3_DROM_MODEL_ID = 18;
inline constexpr std::uint16_t TBT3_DROM_REVISIONS = 20;
inline constexpr std::uint16_t TBT3_DROM_ENTRIES = 22;
// Length bits 11:0 count from the version byte.
inline constexpr std::uint16_t TBT3_DROM_LENGTH_MASK = 0x0FFF;

// An entry's header word.
inline constexpr std::uint16_t TBT3_ENTRY_LENGTH_MASK = 0x00FF;
inline constexpr std::uint16_t TBT3_ENTRY_NUMBER_MASK = 0x3F00;
inline constexpr std::uint16_t TBT3_ENTRY_BIT14 = 1u << 14;
inline constexpr std::uint16_t TBT3_ENTRY_ADAPTER = 1u << 15;

// Adapter entries by their length.
enum class Tbt3EntryLength : std::uint8_t
{
    Unused = 2,
    PcieDownstream = 3,
    Dp = 5,
    Lane = 8,
    PcieUpstream = 11,
};

struct Tbt3EntryHeader
{
    std::uint8_t length = 0;
    std::uint8_t number = 0;
    bool bit14 = false;
    bool adapterEntry = false;
};

struct DROMUnusedAdapterEntry
{
    Tbt3EntryHeader header;
};

struct DROMDPAdapterEntry
{
    Tbt3EntryHeader header;
    std::uint16_t bytes2And3 = 0;
    std::uint8_t preferredLane = 0; // PA, byte 4 bits 5:0
    bool preferenceValid = false;   // PV, byte 4 bit 6
    bool byte4Bit7 = false;
};

struct TBT3LaneAdapterEntry
{
    Tbt3EntryHeader header;
    std::uint8_t byte2Low = 0;       // bits 3:0
    bool lane1Adapter = false;       // L1A, byte 2 bit 4
    std::uint8_t byte2Middle = 0;    // bits 6:5
    bool dualLaneCapable = false;    // DLC, byte 2 bit 7
    std::uint8_t secondaryAdapter = 0; // byte 3 bits 5:0
    std::uint8_t byte3High = 0;      // bits 7:6
    std::uint16_t bytes4And5 = 0;
    std::uint16_t bytes6And7 = 0;
};

// Byte 2 of a PCIe entry: the function number and the device number's two parts.
struct Tbt3PcieFunction
{
    std::uint8_t functionNumber = 0; // FN, bits 2:0
    std::uint8_t bits4To3 = 0;
    std::uint8_t bits7To5 = 0;
    // (bits 4:3 << 3) | bits 7:5, as printed.
    unsigned deviceNumber() const { return (unsigned(bits4To3) << 3) | bits7To5; }
};

struct TBT3PCIeDownstreamAdapterEntry
{
    Tbt3EntryHeader header;
    Tbt3PcieFunction function;
};

struct TBT3PCIeUpstreamAdapterEntry
{
    Tbt3EntryHeader header;
    Tbt3PcieFunction function;
    std::uint16_t words[4] = {};
};

struct DROMGenericEntry
{
    Tbt3EntryHeader header;
    std::vector<std::uint8_t> payload;
};

// The image: header fields and one list per entry kind, in DROM order.
struct Tbt3DromImage
{
    std::uint8_t crc8 = 0;
    std::uint64_t uuid = 0;
    std::uint32_t crc32 = 0;
    std::uint8_t version = 0;
    std::uint16_t length = 0;    // bits 11:0
    std::uint8_t lengthHigh = 0; // bits 15:12
    std::uint16_t vendorId = 0;
    std::uint16_t modelId = 0;
    std::uint8_t modelRevision = 0;
    std::uint8_t nvmRevision = 0;
    std::vector<DROMUnusedAdapterEntry> unused;
    std::vector<DROMDPAdapterEntry> dp;
    std::vector<TBT3LaneAdapterEntry> lanes;
    TBT3PCIeUpstreamAdapterEntry pcieUpstream; // all zero without one; a later one replaces it
    std::vector<TBT3PCIeDownstreamAdapterEntry> pcieDownstream;
    std::vector<DROMGenericEntry> generic;
};

// Reads the 16-bit little-endian word at a flash byte address.
using Tbt3WordReader = std::function<std::uint16_t(std::uint16_t address)>;

// The entry readers: each reads exactly the words of its entry at flash address `at`.
DROMUnusedAdapterEntry fillDROMUnusedAdapterEntry(const Tbt3WordReader& read, std::uint16_t at);
DROMDPAdapterEntry fillDROMDPAdapterEntry(const Tbt3WordReader& read, std::uint16_t at);
TBT3LaneAdapterEntry fillTBT3LaneAdapterEntry(const Tbt3WordReader& read, std::uint16_t at);
TBT3PCIeUpstreamAdapterEntry fillTBT3PCIeUpstreamAdapterEntry(const Tbt3WordReader& read, std::uint16_t at);
TBT3PCIeDownstreamAdapterEntry fillTBT3PCIeDownstreamAdapterEntry(const Tbt3WordReader& read, std::uint16_t at);
DROMGenericEntry fillDROMGenericEntry(const Tbt3WordReader& read, std::uint16_t at);

// Reads the DROM at flash address `drom` into `image`, appending to its lists.
// `step` receives each progress line ("Reading TBT3 Header Section...") before
// the words it announces are read. Throws ZelRunTimeException (0x40000000)
// "Unknown Adapter Entry" for an adapter entry of any other length; the walk
// ends at a generic entry of length 0 (with a line naming its flash address)
// and where the next entry would start past 0xFFFF.
void ReadTbt3Drom(const Tbt3WordReader& read, std::uint16_t drom, Tbt3DromImage& image,
                  const std::function<void(const std::string& step)>& step);
