#pragma once
// A router's DROM: the header in its USB4 form (16 bytes) or its form with
// the Thunderbolt 3 compatible header (22 bytes: the UUID's CRC-8 first, then
// vendor, model and revisions), the CRC-32C of the data from byte 13, and the
// entries (ASCII names, the product descriptor, adapter entries). A bench
// names the DROM's content, or its bytes as they are, or nothing (the
// model's own, OperationValues.h); the model builds the bytes whenever DROM
// Read asks for them, with the DROM faults switched on.
//
//   RouterSpec spec;
//   spec.drom.content.vendorName = "Acme";
//   spec.drom.content.unusedAdapters = {3, 4};

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "benchsim/fabric/Route.h"

class BenchJson;
class FaultSwitch;

namespace fabric {

extern const FaultSwitch kDromOns;
extern const FaultSwitch kDromMetadataMismatch;
extern const FaultSwitch kDromShortCount;
extern const FaultSwitch kDromZeroLengthEntry;
extern const FaultSwitch kDromUnterminatedName;
extern const FaultSwitch kDromBadCrc;
extern const FaultSwitch kDromTbt3LaneEntryMissing;
extern const FaultSwitch kDromUuidMismatch;
extern const FaultSwitch kDromTbt3VendorMismatch;
extern const FaultSwitch kDromSiliconVendorId;

// Header fields (byte offsets).
inline constexpr std::size_t DROM_UUID_CRC8 = 0; // 0 in the USB4 form
inline constexpr std::size_t DROM_UUID = 1;
inline constexpr std::size_t DROM_DATA_CRC32 = 9;
inline constexpr std::size_t DROM_DATA_START = 13; // the version byte; the CRC and length count from here
inline constexpr std::size_t DROM_DATA_LENGTH = 14;
inline constexpr std::uint16_t DROM_USB4_DATA_LENGTH_MASK = 0x0FFF;
inline constexpr std::size_t DROM_TBT3_VENDOR_ID = 16;
inline constexpr std::size_t DROM_TBT3_MODEL_ID = 18;
inline constexpr std::size_t DROM_TBT3_MODEL_REVISION = 20;
inline constexpr std::size_t DROM_TBT3_NVM_REVISION = 21;
inline constexpr std::size_t kDromUsb4HeaderBytes = 16;
inline constexpr std::size_t kDromTbt3HeaderBytes = 22;

// Entries: byte 0 the length (with bytes 0 and 1), byte 1 the kind.
inline constexpr std::uint8_t DROM_ENTRY_ADAPTER = 0x80;
inline constexpr std::uint8_t DROM_ENTRY_ADAPTER_DISABLED = 0x40;
inline constexpr std::uint8_t DROM_ENTRY_NUMBER_MASK = 0x3F; // adapter number, or generic type
enum class DromEntryType : std::uint8_t {
    AsciiVendorName = 1,
    AsciiModelName = 2,
    ProductDescriptor = 9,
};
inline constexpr std::size_t kDromProductDescriptorBytes = 15;
inline constexpr std::size_t kDromMaxEntryBytes = 255;

enum class DromForm : std::uint8_t { Usb4, Tbt3 };

// What a DROM says; what is left out takes the model's value for the router.
struct DromContent {
    std::optional<DromForm> form; // TBT3 routers: Tbt3, others Usb4
    std::optional<std::uint64_t> uuid;
    std::string vendorName;
    std::string modelName;
    std::uint16_t vendorId = 0;  // 0: the router's
    std::uint16_t productId = 0; // 0: the router's
    std::optional<std::uint16_t> bcdUsb;
    std::optional<std::uint32_t> tid;
    // Adapters the DROM marks disabled (unused), each an adapter entry.
    std::vector<std::uint8_t> unusedAdapters;
    // Further entries, appended as they are.
    std::vector<std::uint8_t> extraEntries;
};

struct DromSpec {
    // Bytes the bench gives: the router holds exactly these.
    std::vector<std::uint8_t> image;
    // Otherwise built from this.
    DromContent content;
};

// The adapter entries of the TBT3 form, one per adapter of a TBT3-compatible
// router; the entry's length tells its kind. Header word: bits 7:0 the length,
// 13:8 the adapter number, 14 disabled (unused), 15 an adapter entry.
enum class Tbt3AdapterKind : std::uint8_t {
    Unused = 2,
    PcieDown = 3,
    Dp = 5,
    Lane = 8,
    PcieUp = 11,
};
struct Tbt3AdapterEntry {
    std::uint8_t number = 0;
    Tbt3AdapterKind kind = Tbt3AdapterKind::Unused;
    // Lane adapters: which lane, the other lane of the port, and whether the port can bond them.
    std::uint8_t lane = 0;
    std::uint8_t otherLane = 0;
    bool dualLane = false;
};
// Byte 2 of a lane entry: Lane 1 Adapter and Dual-Lane Link Capable; byte 3: the other lane.
inline constexpr std::uint8_t DROM_TBT3_LANE_L1A = 1u << 4;
inline constexpr std::uint8_t DROM_TBT3_LANE_DLC = 1u << 7;
inline constexpr std::uint8_t DROM_TBT3_LANE_SECONDARY_MASK = 0x3F;

// Who the DROM belongs to, for the values a content leaves out.
struct DromOwner {
    Route route;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool host = false;
    bool tbt3 = false;
    // A TBT3-compatible router's adapter entries, in adapter order (none for other routers).
    std::vector<Tbt3AdapterEntry> adapters;
};

// Faults planted in the bytes the model builds.
struct DromFaults {
    bool zeroLengthEntry = false;
    bool unterminatedName = false;
    bool badCrc = false;
    // The TBT3 form: the first lane adapter's entry left out; a UUID other
    // than the router's; a TBT3 vendor ID other than the router's.
    bool tbt3LaneEntryMissing = false;
    bool uuidMismatch = false;
    bool tbt3VendorMismatch = false;
    // The product entry: the router's own vendor ID whatever the content gives.
    bool siliconVendorId = false;
};

// The bytes of a DROM; std::invalid_argument when the content does not fit
// its form (a name or the data too long).
std::vector<std::uint8_t> BuildDrom(const DromContent& content, const DromOwner& owner, const DromFaults& faults = {});
// The router's DROM bytes: the spec's image, or its content built.
std::vector<std::uint8_t> DromImage(const DromSpec& spec, const DromOwner& owner, const DromFaults& faults = {});
// The router's UUID, which a TBT3-form DROM carries in bytes 1 to 8: the
// content's, the image's bytes, or the model's own for the router.
std::uint64_t DromUuid(const DromSpec& spec, const DromOwner& owner);
// CRC-8 (polynomial 0x07, initial value 0xFF) of the UUID, byte 0 of the TBT3 form.
std::uint8_t DromUuidCrc8(std::span<const std::uint8_t> uuid);
// CRC-32C of `dataLength` bytes from DROM_DATA_START, as far as the image has them.
std::uint32_t DromDataCrc(std::span<const std::uint8_t> image, std::size_t dataLength);

// The bench file's "drom": a string of hexadecimal digits (the image) or an
// object naming the content; BenchFileError names what is wrong.
DromSpec ReadDrom(const BenchJson& value);

} // namespace fabric
