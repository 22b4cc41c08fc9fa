// TD 4.005's sideband checks after the link came up in one mode: the port
// under test's sideband registers against its configuration space, the VIF
// and the mode, the same for its on-board re-timers, the partner's LRD
// Tuning write that the trace checks look for, lane bonding's unplug of lane
// 1 and the lane adapter states.
#include "fabrictests/logical/LaneInitialization.h"

#include "fabrictests/logical/LogicalLayer.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/SBAccess.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <algorithm>
#include <array>
#include <optional>

namespace lane_init_sideband {

// These values go to RequirementFailure. REQ_RESERVED_ZERO is shared by the checks that want zero
// bits (identity bytes 2 and 3, Opcode, Metadata, Data, Link Configuration and Gen 2/3 TxFFE), so
// the assertion alone does not tell which register failed; the log line written just before it
// does.
constexpr auto REQ_RESERVED_ZERO = static_cast<EUSB4_Assertions>(110);
constexpr auto REQ_VENDOR_LOW = static_cast<EUSB4_Assertions>(112);
constexpr auto REQ_VENDOR_HIGH = static_cast<EUSB4_Assertions>(113);
constexpr auto REQ_PRODUCT_LOW = static_cast<EUSB4_Assertions>(114);
constexpr auto REQ_PRODUCT_HIGH = static_cast<EUSB4_Assertions>(115);
constexpr auto REQ_ENABLING_REQUEST_LANE1 = static_cast<EUSB4_Assertions>(122);
constexpr auto REQ_GEN3_SUPPORT_SET = static_cast<EUSB4_Assertions>(123);
constexpr auto REQ_GEN3_SUPPORT_CLEAR = static_cast<EUSB4_Assertions>(124);
constexpr auto REQ_RS_FEC_GEN2 = static_cast<EUSB4_Assertions>(125);
constexpr auto REQ_RS_FEC_GEN3 = static_cast<EUSB4_Assertions>(126);
constexpr auto REQ_USB4_SIDEBAND = static_cast<EUSB4_Assertions>(127);
constexpr auto REQ_TBT3_SPEEDS = static_cast<EUSB4_Assertions>(128);
constexpr auto REQ_LANES_ENABLED = static_cast<EUSB4_Assertions>(148);
constexpr auto REQ_LANE1_DISABLED_STATE = static_cast<EUSB4_Assertions>(149);
constexpr auto REQ_LANE1_NOT_ENABLED = static_cast<EUSB4_Assertions>(150);
constexpr auto REQ_CLOCK_SWITCH_DONE = static_cast<EUSB4_Assertions>(171);
constexpr auto REQ_LANES_IN_CL0 = static_cast<EUSB4_Assertions>(245);
constexpr auto REQ_LANE0_CL0_AFTER_BONDING = static_cast<EUSB4_Assertions>(418);
constexpr auto REQ_LANE1_UNPLUGGED_ON_BONDING = static_cast<EUSB4_Assertions>(420);
constexpr auto REQ_PENDING_CLEARED = static_cast<EUSB4_Assertions>(1373);

constexpr std::uint8_t SB_VENDOR = 0x00;
constexpr std::uint8_t SB_PRODUCT = 0x01;
constexpr std::uint8_t SB_LRD_TUNING = 0x07;
constexpr std::uint8_t SB_OPCODE = 0x08;
constexpr std::uint8_t SB_METADATA = 0x09;
constexpr std::uint8_t SB_LINK_CONFIGURATION = 0x0C;
constexpr std::uint8_t SB_GEN23_TXFFE = 0x0D;
constexpr std::uint8_t SB_GEN4_TXFFE = 0x0E;
constexpr std::uint8_t SB_DATA = 0x12;
// Byte counts handed to SidebandReader::read along with the register number. Link Configuration
// needs three bytes because the highest bit examined in it is 23, the top bit of byte 2.
constexpr std::uint8_t kDwordBytes = 4;
constexpr std::uint8_t kLinkConfigurationBytes = 3;
// 64 bytes are 16 dwords, exactly the size of the array in SidebandReader::read. A larger count
// here would need a larger array there.
constexpr std::uint8_t kDataBytes = 64;
constexpr std::uint32_t kLrdTuningWrite = 0xFFFFFFFF;
// The mailbox holds 4-bit re-timer indexes: 1 to 15 address re-timers.
constexpr std::uint32_t kHighestRetimerIndex = 15;
// A dword offset from the start of the USB4 Port Capability, not an absolute address:
// CheckLinkConfiguration adds the capability pointer it looked up first.
constexpr std::uint16_t PORT_CS_18 = 0x12;
constexpr std::uint32_t PORT_CS_18_RE2 = 1u << 11;
constexpr std::uint32_t PORT_CS_18_RE3 = 1u << 12;
constexpr std::uint32_t LANE_ADP_CS_0_3TX = 1u << 22;
constexpr std::uint32_t LANE_ADP_CS_0_3RX = 1u << 23;
// The field takes bits 6 and 7 of the dword after the lane capability's first one. A dword of 0x40
// gives (0x40 & 0xC0) >> 6 = 1.
constexpr std::uint32_t LANE_ADP_CS_1_TARGET_ASYMMETRIC_SHIFT = 6;
constexpr std::uint32_t LANE_ADP_CS_1_TARGET_ASYMMETRIC_MASK = 0x3u << LANE_ADP_CS_1_TARGET_ASYMMETRIC_SHIFT;

// Link Configuration fields.
constexpr unsigned LC_ENABLING_DECISION_LANE0 = 0;
constexpr unsigned LC_ENABLING_DECISION_LANE1 = 1;
constexpr unsigned LC_ASYMMETRIC_DECISION_TX = 2;
constexpr unsigned LC_ASYMMETRIC_DECISION_RX = 3;
// The LC_ numbers count bits across the whole dword, while the log texts count them within a byte.
// Bit 9 here is bit 1 of byte 1, and bit 16 below is bit 0 of byte 2.
constexpr unsigned LC_ENABLING_REQUEST_LANE1 = 9;
constexpr unsigned LC_GEN3_SUPPORT = 13;
constexpr unsigned LC_RS_FEC_REQUEST_GEN2 = 14;
constexpr unsigned LC_RS_FEC_REQUEST_GEN3 = 15;
constexpr unsigned LC_USB4_SIDEBAND = 16;
constexpr unsigned LC_TBT3_SPEEDS = 17;
constexpr unsigned LC_GEN4_SUPPORT = 18;
constexpr unsigned LC_ASYMMETRIC_SUPPORT_3TX = 19;
constexpr unsigned LC_ASYMMETRIC_SUPPORT_3RX = 20;
constexpr unsigned LC_REQUEST_ASYMMETRIC_TX = 21;
constexpr unsigned LC_REQUEST_ASYMMETRIC_RX = 22;
constexpr unsigned LC_BIT7_BYTE2 = 23;
// Mask for bits 4 to 7 of byte 0. CheckReservedField shifts the masked value down to the lowest
// bit of the mask, so these masks have to stay contiguous and non-zero.
constexpr std::uint32_t LC_BYTE0_RESERVED = 0xF0;
// Bits 10 and 11 of the dword, which the log text calls bits 3:2 of byte 1.
constexpr std::uint32_t LC_BYTE1_RESERVED = 0xC00;
// Bits 18 to 23, the same range as the six fields from LC_GEN4_SUPPORT to LC_BIT7_BYTE2. A V1
// router must have the whole range at 0; on a V2 router the fields are judged one by one.
constexpr std::uint32_t LC_VERSION2_BITS = 0xFC0000;
// Gen 2/3 TxFFE fields.
constexpr unsigned TXFFE_RX_LOCKED_LANE0 = 4;
constexpr unsigned TXFFE_CLOCK_SWITCH_DONE_LANE0 = 6;
constexpr unsigned TXFFE_RX_LOCKED_LANE1 = 12;
constexpr unsigned TXFFE_CLOCK_SWITCH_DONE_LANE1 = 14;
// Bits 20 and 21 of the dword, that is bits 4 and 5 of byte 2; the next mask covers the same two
// bits of byte 3.
constexpr std::uint32_t TXFFE_BYTE2_RESERVED = 0x300000;
constexpr std::uint32_t TXFFE_BYTE3_RESERVED = 0x30000000;

constexpr const char* kVendorIdName = "Sideband Vendor ID";
constexpr const char* kProductIdName = "Sideband Product ID";
constexpr const char* kLinkConfigurationName = "Sideband Link Configuration";

// `bit` has to be below 32, since a wider shift of a 32-bit value is undefined. Example: value
// 0x4000 with bit 14 gives 1, with bit 13 gives 0.
unsigned Bit(std::uint32_t value, unsigned bit) { return (value >> bit) & 1u; }

// Raises the assertion without any explanation of its own, so callers write the log line with the
// expected and found values first.
void RequirementFailure(EUSB4_Assertions requirement) { Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement); }

// The sideband port under test and who reads it: the PUT itself (index 0) or an on-board re-timer.
struct SidebandReader
{
    SBAccess& access;
    USB4_PORT_CAP_TARGET target;
    std::uint8_t retimerIndex;

    // The register's bytes as dwords, or none when the access failed (its lines written).
    std::optional<std::array<std::uint32_t, 16>> read(std::uint8_t reg, std::uint8_t bytes, const char* name) const
    {
        // Zeroed up front, so dwords that a short read does not fill stay 0 and callers that look
        // at element 0 never see leftovers.
        std::array<std::uint32_t, 16> data{};
        // ALLOW_FAIL_TIMEOUT is passed, and the outcome is then judged from the returned data and
        // the response check below.
        access.read(reg, bytes, target, SB_READ, data.data(), retimerIndex, ALLOW_FAIL_TIMEOUT);
        bool usable = false;
        // Both conditions are needed. The first dword alone could be register content that happens
        // to equal the failure marker, so the top bit of sideband config dword 1, the Pending bit,
        // has to confirm it. With Pending clear the response check decides instead.
        if (data[0] == SB_ACCESS_FAILED && access.readSBConfigSpace(1) >> 31 != 0) {
            Log().Write(TEST_STATUS_ERROR, "Sideband Access did not complete successfully. Pending bit is still set.");
            RequirementFailure(REQ_PENDING_CLEARED);
        } else {
            usable = access.checkMessageResponse(bytes, TEST_STATUS_FAIL);
        }
        if (usable)
            return data;
        // The register name is logged on both failure paths, because the lines before it do not
        // say which check was lost. The re-timer wording is used just for a re-timer target with a
        // non-zero index.
        if (retimerIndex == 0 || target != PORT_CAP_TARGET_RETIMER)
            Log().Write(TEST_STATUS_ERROR, "Unable to verify %s.", name);
        else
            Log().Write(TEST_STATUS_ERROR, "Unable to verify %s in On-board Re-timer %u.", name, unsigned(retimerIndex));
        return std::nullopt;
    }
};

// Compares one bit and reports it. With a requirement, a mismatch is logged as an error and raises
// the assertion; with nullopt it is logged as a plain test failure and no assertion follows.
// `period` merely picks the failure text with or without a final full stop. Example: value 0x200,
// bit 9, expected 0 gives got = 1 and "... is not 0b (1b)".
void BitCheck(std::uint32_t value, unsigned bit, unsigned expected, const char* name, bool period,
              std::optional<EUSB4_Assertions> requirement)
{
    const unsigned got = Bit(value, bit);
    if (got == expected) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s is %ub.", name, got);
        return;
    }
    Log().Write(requirement ? TEST_STATUS_ERROR : TEST_STATUS_FAIL, period ? "%s is not %ub (%ub)." : "%s is not %ub (%ub)",
                name, expected, got);
    if (requirement)
        RequirementFailure(*requirement);
}

// Bytes 2 and 3 of an identity register must be 0.
void CheckUpperBytes(const char* name, std::uint32_t value)
{
    // The two bytes are judged separately, so both can fail in one call. For 0x00121234 byte 2 is
    // 0x12 and raises the requirement, while byte 3 is 0 and passes.
    for (const unsigned byte : {2u, 3u}) {
        const unsigned got = (value >> (8 * byte)) & 0xFF;
        if (got == 0) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                        byte == 2 ? "Verified that %s Byte 2 is 0x%02X." : "Verified that %s Byte 3 is 0x%02X.", name, got);
        } else {
            Log().Error("%s Byte %u is not 0x%02X (0x%02X).", name, byte, 0u, got);
            RequirementFailure(REQ_RESERVED_ZERO);
        }
    }
}

// One table row per ID byte. `shift` is applied to the sideband value and to the configuration
// value alike, so the two must have the ID in their low 16 bits. `register_` carries the
// underscore because `register` is a reserved word.
struct IdentityField
{
    const char* register_;
    const char* field;
    unsigned shift;
    // Used directly as a format string, so it must take two strings and then two numbers, in the
    // order register, field, sideband value, configuration value.
    const char* failure;
    EUSB4_Assertions requirement;
};

constexpr IdentityField kVendorFields[] = {
    {kVendorIdName, "Vendor ID Low", 0,
     "Register %s, field %s, value 0x%02X, does not match Configuration Space Vendor ID Low Byte (0x%02X)", REQ_VENDOR_LOW},
    {kVendorIdName, "Vendor ID High", 8,
     "Register %s, field %s, value 0x%02X, does not match Configuration Space Vendor ID High Byte (0x%02X)", REQ_VENDOR_HIGH},
};
constexpr IdentityField kProductFields[] = {
    {kProductIdName, "Product ID Low", 0,
     "Register %s, field %s, value 0x%02X, does not match Configuration Space Product ID Low Byte (0x%02X)",
     REQ_PRODUCT_LOW},
    {kProductIdName, "Product ID High", 8,
     "Register %s, field %s, value 0x%02X, does not match Configuration Space Product ID High Byte (0x%02X)",
     REQ_PRODUCT_HIGH},
};

// N is deduced from the table, so a row added to it is compared without a change here. Mismatches
// do not end the loop: a wrong low byte and a wrong high byte each get their own line and
// requirement.
template <std::size_t N>
void CompareIdentity(const IdentityField (&fields)[N], std::uint32_t sideband, std::uint32_t configuration)
{
    for (const IdentityField& f : fields) {
        const unsigned got = (sideband >> f.shift) & 0xFF;
        const unsigned expected = (configuration >> f.shift) & 0xFF;
        if (got == expected) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                        "Verified that Sideband %s field matches Router Configuration Space (0x%02X)", f.field, got);
        } else {
            Log().Write(TEST_STATUS_ERROR, f.failure, f.register_, f.field, got, expected);
            RequirementFailure(f.requirement);
        }
    }
}

// Vendor and Product ID; `configuration`: router dword 0 for the PUT, none for a re-timer (bytes 0 and 1 not compared).
void CheckIdentity(const SidebandReader& reader, std::optional<std::uint32_t> configuration)
{
    // Both registers are read before either is judged, and the results stay independent: if one
    // read fails, the other register is still checked. Just the combined info line needs both
    // values.
    const auto vendor = reader.read(SB_VENDOR, kDwordBytes, kVendorIdName);
    const auto product = reader.read(SB_PRODUCT, kDwordBytes, kProductIdName);
    if (vendor && product)
        Log().Info("%s = 0x%X\n%s = 0x%X", kVendorIdName, (*vendor)[0], kProductIdName, (*product)[0]);
    if (vendor) {
        // Dword 0 of the router holds the Vendor ID in its low half and the Product ID in its high
        // half. With 0x56781234 the vendor is compared with 0x1234 and the product, shifted down
        // below, with 0x5678, so the product's low byte must be 0x78.
        if (configuration)
            CompareIdentity(kVendorFields, (*vendor)[0], *configuration & 0xFFFF);
        CheckUpperBytes(kVendorIdName, (*vendor)[0]);
    }
    if (product) {
        if (configuration)
            CompareIdentity(kProductFields, (*product)[0], *configuration >> 16);
        CheckUpperBytes(kProductIdName, (*product)[0]);
    }
}

void CheckZeroRegisters(const SidebandReader& reader)
{
    // A failed read skips to the next register instead of leaving the function, so Metadata is
    // still checked when Opcode could not be read.
    for (const auto& [reg, name] : {std::pair{SB_OPCODE, "Sideband Opcode"}, std::pair{SB_METADATA, "Sideband Metadata"}}) {
        const auto value = reader.read(reg, kDwordBytes, name);
        if (!value)
            continue;
        Log().Info("%s = 0x%08X", name, (*value)[0]);
        if ((*value)[0] == 0) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s is 0x%08X.", name, 0u);
        } else {
            Log().Write(TEST_STATUS_ERROR, "%s is not equal to 0x%08X (0x%08X).", name, 0u, (*value)[0]);
            RequirementFailure(REQ_RESERVED_ZERO);
        }
    }
}

// Reads the whole 64-byte register in one access and judges it dword by dword, reporting byte
// offsets 0, 4 and so on up to 60. Each non-zero dword raises the requirement again, so one run
// can raise it up to 16 times.
void CheckData(const SidebandReader& reader)
{
    const auto data = reader.read(SB_DATA, kDataBytes, "Sideband Data");
    if (!data)
        return;
    for (unsigned i = 0; i < kDataBytes / 4; ++i) {
        if ((*data)[i] == 0) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s offset %u is 0x%08X.", "Sideband Data", 4 * i,
                        0u);
        } else {
            Log().Write(TEST_STATUS_ERROR, "%s offset %u is not 0x%08X (0x%08X).", "Sideband Data", 4 * i, 0u, (*data)[i]);
            RequirementFailure(REQ_RESERVED_ZERO);
        }
    }
}

// `mask` must not be 0, because __builtin_ctz is undefined for it. The result is shifted down so
// the log shows the field's own value: for value 0x400 and mask 0xC00 the shift is 10 and got is
// 1. Both format strings receive the register name first and then the expected 0; the failure text
// also takes the found value.
void CheckReservedField(std::uint32_t value, std::uint32_t mask, const char* failure, const char* pass)
{
    const unsigned shift = static_cast<unsigned>(__builtin_ctz(mask));
    const unsigned got = (value & mask) >> shift;
    if (got == 0) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), pass, kLinkConfigurationName, 0u);
    } else {
        Log().Write(TEST_STATUS_ERROR, failure, kLinkConfigurationName, 0u, got);
        RequirementFailure(REQ_RESERVED_ZERO);
    }
}

// Serves the PUT and the re-timers; `retimer` leaves out the Rx Locked bits and keeps the rest. At
// x2 a PUT value of 0x5050 passes everything, with bits 4, 6, 12 and 14 set. At x1 the same value
// fails, because Clock Switch Done of lane 1 must then be 0.
void CheckGen23TxFfe(const SidebandReader& reader, const SetupAdapter::TargetLinkMode& mode, bool retimer)
{
    const char* name = "Sideband Gen 2/3 TxFFE";
    const auto read = reader.read(SB_GEN23_TXFFE, kDwordBytes, name);
    if (!read)
        return;
    const std::uint32_t v = (*read)[0];
    Log().Info("%s = 0x%08X\n", name, v);
    const bool x2 = mode.width == SetupAdapter::TARGET_WIDTH_X2;
    // Rx Locked has no requirement number, so a miss is logged as a test failure without an
    // assertion. The found value can be written as a constant 0, since a single bit that is not 1
    // has no other value.
    const auto rxLocked = [&](unsigned bit, const char* fieldName, const char* pass, const char* fail) {
        if (Bit(v, bit) == 1)
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), pass, fieldName, 1u);
        else
            Log().Write(TEST_STATUS_FAIL, fail, fieldName, 1u, 0u);
    };
    if (!retimer) {
        rxLocked(TXFFE_RX_LOCKED_LANE0, "Rx Locked (Lane 0)",
                 "Verified that %s is %ub. PUT completed Lane Initialization on Lane 0.",
                 "%s is not %ub (%u). Lane Initialization Failed on Lane 0.");
        if (x2)
            rxLocked(TXFFE_RX_LOCKED_LANE1, "Rx Locked (Lane 1)",
                     "Verified that %s is %ub. PUT completed Lane Initialization on Lane 1.",
                     "%s is not %ub (%u). Lane Initialization Failed on Lane 1.");
    }
    BitCheck(v, TXFFE_CLOCK_SWITCH_DONE_LANE0, 1, "Clock Switch Done (Lane 0)", true, REQ_CLOCK_SWITCH_DONE);
    const auto reserved = [&](std::uint32_t mask, const char* failure, const char* pass) {
        const unsigned got = (v & mask) >> __builtin_ctz(mask);
        if (got == 0) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), pass, name, 0u);
        } else {
            Log().Write(TEST_STATUS_ERROR, failure, name, 0u, got);
            RequirementFailure(REQ_RESERVED_ZERO);
        }
    };
    reserved(TXFFE_BYTE2_RESERVED, "%s bits 4 and 5 in byte 2 are not 0x%X (0x%X)",
             "Verified that %s bits 4 and 5 in byte 2 are 0x%X.");
    reserved(TXFFE_BYTE3_RESERVED, "%s bits 4 and 5 in byte 3 are not 0x%X (0x%X)",
             "Verified that %s bits 4 and 5 in byte 3 are 0x%X.");
    // Lane 1 is expected to have switched clocks at x2 and not to have done so at x1. With another
    // target width no expectation is defined and the bit is left alone.
    if (mode.width == SetupAdapter::TARGET_WIDTH_X1 || x2)
        BitCheck(v, TXFFE_CLOCK_SWITCH_DONE_LANE1, x2 ? 1 : 0, "Clock Switch Done (Lane 1)", true, REQ_CLOCK_SWITCH_DONE);
}

// Looks at bit 6 of bytes 0 to 2, which are dword bits 6, 14 and 22, and expects 0. How many bytes
// count depends on the asymmetry of the mode. Misses are test failures without a requirement.
void CheckGen4TxFfe(const SidebandReader& reader, const SetupAdapter::TargetLinkMode& mode)
{
    const char* name = "Sideband Gen 4 TxFFE";
    const auto read = reader.read(SB_GEN4_TXFFE, kDwordBytes, name);
    if (!read)
        return;
    const std::uint32_t v = (*read)[0];
    Log().Info("%s = 0x%08X\n", name, v);
    struct Row { unsigned bit; unsigned byte; bool applies; };
    const Row rows[] = {{6, 0, true},
                        {14, 1, mode.asymmetry <= SetupAdapter::TARGET_ASYMMETRIC_3TX},
                        {22, 2, mode.asymmetry == SetupAdapter::TARGET_ASYMMETRIC_3TX}};
    for (const Row& row : rows) {
        if (!row.applies)
            continue;
        if (Bit(v, row.bit) == 0)
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s bit 6 in byte %u is %ub.", name, row.byte, 0u);
        else
            Log().Write(TEST_STATUS_FAIL, "%s bit 6 in byte %u is not %ub (%ub).", name, row.byte, 0u, 1u);
    }
}

// Describes both ends of the link: the port being judged, and the partner port from which
// WriteLrdTuning issues its transaction. `dfp` tells whether the PUT is the downstream-facing side
// and gates several checks. `version` is 1 or 2 once FindPortUnderTest has returned.
struct PortUnderTest
{
    RouteString route;
    std::uint8_t port;
    RouteString partnerRoute;
    std::uint8_t partnerPort;
    bool dfp;
    unsigned version;
};

// Reads one dword from the "PORT" space of the PUT's adapter. `offset` counts dwords, and callers
// build it from a capability pointer, as the position of a capability is looked up for each
// adapter.
std::uint32_t ReadPort(const PortUnderTest& put, std::uint16_t offset)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(put.route.ToHALFormatString().get(), put.port, "PORT", offset, &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

// Judges the Link Configuration register against four sources: fixed values, the mode that was set
// up, the VIF values in the fixture and the port's configuration space. Checks of what the port
// requests or supports are mostly limited to a DFP, while the decisions and reserved bits are
// checked in both roles. A V1 router leaves early, after its own check of byte 2.
void CheckLinkConfiguration(const SidebandReader& reader, const PortUnderTest& put, LogicalLayer& fixture,
                            const SetupAdapter::TargetLinkMode& mode)
{
    const auto read = reader.read(SB_LINK_CONFIGURATION, kLinkConfigurationBytes, kLinkConfigurationName);
    if (!read)
        return;
    const std::uint32_t v = (*read)[0];
    Log().Info("%s = 0x%08X", kLinkConfigurationName, v);
    const bool x1 = mode.width == SetupAdapter::TARGET_WIDTH_X1;
    CheckReservedField(v, LC_BYTE0_RESERVED, "%s bits 4:7 of byte 0 are not 0x%X (0x%X).",
                       "Verified that %s bits 4:7 of byte 0 are 0x%X.");
    if (put.dfp && x1)
        BitCheck(v, LC_ENABLING_REQUEST_LANE1, 0, "Enabling Request (Lane 1)", true, REQ_ENABLING_REQUEST_LANE1);
    CheckReservedField(v, LC_BYTE1_RESERVED, "%s bits 3:2 of byte 1 are not 0x%X (0x%X).",
                       "Verified that %s bits 3:2 of byte 1 are 0x%X.");
    // Lane 0 has to be enabled whatever the width. Lane 1 must be enabled at x2 and not enabled at
    // x1, with a different requirement for each case; other widths leave it unchecked.
    BitCheck(v, LC_ENABLING_DECISION_LANE0, 1, "Enabling Decision (Lane 0)", false, REQ_LANES_ENABLED);
    if (mode.width == SetupAdapter::TARGET_WIDTH_X2)
        BitCheck(v, LC_ENABLING_DECISION_LANE1, 1, "Enabling Decision (Lane 1)", false, REQ_LANES_ENABLED);
    if (x1)
        BitCheck(v, LC_ENABLING_DECISION_LANE1, 0, "Enabling Decision (Lane 1)", false, REQ_LANE1_NOT_ENABLED);
    // At most one of the two asymmetric decisions is expected to be 1, and both are expected to be
    // 0 unless the mode asks for 3TX or 3RX.
    BitCheck(v, LC_ASYMMETRIC_DECISION_TX, mode.asymmetry == SetupAdapter::TARGET_ASYMMETRIC_3TX ? 1 : 0,
             "Asymmetric Decision (Tx)", false, std::nullopt);
    BitCheck(v, LC_ASYMMETRIC_DECISION_RX, mode.asymmetry == SetupAdapter::TARGET_ASYMMETRIC_3RX ? 1 : 0,
             "Asymmetric Decision (Rx)", false, std::nullopt);
    const std::int32_t vifSpeed = fixture.m_usb4MaxSpeed;
    if (put.dfp) {
        // Left empty when neither the VIF nor the mode settles the expected value, in which case
        // the bit is not checked. The VIF test comes first, so a maximum speed of 0 demands 0 even
        // if the mode is Gen 3. Otherwise Gen 3 and Gen 4 modes expect 1 and a Gen 2 mode expects
        // 0.
        std::optional<unsigned> gen3;
        if (vifSpeed == 0)
            gen3 = 0;
        else if (mode.speed == SetupAdapter::TARGET_SPEED_GEN3 || mode.speed == SetupAdapter::TARGET_SPEED_GEN4)
            gen3 = 1;
        else if (mode.speed == SetupAdapter::TARGET_SPEED_GEN2)
            gen3 = 0;
        if (gen3)
            BitCheck(v, LC_GEN3_SUPPORT, *gen3, "Gen 3 Support", false,
                     *gen3 == 1 ? REQ_GEN3_SUPPORT_SET : REQ_GEN3_SUPPORT_CLEAR);
    }
    const std::uint16_t usb4Cap = findCapabilityPointer(put.route.ToHALFormatString().get(), put.port, USB4_PORT_CAPABILITY);
    const std::uint32_t portCs18 = ReadPort(put, usb4Cap + PORT_CS_18);
    // Compares the request bit on the sideband with the enabled bit in the port's own
    // configuration space. No fixed value is expected: both 0 and both 1 pass, and a difference
    // fails. The mask result is reduced to 0 or 1 first, as 0x800 could never equal a single bit.
    const auto rsFec = [&](unsigned bit, std::uint32_t enabledMask, const char* request, const char* enabled,
                           EUSB4_Assertions requirement) {
        const unsigned got = Bit(v, bit);
        const unsigned cap = (portCs18 & enabledMask) != 0 ? 1 : 0;
        if (got == cap) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                        "Verified that %s is equal to %s in the USB4 Port Capability of the PUT (%ub)", request, enabled, cap);
        } else {
            Log().Write(TEST_STATUS_ERROR, "%s (%ub) is not the equal to %s in the USB4 Port Capability of the PUT (%ub).",
                        request, got, enabled, cap);
            RequirementFailure(requirement);
        }
    };
    // A mode has one speed, so at most one of these two comparisons runs, and neither does for a
    // UFP or a Gen 4 link.
    if (put.dfp && mode.speed == SetupAdapter::TARGET_SPEED_GEN2)
        rsFec(LC_RS_FEC_REQUEST_GEN2, PORT_CS_18_RE2, "RS-FEC Request (Gen 2)", "RS-FEC Enabled _Gen 2_ _RE2_",
              REQ_RS_FEC_GEN2);
    if (put.dfp && mode.speed == SetupAdapter::TARGET_SPEED_GEN3)
        rsFec(LC_RS_FEC_REQUEST_GEN3, PORT_CS_18_RE3, "RS-FEC Request (Gen 3)", "RS-FEC Enabled _Gen 3_ _RE3_",
              REQ_RS_FEC_GEN3);
    BitCheck(v, LC_USB4_SIDEBAND, 1, "USB4 Sideband Channel Support", false, REQ_USB4_SIDEBAND);
    // Checked just when the VIF denies TBT3 compatibility. With any other value the bit may be 0
    // or 1 without a remark.
    if (fixture.m_tbt3Compatible == 0)
        BitCheck(v, LC_TBT3_SPEEDS, 0, "TBT3-Compatible Speeds Support", false, REQ_TBT3_SPEEDS);
    // On a V1 router bits 18 to 23 are reserved as a block, so one failure lists the six bits and
    // raises one requirement. Without the return below, the same bits would go on to be judged by
    // the V2 rules.
    if (put.version == 1) {
        if ((v & LC_VERSION2_BITS) == 0) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s bits 2 through 7 are reserved on a V1 Router.",
                        kLinkConfigurationName);
        } else {
            Log().Write(TEST_STATUS_ERROR,
                        "%s bits 2 through 7 of byte 2 are not reserved on a V1 Router.\n\t%s = %ub\n\t%s = %ub\n\t%s = "
                        "%ub\n\t%s = %ub\n\t%s = %ub\n\t%s = %ub",
                        kLinkConfigurationName, "Gen 4 Support", Bit(v, LC_GEN4_SUPPORT), "Asymmetric Support 3 Tx",
                        Bit(v, LC_ASYMMETRIC_SUPPORT_3TX), "Asymmetric Support 3 Rx", Bit(v, LC_ASYMMETRIC_SUPPORT_3RX),
                        "Request Asymmetric Tx", Bit(v, LC_REQUEST_ASYMMETRIC_TX), "Request Asymmetric Rx",
                        Bit(v, LC_REQUEST_ASYMMETRIC_RX), "Bit 7 of Byte 2:", Bit(v, LC_BIT7_BYTE2));
            RequirementFailure(REQ_RESERVED_ZERO);
        }
        return;
    }
    if (put.dfp) {
        // Same pattern as the Gen 3 expectation: a VIF speed below 2 demands 0 whatever the mode,
        // after that the mode decides, and an unlisted speed leaves the bit unchecked.
        std::optional<unsigned> gen4;
        if (vifSpeed < 2)
            gen4 = 0;
        else if (mode.speed == SetupAdapter::TARGET_SPEED_GEN4)
            gen4 = 1;
        else if (mode.speed == SetupAdapter::TARGET_SPEED_GEN2 || mode.speed == SetupAdapter::TARGET_SPEED_GEN3)
            gen4 = 0;
        if (gen4)
            BitCheck(v, LC_GEN4_SUPPORT, *gen4, "Gen 4 Support", false, std::nullopt);
        const std::uint16_t lane = findCapabilityPointer(put.route.ToHALFormatString().get(), put.port, LANE_CAPABILITY);
        const std::uint32_t laneCs0 = ReadPort(put, lane);
        // The VIF limits what the lane adapter advertises. With a speed of 1 both support bits
        // must be 0 even if the lane capability has them set; with 2 or more they must mirror
        // LANE_ADP_CS_0.
        const bool asymmetricCapable = vifSpeed > 1;
        BitCheck(v, LC_ASYMMETRIC_SUPPORT_3TX, asymmetricCapable && (laneCs0 & LANE_ADP_CS_0_3TX) ? 1 : 0,
                 "Asymmetric Support 3 Tx", true, std::nullopt);
        BitCheck(v, LC_ASYMMETRIC_SUPPORT_3RX, asymmetricCapable && (laneCs0 & LANE_ADP_CS_0_3RX) ? 1 : 0,
                 "Asymmetric Support 3 Rx", true, std::nullopt);
        // Takes the Target Asymmetric Link field from the dword after the first one of the lane
        // capability. The raw field is compared with SetupAdapter enumerators, so those have to
        // keep the same numbers as the register encoding. The two request bits are then expected
        // to follow the register and not `mode`.
        const unsigned target = (ReadPort(put, lane + 1) & LANE_ADP_CS_1_TARGET_ASYMMETRIC_MASK) >>
                                LANE_ADP_CS_1_TARGET_ASYMMETRIC_SHIFT;
        const unsigned tx = target == SetupAdapter::TARGET_ASYMMETRIC_3TX ? 1 : 0;
        const unsigned rx = target == SetupAdapter::TARGET_ASYMMETRIC_3RX ? 1 : 0;
        Log().Info("The Current Value in Target Asymmetric Link for Adapter %u is 0x%X.", unsigned(put.port), target);
        Log().Info("Request Asymmetric Tx and Rx should reflect a %s link (Request Asymmetric Tx = %ub, Request Asymmetric "
                   "Rx = %ub).",
                   SetupAdapter::Names().m_targetAsymmetricLinkNames[static_cast<SetupAdapter::TargetAsymmetricLink>(target)]
                       .get(),
                   tx, rx);
        BitCheck(v, LC_REQUEST_ASYMMETRIC_TX, tx, "Request Asymmetric Tx", true, std::nullopt);
        BitCheck(v, LC_REQUEST_ASYMMETRIC_RX, rx, "Request Asymmetric Rx", true, std::nullopt);
    }
    // Still reserved on a V2 router, so it is checked here in both roles. V1 routers have returned
    // by now, with this bit already covered by LC_VERSION2_BITS.
    if (Bit(v, LC_BIT7_BYTE2) == 0) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s bit 7 in byte 2 is %ub.", kLinkConfigurationName,
                    0u);
    } else {
        Log().Write(TEST_STATUS_ERROR, "%s bit 7 in byte 2 is not %ub (%ub).", kLinkConfigurationName, 0u, 1u);
        RequirementFailure(REQ_RESERVED_ZERO);
    }
}

PortUnderTest FindPortUnderTest(LogicalLayer& fixture, Router& dfpSide, Router& ufpSide)
{
    const bool ufp = isUFPSetupType(fixture.m_setup.m_setupType);
    // Needed in both setups: it is the PUT's port when the DFP is tested and the partner's port
    // when the UFP is.
    const std::uint8_t dfpPort = ConnectionManager::getConnectedRouterPort(
        dfpSide.m_topologyId.ToHALFormatString().get(), false, 1, EXERCISER_NO_DELAY, nullptr);
    // The two initializers mirror each other, swapping PUT and partner. The trailing 0 is a
    // placeholder for `version`, which is filled in below because the query needs the route of
    // whichever side was chosen.
    PortUnderTest put = ufp ? PortUnderTest{ufpSide.m_topologyId, ufpSide.getUpstreamAdapter(), dfpSide.m_topologyId,
                                            dfpPort, false, 0}
                            : PortUnderTest{dfpSide.m_topologyId, dfpPort, ufpSide.m_topologyId,
                                            ufpSide.getUpstreamAdapter(), true, 0};
    // Any answer other than USB4_VERSION_2_0 counts as version 1, which selects the V1 rule for
    // byte 2 of Link Configuration and suppresses the LRD Tuning write.
    put.version = ConnectionManager::getUSB4Version(put.route.ToHALFormatString()) == USB4_VERSION_2_0 ? 2 : 1;
    return put;
}

// Issues the write from the partner's end of the link, through an SBAccess of its own, so the
// access object used for the PUT is not involved.
void WriteLrdTuning(const PortUnderTest& put)
{
    SBAccess partner(put.partnerRoute, put.partnerPort);
    // The data has to be staged before the transaction starts, because the call that launches it
    // carries just the register, size, target and direction.
    partner.setWriteData(kLrdTuningWrite, 0xFFFFFFFF, 0);
    Log().Info("Initiating an RT Transaction from the Link Partner to %s with 0x%08X as the Write Data...",
               "Sideband LRD Tuning", kLrdTuningWrite);
    FlushOutput(true);
    // SB_WRITE turns this `read` call into a write. It addresses the re-timer target with index 0,
    // whereas CheckRetimers numbers the on-board re-timers from 1.
    partner.read(SB_LRD_TUNING, kDwordBytes, PORT_CAP_TARGET_RETIMER, SB_WRITE, 0, ALLOW_FAIL_TIMEOUT);
}

// Repeats the register checks for the on-board re-timers through the same SBAccess. Identity is
// judged without a configuration value, so bytes 2 and 3 alone are verified. Link Configuration
// and Gen 4 TxFFE are not read here.
void CheckRetimers(SBAccess& access, LogicalLayer& fixture, const SetupAdapter::TargetLinkMode& mode)
{
    // A counter that cannot wrap, and no index past the mailbox's 4-bit field.
    const std::uint32_t declared = fixture.m_numRetimers;
    if (declared > kHighestRetimerIndex)
        Log().Write(TEST_STATUS_ERROR,
                    "The VIF declares %u on-board re-timers; only re-timer indexes 1 to %u can be addressed.", declared,
                    kHighestRetimerIndex);
    // Too many declared re-timers cost an error line but do not stop the test. With 20 declared,
    // indexes 1 to 15 are still checked; with 0 the loop does not run.
    const std::uint32_t last = std::min(declared, kHighestRetimerIndex);
    for (std::uint32_t index = 1; index <= last; ++index) {
        const SidebandReader reader{access, PORT_CAP_TARGET_RETIMER, static_cast<std::uint8_t>(index)};
        Log().Info(LogicalLayerHeadingFormat(), "\nSideband Register Space Verification - On-Board Re-timer %u\n", index);
        CheckIdentity(reader, std::nullopt);
        CheckZeroRegisters(reader);
        if (mode.speed == SetupAdapter::TARGET_SPEED_GEN2 || mode.speed == SetupAdapter::TARGET_SPEED_GEN3)
            CheckGen23TxFfe(reader, mode, true);
        CheckData(reader);
    }
}

// Expects the lane 1 adapter, taken as the port number after the PUT's, to be reported as
// unplugged. The caller limits this to a DFP on an x2 link below Gen 4, so it must not be called
// for other modes without changing that expectation.
void CheckBonding(const PortUnderTest& put)
{
    Log().Info(LogicalLayerHeadingFormat(), "\nBonding Verification:\n");
    const HALHotPlugStatus lane1 = HALGetHotPluggedStatus(put.route.ToHALFormatString().get(), put.port + 1);
    // Passing needs a status that is present and says unplugged. A missing status counts as a
    // failure too, since it gives no evidence of the event.
    if (!lane1.present || lane1.plugged) {
        Log().Write(TEST_STATUS_ERROR, "PUT did not send a Hot Unplug Event Packet for the Lane 1 Adapter in the DFP.");
        RequirementFailure(REQ_LANE1_UNPLUGGED_ON_BONDING);
    } else {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                    "Verified that PUT sent a Hot Plug Event Packet for the Lane 1 Adapter in the DFP.");
    }
}

// Lane 0 must be in CL0 in every mode. Lane 1 must be in CL0 unless the width is x1; at x1 it must
// be disabled on a DFP and is not judged on a UFP.
void CheckAdapterStates(const PortUnderTest& put, const SetupAdapter::TargetLinkMode& mode)
{
    Log().Info(LogicalLayerHeadingFormat(), "\nAdapter State Verification:\n");
    // Kept in a named variable so that the pointers from route.get() stay valid for both
    // capability reads and the abort message.
    const CSafeString route = put.route.ToHALFormatString();
    const std::optional<USB4_CAPABILITY> lanes[2] = {ConnectionManager::getLaneAdapterCapability(route.get(), put.port),
                                                     ConnectionManager::getLaneAdapterCapability(route.get(), put.port + 1)};
    // The loop reports each lane that could not be read before the function returns, so two
    // missing lanes give two lines. One missing lane is enough to end the checks, as the code
    // below dereferences both.
    for (int lane = 0; lane < 2; ++lane)
        if (!lanes[lane])
            Log().Write(TEST_STATUS_ABORT,
                        "Couldn't retrieve Lane%d capability struct: adapter number=%u, routeStr=%s.\n    Can't run lane "
                        "bonding checks.",
                        lane, unsigned(put.port + lane), route.get());
    if (!lanes[0] || !lanes[1])
        return;
    const auto state = [](const USB4_CAPABILITY& lane) { return static_cast<EAdapterState>(lane.adapterState); };
    // Callers use .get() on the result within the same logging statement, so the temporary string
    // lives until the log call is done. Storing just the pointer would leave it dangling.
    const auto text = [](EAdapterState s) { return CUSB4Helper::AdapterStateStr(s); };
    const EAdapterState cl0 = static_cast<EAdapterState>(2);
    const EAdapterState disabled = static_cast<EAdapterState>(0);
    Log().Info("Lane 0 Adapter State = 0x%X (%s)\n", unsigned(lanes[0]->adapterState), text(state(*lanes[0])).get());
    Log().Info("Lane 1 Adapter State = 0x%X (%s)\n", unsigned(lanes[1]->adapterState), text(state(*lanes[1])).get());
    // A failure on lane 0 raises two requirements, the one for lane 0 after bonding and the
    // general one for lanes in CL0. Lane 1 raises just the general one.
    if (state(*lanes[0]) == cl0) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that Lane 0 Adapter state is %s.", text(cl0).get());
    } else {
        Log().Write(TEST_STATUS_ERROR, "Lane 0 Adapter state is not CL0 (Lane 0 is in %s State, expected %s State)\n",
                    text(state(*lanes[0])).get(), text(cl0).get());
        RequirementFailure(REQ_LANE0_CL0_AFTER_BONDING);
        RequirementFailure(REQ_LANES_IN_CL0);
    }
    if (mode.width != SetupAdapter::TARGET_WIDTH_X1) {
        if (state(*lanes[1]) == cl0) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that Lane 1 Adapter state is %s.", text(cl0).get());
        } else {
            Log().Write(TEST_STATUS_ERROR, "Lane 1 port state is not CL0 (Lane 1 is in %s State, expected %s State)\n",
                        text(state(*lanes[1])).get(), text(cl0).get());
            RequirementFailure(REQ_LANES_IN_CL0);
        }
    } else if (put.dfp) {
        if (state(*lanes[1]) == disabled) {
            Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that Lane 1 Adapter state is %s.",
                        text(disabled).get());
        } else {
            Log().Write(TEST_STATUS_ERROR, "Lane 1 Adapter state is not disabled (Lane 1 is in %s State, expected %s State)\n",
                        text(state(*lanes[1])).get(), text(disabled).get());
            RequirementFailure(REQ_LANE1_DISABLED_STATE);
        }
    }
}

} // namespace lane_init_sideband

// Resolves the two routers by role, picks the PUT, then runs the PUT's register checks, the
// re-timers' checks, bonding and the adapter states. Findings go to the log and the requirement
// helper; nothing is returned, and a failed check does not stop the later ones.
void TD_4_5_SB_Checks(LogicalLayer& fixture, const SetupAdapter::TargetLinkMode& mode, AnalyzerUsageType usage)
{
    using namespace lane_init_sideband;
    Router& dfpSide = fixture.m_setup.getRouter(fixture.m_dfpRole);
    Router& ufpSide = fixture.m_setup.getRouter(fixture.m_ufpRole);
    Log().Info(LogicalLayerHeadingFormat(), "\nSideband Register Space Verification - PUT\n");
    const PortUnderTest put = FindPortUnderTest(fixture, dfpSide, ufpSide);
    // Shared by the reader for the PUT and by those that CheckRetimers builds, so it has to stay
    // alive until that call has returned.
    SBAccess access(put.route, put.port);
    const SidebandReader self{access, PORT_CAP_TARGET_ROUTER, 0};

    std::uint32_t routerDword0 = 0;
    // Adapter 0, space "DEVICE", dword 0: one read supplies both IDs that CheckIdentity compares
    // with the sideband registers.
    HALReadDwordFromUSB4ConfigurationSpace(put.route.ToHALFormatString().get(), 0, "DEVICE", 0, &routerDword0,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    Log().Info("Router Configuration Space Vendor ID = 0x%04X\nRouter Configuration Space Product ID = 0x%04X",
               routerDword0 & 0xFFFF, routerDword0 >> 16);
    CheckIdentity(self, routerDword0);
    // Limited to V2 routers and runs with an analyzer, since the write is made for the trace
    // checks. It falls between the identity checks and the remaining register checks of the PUT.
    if (put.version == 2 && usage == USAGE_ANALYZER)
        WriteLrdTuning(put);
    CheckZeroRegisters(self);
    CheckLinkConfiguration(self, put, fixture, mode);
    // The speed selects which TxFFE register is read, so at most one of the two is checked. A
    // speed outside Gen 2 to Gen 4 skips both.
    if (mode.speed == SetupAdapter::TARGET_SPEED_GEN2 || mode.speed == SetupAdapter::TARGET_SPEED_GEN3)
        CheckGen23TxFfe(self, mode, false);
    else if (mode.speed == SetupAdapter::TARGET_SPEED_GEN4)
        CheckGen4TxFfe(self, mode);
    CheckData(self);
    CheckRetimers(access, fixture, mode);
    HALClearAndAckRxRing();
    // All three conditions matter to CheckBonding: it looks for the unplug of a second lane, and
    // its messages and requirement speak of the DFP. The adapter states below are checked in every
    // case.
    if (mode.width == SetupAdapter::TARGET_WIDTH_X2 && mode.speed != SetupAdapter::TARGET_SPEED_GEN4 && put.dfp)
        CheckBonding(put);
    CheckAdapterStates(put, mode);
}
