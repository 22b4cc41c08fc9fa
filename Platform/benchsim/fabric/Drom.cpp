#include "benchsim/fabric/Drom.h"

#include <algorithm>
#include <stdexcept>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Crc32c.h"
#include "benchsim/fabric/OperationValues.h"
#include "groundwork/ByteOrder.h"

namespace fabric {

const FaultSwitch kDromOns{
    "router.drom.ons",
    "Device routers answer DROM Read with Operation Not Supported, so the DROM retrieval gets no DROM and TD 8.014 on a "
    "device router logs that the DROM Read operation is not supported (8.3.1.2.5.1)."};
const FaultSwitch kDromMetadataMismatch{
    "router.drom.metadata_mismatch",
    "Device routers answer DROM Read with a metadata whose address is one dword past the one asked, so TD 8.014 on a "
    "device router logs that the metadata does not echo the request (8.3.1.2.5.2)."};
const FaultSwitch kDromShortCount{
    "router.drom.short_count",
    "Device routers deliver one dword fewer than asked on every DROM Read past the first 16 dwords, so the DROM "
    "retrieval of TD 8.014 on a device router reports fewer bytes read than the DROM's size (8.3.1.2.5.2)."};
const FaultSwitch kDromZeroLengthEntry{
    "router.drom.zero_length_entry",
    "The DROMs device routers build carry an entry of length 0 after the vendor name, so a DROM parser must stop "
    "there and report the incorrect entry length instead of looping: TD 8.014 on a device router does, and finds "
    "the entries after it missing."};
const FaultSwitch kDromUnterminatedName{
    "router.drom.unterminated_name",
    "The DROMs device routers build end with a model name entry without its terminating zero, so a parser that reads "
    "names up to a zero reads past the DROM; TD 8.014 reads the name within its entry (no test's checks judge the "
    "terminator)."};
const FaultSwitch kDromBadCrc{
    "router.drom.bad_crc",
    "The DROMs device routers build carry a data CRC that does not match their data, so the CRC check of TD 8.014 on "
    "a device router fails."};

const FaultSwitch kDromTbt3LaneEntryMissing{
    "router.drom.tbt3_lane_entry_missing",
    "The TBT3-form DROM of a TBT3-compatible router has no TBT3 lane adapter entry for its first lane adapter, so "
    "the bit-banging test's adapter-entry check fails for that adapter."};
const FaultSwitch kDromUuidMismatch{
    "router.drom.uuid_mismatch",
    "The TBT3-form DROM of a TBT3-compatible router carries a UUID one above the router's (ROUTER_CS_7/8), so the "
    "bit-banging test's UUID comparison fails, and so does TD 8.014's on a device router."};
const FaultSwitch kDromTbt3VendorMismatch{
    "router.drom.tbt3_vendor_mismatch",
    "The TBT3 header of a TBT3-compatible router's DROM carries a vendor ID other than the router's, so the "
    "bit-banging test's comparison with the VIF's TBT3 VID fails, and so does TD 8.014's on a device router "
    "(TBT3.6.1)."};

const FaultSwitch kDromSiliconVendorId{
    "router.drom.silicon_vendor_id",
    "The product entry of the DROMs device routers build carries the router's own vendor ID (ROUTER_CS_0, its "
    "silicon's) where the DROM is given another, so the DROM of an end product names its silicon's vendor and TD "
    "8.014's Vendor ID check against the VIF's DROM Vendor ID fails."};

namespace {

void AddEntry(std::vector<std::uint8_t>& bytes, std::uint8_t kind, std::span<const std::uint8_t> body)
{
    if (2 + body.size() > kDromMaxEntryBytes)
        throw std::invalid_argument("a DROM entry holds at most " + std::to_string(kDromMaxEntryBytes - 2) +
                                    " bytes after its length and kind");
    bytes.push_back(static_cast<std::uint8_t>(2 + body.size()));
    bytes.push_back(kind);
    bytes.insert(bytes.end(), body.begin(), body.end());
}

void AddName(std::vector<std::uint8_t>& bytes, DromEntryType type, const std::string& name, bool terminated)
{
    std::vector<std::uint8_t> body(name.begin(), name.end());
    if (terminated)
        body.push_back(0);
    AddEntry(bytes, static_cast<std::uint8_t>(type), body);
}

std::vector<std::uint8_t> ProductDescriptor(const DromContent& content, const DromOwner& owner, const DromFaults& faults)
{
    std::vector<std::uint8_t> body(kDromProductDescriptorBytes - 2);
    byteorder::PutLe<std::uint16_t>(&body[0], content.bcdUsb.value_or(model::kDromBcdUsb));
    byteorder::PutLe<std::uint16_t>(&body[2],
                                    content.vendorId && !faults.siliconVendorId ? content.vendorId : owner.vendorId);
    byteorder::PutLe<std::uint16_t>(&body[4], content.productId ? content.productId : owner.productId);
    byteorder::PutLe<std::uint16_t>(&body[6], model::kDromFirmwareRevision);
    byteorder::PutLe<std::uint32_t>(&body[8], content.tid.value_or(model::kDromTid));
    body[12] = model::kDromHardwareVersion;
    return body;
}

// The model's own UUID for a router: its route below the bench's base, never
// with a CRC-8 of 0, as byte 0 tells the forms apart. Its low four bits (those
// of ROUTER_CS_8 that name the router's VIF router) are 0.
std::uint64_t ModelUuid(const Route& route)
{
    std::uint64_t uuid = model::kDromUuidBase | ((route.value() << model::kDromUuidRouteShift) & model::kDromUuidRouteMask);
    std::uint8_t bytes[8];
    for (;; uuid += 1ULL << 56) {
        byteorder::PutLe<std::uint64_t>(bytes, uuid);
        if (DromUuidCrc8(bytes) != 0)
            return uuid;
    }
}

std::uint64_t ContentUuid(const DromContent& content, const DromOwner& owner)
{
    return content.uuid ? *content.uuid : ModelUuid(owner.route);
}

// The TBT3 adapter entries; the fault leaves out the first lane adapter's.
void AddTbt3AdapterEntries(std::vector<std::uint8_t>& bytes, const DromOwner& owner, const DromFaults& faults)
{
    bool laneLeftOut = !faults.tbt3LaneEntryMissing;
    for (const Tbt3AdapterEntry& adapter : owner.adapters) {
        if (adapter.kind == Tbt3AdapterKind::Lane && !laneLeftOut) {
            laneLeftOut = true;
            continue;
        }
        std::vector<std::uint8_t> body(static_cast<std::size_t>(adapter.kind) - 2, 0);
        if (adapter.kind == Tbt3AdapterKind::Lane) {
            body[0] = static_cast<std::uint8_t>((adapter.lane == 1 ? DROM_TBT3_LANE_L1A : 0) |
                                                (adapter.dualLane ? DROM_TBT3_LANE_DLC : 0));
            body[1] = adapter.otherLane & DROM_TBT3_LANE_SECONDARY_MASK;
        }
        const std::uint8_t kind = static_cast<std::uint8_t>(
            DROM_ENTRY_ADAPTER | (adapter.kind == Tbt3AdapterKind::Unused ? DROM_ENTRY_ADAPTER_DISABLED : 0) |
            (adapter.number & DROM_ENTRY_NUMBER_MASK));
        AddEntry(bytes, kind, body);
    }
}

} // namespace

std::uint64_t DromUuid(const DromSpec& spec, const DromOwner& owner)
{
    if (spec.image.empty())
        return ContentUuid(spec.content, owner);
    if (spec.image.size() < DROM_UUID + 8)
        return ModelUuid(owner.route);
    return byteorder::GetLe<std::uint64_t>(&spec.image[DROM_UUID]);
}

std::uint8_t DromUuidCrc8(std::span<const std::uint8_t> uuid)
{
    std::uint8_t crc = 0xFF;
    for (std::uint8_t byte : uuid) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc << 1) ^ ((crc & 0x80) ? 0x07 : 0));
    }
    return crc;
}

std::uint32_t DromDataCrc(std::span<const std::uint8_t> image, std::size_t dataLength)
{
    if (image.size() <= DROM_DATA_START)
        return Crc32c({});
    return Crc32c(image.subspan(DROM_DATA_START, std::min(dataLength, image.size() - DROM_DATA_START)));
}

std::vector<std::uint8_t> BuildDrom(const DromContent& content, const DromOwner& owner, const DromFaults& faults)
{
    const DromForm form = content.form.value_or(owner.tbt3 ? DromForm::Tbt3 : DromForm::Usb4);
    const bool tbt3 = form == DromForm::Tbt3;
    std::vector<std::uint8_t> bytes(tbt3 ? kDromTbt3HeaderBytes : kDromUsb4HeaderBytes, 0);
    const std::uint16_t vendorId = content.vendorId ? content.vendorId : owner.vendorId;
    const std::uint16_t productId = content.productId ? content.productId : owner.productId;
    if (tbt3) {
        const std::uint64_t uuid = ContentUuid(content, owner) + (faults.uuidMismatch ? 1 : 0);
        byteorder::PutLe<std::uint64_t>(&bytes[DROM_UUID], uuid);
        bytes[DROM_UUID_CRC8] = DromUuidCrc8({&bytes[DROM_UUID], 8});
        byteorder::PutLe<std::uint16_t>(&bytes[DROM_TBT3_VENDOR_ID],
                                        faults.tbt3VendorMismatch ? model::kForeignTbt3VendorId : vendorId);
        byteorder::PutLe<std::uint16_t>(&bytes[DROM_TBT3_MODEL_ID], productId);
        bytes[DROM_TBT3_MODEL_REVISION] = model::kDromModelRevision;
        bytes[DROM_TBT3_NVM_REVISION] = model::kDromNvmRevision;
    } else if (content.uuid) {
        byteorder::PutLe<std::uint64_t>(&bytes[DROM_UUID], *content.uuid);
    }
    bytes[DROM_DATA_START] = tbt3 ? model::kDromTbt3Version : model::kDromUsb4Version;

    const std::string vendorName = content.vendorName.empty() ? model::kDromVendorName : content.vendorName;
    const std::string modelName = !content.modelName.empty() ? content.modelName
                                  : owner.host                ? model::kDromHostModelName
                                                              : model::kDromDeviceModelName;
    AddName(bytes, DromEntryType::AsciiVendorName, vendorName, true);
    if (faults.zeroLengthEntry)
        bytes.insert(bytes.end(), {0, static_cast<std::uint8_t>(DromEntryType::AsciiModelName)});
    if (!faults.unterminatedName)
        AddName(bytes, DromEntryType::AsciiModelName, modelName, true);
    AddEntry(bytes, static_cast<std::uint8_t>(DromEntryType::ProductDescriptor), ProductDescriptor(content, owner, faults));
    if (tbt3)
        AddTbt3AdapterEntries(bytes, owner, faults);
    for (std::uint8_t adapter : content.unusedAdapters)
        AddEntry(bytes, DROM_ENTRY_ADAPTER | DROM_ENTRY_ADAPTER_DISABLED | (adapter & DROM_ENTRY_NUMBER_MASK), {});
    bytes.insert(bytes.end(), content.extraEntries.begin(), content.extraEntries.end());
    if (faults.unterminatedName)
        AddName(bytes, DromEntryType::AsciiModelName, modelName, false);

    const std::size_t dataLength = bytes.size() - DROM_DATA_START;
    if (dataLength > (tbt3 ? 0xFFFFu : DROM_USB4_DATA_LENGTH_MASK))
        throw std::invalid_argument("the DROM's data is " + std::to_string(dataLength) + " bytes, more than its " +
                                    (tbt3 ? "TBT3" : "USB4") + " header can announce");
    byteorder::PutLe<std::uint16_t>(&bytes[DROM_DATA_LENGTH], static_cast<std::uint16_t>(dataLength));
    const std::uint32_t crc = DromDataCrc(bytes, dataLength);
    byteorder::PutLe<std::uint32_t>(&bytes[DROM_DATA_CRC32], faults.badCrc ? ~crc : crc);
    return bytes;
}

std::vector<std::uint8_t> DromImage(const DromSpec& spec, const DromOwner& owner, const DromFaults& faults)
{
    return spec.image.empty() ? BuildDrom(spec.content, owner, faults) : spec.image;
}

} // namespace fabric
