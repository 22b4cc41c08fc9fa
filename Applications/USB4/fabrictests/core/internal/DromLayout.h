#pragma once
// The DROM as the retrieval and the parser read it: the two header forms,
// the data length and its CRC, the entries and their kinds.
#include <cstddef>
#include <cstdint>

namespace drom {

inline constexpr std::size_t HEADER_FORM = 0; // 0: USB4 header, other: TBT3-compatible header
inline constexpr std::size_t UUID = 1;
inline constexpr std::size_t VERSION = 13; // the CRC and the data length count from here
inline constexpr std::size_t DATA_LENGTH = 14;
inline constexpr std::size_t TBT3_VENDOR_ID = 16;
inline constexpr std::size_t TBT3_MODEL_ID = 18;
inline constexpr std::size_t TBT3_MODEL_REVISION = 20;
inline constexpr std::size_t TBT3_NVM_REVISION = 21;
inline constexpr std::size_t kUsb4HeaderBytes = 16;
inline constexpr std::size_t kTbt3HeaderBytes = 22;
inline constexpr std::uint16_t USB4_DATA_LENGTH_MASK = 0x0FFF;
inline constexpr std::uint32_t CRC32C_POLYNOMIAL = 0x82F63B78;

// The bytes DROM Read can address: dword indexes wrap past 0x7FFC >> 2.
inline constexpr std::size_t kAddressableBytes = (0x7FFC >> 2) * 4 + 4;

// Entries: byte 0 the length with bytes 0 and 1, byte 1 the kind.
inline constexpr std::size_t ENTRY_LENGTH = 0;
inline constexpr std::size_t ENTRY_KIND = 1;
inline constexpr std::size_t ENTRY_BODY = 2;
inline constexpr std::uint8_t ENTRY_ADAPTER = 0x80;
inline constexpr std::uint8_t ENTRY_ADAPTER_DISABLED = 0x40;
inline constexpr std::uint8_t ENTRY_NUMBER_MASK = 0x3F;

enum EntryType : std::uint8_t
{
    ENTRY_ASCII_VENDOR_NAME = 1,
    ENTRY_ASCII_MODEL_NAME = 2,
    ENTRY_PRODUCT_DESCRIPTOR = 9,
    ENTRY_USB_PORT_MAPPING = 11,
};

// Product descriptor entry: bytes of each field, and the entry's full length.
inline constexpr std::size_t PD_BCD_USB = 2;
inline constexpr std::size_t PD_VENDOR_ID = 4;
inline constexpr std::size_t PD_PRODUCT_ID = 6;
inline constexpr std::size_t PD_FW_REVISION = 8;
inline constexpr std::size_t PD_TID = 10;
inline constexpr std::size_t PD_HW_VERSION = 14;
inline constexpr std::size_t kProductDescriptorBytes = 15;

// USB port mapping: three-byte port entries from byte 2.
inline constexpr std::size_t kPortEntryBytes = 3;

} // namespace drom
