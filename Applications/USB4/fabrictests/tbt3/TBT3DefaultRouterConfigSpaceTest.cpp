// TD 13.2.005: the router configuration space of the device below the TBT3
// hub holds what a TBT3 connection manager relies on: a Product ID outside the
// TBT3 routers' ranges, the TMU capability, Vendor Specific Capabilities 1 and
// 3 and the extended one with VSEC ID 6, each field at its default. It reads only.
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "groundwork/Clock.h"

#include <bit>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace td13_2_005 {

// Brings the router below the hub up over TBT3 and judges its configuration space against tables
// of expected fields. VerifyRouterSpace resets and enumerates, keeps the route of the device
// router, then runs the checks in a fixed order: Product ID, capability list, presence of each
// vendor capability, then the contents of those found. The list supplies the base offsets,
// ReadBlock fetches the dwords that a table names, and CheckBlock compares them and logs one
// verdict per row. Apart from the log and the receive ring, the steps share nothing but the route
// and the offsets passed along.
constexpr EUSB4_Assertions REQ_PRODUCT_ID = USB4AssertionOf("TBT3.7.1");
constexpr EUSB4_Assertions REQ_CAPABILITY_PRESENT = USB4AssertionOf("13.6.1.2");
constexpr EUSB4_Assertions REQ_VSC1_DEFAULTS = USB4AssertionOf("13.6.1.2.1");
constexpr EUSB4_Assertions REQ_VSC1_ADDRESS = USB4AssertionOf("13.6.1.2.2");
constexpr EUSB4_Assertions REQ_VSC1_CAPABILITY_ID = USB4AssertionOf("13.6.1.2.4");
constexpr EUSB4_Assertions REQ_VSC1_VSEC_ID = USB4AssertionOf("13.6.1.2.5");
constexpr EUSB4_Assertions REQ_DROM_BASE = USB4AssertionOf("13.6.1.2.25");
constexpr EUSB4_Assertions REQ_VSC3_DEFAULTS = USB4AssertionOf("13.6.1.3.1");
constexpr EUSB4_Assertions REQ_VSC3_CAPABILITY_ID = USB4AssertionOf("13.6.1.3.3");
constexpr EUSB4_Assertions REQ_VSC3_VSEC_ID = USB4AssertionOf("13.6.1.3.4");
constexpr EUSB4_Assertions REQ_VSEC6_CAPABILITY_ID = USB4AssertionOf("13.6.1.5.1.2");
constexpr EUSB4_Assertions REQ_VSEC6_VSEC_ID = USB4AssertionOf("13.6.1.5.1.3");
constexpr EUSB4_Assertions REQ_VSEC6_HEADER = USB4AssertionOf("13.6.1.5.1.4");
constexpr EUSB4_Assertions REQ_VSEC6_PORTS = USB4AssertionOf("13.6.1.5.1.7");
constexpr EUSB4_Assertions REQ_VSEC6_COMMON_LENGTH = USB4AssertionOf("13.6.1.5.1.8");
constexpr EUSB4_Assertions REQ_VSEC6_REGION_LENGTH = USB4AssertionOf("13.6.1.5.1.9");
constexpr EUSB4_Assertions REQ_VSEC6_PORT_DEFAULTS = USB4AssertionOf("13.6.1.5.2.1");
constexpr EUSB4_Assertions REQ_VSEC6_TBT3_MODE = USB4AssertionOf("13.6.1.5.2.13");
// Ties each assertion tag to its number at compile time. If the requirement rows are renumbered or
// a tag resolves elsewhere, the build stops instead of the test logging failures under another
// requirement.
static_assert(REQ_PRODUCT_ID == 3159 && REQ_CAPABILITY_PRESENT == 3072 && REQ_VSC1_DEFAULTS == 3075 &&
              REQ_VSC1_ADDRESS == 3076 && REQ_VSC1_CAPABILITY_ID == 3078 && REQ_VSC1_VSEC_ID == 3079 &&
              REQ_DROM_BASE == 3099 && REQ_VSC3_DEFAULTS == 3100 && REQ_VSC3_CAPABILITY_ID == 3102 &&
              REQ_VSC3_VSEC_ID == 3103 && REQ_VSEC6_CAPABILITY_ID == 3115 && REQ_VSEC6_VSEC_ID == 3116 &&
              REQ_VSEC6_HEADER == 3117 && REQ_VSEC6_PORTS == 3120 && REQ_VSEC6_COMMON_LENGTH == 3121 &&
              REQ_VSEC6_REGION_LENGTH == 3122 && REQ_VSEC6_PORT_DEFAULTS == 3123 && REQ_VSEC6_TBT3_MODE == 3135);

constexpr unsigned short kRouterCs0 = 0;
constexpr unsigned short kRouterCs1 = 1;
// Masks are given in place, and FieldOf shifts the result down to bit 0. A dword of 0x0B260000
// therefore yields 0x0B26, which is the form the Product ID constants below use.
constexpr std::uint32_t kProductIdMask = 0xFFFF0000;
constexpr std::uint32_t kNextCapabilityMask = 0x000000FF;
// Both ends of this range are inclusive in CheckProductId, so 0x1500 and 0x15FF are both rejected.
constexpr std::uint32_t kTbt3ProductIdFirst = 0x1500;
constexpr std::uint32_t kTbt3ProductIdLast = 0x15FF;
constexpr std::uint32_t kTbt3ProductId = 0x0B26;
constexpr std::uint8_t kVsc1 = 1;
constexpr std::uint8_t kVsc3 = 3;
constexpr std::uint8_t kVsec6 = 6;

// Field masks, by capability.
constexpr std::uint32_t kCapabilityIdMask = 0x0000FF00;
// One dword carries three header fields next to each other: a first dword of 0x00060500 gives
// Capability ID 5, VSEC ID 6 and header 0.
constexpr std::uint32_t kVsecIdMask = 0x00FF0000;
constexpr std::uint32_t kVsecHeaderMask = 0xFF000000;
constexpr std::uint32_t kWholeDword = 0xFFFFFFFF;
// Covers bits 3 to 6, judged as one number that must be 0. A dword of 0x28 would read as 5 and
// fail.
constexpr std::uint32_t kPlugEventDisableMask = 0x00000078;
constexpr std::uint32_t kFlSkMask = 1u << 0;
constexpr std::uint32_t kFlCsMask = 1u << 1;
constexpr std::uint32_t kFlDiMask = 1u << 2;
constexpr std::uint32_t kBitBangingEnableMask = 1u << 4;
constexpr std::uint32_t kTimeDisruptionMask = 1u << 22;
constexpr std::uint32_t kUsb4PortsMask = 0x0000000F;
constexpr std::uint32_t kCommonRegionLengthMask = 0x0000FF00;
// Twelve bits wide, so a region length can exceed a byte. The default of 0x100 needs this, whereas
// the common region length fits in eight bits.
constexpr std::uint32_t kPortRegionLengthMask = 0x0FFF0000;
constexpr std::uint32_t kPortResetMask = 1u << 6;
// Named by its position because two rows use it in different dwords, 43 and 61, for unrelated
// fields.
constexpr std::uint32_t kBit5Mask = 1u << 5;
constexpr std::uint32_t kWakeEventsMask = 0x000007FF;
constexpr std::uint32_t kLane0ConfiguredMask = 1u << 16;
constexpr std::uint32_t kLane0InterDomainMask = 1u << 17;
constexpr std::uint32_t kLane1ConfiguredMask = 1u << 20;
constexpr std::uint32_t kLane1InterDomainMask = 1u << 21;
constexpr std::uint32_t kStartLinkInitMask = 1u << 29;
constexpr std::uint32_t kTbt3ModeMask = 1u << 17;
constexpr std::uint32_t kEnterSleepMask = 1u << 31;
constexpr std::uint32_t kRsFecGen2Mask = 1u << 0;
constexpr std::uint32_t kRsFecGen3Mask = 1u << 1;
// CheckVsec6 looks this dword up directly in the block read for the common rows. It is there only
// because those rows name it, so dropping all of them would make the lookup throw.
constexpr unsigned short kVsec6Layout = 2;

// How a row judges its field.
enum class Rule : std::uint8_t
{
    // The plain case and the default of a row: the field, shifted down to bit 0, must match the
    // expected column exactly.
    Equal,
    // The capability's own dword index is the value.
    Address,
    // From 1 to FFFFh.
    DromRange,
    // 1 or 2.
    OneOrTwo,
};

// One checked field: where (dword from the capability's first), its mask, the
// value it must hold (in a second USB4 port region where that differs), the
// two lines (value, expected) and the requirement.
struct Tbt3Field
{
    // Counted from the block's base. For the port rows that base is the start of the port region
    // and not the start of the capability.
    unsigned short dword;
    // Zero is allowed for a row that takes no field from a dword, as the Address row does.
    std::uint32_t mask;
    // Holds the value after the shift, so a Capability ID in bits 8 to 15 is written 0x05 and not
    // 0x0500. The DromRange and OneOrTwo rules decide without it.
    std::uint32_t expected;
    // A format string that receives the found value alone, while the failure line receives the
    // found value and then the expected one. The conversions must stay in that order.
    const char* pass;
    const char* fail;
    EUSB4_Assertions requirement;
    Rule rule = Rule::Equal;
    // Defaults to the row's own expected value, so a row names it only when the second region
    // differs. It has to stay declared after expected, because members are initialised in
    // declaration order and this one reads the other.
    std::uint32_t expectedInRegion2 = expected;
};

// The row order is the order of the log lines. The ten rows need five reads, of dwords 0, 1, 3, 4
// and 12, because ReadBlock fetches a dword once however many rows share it. The first row checks
// the place where the capability was listed, 28h, and reads nothing itself.
constexpr Tbt3Field kVsc1Fields[] = {
    {0, 0, 0x28, "Verified that the Absolute Address of VSC_CS_0 is %xh.", "The Absolute Address of VSC_CS_0 is %xh (Expected %xh)",
     REQ_VSC1_ADDRESS, Rule::Address},
    {0, kCapabilityIdMask, 0x05, "Verified that the Capability ID field is %xh.", "The Capability ID field is %xh (Expected %xh)",
     REQ_VSC1_CAPABILITY_ID},
    {0, kVsecIdMask, 0x01, "Verified that the VSEC ID field is %xh.", "The VSEC ID field is %xh (Expected %xh)", REQ_VSC1_VSEC_ID},
    {1, kPlugEventDisableMask, 0, "Verified that the Plug Event Disable field is %ub.",
     "The Plug Event Disable field is %ub (Expected %ub)", REQ_VSC1_DEFAULTS},
    {3, kWholeDword, 0, "Verified that the Link Errors Enable and Status DW (DW 3) is 0x%08x.",
     "The Link Errors Enable and Status DW (DW 3) is 0x%08x (Expected 0x%08x)", REQ_VSC1_DEFAULTS},
    {4, kFlSkMask, 0, "Verified that the FL_SK field is %ub.", "The FL_SK field is %ub (Expected %ub)", REQ_VSC1_DEFAULTS},
    {4, kFlCsMask, 0, "Verified that the FL_CS field is %ub.", "The FL_CS field is %ub (Expected %ub)", REQ_VSC1_DEFAULTS},
    {4, kFlDiMask, 0, "Verified that the FL_DI field is %ub.", "The FL_DI field is %ub (Expected %ub)", REQ_VSC1_DEFAULTS},
    {4, kBitBangingEnableMask, 0, "Verified that the Bit Banging Enable field is %ub.",
     "The Bit Banging Enable field is %ub (Expected %ub)", REQ_VSC1_DEFAULTS},
    {12, kWholeDword, 0, "Verified that the DROM Base Address is between 0000 0001h and 0000 FFFFh (%xh)",
     "The DROM Base Address is not a value between 0000 0001h and 0000 FFFFh (%xh)", REQ_DROM_BASE, Rule::DromRange},
};

// The Post Time dwords are compared whole, so a single bit set in one of them fails its row. In
// dword 26 only bit 22 counts and the rest of the dword may hold anything.
constexpr Tbt3Field kVsc3Fields[] = {
    {0, kCapabilityIdMask, 0x05, "Verified that the Capability ID field is %xh.", "The Capability ID field is %xh (Expected %xh)",
     REQ_VSC3_CAPABILITY_ID},
    {0, kVsecIdMask, 0x03, "Verified that the VSEC ID field is %xh.", "The VSEC ID field is %xh (Expected %xh)", REQ_VSC3_VSEC_ID},
    {4, kWholeDword, 0, "Verified that Post Local Time Low (DW 4) is 0x%08x.",
     "Post Local Time Low (DW 4) is 0x%08x (Expected 0x%08x)", REQ_VSC3_DEFAULTS},
    {5, kWholeDword, 0, "Verified that Post Local Time High (DW 5) is 0x%08x.",
     "Post Local Time High (DW 5) is 0x%08x (Expected 0x%08x)", REQ_VSC3_DEFAULTS},
    {6, kWholeDword, 0, "Verified that Post Time Low (DW 6) is 0x%08x.", "Post Time Low (DW 6) is 0x%08x (Expected 0x%08x)",
     REQ_VSC3_DEFAULTS},
    {7, kWholeDword, 0, "Verified that Post Time High (DW 7) is 0x%08x.", "Post Time High (DW 7) is 0x%08x (Expected 0x%08x)",
     REQ_VSC3_DEFAULTS},
    {26, kTimeDisruptionMask, 0, "Verified that the Time Disruption field is %ub.",
     "The Time Disruption field is %ub (Expected %ub)", REQ_VSC3_DEFAULTS},
};

// The last two rows check the same lengths that CheckVsec6 uses to find the port regions. With the
// defaults, 0x14 and 0x100, the first region starts 20 dwords after the capability's first and the
// second starts 276 after it.
constexpr Tbt3Field kVsec6CommonFields[] = {
    {0, kCapabilityIdMask, 0x05, "Verified that the Capability ID field is %xh.", "The Capability ID field is %xh (Expected %xh)",
     REQ_VSEC6_CAPABILITY_ID},
    {0, kVsecIdMask, 0x06, "Verified that the VSEC ID field is %xh.", "The VSEC ID field is %xh (Expected %xh)", REQ_VSEC6_VSEC_ID},
    {0, kVsecHeaderMask, 0x00, "Verified that the VSEC Header field is %xh.", "The VSEC Header field is %xh (Expected %xh)",
     REQ_VSEC6_HEADER},
    {kVsec6Layout, kUsb4PortsMask, 0, "Verified that the USB4 Ports field is %u.", "The USB4 Ports field is %u (Expected 1 or 2)",
     REQ_VSEC6_PORTS, Rule::OneOrTwo},
    {kVsec6Layout, kCommonRegionLengthMask, 0x14, "Verified that the Common Region Length field is %xh.",
     "The Common Region Length field is %xh (Expected %xh)", REQ_VSEC6_COMMON_LENGTH},
    {kVsec6Layout, kPortRegionLengthMask, 0x100, "Verified that the USB4 Port Region Length field is %xh.",
     "The USB4 Port Region Length field is %xh (Expected %xh)", REQ_VSEC6_REGION_LENGTH},
};

// Applied to each port region with that region's base. Dword 150 serves seven rows but is read
// once, even though the row for dword 151 stands between them. Only the TBT3-Compatible row
// differs by region: 1 in the first and 0 in the second. The wake default of 0x140 means that bits
// 6 and 8 are set and the other nine bits under the mask are clear.
constexpr Tbt3Field kVsec6RegionFields[] = {
    {38, kPortResetMask, 0, "Verified that the Downstream Port Reset field is %ub.",
     "The Downstream Port Reset field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {43, kBit5Mask, 0, "Verified that the Enable Wake on Inter-Domain field is %ub.",
     "The Enable Wake on Inter-Domain field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {61, kBit5Mask, 0, "Verified that the Inter-Domain Disconnect on Sleep field is %ub.",
     "The Inter-Domain Disconnect on Sleep field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {150, kWakeEventsMask, 0x140, "Verified that the Enable Wake Events field is %xh.",
     "The Enable Wake Events field is %xh (Expected 140h)", REQ_VSEC6_PORT_DEFAULTS},
    {150, kLane0ConfiguredMask, 0, "Verified that the Lane 0 Configured field is %ub.",
     "The Lane 0 Configured field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {150, kLane0InterDomainMask, 0, "Verified that the Lane 0 is Inter-Domain field is %ub.",
     "The Lane 0 is Inter-Domain field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {150, kLane1ConfiguredMask, 0, "Verified that the Lane 1 Configured field is %ub.",
     "The Lane 1 Configured field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {150, kLane1InterDomainMask, 0, "Verified that the Lane 1 is Inter-Domain field is %ub.",
     "The Lane 1 is Inter-Domain field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {150, kStartLinkInitMask, 0, "Verified that the Start Link Initialization field is %ub.",
     "The Start Link Initialization field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {151, kTbt3ModeMask, 1, "Verified that the TBT3-Compatible field is %ub.",
     "The TBT3-Compatible Mode field is %ub (Expected %ub)", REQ_VSEC6_TBT3_MODE, Rule::Equal, 0},
    {150, kEnterSleepMask, 0, "Verified that the Enter Sleep field is %ub.", "The Enter Sleep field is %ub (Expected %ub)",
     REQ_VSEC6_PORT_DEFAULTS},
    {173, kRsFecGen2Mask, 0, "Verified that the Request RS-FEC Gen 2 field is %ub.",
     "The Request RS-FEC Gen 2 field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
    {173, kRsFecGen3Mask, 1, "Verified that the Request RS-FEC Gen 3 field is %ub.",
     "The Request RS-FEC Gen 3 field is %ub (Expected %ub)", REQ_VSEC6_PORT_DEFAULTS},
};

// The dwords a block's rows read, by dword index from the block's first.
using BlockDwords = std::map<unsigned short, std::uint32_t>;

// The direct reads of this test go through here, addressed to the router space of adapter 0. The
// dword index is absolute, so callers add the base of the capability or region first, and it is
// narrowed to 16 bits for the call.
std::uint32_t ReadRouterDword(const std::string& route, std::uint32_t dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), 0, "DEVICE", static_cast<unsigned short>(dword), &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

// Each dword the rows name, once, in the rows' order.
BlockDwords ReadBlock(const std::string& route, std::uint32_t base, std::span<const Tbt3Field> rows)
{
    // Keyed by the index relative to the base, so CheckBlock can find an entry by row.dword alone.
    // The same table then works for either port region.
    BlockDwords dwords;
    // Reading a dword once means that the rows sharing it are judged on one snapshot. Address rows
    // are skipped, so a block made up of them alone would come back empty.
    for (const Tbt3Field& row : rows)
        if (row.rule != Rule::Address && !dwords.contains(row.dword))
            dwords[row.dword] = ReadRouterDword(route, base + row.dword);
    return dwords;
}

std::uint32_t FieldOf(std::uint32_t dword, std::uint32_t mask)
{
    // The zero test is needed because countr_zero of 0 is 32, and shifting a 32-bit value by 32 is
    // undefined. For a normal mask such as 0xFF00, a dword of 0x00010500 gives 0x0500 and, after a
    // shift of 8, 0x05.
    return mask == 0 ? 0 : (dword & mask) >> std::countr_zero(mask);
}

// Judges the rows against dwords that were read earlier and touches no hardware. The map must come
// from ReadBlock with the same rows, since at() throws for a dword that is missing. The base
// matters only to Address rows.
void CheckBlock(std::span<const Tbt3Field> rows, std::uint32_t base, const BlockDwords& dwords, bool region2 = false)
{
    for (const Tbt3Field& row : rows) {
        // An Address row takes the base as its value, so VSC 1 listed at 0x28 passes and at 0x30
        // fails with both numbers logged.
        const std::uint32_t value = row.rule == Rule::Address ? base : FieldOf(dwords.at(row.dword), row.mask);
        const std::uint32_t expected = region2 ? row.expectedInRegion2 : row.expected;
        // Equality is the starting verdict, and Address rows rely on it too. The two range rules
        // then replace it altogether: a DROM base of 0x200 passes although the row's expected
        // column is 0.
        bool passed = value == expected;
        if (row.rule == Rule::DromRange)
            passed = value >= 0x1 && value <= 0xFFFF;
        else if (row.rule == Rule::OneOrTwo)
            passed = value == 1 || value == 2;
        // A failed row does not end the loop, so one run reports every wrong field in the block.
        if (passed)
            Tbt3Passed(row.pass, value);
        else
            Tbt3Failed(row.requirement, row.fail, value, expected);
    }
}

// Where each vendor capability was listed (a later one of an ID replaces an earlier).
struct FoundCapabilities
{
    // A flag is enough here, because the fields of the TMU capability are not examined and its
    // offset is not needed.
    bool tmu = false;
    // Empty means not listed. This keeps absence apart from any offset value, and the callers test
    // it before they dereference.
    std::optional<std::uint32_t> vsc1;
    std::optional<std::uint32_t> vsc3;
    std::optional<std::uint32_t> vsec6;
};

// Logs exactly one verdict: a failure inside the range, a failure for the single excluded ID, or a
// pass. For example, 0x15EF fails on the range, 0x0B26 fails on the second test and 0x1600 passes.
void CheckProductId(const std::string& route)
{
    const std::uint32_t productId = FieldOf(ReadRouterDword(route, kRouterCs0), kProductIdMask);
    if (productId >= kTbt3ProductIdFirst && productId <= kTbt3ProductIdLast)
        Tbt3Failed(REQ_PRODUCT_ID, "%s field is 0x%04x (Cannot be equal to 0x1500-0x15ff)", "Product ID", productId);
    else if (productId == kTbt3ProductId)
        Tbt3Failed(REQ_PRODUCT_ID, "%s field is 0x%04x (Cannot be equal to 0x0b26)", "Product ID", productId);
    else
        Tbt3Passed("Verified that %s field is valid (0x%04x)", "Product ID", productId);
}

// Walks the capability list once, logs each entry and records the offsets that the later checks
// start from. It gives the TMU verdict itself and leaves the vendor capabilities to CheckPresence.
FoundCapabilities ListCapabilities(const std::string& route)
{
    ZelLogger& log = *CAppState::Log();
    ConfigurationSpaceAccess access;
    // The low byte of this dword holds the index of the first capability, where the walk begins.
    // The remaining bits belong to other fields and must be masked off.
    const auto first = static_cast<unsigned short>(ReadRouterDword(route, kRouterCs1) & kNextCapabilityMask);
    const unmovable_vector<USB4_CAPABILITY>& capabilities = access.getCapabilities(route.c_str(), 0, "DEVICE", first);
    log.Info("");
    log.Info("Router Capability List:");
    FlushOutput(true);
    FoundCapabilities found;
    // With nothing listed, the TMU failure is logged here and the early return keeps it from being
    // logged again below. The caller still gets an empty result, so it goes on to report the three
    // vendor capabilities as missing.
    if (capabilities.empty()) {
        log.Info("");
        Tbt3Failed(REQ_CAPABILITY_PRESENT, "A TMU Router Configuration Capability was not found on the UUT.");
        return found;
    }
    unsigned number = 0;
    // The running number is for the log only and counts unknown entries too, so it shows the
    // position in the list.
    for (const USB4_CAPABILITY& capability : capabilities) {
        ++number;
        if (capability.capabilityId == TMU_CAPABILITY) {
            log.Info("    %u. TMU Router Configuration Capability", number);
            found.tmu = true;
        } else if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY) {
            // The ID alone decides which offset is stored, and the extended flag only changes the
            // printed name. Vendor capabilities with other IDs are listed in the log but not kept.
            log.Info("    %u. Vender Specific%s %u Capability", number, capability.extendedVsec ? " Extended" : "",
                     unsigned(capability.vsecId));
            if (capability.vsecId == kVsc1)
                found.vsc1 = capability.offset;
            else if (capability.vsecId == kVsc3)
                found.vsc3 = capability.offset;
            else if (capability.vsecId == kVsec6)
                found.vsec6 = capability.offset;
        } else {
            log.Info("    %u. Unknown Capability: %u", number, unsigned(capability.capabilityId));
        }
        FlushOutput(true);
    }
    log.Info("");
    // The verdict waits until the loop has ended, so the printed list stays in one piece and a
    // repeated TMU entry gives no second pass line.
    if (found.tmu)
        Tbt3Passed("Verified that UUT has a TMU Router Configuration Capability.");
    else
        Tbt3Failed(REQ_CAPABILITY_PRESENT, "A TMU Router Configuration Capability was not found on the UUT.");
    return found;
}

// The three vendor capabilities share one requirement with the TMU check, so the name in the text
// is what tells their failures apart.
void CheckPresence(const std::optional<std::uint32_t>& at, const char* name)
{
    if (at)
        Tbt3Passed("Verified that UUT has a %s Capability.", name);
    else
        Tbt3Failed(REQ_CAPABILITY_PRESENT, "A %s Capability was not found on the UUT.", name);
}

// The text is handed over as the format string itself, so a heading must not contain a percent
// sign.
void Heading(const char* text)
{
    CAppState::Log()->Info("");
    CAppState::Log()->Info(text);
    FlushOutput(true);
}

// Checks the common region, then one or two port regions whose places are worked out from the
// layout dword. The reads are all done before the first verdict is logged.
void CheckVsec6(const std::string& route, std::uint32_t x)
{
    const BlockDwords common = ReadBlock(route, x, kVsec6CommonFields);
    const std::uint32_t layout = common.at(kVsec6Layout);
    // Example: a layout dword of 0x01001402 gives 2 ports, a common length of 0x14 and a region
    // length of 0x100. With the capability at 0x40, the regions start at 0x54 and 0x154. The
    // lengths the router reports are used here, not the defaults, so a wrong length is both logged
    // as a failure and followed when the regions are read.
    const std::uint32_t ports = FieldOf(layout, kUsb4PortsMask);
    const std::uint32_t region1 = x + FieldOf(layout, kCommonRegionLengthMask);
    const std::uint32_t region2 = region1 + FieldOf(layout, kPortRegionLengthMask);
    const BlockDwords first = ReadBlock(route, region1, kVsec6RegionFields);
    // The second region is read only if the router reports it. Otherwise the map stays empty,
    // which is harmless because the check below depends on the same condition.
    const BlockDwords second = ports >= 2 ? ReadBlock(route, region2, kVsec6RegionFields) : BlockDwords{};
    Heading("Verifying Vendor Specific Extended 6 Capability Common Region...");
    CheckBlock(kVsec6CommonFields, x, common);
    CAppState::Log()->Info("The Vendor Specific Extended 6 Capability has %u USB4 Port Regions.", ports);
    Heading("Verifying the first USB4 Port Region in Vendor Specific Extended 6 Capability...");
    CheckBlock(kVsec6RegionFields, region1, first);
    // No more than two regions are checked. A larger port count already fails the OneOrTwo row
    // above.
    if (ports > 1) {
        Heading("Verifying the second USB4 Port Region in Vendor Specific Extended 6 Capability...");
        CheckBlock(kVsec6RegionFields, region2, second, true);
    }
}

// The body that RunTbt3Test is given. The order matters: the router must be reset and enumerated
// before its route is known, and the capability list must be walked before any block can be
// located.
void VerifyRouterSpace()
{
    ZelLogger& log = *CAppState::Log();
    testInit(0);
    resetRUT(AN_HUB_DFP1, RESET_HOST_PORTS);
    HALClearAndAckRxRing();
    CSafeString hub;
    CSafeString below;
    // Fills in the routes of the hub and of the router below it. Only the second is used
    // afterwards, since that router is the one whose defaults are checked.
    enumerateSetup(AN_HUB_DFP1, hub, below, ENUMERATE_RUT, DONT_ENUMERATE_COMPLIANT, false, true, USB4_VERSION_TBT3,
                   DISABLE_TIME_SYNC);
    // Gives the routers time after enumeration, then clears the receive ring again so that packets
    // which arrived meanwhile do not mix with the reads that follow.
    Clock::sleep_for(std::chrono::milliseconds(600));
    HALClearAndAckRxRing();
    const std::string route = below.get();

    log.Info("");
    log.Info("Verifying Router Configuration Space...");
    FlushOutput(true);
    Heading("Verifying Router Configuration Space Basic Attributes for a Device Router...");
    CheckProductId(route);
    const FoundCapabilities found = ListCapabilities(route);
    // Presence is reported for all three before any contents, so the log shows what is missing
    // even if a later block fails.
    CheckPresence(found.vsc1, "Vendor Specific 1");
    CheckPresence(found.vsc3, "Vendor Specific 3");
    CheckPresence(found.vsec6, "Vendor Specific Extended 6");
    // A missing capability has already been reported and has no base to read from, so its fields
    // are passed over without further failures.
    if (found.vsc1) {
        const BlockDwords dwords = ReadBlock(route, *found.vsc1, kVsc1Fields);
        Heading("Verifying Vendor Specific 1 Capability...");
        CheckBlock(kVsc1Fields, *found.vsc1, dwords);
    }
    if (found.vsc3) {
        const BlockDwords dwords = ReadBlock(route, *found.vsc3, kVsc3Fields);
        Heading("Verifying Vendor Specific 3 Capability...");
        CheckBlock(kVsc3Fields, *found.vsc3, dwords);
    }
    if (found.vsec6)
        CheckVsec6(route, *found.vsec6);
}

} // namespace td13_2_005

// C linkage keeps the exported name unmangled, so it can be found by exactly this name. The
// namespace above keeps this test's helpers apart from those of other tests.
extern "C" bool TD_13_2_005_TBT3DefaultRouterConfigSpaceTest()
{
    return RunTbt3Test("TD 13.2.005 TBT3 Default Router Config Space Test", &td13_2_005::VerifyRouterSpace);
}
