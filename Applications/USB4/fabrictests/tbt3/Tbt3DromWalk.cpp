#include "fabrictests/tbt3/Tbt3DromEntries.h"

#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

namespace {

constexpr std::uint32_t kFlashAddressEnd = 0x10000;

std::uint8_t LowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t HighByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

// An address inside an entry: flash addresses wrap at 64 KiB.
std::uint16_t At(std::uint16_t entry, unsigned offset) { return static_cast<std::uint16_t>(entry + offset); }

Tbt3EntryHeader HeaderOf(std::uint16_t word)
{
    Tbt3EntryHeader header;
    header.length = static_cast<std::uint8_t>(word & TBT3_ENTRY_LENGTH_MASK);
    header.number = static_cast<std::uint8_t>((word & TBT3_ENTRY_NUMBER_MASK) >> 8);
    header.bit14 = (word & TBT3_ENTRY_BIT14) != 0;
    header.adapterEntry = (word & TBT3_ENTRY_ADAPTER) != 0;
    return header;
}

Tbt3PcieFunction FunctionOf(std::uint8_t byte)
{
    return {static_cast<std::uint8_t>(byte & 0x07), static_cast<std::uint8_t>((byte >> 3) & 0x03),
            static_cast<std::uint8_t>(byte >> 5)};
}

} // namespace

DROMUnusedAdapterEntry fillDROMUnusedAdapterEntry(const Tbt3WordReader& read, std::uint16_t at)
{
    return {HeaderOf(read(at))};
}

DROMDPAdapterEntry fillDROMDPAdapterEntry(const Tbt3WordReader& read, std::uint16_t at)
{
    DROMDPAdapterEntry entry;
    entry.header = HeaderOf(read(at));
    entry.bytes2And3 = read(At(at, 2));
    const std::uint8_t byte4 = LowByte(read(At(at, 4)));
    entry.preferredLane = byte4 & 0x3F;
    entry.preferenceValid = (byte4 & 0x40) != 0;
    entry.byte4Bit7 = (byte4 & 0x80) != 0;
    return entry;
}

TBT3LaneAdapterEntry fillTBT3LaneAdapterEntry(const Tbt3WordReader& read, std::uint16_t at)
{
    TBT3LaneAdapterEntry entry;
    entry.header = HeaderOf(read(at));
    const std::uint16_t bytes2And3 = read(At(at, 2));
    const std::uint8_t byte2 = LowByte(bytes2And3);
    const std::uint8_t byte3 = HighByte(bytes2And3);
    entry.byte2Low = byte2 & 0x0F;
    entry.lane1Adapter = (byte2 & 0x10) != 0;
    entry.byte2Middle = (byte2 >> 5) & 0x03;
    entry.dualLaneCapable = (byte2 & 0x80) != 0;
    entry.secondaryAdapter = byte3 & 0x3F;
    entry.byte3High = byte3 >> 6;
    entry.bytes4And5 = read(At(at, 4));
    entry.bytes6And7 = read(At(at, 6));
    return entry;
}

TBT3PCIeUpstreamAdapterEntry fillTBT3PCIeUpstreamAdapterEntry(const Tbt3WordReader& read, std::uint16_t at)
{
    TBT3PCIeUpstreamAdapterEntry entry;
    entry.header = HeaderOf(read(at));
    entry.function = FunctionOf(LowByte(read(At(at, 2))));
    for (unsigned word = 0; word < 4; ++word)
        entry.words[word] = read(At(at, 3 + 2 * word));
    return entry;
}

TBT3PCIeDownstreamAdapterEntry fillTBT3PCIeDownstreamAdapterEntry(const Tbt3WordReader& read, std::uint16_t at)
{
    TBT3PCIeDownstreamAdapterEntry entry;
    entry.header = HeaderOf(read(at));
    entry.function = FunctionOf(LowByte(read(At(at, 2))));
    return entry;
}

DROMGenericEntry fillDROMGenericEntry(const Tbt3WordReader& read, std::uint16_t at)
{
    DROMGenericEntry entry;
    entry.header = HeaderOf(read(at));
    const unsigned payload = entry.header.length > 2 ? entry.header.length - 2u : 0u;
    for (unsigned offset = 0; offset < payload; offset += 2) {
        const std::uint16_t word = read(At(at, 2 + offset));
        entry.payload.push_back(LowByte(word));
        if (offset + 1 < payload)
            entry.payload.push_back(HighByte(word));
    }
    return entry;
}

void ReadTbt3Drom(const Tbt3WordReader& read, std::uint16_t drom, Tbt3DromImage& image,
                  const std::function<void(const std::string& step)>& step)
{
    step("Using the Bit Banging Mechanism to Read DROM...");
    step("Reading TBT3 Identification Section...");
    image.crc8 = LowByte(read(drom));
    image.uuid = 0;
    for (unsigned word = 0; word < 4; ++word)
        image.uuid |= std::uint64_t(read(At(drom, TBT3_DROM_UUID + 2 * word))) << (16 * word);

    step("Reading TBT3 Header Section...");
    image.crc32 = read(At(drom, TBT3_DROM_CRC32)) | std::uint32_t(read(At(drom, TBT3_DROM_CRC32 + 2))) << 16;
    image.version = LowByte(read(At(drom, TBT3_DROM_VERSION)));
    const std::uint16_t lengthWord = read(At(drom, TBT3_DROM_LENGTH));
    image.length = lengthWord & TBT3_DROM_LENGTH_MASK;
    image.lengthHigh = static_cast<std::uint8_t>(lengthWord >> 12);
    image.vendorId = read(At(drom, TBT3_DROM_VENDOR_ID));
    image.modelId = read(At(drom, TBT3_DROM_MODEL_ID));
    const std::uint16_t revisions = read(At(drom, TBT3_DROM_REVISIONS));
    image.modelRevision = LowByte(revisions);
    image.nvmRevision = HighByte(revisions);

    // Addresses are not cut to 16 bits: an entry that would start past the flash's end ends the walk.
    const std::uint32_t end = std::uint32_t(drom) + TBT3_DROM_VERSION + image.length;
    for (std::uint32_t at = std::uint32_t(drom) + TBT3_DROM_ENTRIES; at < end && at < kFlashAddressEnd;) {
        const auto entry = static_cast<std::uint16_t>(at);
        const Tbt3EntryHeader header = HeaderOf(read(entry));
        if (!header.adapterEntry) {
            if (header.length == 0) {
                step(CFormattedString("Generic Entry at Flash Address 0x%x has Length 0: DROM read ends there.",
                                      unsigned(entry))
                         .Text());
                return;
            }
            step("Reading Generic Entry...");
            image.generic.push_back(fillDROMGenericEntry(read, entry));
        } else {
            switch (static_cast<Tbt3EntryLength>(header.length)) {
            case Tbt3EntryLength::Unused:
                step("Reading Unused Adapter Entry...");
                image.unused.push_back(fillDROMUnusedAdapterEntry(read, entry));
                break;
            case Tbt3EntryLength::PcieDownstream:
                step("Reading TBT3 PCIe Downstream Adapter Entry...");
                image.pcieDownstream.push_back(fillTBT3PCIeDownstreamAdapterEntry(read, entry));
                break;
            case Tbt3EntryLength::Dp:
                step("Reading DP Adapter Entry...");
                image.dp.push_back(fillDROMDPAdapterEntry(read, entry));
                break;
            case Tbt3EntryLength::Lane:
                step("Reading TBT3 Lane Adapter Entry...");
                image.lanes.push_back(fillTBT3LaneAdapterEntry(read, entry));
                break;
            case Tbt3EntryLength::PcieUpstream:
                step("Reading TBT3 PCIe Upstream Adapter Entry...");
                image.pcieUpstream = fillTBT3PCIeUpstreamAdapterEntry(read, entry);
                break;
            default:
                throw ZelRunTimeException("Unknown Adapter Entry", TEST_STATUS_ABORT);
            }
        }
        at += header.length;
    }
}
