/*
 * Checks a router's DROM against its configuration registers and against the VIF, the vendor's
 * declaration of the product. VerifyDromContents drives it: it fetches the raw buffer, lets the
 * first byte choose one of two header checks, then loads the expected values from the VIF and
 * compares the entries. The header checks read raw bytes by offset, while the entry comparison
 * uses the fields held by the CRouterAccess object. Mismatches are logged and the run goes on, so
 * one pass reports as many as it finds; a DROM that cannot be read is thrown as an abort. Three
 * small rule functions outside the unnamed namespace hold the decisions that need no router.
 */
#include "fabrictests/routerops/DromVerification.h"

#include "fabrictests/routerops/RouterOpsFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "groundwork/ByteOrder.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace routerops {

namespace {

constexpr EUSB4_Assertions REQ_TBT3_VID = USB4AssertionOf("TBT3.6.1");

// The header as this stage reads it (byte offsets; multi-byte fields little-endian).
constexpr std::size_t kDromForm = 0; // 0: the USB4 header, otherwise the TBT3-compatible one
// Eight bytes, 1 to 8. The USB4 header has its two reserved dwords in the same place, so kDromForm
// must be looked at before these bytes are interpreted.
constexpr std::size_t kDromUuid = 1;
constexpr std::size_t kDromReservedLow = 1;  // USB4 header: bytes 1-4
constexpr std::size_t kDromReservedHigh = 5; // USB4 header: bytes 5-8
constexpr std::size_t kDromCrc = 9;
constexpr std::size_t kDromVersion = 13;
// A two-byte field covering bytes 14 and 15; its upper four bits are the reserved ones.
constexpr std::size_t kDromLengthWord = 14;
constexpr std::size_t kDromUsb4ReservedByte = 15;
constexpr std::size_t kDromTbt3Vid = 16;
// Applied to the little-endian word at offset 14, this picks bits 4-7 of byte 15, the same bits
// that kUsb4ReservedMask picks from that byte alone.
constexpr std::uint16_t kTbt3ReservedMask = 0xF000;
constexpr std::uint8_t kUsb4ReservedMask = 0xF0;
constexpr std::uint8_t kTbt3HeaderVersion = 1;
constexpr std::uint8_t kUsb4HeaderVersion = 3;

constexpr std::uint16_t kDromRouterCs6 = 6;
// Inverted sense: a set bit means that TBT3 is not supported.
constexpr std::uint32_t kDromRouterCs6Tns = 1u << 1;
constexpr std::uint16_t kDromRouterCs7 = 7; // with ROUTER_CS_8, the router's UUID

// Keeps the low 24 bits of an adapter's type dword, where the type is held, so 0x200E0101 still
// counts as kDpInType.
constexpr std::uint32_t kAdapterTypeMask = 0xFFFFFF;
constexpr std::uint32_t kDpInType = 0x0E0101;
constexpr std::uint32_t kDpOutType = 0x0E0102;
constexpr std::uint16_t kBcdUsbVersion2 = 0x0420;
constexpr std::uint16_t kBcdUsbVersion1 = 0x0410;

// Logged together with the substitute value, so that a later mismatch against 0 can be traced back
// to the missing VIF field.
constexpr char kMissingNumber[] = "Couldn't read %s from VIF.  Setting to %u";
constexpr char kMissingText[] = "Couldn't read %s from VIF.  Setting to %s";
constexpr char kSiliconVid[] = "vif:USB4_Silicon_VID";
constexpr char kDromVendorId[] = "vif:USB4_DROM_Vendor_ID";

// Completes "Entr%s": a count of 1 gives "Entry", while 0 and 2 give "Entries".
const char* DromEntryPlural(unsigned count) { return count == 1 ? "y" : "ies"; }

// Shared by both header forms, since the CRC sits in bytes 9-12 in each. The calculated value
// comes from the router object, not from the buffer passed in.
void CheckDromCrc(CRouterAccess& router, const std::uint8_t* drom)
{
    const std::uint32_t stored = byteorder::GetLe<std::uint32_t>(drom + kDromCrc);
    const std::uint32_t calculated = router.calcDROMCRC();
    if (stored == calculated)
        LogPass("Verified that the CRC32 in the DROM Header is correct (0x%08X)", stored);
    else
        OpsLog().Fail("The CRC32 in the DROM Header does not match the calculated CRC32 (0x%08X != 0x%08X)", stored,
                      calculated);
    FlushOutput(true);
}

// Looks up a value belonging to this router's index in the VIF. A missing value is logged as a
// failure and replaced by 0, and the caller carries on comparing against that 0.
std::uint16_t VifRouterNumber(const DromStageInputs& inputs, const char* key)
{
    const std::optional<std::uint16_t> value = getVIFNumericValueForRouter(inputs.vif, inputs.routerIndex, key);
    if (!value)
        OpsLog().Fail(kMissingNumber, key, 0u);
    return value.value_or(0);
}

// Checks the TBT3-compatible form. The form itself is judged first: it is allowed only if the
// router reports TBT3 support. The remaining fields are checked whatever that gave.
void CheckTbt3Header(const DromStageInputs& inputs, const std::uint8_t* drom, bool tbt3NotSupported)
{
    if (tbt3NotSupported)
        OpsLog().Fail("DROM uses the TBT3 Header while Router reports that TBT3 is not supported.");
    else
        LogPass("Verified that DROM uses the TBT3 Header and Router indicates TBT3 Compatibility.");
    FlushOutput(true);

    // The qword read starts at ROUTER_CS_7 and so brings in ROUTER_CS_8 as its upper half. The
    // halves are swapped before the comparison to match the order in the DROM.
    unsigned long uuidRegisters = 0;
    HALReadQwordFromUSB4ConfigurationSpace(inputs.route.get(), 0, "DEVICE", kDromRouterCs7, &uuidRegisters);
    // ROUTER_CS_8 comes first in the DROM's bytes.
    const std::uint64_t routerUuid = (std::uint64_t{uuidRegisters} << 32) | (std::uint64_t{uuidRegisters} >> 32);
    // Read little-endian, bytes 1-4 become the low half. With ROUTER_CS_7 = 0x11112222 and
    // ROUTER_CS_8 = 0x33334444, the qword 0x3333444411112222 is swapped to 0x1111222233334444,
    // which is what the DROM bytes must give.
    const std::uint64_t dromUuid = byteorder::GetLe<std::uint64_t>(drom + kDromUuid);
    if (dromUuid == routerUuid) {
        LogPass("Verified TBT3 DROM ID. (UUID = 0x%016llX)", static_cast<unsigned long long>(dromUuid));
    } else {
        // The error line carries the values found and the failure line states the rule broken; the
        // version and reserved-field checks follow the same pattern.
        OpsLog().Error("TBT3 DROM UUID is different from the Router Configuration Space UUID. (TBT3 UUID = 0x%016llX, "
                       "Router UUID = 0x%016llX)",
                       static_cast<unsigned long long>(dromUuid), static_cast<unsigned long long>(routerUuid));
        OpsLog().Fail("The UUID in TBT3 DROM shall be the same as the UUID in the Router Configuration Space.");
    }

    const unsigned version = drom[kDromVersion];
    if (version == kTbt3HeaderVersion) {
        LogPass("TBT3 DROM Version Number Verified (Version = %u)", version);
    } else {
        OpsLog().Error("Unexpected TBT3 Header Version: %u (Expected %u)", version, unsigned(kTbt3HeaderVersion));
        OpsLog().Fail("The TBT3 DROM Version number field shall be set to %u", unsigned(kTbt3HeaderVersion));
    }

    // The low twelve bits belong to the length and are masked off: bytes 0x60 0x10 read as 0x1060
    // and leave 0x1000, which fails, while 0x60 0x00 leaves 0.
    const unsigned reserved = byteorder::GetLe<std::uint16_t>(drom + kDromLengthWord) & kTbt3ReservedMask;
    if (reserved == 0) {
        LogPass("TBT3 DROM Header Reserved field (byte Offset 6, bits 4-7) Verified: set to %u", 0u);
    } else {
        OpsLog().Error("Invalid TBT3 DROM Header Reserved field (byte Offset 6, bits 4-7): 0x%02X (Expected %u)",
                       reserved, 0u);
        OpsLog().Fail("Reserved fields in the TBT3 DROM Header Section are not set to %u.", 0u);
    }

    // When the VIF lacks this field the expected value is 0, so a DROM with a real VID logs a
    // second failure after the one for the missing field.
    const unsigned vifVid = VifRouterNumber(inputs, "vif:USB4_TBT3_VID");
    const unsigned dromVid = byteorder::GetLe<std::uint16_t>(drom + kDromTbt3Vid);
    if (dromVid == vifVid)
        LogPass("TBT3 VID verified. (VID = 0x%04X)", dromVid);
    else
        LogRequirementFailure(REQ_TBT3_VID, "Invalid TBT3 VID: 0x%04X (Expected 0x%04X)", dromVid, vifVid);
    CheckDromCrc(inputs.router, drom);
}

// Checks the USB4 form, the counterpart of CheckTbt3Header. There is no UUID to compare here; the
// bytes that hold it in the other form must be zero.
void CheckUsb4Header(const DromStageInputs& inputs, const std::uint8_t* drom, bool tbt3NotSupported)
{
    // The host router's own set-up does not tie its header to TBT3 support.
    if (inputs.type != AN_HOST_DFP1) {
        // The reverse of the TBT3 rule: a router that reports TBT3 support is expected to use the
        // other header, so this form passes only when support is absent.
        if (tbt3NotSupported)
            LogPass("Verified that DROM uses the USB4 Header when TBT3 is not supported.");
        else
            OpsLog().Fail("DROM does not use the TBT3 DROM Header despite Router reporting that it is TBT3 Compatible.");
    }

    const std::uint32_t low = byteorder::GetLe<std::uint32_t>(drom + kDromReservedLow);
    const std::uint32_t high = byteorder::GetLe<std::uint32_t>(drom + kDromReservedHigh);
    // Only the upper four bits are reserved: 0x02 in this byte is accepted, 0x12 leaves 0x10 and
    // fails.
    const std::uint32_t byte15 = drom[kDromUsb4ReservedByte] & kUsb4ReservedMask;
    if (low != 0)
        OpsLog().Error("Invalid USB4 DROM Header Reserved field (USB4 Header, byte Offsets 1-4): 0x%08X (Expected 0x%08X)",
                       low, 0u);
    if (high != 0)
        OpsLog().Error("Invalid USB4 DROM Header Reserved field (USB4 Header, byte Offsets 5-8): 0x%08X (Expected 0x%08X)",
                       high, 0u);
    if (byte15 != 0)
        OpsLog().Error(
            "Invalid USB4 DROM Header Reserved field (USB4 Header, byte Offset 15, bits 4-7): 0x%08X (Expected 0x%08X)",
            byte15, 0u);
    // Each bad field has had its own error line above; this adds one verdict for all three, so two
    // bad fields still give a single failure.
    if (low != 0 || high != 0 || byte15 != 0)
        OpsLog().Fail("Reserved fields in the USB4 DROM Header Section are not set to 0x%08x.", 0u);
    else
        LogPass("USB4 DROM Header Reserved fields Verified: All set to 0x%08x", 0u);

    const unsigned version = drom[kDromVersion];
    if (version == kUsb4HeaderVersion) {
        LogPass("USB4 DROM Version Number Verified (Version = %u)", version);
    } else {
        OpsLog().Error("Unexpected USB4 Header Version: %u (Expected %u)", version, unsigned(kUsb4HeaderVersion));
        OpsLog().Fail("The USB4 DROM Version number field shall be set to %u", unsigned(kUsb4HeaderVersion));
    }
    CheckDromCrc(inputs.router, drom);
}

// What the VIF says the DROM holds.
struct VifDrom {
    // The numbers start at 0, the same value a failed lookup supplies.
    unsigned unusedAdapters = 0;
    unsigned dpIn = 0;
    unsigned dpOut = 0;
    CSafeString vendorName;
    CSafeString modelName;
    // Taken from one of two VIF fields, as ExpectedVendorId decides.
    unsigned vendorId = 0;
    // Kept as text because its form is checked too; CheckDromTid parses it.
    CSafeString tid;
};

// Reads a field that applies to the whole VIF and not to one router, so no router index is
// involved. An absent field is logged as a failure and the run continues.
CSafeString VifDocumentText(const CVendorInfoFile& vif, const char* key)
{
    const std::optional<CVIFField> field = vif.GetSingleField(key);
    if (!field) {
        OpsLog().Fail(kMissingText, key, "");
        return CSafeString("");
    }
    return field->m_value;
}

// Finds which vendor ID the DROM ought to carry. End-product hubs and devices are held to the DROM
// vendor ID in the VIF, everything else to the silicon VID.
unsigned ExpectedVendorId(const DromStageInputs& inputs)
{
    const std::optional<CVIFField> certification = inputs.vif.GetSingleField("vif:Certification_Type");
    // Stays empty when the field is absent, and ChooseVidSource then settles on the silicon VID,
    // as the failure line announces.
    std::optional<std::uint64_t> certificationType;
    if (certification)
        certificationType = certification->GetNumericValue();
    else
        OpsLog().Fail("Couldn't read %s from VIF. Using %s for verification.", "vif:Certification_Type", kSiliconVid);
    if (ChooseVidSource(certificationType, inputs.type) == VidSource::EndProduct) {
        // Two set-up types can reach this branch, the hub and the device, so whatever is not the
        // hub is the device.
        const char* product = inputs.type == AN_HUB_UFP2 ? "Hub" : "Device";
        OpsLog().Info("\nUUT is a USB4 %s which is being certified as an End Product. Using %s to verify Vendor ID.",
                      product, kDromVendorId);
        const std::optional<std::uint32_t> vid =
            getVIFProductNumericValue(inputs.route.get(), inputs.vif, kDromVendorId, ~std::uint64_t{0});
        if (!vid)
            OpsLog().Fail("Couldn't read %s from VIF for a USB4 %s which is being certified as an End Product.  "
                          "Setting to %u",
                          kDromVendorId, product, 0u);
        return vid.value_or(0);
    }
    OpsLog().Info("\nUUT is an not a USB4 Hub or USB4 Device which is being certified as an End Product. Using %s to "
                  "verify Vendor ID.",
                  kSiliconVid);
    return VifRouterNumber(inputs, kSiliconVid);
}

// Collects every expected value before any comparison, so failures about missing VIF fields and
// the printed summary come ahead of the mismatches they may explain.
VifDrom ReadDromVif(const DromStageInputs& inputs)
{
    VifDrom vif;
    vif.unusedAdapters = VifRouterNumber(inputs, "vif:USB4_Num_Unused_Adapters");
    // IN and OUT counts are fetched separately so that each can be reported missing under its own
    // name; CompareDromEntries later uses their sum.
    const std::optional<std::uint16_t> dpIn =
        getVIFNumericValueForRouter(inputs.vif, inputs.routerIndex, "vif:USB4_Num_DP_IN_Adapters");
    const std::optional<std::uint16_t> dpOut =
        getVIFNumericValueForRouter(inputs.vif, inputs.routerIndex, "vif:USB4_Num_DP_OUT_Adapters");
    if (!dpIn)
        OpsLog().Fail(kMissingNumber, "vif:USB4_Num_DP_IN_Adapters", 0u);
    if (!dpOut)
        OpsLog().Fail(kMissingNumber, "vif:USB4_Num_DP_OUT_Adapters", 0u);
    vif.dpIn = dpIn.value_or(0);
    vif.dpOut = dpOut.value_or(0);
    vif.vendorName = VifDocumentText(inputs.vif, "vif:Vendor_Name");
    vif.modelName = VifDocumentText(inputs.vif, "vif:Model_Part_Number");
    vif.vendorId = ExpectedVendorId(inputs);
    vif.tid = VifDocumentText(inputs.vif, "vif:TID");
    OpsLog().Info("\nRead from VIF:\nNo. of Unused Adapters.. = %u\nNo. of DP In Adapters... = %u\nNo. of DP Out "
                  "Adapters.. = %u\nVendor Name............. = %s\nModel Part Number....... = %s\nVendor ID............."
                  ".. = 0x%04X \nTID..................... = %s\n",
                  vif.unusedAdapters, vif.dpIn, vif.dpOut, vif.vendorName.get(), vif.modelName.get(), vif.vendorId,
                  vif.tid.get());
    FlushOutput(true);
    OpsLog().Info("");
    return vif;
}

// Compares numbers, not text: a VIF value of "0123" parses to 123 and matches a DROM value of 123.
void CheckDromTid(std::uint32_t dromTid, const CSafeString& vifText)
{
    const std::optional<std::uint32_t> vifTid = ParseVifTid(vifText.get());
    // An empty optional never equals a number, so an unparsable VIF value takes the error status
    // here without being dereferenced.
    OpsLog().Write(vifTid == dromTid ? TEST_STATUS_PASS : TEST_STATUS_ERROR,
                   "Test ID Number (TID): from DROM=%u, from VIF=%s", dromTid, vifText.get());
    // A malformed VIF value is an abort, not a failure, because it leaves nothing to judge the
    // DROM by. This test must come before the dereference in the next branch.
    if (!vifTid)
        OpsLog().Abort("Invalid TID in VIF: %s\n    The TID for a USB4 product must be a 32-bit unsigned decimal "
                       "integer.",
                       vifText.get());
    else if (*vifTid != dromTid)
        OpsLog().Fail("The TID in DROM does not match the TID in the VIF (DROM = %u; VIF = %u)", dromTid, *vifTid);
    else
        LogPass("TID field verified (%u).", dromTid);
}

// Compares the entries one after another without returning early, so a wrong name does not hide a
// wrong count further down.
void CompareDromEntries(const DromStageInputs& inputs, const VifDrom& vif)
{
    const CRouterAccess& router = inputs.router;
    // The match is exact, including case and trailing spaces: "Dock 1" and "dock 1" differ.
    if (std::strcmp(router.m_vendorName.get(), vif.vendorName.get()) == 0)
        LogPass("Vendor Name field Verified (%s).", vif.vendorName.get());
    else
        OpsLog().Fail("The Vendor Name in DROM does not match the one in the VIF. (DROM = %s; VIF = %s)",
                      router.m_vendorName.get(), vif.vendorName.get());
    if (std::strcmp(router.m_modelName.get(), vif.modelName.get()) == 0)
        LogPass("Model Name field Verified (%s).", vif.modelName.get());
    else
        OpsLog().Fail("The Model Name in DROM does not match the one in the VIF (DROM = %s; VIF = %s)",
                      router.m_modelName.get(), vif.modelName.get());
    if (router.m_vendorId == vif.vendorId)
        LogPass("VID field Verified (0x%04X).", unsigned(router.m_vendorId));
    else
        OpsLog().Fail("The Vendor ID (VID) in DROM does not match the DROM VID in the VIF. (DROM = 0x%04X; VIF = 0x%04X)",
                      unsigned(router.m_vendorId), vif.vendorId);
    FlushOutput(true);

    CheckDromTid(router.m_tid, vif.tid);

    // Version 2 expects 0x0420; every other value of the version falls to 0x0410.
    const unsigned bcdUsb = inputs.version == USB4_VERSION_2_0 ? kBcdUsbVersion2 : kBcdUsbVersion1;
    if (router.m_bcdUsb == bcdUsb)
        LogPass("USB Version Number (bcdUSBSpec) field Verified (0x%04X).", bcdUsb);
    else
        OpsLog().Fail("The USB Version Number (bcdUSBSpec) field is 0x%04X (Expected 0x%04X)", unsigned(router.m_bcdUsb),
                      bcdUsb);

    // A mapping entry passes whenever it is present, required or not. If it is absent,
    // PortMappingRequired decides between a pass and a failure.
    if (router.m_hasUsbPortMapping) {
        OpsLog().Info("DROM contains a USB Ports Mapping Entry.");
        LogPass("USB Ports Mapping Verified.");
    } else if (!PortMappingRequired(inputs.type, inputs.addInCard)) {
        OpsLog().Info("DROM does not contain a USB Ports Mapping Entry.");
        LogPass("USB Ports Mapping Verified.");
    } else {
        OpsLog().Error("DROM does not contain a USB Ports Mapping Entry.");
        OpsLog().Fail("USB4 Hubs and USB4 Host Add-in Cards are required to have a USB Ports Mapping Entry.");
    }

    const unsigned unused = router.m_unusedAdapterCount;
    if (unused == vif.unusedAdapters) {
        OpsLog().Info("UUT has %u Unused Adapter Entr%s in DROM.", unused, DromEntryPlural(unused));
        LogPass("Unused Adapter Entries Verified.");
    } else {
        OpsLog().Fail("Unexpected number of Unused Adapter Entries in DROM. (DROM = %u, VIF = %u)", unused,
                      vif.unusedAdapters);
    }

    // An empty optional means the adapters could not be read, which aborts this check instead of
    // counting as zero adapters.
    const std::optional<std::vector<std::uint32_t>> adapters = ReadAllAdapters(inputs.route.get());
    if (!adapters) {
        OpsLog().Abort("Couldn't read Adapter Entries from DROM.");
    } else {
        // Counts IN and OUT adapters together, comparing only the masked type bits.
        const auto dp = static_cast<unsigned>(std::count_if(adapters->begin(), adapters->end(), [](std::uint32_t type) {
            const std::uint32_t kind = type & kAdapterTypeMask;
            return kind == kDpInType || kind == kDpOutType;
        }));
        // The total is what must agree: 2 IN and 1 OUT adapters need the two VIF counts to add up
        // to 3.
        if (dp == vif.dpIn + vif.dpOut) {
            OpsLog().Info("UUT has %u DP Adapter Entr%s in DROM.", dp, DromEntryPlural(dp));
            LogPass("DP Adapter Entries Verified.");
        } else {
            OpsLog().Fail("Unexpected number of DP Adapter Entries in DROM. (DROM = %u, VIF = %u)", dp,
                          vif.dpIn + vif.dpOut);
        }
    }
    FlushOutput(true);
}

} // namespace

// Accepts plain decimal digits with a value that fits 32 bits, and gives nothing for any other
// text. A sign, a space or a "0x" prefix is refused, while leading zeros are allowed.
std::optional<std::uint32_t> ParseVifTid(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Wider than the result so that the range test can see an overflow. The value is at most
    // 4294967295 before each step, and ten times that plus 9 fits easily in 64 bits.
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after every digit, so a long string cannot wrap around: "4294967295" is accepted,
        // "4294967296" is refused at its last digit.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

VidSource ChooseVidSource(std::optional<std::uint64_t> certificationType, SETUP_TYPE type)
{
    // An empty optional does not equal 0, so an unknown certification type is not taken for an end
    // product.
    const bool endProduct = certificationType == std::uint64_t{0};
    return endProduct && (type == AN_HUB_UFP2 || type == AN_DEV_UFP1) ? VidSource::EndProduct : VidSource::Silicon;
}

// An add-in card needs the mapping whatever its set-up type; without one, only the hub set-up
// does.
bool PortMappingRequired(SETUP_TYPE type, bool addInCard) { return addInCard || type == AN_HUB_UFP2; }

// The router object in the inputs does the reading and owns the buffer used here; nothing in this
// function releases it.
void VerifyDromContents(const DromStageInputs& inputs)
{
    OpsLog().Info("");
    const std::optional<const std::uint8_t*> buffer = inputs.router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES);
    // Covers both an empty optional and an optional holding a null pointer. It has to come before
    // the header checks, which index the buffer without testing it.
    if (!buffer || !*buffer)
        throw ZelRunTimeException(CFormattedString("Couldn't read DROM from %s", inputs.route.get()).Text(),
                                  TEST_STATUS_ABORT);
    const std::uint8_t* drom = *buffer;
    inputs.router.PrintDROMData(true);

    // Read before the header is examined because either form is judged against the router's own
    // statement about TBT3 support.
    unsigned int routerCs6 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(inputs.route.get(), 0, "DEVICE", kDromRouterCs6, &routerCs6, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    const bool tbt3NotSupported = (routerCs6 & kDromRouterCs6Tns) != 0;
    OpsLog().Info("");
    // Any nonzero first byte selects the TBT3 checks, not just 1.
    if (drom[kDromForm] != 0)
        CheckTbt3Header(inputs, drom, tbt3NotSupported);
    else
        CheckUsb4Header(inputs, drom, tbt3NotSupported);

    // Done after the header checks, so the header's results are logged even when VIF fields turn
    // out to be missing.
    const VifDrom vif = ReadDromVif(inputs);
    CompareDromEntries(inputs, vif);
}

} // namespace routerops
