// The adapter default test's basic configuration registers (ADP_CS_1 to
// ADP_CS_5) and the reserved fields of the adapter space and its capabilities.
#include "fabrictests/configuration_space/AdapterDefaults.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"

namespace adapterdefaults {

namespace {

using cfgspace::Layout;

// These masks all apply to ADP_CS_1: bit 19 is the counters flag, bits 8 to 18 the number of
// counter sets, and bits 0 to 7 the offset of the first capability.
constexpr std::uint32_t kCcsBit = 1u << 19;
constexpr std::uint32_t kMaxCounterSetsMask = 0x0007FF00;
constexpr std::uint32_t kNextCapabilityMask = 0x000000FF;

// The three type fields of ADP_CS_2 with the values they may take.
struct TypeField
{
    const char* name;
    std::uint32_t mask;
    std::uint8_t defined[6];
    // Tells how many entries of defined are meant. The rest of the array is filled with zeros,
    // which must not be taken for listed values.
    std::uint8_t definedCount;
    // A printf format that receives the adapter number, register name, field name and value in
    // that order, so a new text must keep the same four conversions.
    const char* failText;
    EUSB4_Assertions requirement;
};
// Each field is judged alone, and no row ties a sub-type or version to a protocol. When a value is
// added, the count and the list in the fail text have to change with it.
constexpr TypeField kTypeFields[] = {
    {"Adapter Type Sub-type", 0x000000FF, {0x00, 0x01, 0x02, 0x03}, 4,
     "Adapter %u, Register %s, field %s, value %02xh not as expected (00h/01h/02h/03h).", USB4AssertionOf("8.2.2.1.6")},
    {"Adapter Type Version", 0x0000FF00, {0x00, 0x01}, 2,
     "Adapter %u, Register %s, field %s, value %02xh not as expected (00h/01h).", USB4AssertionOf("8.2.2.1.7")},
    {"Adapter Type Protocol", 0x00FF0000, {0x00, 0x0E, 0x10, 0x20, 0x21, 0xFF}, 6,
     "Adapter %u, Register %s, field %s, value %02xh not as expected (00h/10h/0Eh/20h/21h/FFh).",
     USB4AssertionOf("8.2.2.1.8")},
};

// Despite the field's name the expected value is 1, not 0: the top byte of ADP_CS_2 must read 01h.
// That is why the row stands apart from the reserved tables.
constexpr AdapterFieldRow kAdapterCs2Top{"ADP_CS_2", 2, 0xFF000000, "Reserved 24:31", 1, kHex,
                                         USB4AssertionOf("8.2.2.1.9")};

constexpr EUSB4_Assertions kReqBasic = USB4AssertionOf("8.2.2.1.1");
// Lane 1 adapters of a router that is not TBT3 compatible.
constexpr AdapterFieldRow kLane1ErrorRows[] = {
    {"ADP_CS_3", 3, 1u << 29, "HEC Error _HE_", 0, kHex, USB4AssertionOf("8.2.2.1.11")},
    {"ADP_CS_3", 3, 1u << 30, "Flow Control Error _FCE_", 0, kHex, USB4AssertionOf("8.2.2.1.13")},
};
// Applied to both lanes of a port, while the error rows above are limited to Lane 1.
constexpr AdapterFieldRow kLaneBufferRows[] = {
    {"ADP_CS_4", 4, 0x000003FF, "Non-Flow Controlled Buffers", 0, kHex, kReqBasic},
    {"ADP_CS_5", 5, 0x1FC00000, "Link Credits Allocated", 0, kHex, kReqBasic},
};
// For every adapter that is not a lane adapter. Plugged is expected to be 0 here, and lane
// adapters are not held to that.
constexpr AdapterFieldRow kProtocolErrorRows[] = {
    {"ADP_CS_3", 3, 1u << 29, "HEC Error _HE_", 0, kHex, USB4AssertionOf("8.2.2.1.12")},
    {"ADP_CS_3", 3, 1u << 30, "Flow Control Error _FCE_", 0, kHex, USB4AssertionOf("8.2.2.1.14")},
    {"ADP_CS_4", 4, 1u << 30, "Plugged", 0, kBin, USB4AssertionOf("8.2.2.1.19")},
};
constexpr AdapterFieldRow kEnableRows[] = {
    {"ADP_CS_5", 5, 1u << 29, "HEC Error Enable _HEE_", 0, kHex, kReqBasic},
    {"ADP_CS_5", 5, 1u << 30, "Flow Control Error Enable _FCEE_", 0, kHex, kReqBasic},
    {"ADP_CS_5", 5, 1u << 31, "Disable Hot Plug Events _DHP_", 0, kHex, kReqBasic},
};

// Checked for each adapter whatever its type. Where a register appears with both layouts, the
// reserved range differs by version: in ADP_CS_1 bits 20 to 23 are reserved in V1 but not in V2.
constexpr AdapterFieldRow kAllReserved[] = {
    {"ADP_CS_1", 1, 0xFF000000, "Reserved 24:31", 0, kHex, kReqDefault, Layout::V2},
    {"ADP_CS_1", 1, 0xFFF00000, "Reserved 20:31", 0, kHex, kReqDefault, Layout::V1},
    {"ADP_CS_3", 3, 0x000FFC00, "Reserved 10:19", 0},
    {"ADP_CS_3", 3, 0x1C000000, "Reserved 26:28", 0},
    {"ADP_CS_4", 4, 0x000FFC00, "Reserved 10:19", 0},
    {"ADP_CS_5", 5, 0x00000780, "Reserved 7:10", 0, kHex, kReqDefault, Layout::V2},
    {"ADP_CS_5", 5, 0x003C0000, "Reserved 18:21", 0, kHex, kReqDefault, Layout::V2},
};
// The dword numbers have to lie within the ranges that BuildRegisterSets prepares for the set.
// TMU_ADP_CS_8 is marked V2 because dwords 8 and 9 are prepared for version 2.0 alone.
constexpr AdapterFieldRow kTmuReserved[] = {
    {"TMU_ADP_CS_0", 0, 0xFFFF0000, "Reserved 16:31", 0},
    {"TMU_ADP_CS_3", 3, 0x1FFFFFFF, "Reserved 0:28", 0},
    {"TMU_ADP_CS_6", 6, 0x0000FFF0, "Reserved 4:15", 0},
    {"TMU_ADP_CS_7", 7, 0xC0000000, "Reserved 30:31", 0},
    {"TMU_ADP_CS_8", 8, 0xFC000000, "Reserved 26:31", 0, kHex, kReqDefault, Layout::V2},
};
constexpr AdapterFieldRow kLaneReserved[] = {
    {"LANE_ADP_CS_0", 0, 0xE0000000, "Reserved 29:31", 0},
    {"LANE_ADP_CS_1", 1, 1u << 13, "Reserved 13:13", 0},
    {"LANE_ADP_CS_1", 1, 1u << 31, "Reserved 31:31", 0},
    {"LANE_ADP_CS_2", 2, 0x0000FF80, "Reserved 7:15", 0},
    {"LANE_ADP_CS_2", 2, 0xFF800000, "Reserved 23:31", 0},
};
// PORT_CS_19 shows why the layouts need separate rows: V1 reserves all of bits 20 to 31, whereas
// V2 reserves 20 to 23 and 25 to 29 and leaves 24, 30 and 31 out.
constexpr AdapterFieldRow kPortReserved[] = {
    {"PORT_CS_0", 0, 0xFFFF0000, "Reserved 16:31", 0},
    {"PORT_CS_1", 1, 1u << 19, "Reserved 19:19", 0},
    {"PORT_CS_1", 1, 0x78000000, "Reserved 27:30", 0},
    {"PORT_CS_18", 18, 0x0000C000, "Reserved 14:15", 0},
    {"PORT_CS_18", 18, 0xFE000000, "Reserved 25:31", 0, kHex, kReqDefault, Layout::V2},
    {"PORT_CS_18", 18, 0xFFF00000, "Reserved 20:31", 0, kHex, kReqDefault, Layout::V1},
    {"PORT_CS_19", 19, 0x0000FFE0, "Reserved 5:15", 0},
    {"PORT_CS_19", 19, 0x00F00000, "Reserved 20:23", 0, kHex, kReqDefault, Layout::V2},
    {"PORT_CS_19", 19, 0x3E000000, "Reserved 25:29", 0, kHex, kReqDefault, Layout::V2},
    {"PORT_CS_19", 19, 0xFFF00000, "Reserved 20:31", 0, kHex, kReqDefault, Layout::V1},
};
constexpr AdapterFieldRow kUsb3GenXReserved[] = {
    {"ADP_USB3_GX_CS_0", 0, 0x3FFF0000, "Reserved 16:29", 0},
    {"ADP_USB3_GX_CS_1", 1, 0x7F000000, "Reserved 24:30", 0},
    {"ADP_USB3_GX_CS_2", 2, 0x7F000000, "Reserved 24:30", 0},
    {"ADP_USB3_GX_CS_3", 3, 0xFFFFFFC0, "Reserved 6:31", 0},
    {"ADP_USB3_GX_CS_4", 4, 0xFFF80000, "Reserved 19:31", 0},
};
constexpr AdapterFieldRow kUsb3GenTReserved[] = {
    {"ADP_USB3_GT_CS_0", 0, 0xFF000000, "Reserved 24:31", 0},
    {"ADP_USB3_GT_CS_1", 1, 0xFFFFFF00, "Reserved 8:31", 0},
};
// Dwords 0 and 1 count from the start of one port's block, not from the capability, so the same
// two rows serve each port in turn.
constexpr AdapterFieldRow kGenTPortReserved[] = {
    {"ADP_USB3_GT_PORT_CS_0", 0, 0xFFC00000, "Reserved 22:31", 0},
    {"ADP_USB3_GT_PORT_CS_1", 1, 0x3FFFFE00, "Reserved 9:29", 0},
};
// Bit 23 of IN_ADP_DP_LOCAL_CAP is the one row here that expects 1. Dwords 9 to 13 exist in the
// set for version 2.0 alone, so their rows are marked V2.
constexpr AdapterFieldRow kDpInReserved[] = {
    {"IN_ADP_DP_CS_0", 0, 0x3F800000, "Reserved 23:29", 0, kHex, kReqDefault, Layout::V2},
    {"IN_ADP_DP_CS_1", 1, 0x00000780, "Reserved 7:10", 0, kHex, kReqDefault, Layout::V2},
    {"IN_ADP_DP_CS_1", 1, 0xFFFC0000, "Reserved 18:31", 0, kHex, kReqDefault, Layout::V2},
    {"IN_ADP_DP_CS_0", 0, 0x38000000, "Reserved 27:29", 0, kHex, kReqDefault, Layout::V1},
    {"IN_ADP_DP_CS_1", 1, 0xFFC00000, "Reserved 22:31", 0, kHex, kReqDefault, Layout::V1},
    {"IN_ADP_DP_CS_2", 2, 0x00000030, "Reserved 4:5", 0},
    {"IN_ADP_DP_CS_2", 2, 0x00E00000, "Reserved 21:23", 0},
    {"IN_ADP_DP_LOCAL_CAP", 4, 1u << 21, "Reserved 21:21", 0, kBin, kReqDefault, Layout::V2},
    {"IN_ADP_DP_LOCAL_CAP", 4, 0x003F0000, "Reserved 16:21", 0, kHex, kReqDefault, Layout::V1},
    {"IN_ADP_DP_LOCAL_CAP", 4, 1u << 23, "Reserved 23:23", 1},
    {"IN_ADP_DP_LOCAL_CAP", 4, 0xC0000000, "Reserved 30:31", 0},
    {"IN_ADP_DP_CS_8", 8, 0x3FFFFF00, "Reserved 8:29", 0},
    {"IN_ADP_DP_CS_9", 9, 0xFFFFFFF8, "Reserved 3:31", 0, kHex, kReqDefault, Layout::V2},
    {"IN_ADP_DP_CS_10", 10, 1u << 31, "Reserved 31:31", 0, kBin, kReqDefault, Layout::V2},
    {"IN_ADP_DP_CS_12", 12, 0xFFFF0000, "Reserved 16:31", 0, kHex, kReqDefault, Layout::V2},
    {"IN_ADP_DP_CS_13", 13, 0xFFFFFF80, "Reserved 7:31", 0, kHex, kReqDefault, Layout::V2},
};
// Not a copy of the DP IN table: CS_2 and the local capability reserve different bits, no row
// expects 1, and the whole of CS_8 is reserved.
constexpr AdapterFieldRow kDpOutReserved[] = {
    {"OUT_ADP_DP_CS_0", 0, 0x3F800000, "Reserved 23:29", 0, kHex, kReqDefault, Layout::V2},
    {"OUT_ADP_DP_CS_1", 1, 0x00000780, "Reserved 7:10", 0, kHex, kReqDefault, Layout::V2},
    {"OUT_ADP_DP_CS_1", 1, 0xFFFC0000, "Reserved 18:31", 0, kHex, kReqDefault, Layout::V2},
    {"OUT_ADP_DP_CS_0", 0, 0x38000000, "Reserved 27:29", 0, kHex, kReqDefault, Layout::V1},
    {"OUT_ADP_DP_CS_1", 1, 0xFFC00000, "Reserved 22:31", 0, kHex, kReqDefault, Layout::V1},
    {"OUT_ADP_DP_CS_2", 2, 0x00000007, "Reserved 0:2", 0},
    {"OUT_ADP_DP_CS_2", 2, 0x00000030, "Reserved 4:5", 0},
    {"OUT_ADP_DP_CS_2", 2, 1u << 7, "Reserved 7:7", 0, kBin},
    {"OUT_ADP_DP_CS_2", 2, 0xFF000000, "Reserved 24:31", 0},
    {"OUT_ADP_DP_LOCAL_CAP", 4, 1u << 21, "Reserved 21:21", 0, kBin, kReqDefault, Layout::V2},
    {"OUT_ADP_DP_LOCAL_CAP", 4, 0x003F0000, "Reserved 16:21", 0, kHex, kReqDefault, Layout::V1},
    {"OUT_ADP_DP_LOCAL_CAP", 4, 1u << 28, "Reserved 28:28", 0, kBin},
    {"OUT_ADP_DP_LOCAL_CAP", 4, 0xC0000000, "Reserved 30:31", 0},
    {"OUT_ADP_DP_CS_8", 8, 0xFFFFFFFF, "Reserved 0:31", 0},
};
constexpr AdapterFieldRow kDpOutAuxReserved[] = {
    {"OUT_AUX_ADP_DP_CS_0", 0, 0x3FFF0000, "Reserved 16:29", 0},
    {"OUT_AUX_ADP_DP_CS_0", 0, 1u << 31, "Reserved 31:31", 0, kBin},
    {"OUT_AUX_ADP_DP_CS_1", 1, 0xFFFFFFFE, "Reserved 1:31", 0},
};
// Dword 1 of the PCIe set is prepared for version 2.0 alone, which the V2 mark matches.
constexpr AdapterFieldRow kPcieReserved[] = {
    {"ADP_PCIE_CS_1", 1, 0xFFFFFFFE, "Reserved 1:31", 0, kHex, kReqDefault, Layout::V2},
};

// The flag and the count have to agree: no counters means 0 sets, counters mean at least 1. With
// ADP_CS_1 = 0x00080200 the flag is 1 and the count 2, which passes. With 0x00080000 the flag is 1
// and the count 0, which fails.
void CheckCounterSets(const RegisterSet& basic, unsigned adapter)
{
    const unsigned ccs = (basic.at(1) & kCcsBit) != 0 ? 1 : 0;
    const unsigned sets = cfgspace::FieldValue(basic.at(1), kMaxCounterSetsMask);
    ConfigLog().Info("Counters Configuration Space Flag is %ub.", ccs);
    if (ccs == 0) {
        // A mismatch is charged to two requirements: the one for this flag value, and 8.2.2.1.5,
        // which both failing branches share.
        if (!CheckAdapterField(sets, 0, adapter, kHex, "ADP_CS_1", "Max Counter Sets", USB4AssertionOf("8.2.2.1.3")))
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, USB4AssertionOf("8.2.2.1.5"));
    } else if (sets == 0) {
        LogRequirementFailure(USB4AssertionOf("8.2.2.1.4"),
                              "Adapter %u, Register %s, field %s, value %Xh not as expected (1 or higher).", adapter,
                              "ADP_CS_1", "Max Counter Sets", sets);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, USB4AssertionOf("8.2.2.1.5"));
    } else {
        LogPass("%s field Verified. \n%s field = %xh (1 or higher).", "Max Counter Sets", "Max Counter Sets", sets);
    }
    FlushOutput(true);
}

// With cs2 = 0x01100101 the sub-type is 01h, the version 01h and the protocol 10h, all of them
// listed. A protocol of 0Fh would give two error lines and a failed assertion, and the loop would
// still go on to any remaining field.
void CheckTypeFields(std::uint32_t cs2, unsigned adapter)
{
    for (const TypeField& field : kTypeFields) {
        const unsigned value = cfgspace::FieldValue(cs2, field.mask);
        const auto* end = field.defined + field.definedCount;
        // Comparing with end works because only the first definedCount entries are searched.
        if (std::find(field.defined, end, value) != end) {
            ConfigLog().Info("%s field is defined (%02xh).", field.name, value);
            LogPass("%s field Verified.", field.name);
        } else {
            ConfigLog().Write(TEST_STATUS_ERROR, field.failText, adapter, "ADP_CS_2", field.name, value);
            ConfigLog().Write(TEST_STATUS_ERROR, "%s %02xh is undefined.", field.name, value);
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, field.requirement);
        }
        FlushOutput(true);
    }
}

} // namespace

bool IsPcie(EUSB4AdapterType type) { return type == ADAPTER_TYPE_PCIE_DOWN || type == ADAPTER_TYPE_PCIE_UP; }
bool IsUsb3GenX(EUSB4AdapterType type)
{
    return type == ADAPTER_TYPE_USB3_GEN_X_DOWN || type == ADAPTER_TYPE_USB3_GEN_X_UP;
}
bool IsUsb3GenT(EUSB4AdapterType type)
{
    return type == ADAPTER_TYPE_USB3_GEN_T_DOWN || type == ADAPTER_TYPE_USB3_GEN_T_UP;
}

// A capability's offset is stored in the one before it, so the lookup goes one step back: index 2
// reads nextCapability of entry 1. Index 0 has no predecessor and takes the low byte of ADP_CS_1,
// so the basic set must have been read from the adapter first. An id that is not found takes that
// same path, so the result does not show that the capability is present.
unsigned short CapabilityOffset(const AdapterDefaultsRun& run, const AdapterUnderTest& adapter, ECapabilityID id)
{
    const std::optional<std::uint32_t> index = adapter.access.getCapabilityIndex(id);
    if (!index || *index == 0)
        return static_cast<unsigned short>(run.sets[SET_BASIC].at(1) & kNextCapabilityMask);
    return adapter.capabilities->at(*index - 1).nextCapability;
}

// Gives each set its dword entries, all 0, before anything is read. VerifyBasicRegisters and
// CapabilityOffset look up basic dwords with at(), which relies on these entries. Calling it again
// resets the listed dwords, so values from an earlier read are lost.
void BuildRegisterSets(AdapterDefaultsRun& run)
{
    struct Offsets
    {
        RegisterSetId set;
        unsigned first;
        // The last dword is included, so first equal to last stands for a single register.
        unsigned last;
        bool v2;
    };
    // A set takes several rows where its dwords have a gap or depend on the version. TMU is
    // prepared as 0, then 3 to 7, then 8 and 9 for version 2.0, which leaves 1 and 2 out.
    constexpr Offsets kOffsets[] = {
        {SET_BASIC, 1, 7, false},      {SET_TMU, 0, 0, false},        {SET_TMU, 3, 7, false},
        {SET_TMU, 8, 9, true},         {SET_LANE, 0, 2, false},       {SET_USB4_PORT, 0, 1, false},
        {SET_USB4_PORT, 18, 19, false}, {SET_DP_IN, 0, 8, false},     {SET_DP_IN, 9, 13, true},
        {SET_DP_OUT, 0, 8, false},     {SET_DP_OUT_AUX, 0, 1, false}, {SET_USB3_GEN_X, 0, 4, false},
        {SET_USB3_GEN_T, 0, 1, false}, {SET_GEN_T_PORT, 0, 1, false}, {SET_PCIE, 0, 0, false},
        {SET_PCIE, 1, 1, true},
    };
    for (const Offsets& offsets : kOffsets) {
        if (offsets.v2 && run.version != USB4_VERSION_2_0)
            continue;
        for (unsigned dword = offsets.first; dword <= offsets.last; ++dword)
            run.sets[offsets.set][dword] = 0;
    }
}

// Has to follow BuildRegisterSets and come before VerifyReservedFields, since the basic registers
// it reads into run.sets are used again there and in CapabilityOffset.
void VerifyBasicRegisters(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    RegisterSet& basic = run.sets[SET_BASIC];
    const unsigned n = adapter.number;
    ConfigLog().Info("\nVerifying Basic Configuration Registers...");
    // Refills the shared set for this adapter, so the checks below do not see the previous
    // adapter's values.
    ConfigurationSpaceAccess::getConfigSpaceBasicData(run.rut.get(), adapter.number, "PORT", basic);
    CheckCounterSets(basic, n);
    CheckTypeFields(basic.at(2), n);
    CheckAdapterRow(kAdapterCs2Top, basic, n);
    // Lane 0 adapters, and Lane 1 adapters when tbt3NotSupported is false, skip the two error bits
    // but still get the buffer rows.
    if (adapter.type == ADAPTER_TYPE_LANE) {
        if (!adapter.lane0 && run.tbt3NotSupported)
            CheckAdapterRows(kLane1ErrorRows, basic, n, run.version);
        CheckAdapterRows(kLaneBufferRows, basic, n, run.version);
    } else {
        CheckAdapterRows(kProtocolErrorRows, basic, n, run.version);
    }
    CheckAdapterRows(kEnableRows, basic, n, run.version);
}

// Apart from the Gen T port blocks this reads nothing itself: it judges what run.sets already
// holds, so the sets for this adapter must be filled beforehand. A type without a branch gets just
// the rows common to all adapters.
void VerifyReservedFields(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    const unsigned n = adapter.number;
    const EUSB4Version version = run.version;
    CheckReservedRows(kAllReserved, run.sets[SET_BASIC], n, version);
    const EUSB4AdapterType type = adapter.type;
    if (type == ADAPTER_TYPE_LANE) {
        CheckReservedRows(kTmuReserved, run.sets[SET_TMU], n, version);
        CheckReservedRows(kLaneReserved, run.sets[SET_LANE], n, version);
        // Without a USB4 Port Capability its presence check has already failed: no stale values are judged.
        if (adapter.lane0 && adapter.access.getCapabilityIndex(USB4_PORT_CAPABILITY))
            CheckReservedRows(kPortReserved, run.sets[SET_USB4_PORT], n, version);
    } else if (IsUsb3GenX(type)) {
        CheckReservedRows(kUsb3GenXReserved, run.sets[SET_USB3_GEN_X], n, version);
    } else if (IsUsb3GenT(type)) {
        CheckReservedRows(kUsb3GenTReserved, run.sets[SET_USB3_GEN_T], n, version);
        // The port count sits in bits 16 to 22, so a register value of 0x00020000 means two ports.
        // A count of 0 skips the loop and no port block is read.
        const unsigned ports = cfgspace::FieldValue(run.sets[SET_USB3_GEN_T].at(0), 0x007F0000);
        for (unsigned port = 0; port < ports; ++port) {
            // The port blocks follow the capability's own two dwords and take two dwords each.
            // With the capability at 0x20, port 0 starts at 0x22 and port 1 at 0x24.
            const auto base = static_cast<unsigned short>(CapabilityOffset(run, adapter, PROTOCOL_ADAPTER_CAPABILITY) +
                                                          2 + 2 * port);
            // Every port is read into the same set, so its rows must be checked before the next
            // pass overwrites it.
            ConfigurationSpaceAccess::getConfigSpaceBasicData(run.rut.get(), adapter.number, "PORT",
                                                              run.sets[SET_GEN_T_PORT], base);
            CheckReservedRows(kGenTPortReserved, run.sets[SET_GEN_T_PORT], n, version, "Gen T Port %u %s: %s", port);
        }
    } else if (type == ADAPTER_TYPE_DP_IN) {
        CheckReservedRows(kDpInReserved, run.sets[SET_DP_IN], n, version);
    } else if (type == ADAPTER_TYPE_DP_OUT) {
        CheckReservedRows(kDpOutReserved, run.sets[SET_DP_OUT], n, version);
    } else if (type == ADAPTER_TYPE_DP_OUT_AUX) {
        CheckReservedRows(kDpOutAuxReserved, run.sets[SET_DP_OUT_AUX], n, version);
    } else if (IsPcie(type)) {
        CheckReservedRows(kPcieReserved, run.sets[SET_PCIE], n, version);
    }
}

} // namespace adapterdefaults
