// The adapter default test's capability stage: the TMU, lane and USB4 Port
// capabilities of lane adapters (speeds from the VIF, link state against the
// link partner and lane 0 of the port) and the protocol adapter capabilities.
#include "fabrictests/configuration_space/AdapterDefaults.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/FormattedString.h"

namespace adapterdefaults {

namespace {

using cfgspace::Layout;

// Shared requirement for the TMU fields whose rows do not name one of their own. A failed row is
// reported under the requirement in that row, so a new field needs the right id here as well as
// the right mask.
constexpr auto kReqTmu = USB4AssertionOf("8.2.2.2.1");
// Columns are register name, dword offset inside the capability, bit mask, field name, expected
// value, display base, requirement and, for some rows, the layout. The expected value is written
// as if the field started at bit 0: Capability ID 3 under mask 0x0000FF00 means raw bits 0x0300 in
// dword 0. Rows marked Layout::V2 belong to the version 2.0 register layout.
constexpr AdapterFieldRow kTmuRows[] = {
    {"TMU_ADP_CS_0", 0, 0x0000FF00, "Capability ID", 3, kHex, USB4AssertionOf("8.2.2.2.6")},
    {"TMU_ADP_CS_3", 3, 1u << 29, "EnableUniDirectionalMode _UDM_", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_3", 3, 1u << 30, "Inter-Domain Time Responder _IDTR_", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_3", 3, 1u << 31, "Inter-Domain Time Initiator _IDTI_", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_4", 4, 0x0000FFFF, "RX TSNOS Counter", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_4", 4, 0xFFFF0000, "TX TSNOS Counter", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_5", 5, 0x0000FFFF, "RX Packet Counter", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_5", 5, 0xFFFF0000, "TX Packet Counter", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_7", 7, 0x000003FF, "Lost TSNOS Counter", 0, kHex, kReqTmu},
    {"TMU_ADP_CS_7", 7, 0x000FFC00, "Lost Packet Counter", 0, kHex, kReqTmu},
    {"TMU_ADP_CS_7", 7, 0x3FF00000, "Bad Packet Counter", 0, kHex, kReqTmu},
    {"TMU_ADP_CS_6", 6, 1u << 1, "Disable Time Sync _DTS", 0, kBin, kReqTmu},
    {"TMU_ADP_CS_8", 8, 0x00007FFF, "Replenish Timeout", 0, kHex, kReqTmu, Layout::V2},
    {"TMU_ADP_CS_8", 8, 1u << 15, "Enable Enhanced Uni-Directional Mode _EUDM_", 0, kBin, kReqTmu, Layout::V2},
    {"TMU_ADP_CS_8", 8, 0x03FF0000, "Replenish Threshold", 0, kHex, kReqTmu, Layout::V2},
    {"TMU_ADP_CS_9", 9, 0x000000FF, "ReplenishN", 0, kHex, kReqTmu, Layout::V2},
    {"TMU_ADP_CS_9", 9, 0x0000FF00, "DirSwitchN", 0, kHex, kReqTmu, Layout::V2},
    {"TMU_ADP_CS_9", 9, 0xFFFF0000, "AdapterTimeSyncInterval", 0, kHex, kReqTmu, Layout::V2},
};

constexpr auto kReqLane = USB4AssertionOf("8.2.2.3.1");
// The speed and width masks serve two registers: on LANE_ADP_CS_0 they pick the supported values,
// on LANE_ADP_CS_1 the current speed and negotiated width. Changing one affects both sets of
// checks.
constexpr std::uint32_t kSpeedsMask = 0x000F0000;
constexpr std::uint32_t kWidthsMask = 0x03F00000;
constexpr std::uint32_t kStateMask = 0x3C000000;
// Field values are compared after shifting down to bit 0. The state field starts at bit 26, so CL0
// as 2 stands for raw bits 0x08000000 in LANE_ADP_CS_1.
constexpr unsigned kStateCl0 = 2;
// The speed codes are one bit each within the four-bit field that starts at bit 16. Bit 19 gives
// 0x8 for Gen 2 and bit 18 gives 0x4 for Gen 3, so the faster speed has the smaller number and the
// codes must not be compared by size.
constexpr unsigned kSpeedGen2 = 0x8;
constexpr unsigned kSpeedGen3 = 0x4;
// Counted from bit 20, the width codes follow the same pattern: bit 22 gives 0x04 for three
// transmitters and bit 23 gives 0x08 for three receivers. WidthSeenFromPartner swaps these two.
constexpr unsigned kWidthThreeTx = 0x04;
constexpr unsigned kWidthThreeRx = 0x08;
// Kept apart from the other lane rows because it is checked before the VIF look-up, which can
// throw and end the stage. The Capability ID result is then already recorded.
constexpr AdapterFieldRow kLaneCapabilityId{"LANE_ADP_CS_0", 0, 0x0000FF00, "Capability ID", 1, kHex,
                                            USB4AssertionOf("8.2.2.3.4")};
// Covers the fixed defaults in bits 4 to 15 of LANE_ADP_CS_1. The speed and width fields in bits
// 16 to 25 depend on the link, so CheckLinkState handles them between this table and
// kLaneTailRows.
constexpr AdapterFieldRow kLaneCs1Rows[] = {
    {"LANE_ADP_CS_1", 1, 0x000003F0, "Target Link Width", 1, kHex, kReqLane},
    {"LANE_ADP_CS_1", 1, 1u << 10, "CL0s Enable", 0, kBin, kReqLane},
    {"LANE_ADP_CS_1", 1, 1u << 11, "CL1 Enable", 0, kBin, kReqLane},
    {"LANE_ADP_CS_1", 1, 1u << 12, "CL2 Enable", 0, kBin, kReqLane},
    {"LANE_ADP_CS_1", 1, 1u << 14, "Lane Disable _LD_", 0, kBin, kReqLane},
    {"LANE_ADP_CS_1", 1, 1u << 15, "Lane Bonding _LB_", 0, kBin, kReqLane},
};
constexpr AdapterFieldRow kLaneTailRows[] = {
    {"LANE_ADP_CS_1", 1, 1u << 30, "PM Secondary _PMS_", 1, kBin, kReqLane},
    {"LANE_ADP_CS_2", 2, 0x007F0000, "Logical Layer Errors Enable", 0, kHex, kReqLane},
};

constexpr auto kReqPort = USB4AssertionOf("8.2.2.4.1");
// Holds the fixed values of dwords 0 and 1. CheckUsb4Port tests dwords 2 to 17 in a loop and works
// out the expected bits of dword 18 from the link, then goes on to kPortCs19Rows.
constexpr AdapterFieldRow kPortRows[] = {
    {"PORT_CS_0", 0, 0x0000FF00, "Capability ID", 6, kHex, USB4AssertionOf("8.2.2.4.4")},
    {"PORT_CS_1", 1, 0x000000FF, "Address", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 0x0000FF00, "Length", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 0x00070000, "Target", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 0x00F00000, "Re-timer Index", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 1u << 24, "WnR", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 1u << 25, "No Response _NR_", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 1u << 26, "Result Code _RC_", 0, kHex, kReqPort},
    {"PORT_CS_1", 1, 1u << 31, "Pending _PND_", 0, kBin, kReqPort},
};
constexpr AdapterFieldRow kPortCs19Rows[] = {
    {"PORT_CS_19", 19, 1u << 0, "Downstream Port Reset _DPR_", 0, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 1, "Request RS-FEC Gen 2 _RS2_", 1, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 2, "Request RS-FEC Gen 3 _RS3_", 1, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 3, "USB4 Port is Configured _PC_", 0, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 4, "USB4 Port is Inter-Domain _PID_", 0, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 24, "StartAsymmetricFlow", 0, kBin, kReqPort, Layout::V2},
    {"PORT_CS_19", 19, 1u << 16, "Enable Wake on Connect", 0, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 17, "Enable Wake on Disconnect", 0, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 18, "Enable Wake on USB4 Wake", 1, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 19, "Enable Wake on Inter-Domain", 0, kBin, kReqPort},
    {"PORT_CS_19", 19, 1u << 30, "Initiate Gen 4 Link Recovery _ILR_", 0, kBin, kReqPort, Layout::V2},
    {"PORT_CS_19", 19, 1u << 31, "Enable Gen 4 Link Recovery _ELR_", 0, kBin, kReqPort, Layout::V2},
};
// Both names are used in two branches of CheckUsb4Port, so they are defined once to keep the
// reported field text identical.
constexpr const char* kRe2 = "RS-FEC Enabled _Gen 2_ _RE2_";
constexpr const char* kRe3 = "RS-FEC Enabled _Gen 3_ _RE3_";

constexpr AdapterFieldRow kPcieRows[] = {
    {"ADP_PCIE_CS_0", 0, 0x0000FF00, "Capability ID", 4, kHex, USB4AssertionOf("8.2.2.7.4")},
    {"ADP_PCIE_CS_0", 0, 1u << 31, "Path Enable _PE_", 0, kBin, USB4AssertionOf("8.2.2.7.1")},
    {"ADP_PCIE_CS_1", 1, 1u << 0, "Extended Encapsulation _EE_", 0, kBin, USB4AssertionOf("8.2.2.7.1"), Layout::V2},
};

// USB3 Gen X rows by the set-ups they run in.
struct SetupRow
{
    AdapterFieldRow row;
    bool inHostSetup;   // set-up type 0
    bool inDeviceSetup; // set-up type 13
    // When true, the two flags above no longer matter. A set-up that is neither the host nor the
    // device one, such as the hub set-up, runs just the rows with this flag.
    bool everywhere;
};
constexpr auto kReqGx = USB4AssertionOf("8.2.2.5.1.1");
// The three rows of dword 0 run in any set-up. The bandwidth and Host Controller Ack rows run in
// the device set-up alone, while the Connection Manager Request and Scale rows run in both the
// host and the device set-up.
constexpr SetupRow kUsb3GenXRows[] = {
    {{"ADP_USB3_GX_CS_0", 0, 0x0000FF00, "Capability ID", 4, kHex, USB4AssertionOf("8.2.2.5.1.4")}, true, true, true},
    {{"ADP_USB3_GX_CS_0", 0, 1u << 30, "Valid _V_", 0, kBin, kReqGx}, true, true, true},
    {{"ADP_USB3_GX_CS_0", 0, 1u << 31, "Path Enable _PE_", 0, kBin, kReqGx}, true, true, true},
    {{"ADP_USB3_GX_CS_1", 1, 0x00000FFF, "Consumed Upstream Bandwidth", 0, kHex, USB4AssertionOf("8.2.2.5.1.8")},
     false, true, false},
    {{"ADP_USB3_GX_CS_1", 1, 0x00FFF000, "Consumed Downstream Bandwidth", 0, kHex, USB4AssertionOf("8.2.2.5.1.10")},
     false, true, false},
    {{"ADP_USB3_GX_CS_1", 1, 1u << 31, "Host Controller Ack _HCA_", 0, kBin, USB4AssertionOf("8.2.2.5.1.12")}, false,
     true, false},
    {{"ADP_USB3_GX_CS_2", 2, 0x00000FFF, "Allocated Upstream Bandwidth", 0, kHex, USB4AssertionOf("8.2.2.5.1.14")},
     false, true, false},
    {{"ADP_USB3_GX_CS_2", 2, 0x00FFF000, "Allocated Downstream Bandwidth", 0, kHex, USB4AssertionOf("8.2.2.5.1.16")},
     false, true, false},
    {{"ADP_USB3_GX_CS_2", 2, 1u << 31, "Connection Manager Request _CMR_", 0, kBin, kReqGx}, true, true, false},
    {{"ADP_USB3_GX_CS_3", 3, 0x0000003F, "Scale", 0, kBin, USB4AssertionOf("8.2.2.5.1.17")}, true, true, false},
};

constexpr auto kReqGt = USB4AssertionOf("8.2.2.5.2.1");
// Separate from kGenTHostRows because the Capability ID is checked in any set-up, the host rows in
// the host set-up alone.
constexpr AdapterFieldRow kGenTCapabilityId{"ADP_USB3_GT_CS_0", 0, 0x0000FF00, "Capability ID", 4, kHex,
                                            USB4AssertionOf("8.2.2.5.2.4")};
constexpr AdapterFieldRow kGenTHostRows[] = {
    {"ADP_USB3_GT_CS_0", 0, 1u << 23, "Gen X Adapter Coupled _XAC_", 0, kBin, USB4AssertionOf("8.2.2.5.2.5")},
    {"ADP_USB3_GT_CS_1", 1, 0x000000FF, "Bundle Weight", 0, kHex, kReqGt},
};
// Dword numbers here count from the start of one port's own two-dword block, not from the start of
// the capability. VerifyUsb3GenT reads that block afresh for each port and applies the same rows
// to it.
constexpr AdapterFieldRow kGenTPortRows[] = {
    {"ADP_USB3_GT_PORT_CS_0", 0, 0x0000000F, "Port Link State _PLS_", 5, kHex, kReqGt},
    {"ADP_USB3_GT_PORT_CS_1", 1, 0x00000007, "Active Tx Link Rate", 0, kHex, kReqGt},
    {"ADP_USB3_GT_PORT_CS_1", 1, 0x00000038, "Active Rx Link Rate", 0, kHex, kReqGt},
    {"ADP_USB3_GT_PORT_CS_1", 1, 1u << 7, "U2CL2 Enable _U2CL2_", 0, kBin, kReqGt},
    {"ADP_USB3_GT_PORT_CS_1", 1, 1u << 8, "Link Commands Aggregation Enable _LCAE_", 0, kBin, kReqGt},
    {"ADP_USB3_GT_PORT_CS_1", 1, 1u << 30, "Valid _V_", 0, kBin, kReqGt},
    {"ADP_USB3_GT_PORT_CS_1", 1, 1u << 31, "Path Enable _PE_", 0, kBin, kReqGt},
};
// Checked outside the host set-up only, so it cannot sit in kGenTPortRows, which run for any
// set-up.
constexpr AdapterFieldRow kGenTPortAvailable{"ADP_USB3_GT_PORT_CS_1", 1, 1u << 6, "Gen T Port Not Available _PNA_", 0,
                                             kBin, kReqGt};

// The DP capabilities: exact rows, then the version's Protocol Adapter Version, the ranges and the zero dwords.
struct DpTables
{
    const char* heading;
    std::span<const AdapterFieldRow> head;
    // Register name used in the reports for the version and range checks, which VerifyDp makes on
    // dword 4 of the capability.
    const char* localCap;
    EUSB4_Assertions versionRequirement;
    // Asserted in addition to versionRequirement when the Protocol Adapter Version is wrong, so
    // one bad value is reported against two requirements.
    EUSB4_Assertions versionFailRequirement;
    EUSB4_Assertions rangeRequirement;
    // Rows checked after the ranges. In both tables they are further fields of dword 4, the same
    // local capability register.
    std::span<const AdapterFieldRow> tail;
    // Names for dwords 5, 6 and 7, in that order, because VerifyDp indexes the array with the
    // dword number minus 5. Reordering the names would attach a result to the wrong register.
    const char* zeroRegisters[3];
    // Pass text for dword 7 alone, used as a format string with the register name and then the
    // dword number. The DP IN and DP OUT wordings differ, so the text is part of the table.
    const char* dword7Pass;
};
constexpr auto kReqDpIn = USB4AssertionOf("8.2.2.6.1.1");
constexpr AdapterFieldRow kDpInHead[] = {
    {"IN_ADP_DP_CS_0", 0, 0x0000FF00, "Capability ID", 4, kHex, USB4AssertionOf("8.2.2.6.1.5")},
    {"IN_ADP_DP_CS_0", 0, 0x07FF0000, "Video HopID", 9, kHex, USB4AssertionOf("8.2.2.6.1.6")},
    {"IN_ADP_DP_CS_0", 0, 1u << 30, "AUX Enable _AE_", 0, kBin, kReqDpIn},
    {"IN_ADP_DP_CS_0", 0, 1u << 31, "Video Enable _VE_", 0, kBin, kReqDpIn},
    {"IN_ADP_DP_CS_1", 1, 0x000007FF, "AUX Tx HopID", 8, kHex, USB4AssertionOf("8.2.2.6.1.9")},
    {"IN_ADP_DP_CS_1", 1, 0x003FF800, "AUX Rx HopID", 8, kHex, USB4AssertionOf("8.2.2.6.1.10")},
    {"IN_ADP_DP_CS_2", 2, 1u << 3, "SW Link Init _SWLI_", 0, kBin, kReqDpIn},
    {"IN_ADP_DP_CS_2", 2, 1u << 20, "CM BW Allocation Mode Support _CMMS_", 0, kBin, kReqDpIn, Layout::V2},
    {"IN_ADP_DP_CS_3", 3, 1u << 9, "HPD Output Clear _HPDC_", 0, kBin, kReqDpIn},
    {"IN_ADP_DP_CS_3", 3, 1u << 10, "HPD Output Set _HPDS_", 0, kBin, kReqDpIn},
};
constexpr AdapterFieldRow kDpInTail[] = {
    {"IN_ADP_DP_LOCAL_CAP", 4, 1u << 27, "LTTPR Not Supported", 0, kBin, USB4AssertionOf("8.2.2.6.1.24"), Layout::V2},
    {"IN_ADP_DP_LOCAL_CAP", 4, 1u << 28, "DP IN BW Allocation Mode Support", 1, kBin, USB4AssertionOf("8.2.2.6.1.25"),
     Layout::V2},
};
constexpr auto kReqDpOut = USB4AssertionOf("8.2.2.6.2.16");
constexpr AdapterFieldRow kDpOutHead[] = {
    {"OUT_ADP_DP_CS_0", 0, 0x0000FF00, "Capability ID", 4, kHex, USB4AssertionOf("8.2.2.6.2.3")},
    {"OUT_ADP_DP_CS_0", 0, 0x07FF0000, "Video HopID", 9, kHex, USB4AssertionOf("8.2.2.6.2.4")},
    {"OUT_ADP_DP_CS_0", 0, 1u << 30, "AUX Enable _AE_", 0, kBin, kReqDpOut},
    {"OUT_ADP_DP_CS_0", 0, 1u << 31, "Video Enable _VE_", 0, kBin, kReqDpOut},
    {"OUT_ADP_DP_CS_1", 1, 0x000007FF, "AUX Tx HopID", 8, kHex, USB4AssertionOf("8.2.2.6.2.7")},
    {"OUT_ADP_DP_CS_1", 1, 0x003FF800, "AUX Rx HopID", 8, kHex, USB4AssertionOf("8.2.2.6.2.8")},
    {"OUT_ADP_DP_CS_2", 2, 1u << 3, "SW Link Init _SWLI_", 0, kBin, kReqDpOut},
};
constexpr AdapterFieldRow kDpOutTail[] = {
    {"OUT_ADP_DP_LOCAL_CAP", 4, 1u << 23, "Reserved 23:23", 1, kBin, kReqDpOut},
    {"OUT_ADP_DP_LOCAL_CAP", 4, 1u << 26, "Secondary Split Capability", 1, kBin, USB4AssertionOf("8.2.2.6.2.19"),
     Layout::V2},
    {"OUT_ADP_DP_LOCAL_CAP", 4, 1u << 27, "LTTPR Not Supported", 0, kBin, USB4AssertionOf("8.2.2.6.2.20"), Layout::V2},
};
// Initialised by position, so the order must follow the members of DpTables. The three
// requirements in the middle share one type, and the compiler would accept them swapped.
constexpr DpTables kDpIn{"Verifying DP IN Adapter Configuration Capability...",
                         kDpInHead,
                         "IN_ADP_DP_LOCAL_CAP",
                         USB4AssertionOf("8.2.2.6.1.15"),
                         USB4AssertionOf("8.2.2.6.1.19"),
                         kReqDpIn,
                         kDpInTail,
                         {"IN_ADP_DP_REMOTE_CAP", "IN_ADP_DP_STATUS", "IN_ADP_DP_COMMON_CAP"},
                         "%s register (DW%u) is 0h Verified."};
constexpr DpTables kDpOut{"Verifying DP OUT Adapter Configuration Capability...",
                          kDpOutHead,
                          "OUT_ADP_DP_LOCAL_CAP",
                          USB4AssertionOf("8.2.2.6.2.11"),
                          USB4AssertionOf("8.2.2.6.2.15"),
                          kReqDpOut,
                          kDpOutTail,
                          {"OUT_ADP_DP_REMOTE_CAP", "OUT_ADP_DP_STATUS_CTRL", "OUT_ADP_DP_COMMON_CAP"},
                          "%s registers (DW%u) is 0h Verified."};
constexpr AdapterFieldRow kDpOutAuxRows[] = {
    {"OUT_AUX_ADP_DP_CS_0", 0, 0x0000FF00, "Capability ID", 4, kHex, USB4AssertionOf("8.2.2.6.3.4")},
    {"OUT_AUX_ADP_DP_CS_0", 0, 1u << 30, "AUX Enable _AE_", 0, kHex, USB4AssertionOf("8.2.2.6.3.1")},
};

// Reads one capability of the adapter into the slot of run.sets chosen by id and returns a
// reference to that slot, not a copy. A later read into the same id changes what earlier
// references see. CheckSupportedSpeedsAndWidths and CheckLinkState rely on the slot and take the
// lane registers from run.sets without reading again.
RegisterSet& ReadSet(AdapterDefaultsRun& run, const AdapterUnderTest& adapter, RegisterSetId id, ECapabilityID capability)
{
    ConfigurationSpaceAccess::getConfigSpaceBasicData(run.rut.get(), adapter.number, "PORT", run.sets[id],
                                                      CapabilityOffset(run, adapter, capability));
    return run.sets[id];
}

void Heading(const char* text)
{
    ConfigLog().Info("");
    ConfigLog().Info(text);
}

// A Lane 1 adapter's field against its Lane 0 adapter's; a Lane 0 adapter keeps its own.
void AgainstLaneZero(const AdapterUnderTest& adapter, unsigned value, unsigned& lane0Value, const char* reg,
                     const char* field, EUSB4_Assertions requirement)
{
    // On a Lane 0 adapter nothing is compared; its value is stored in run.lane0 through the
    // reference. The Lane 0 adapter must therefore be verified before its Lane 1 adapter, which is
    // compared with whatever was stored last.
    if (adapter.lane0) {
        lane0Value = value;
        return;
    }
    if (CheckAdapterField(value, lane0Value, adapter.number, kHex, reg, field, requirement))
        LogPass("%s field is the same as Lane 0 Verified.", field);
    else
        ConfigLog().Write(TEST_STATUS_ERROR, "%s field is NOT the same as Lane 0.", field);
}

// What the VIF says about one port's speed. The defaults describe a port without asymmetric
// support, and ReadVifSpeed returns them unchanged for a maximum speed below 2.
struct VifSpeed
{
    // Compared by size: a value other than 0 makes the Gen 3 bit expected and 2 or more makes the
    // Gen 4 bit expected. With 1, for example, Gen 3 must be set and, under version 2.0, Gen 4
    // must be clear.
    unsigned maxSpeed = 0;
    // True when both asymmetric fields were found in the VIF, whatever they say. It means that
    // threeTx and threeRx can be used as expected values, not that the port supports asymmetric
    // links.
    bool asymmetric = false;
    unsigned threeTx = 0;
    unsigned threeRx = 0;
};

// Looks up the VIF entry of the port this adapter belongs to and moves run.vifPort on after a Lane
// 1 adapter. Call it once per lane adapter, in adapter order: an extra or missing call would shift
// the index and pair later adapters with another port's entry.
VifSpeed ReadVifSpeed(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    // This adapter's look-ups keep the index; a Lane 1 adapter moves it on to the next port.
    const std::uint8_t portIndex = run.vifPort;
    const auto lookup = [&run, portIndex](const char* key) -> std::optional<std::uint32_t> {
        // A run without a VIF gives the same empty result as a missing key. The caller then
        // reports the adapter as not found and the checked access throws.
        if (run.vif == nullptr)
            return std::nullopt;
        return getVIFNumericValueForRouterPort(*run.vif, run.component, portIndex, key);
    };
    const unsigned n = adapter.number;
    const std::optional<std::uint32_t> maxSpeed = lookup("vif:USB4_Max_Speed");
    if (!maxSpeed)
        ConfigLog().Write(TEST_STATUS_FAIL,
                          "Adapter %u was not found in VIF. UUT reports Adapter %u incorrectly (Should not be a Lane "
                          "Adapter).",
                          n, n);
    // A lane adapter the VIF lacks ends the test here: the checked access throws.
    VifSpeed speed{maxSpeed.value()};
    ConfigLog().Info("VIF field %s for Adapter %u found.  Value = %u.", "vif:USB4_Max_Speed", n, speed.maxSpeed);
    // The index moves before the early return below, so a port with a low maximum speed is still
    // counted. Later look-ups in this call use the copy in portIndex and stay on the current port.
    // Starting at index 0, adapters 1 and 2 both read entry 0 and adapter 3 reads entry 1, if 1
    // and 3 are Lane 0 adapters.
    if (!adapter.lane0)
        ++run.vifPort;
    if (speed.maxSpeed < 2)
        return speed;
    const std::optional<std::uint32_t> tx = lookup("vif:USB4_Asymmetric_3_Tx_Support");
    const std::optional<std::uint32_t> rx = lookup("vif:USB4_Asymmetric_3_Rx_Support");
    if (!tx)
        ConfigLog().Write(TEST_STATUS_FAIL, "VIF field %s was not found.", "vif:USB4_Asymmetric_3_Tx_Support");
    if (!rx)
        ConfigLog().Write(TEST_STATUS_FAIL, "VIF field %s was not found.", "vif:USB4_Asymmetric_3_Rx_Support");
    // Both fields are needed. If one is missing, its failure is already logged and asymmetric
    // stays false, so the Gen 4 asymmetric bits are not compared with a value the VIF did not
    // give.
    if (tx && rx) {
        ConfigLog().Info("Asymmetric VIF fields for Adapter %u found.\nAsymmetric 3 Tx is %s\tAsymmetric 3 Rx is %s", n,
                         *tx != 0 ? "supported" : "NOT supported", *rx != 0 ? "supported" : "NOT supported");
        speed.asymmetric = true;
        speed.threeTx = *tx != 0 ? 1 : 0;
        speed.threeRx = *rx != 0 ? 1 : 0;
    }
    return speed;
}

// Checks a single bit of a dword. The text is a format string that must hold one %s, which
// fieldName fills to make the name shown in the report.
void CheckBit(const RegisterSet& set, unsigned dword, unsigned bit, unsigned expected, unsigned adapter,
              const char* reg, const char* text, const char* fieldName, EUSB4_Assertions requirement,
              const char* suffix = kBin)
{
    const CFormattedString name(text, fieldName);
    CheckAdapterField((set.at(dword) >> bit) & 1u, expected, adapter, suffix, reg, name.Text(), requirement);
}

// Needs run.sets[SET_LANE] to hold this adapter's lane capability already. All its checks are on
// dword 0, with expected values taken from the VIF, the USB4 version and the set-up.
void CheckSupportedSpeedsAndWidths(AdapterDefaultsRun& run, const AdapterUnderTest& adapter, const VifSpeed& vif)
{
    const RegisterSet& lane = run.sets[SET_LANE];
    const unsigned n = adapter.number;
    const char* reg = "LANE_ADP_CS_0";
    const char* speeds = "Supported Link Speeds";
    // In the hub set-up, or with the DROM disabled, the Gen 3 bit must be set whatever the VIF
    // says. The Gen 2 bit must be set in all cases, so there the rule changes only the requirement
    // that is reported.
    const bool hubRule = run.setupType == AN_HUB_UFP2 || adapter.dromDisabled;
    // The conditional binds more loosely than ||, so this reads as (hubRule || maxSpeed != 0) ? 1
    // : 0. The expected value is 0 only for a VIF speed of 0 with no hub rule.
    CheckBit(lane, 0, 18, hubRule || vif.maxSpeed != 0 ? 1 : 0, n, reg, "%s Gen 3 (bit 18)", speeds,
             (hubRule ? USB4AssertionOf("8.2.2.3.7") : USB4AssertionOf("8.2.2.3.5")));
    CheckBit(lane, 0, 19, 1, n, reg, "%s Gen 2 (bit 19)", speeds, (hubRule ? USB4AssertionOf("8.2.2.3.8") : USB4AssertionOf("8.2.2.3.6")));
    if (run.version == USB4_VERSION_2_0)
        CheckBit(lane, 0, 17, vif.maxSpeed >= 2 ? 1 : 0, n, reg, "%s Gen 4 (bit 17)", speeds,
                 (run.setupType == AN_HUB_UFP2 ? USB4AssertionOf("8.2.2.3.25") : USB4AssertionOf("8.2.2.3.24")));
    // Compares the whole four-bit field, bits 16 to 19, so a difference between the lanes in a
    // reserved bit counts too.
    AgainstLaneZero(adapter, cfgspace::FieldValue(lane.at(0), kSpeedsMask), run.lane0.supportedSpeeds, reg, speeds,
                    USB4AssertionOf("8.2.2.3.9"));
    // Bit 17 is the Gen 4 bit in version 2.0 and reserved before it. The reserved check therefore
    // covers bit 16 alone or bits 16 and 17 together.
    if (run.version == USB4_VERSION_2_0)
        CheckBit(lane, 0, 16, 0, n, reg, "%s Rsvd bit 16", speeds, kReqLane);
    else
        CheckAdapterField(cfgspace::FieldValue(lane.at(0), 0x00030000), 0, n, kHex, reg,
                          CFormattedString("%s Rsvd bits 16-17", speeds).Text(), kReqLane);

    const char* widths = "Supported Link Widths";
    CheckBit(lane, 0, 20, 1, n, reg, "%s x1 Link Width (bit 20)", widths, USB4AssertionOf("8.2.2.3.11"));
    CheckBit(lane, 0, 21, 1, n, reg, "%s x2 Link Width (bit 21)", widths, USB4AssertionOf("8.2.2.3.12"));
    AgainstLaneZero(adapter, cfgspace::FieldValue(lane.at(0), kWidthsMask), run.lane0.supportedWidths, reg, widths,
                    USB4AssertionOf("8.2.2.3.13"));
    // The same split applies to the widths. Version 2.0 gives bits 22 and 23 to asymmetric support
    // and leaves 24 and 25 reserved; earlier versions reserve all four, hence the masks 0x03000000
    // and 0x03C00000.
    if (run.version == USB4_VERSION_2_0) {
        if (vif.asymmetric) {
            const char* g4as = "Gen 4 Asymmetric Support _G4AS_";
            CheckBit(lane, 0, 22, vif.threeTx, n, reg, "%s Support 3 TX (bit 22)", g4as, USB4AssertionOf("8.2.2.3.26"));
            CheckBit(lane, 0, 23, vif.threeRx, n, reg, "%s Support 3 RX (bit 23)", g4as, USB4AssertionOf("8.2.2.3.27"));
        }
        CheckAdapterField(cfgspace::FieldValue(lane.at(0), 0x03000000), 0, n, kHex, reg,
                          CFormattedString("%s Rsvd bits 24-25", "Supported Link Widths _SLW_").Text(), kReqLane);
    } else {
        CheckAdapterField(cfgspace::FieldValue(lane.at(0), 0x03C00000), 0, n, kHex, reg,
                          CFormattedString("%s Rsvd bits 22-25", widths).Text(), kReqLane);
    }
}

// What sits at the other end of the adapter's link. None means there is no known partner to
// compare with, and AgainstPartner then does nothing.
enum class Partner
{
    None,
    Host,
    Device,
};

Partner LinkPartner(const AdapterDefaultsRun& run, unsigned adapter)
{
    // A port is known by its Lane 0 adapter number, and its Lane 1 adapter is the next number.
    // With upstreamAdapter 1, adapters 1 and 2 both match.
    const auto pairOf = [adapter](unsigned lane0) { return adapter == lane0 || adapter == lane0 + 1; };
    // A hub has both kinds of partner: the host on its upstream port and the device on the port in
    // hubDfp. The upstream port is tested first and would win if both named the same adapter.
    if ((run.setupType == AN_HUB_UFP2 || run.setupType == AN_DEV_UFP1) && pairOf(run.upstreamAdapter))
        return Partner::Host;
    if ((run.setupType == AN_HUB_UFP2 && pairOf(run.hubDfp)) || (run.setupType == AN_HOST_DFP1 && pairOf(run.hostPort)))
        return Partner::Device;
    return Partner::None;
}

// Returns the adapter's Current Link Speed.
// A link field against the link partner's: the texts name the partner, with the relation the field
// has to it when verified and when not.
void AgainstPartner(Partner partner, unsigned value, unsigned expected, unsigned n, const char* reg, const char* field,
                    const char* verified, const char* differs, EUSB4_Assertions requirement)
{
    if (partner == Partner::None)
        return;
    const char* who = partner == Partner::Host ? "Host Adapter" : "Compliance Device Adapter";
    if (CheckAdapterField(value, expected, n, kHex, reg, field, requirement))
        LogPass("%s field is %s %s Verified.", field, verified, who);
    else
        ConfigLog().Write(TEST_STATUS_ERROR, "%s field is NOT %s %s.", field, differs, who);
}

// Compares current speed and negotiated width with the link partner and with Lane 0 of the port,
// using the lane registers already in run.sets. The speed is returned because CheckUsb4Port needs
// it to decide which RS-FEC bit should be set.
unsigned CheckLinkState(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    const RegisterSet& lane = run.sets[SET_LANE];
    const unsigned n = adapter.number;
    const char* reg = "LANE_ADP_CS_1";
    const unsigned speed = cfgspace::FieldValue(lane.at(1), kSpeedsMask);
    const unsigned width = cfgspace::FieldValue(lane.at(1), kWidthsMask);
    const Partner partner = LinkPartner(run, n);
    const bool host = partner == Partner::Host;
    constexpr const char* kSpeed = "Current Link Speed";
    constexpr const char* kWidth = "Negotiated Link Width";
    // Without a partner the expected value falls back to the device's, which does no harm because
    // AgainstPartner returns before using it.
    AgainstPartner(partner, speed, host ? run.hostSpeed : run.deviceSpeed, n, reg, kSpeed, "same as", "the same as",
                   USB4AssertionOf("8.2.2.3.19"));
    AgainstLaneZero(adapter, speed, run.lane0.currentSpeed, reg, kSpeed, USB4AssertionOf("8.2.2.3.20"));
    // Speed must equal the partner's, but width must mirror it: a partner with three transmitters
    // (0x04) means three receivers on this side (0x08).
    AgainstPartner(partner, width, WidthSeenFromPartner(host ? run.hostWidth : run.deviceWidth), n, reg, kWidth,
                   "according to the", "according to the", USB4AssertionOf("8.2.2.3.21"));
    AgainstLaneZero(adapter, width, run.lane0.negotiatedWidth, reg, kWidth, USB4AssertionOf("8.2.2.3.22"));
    return speed;
}

void CheckUsb4Port(AdapterDefaultsRun& run, const AdapterUnderTest& adapter, unsigned state, unsigned speed)
{
    Heading("Verifying USB4 Port Capability...");
    // A Lane 0 adapter without this capability leaves here with just the heading logged, before
    // anything is read.
    if (!adapter.access.getCapabilityIndex(USB4_PORT_CAPABILITY))
        return;
    const RegisterSet& port = ReadSet(run, adapter, SET_USB4_PORT, USB4_PORT_CAPABILITY);
    const unsigned n = adapter.number;
    CheckAdapterRows(kPortRows, port, n, run.version);
    const unsigned short offset = CapabilityOffset(run, adapter, USB4_PORT_CAPABILITY);
    bool allZero = true;
    // Dwords 2 to 17 are the sixteen data dwords, reported as Data[0] to Data[15], hence the dword
    // - 2. They are read one by one from the capability's offset. Each nonzero one is reported
    // separately, while a single pass line covers them all.
    for (unsigned dword = 2; dword <= 17; ++dword) {
        unsigned int value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(run.rut.get(), adapter.number, "PORT",
                                               static_cast<unsigned short>(offset + dword), &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        if (value != 0) {
            allZero = false;
            LogRequirementFailure(kReqPort, "Adapter %u, Register PORT_CS_%u, field Data[%u], value %Xh not as expected (0h)",
                                  n, dword, dword - 2, value);
        }
    }
    if (allZero)
        LogPass("%s fields are 0h Verified.", "Data _15:0_");
    // Bits 11 and 12 of PORT_CS_18 have no fixed default. Their expected values come from the lane
    // state and speed passed in by VerifyLaneAdapter.
    const unsigned re2 = (port.at(18) >> 11) & 1u;
    const unsigned re3 = (port.at(18) >> 12) & 1u;
    // In CL0 exactly one bit must be set: speed 0x8 expects RE2 = 1 and RE3 = 0, speed 0x4 the
    // reverse. Outside CL0 both must be 0. CL0 at another speed code enters neither branch, so the
    // two bits are not compared.
    if (state == kStateCl0 && (speed == kSpeedGen2 || speed == kSpeedGen3)) {
        CheckAdapterField(re2, speed == kSpeedGen2 ? 1 : 0, n, kBin, "PORT_CS_18", kRe2, USB4AssertionOf("8.2.2.4.19"));
        CheckAdapterField(re3, speed == kSpeedGen3 ? 1 : 0, n, kBin, "PORT_CS_18", kRe3, USB4AssertionOf("8.2.2.4.20"));
    } else if (state != kStateCl0) {
        CheckAdapterField(re2, 0, n, kBin, "PORT_CS_18", kRe2, kReqPort);
        CheckAdapterField(re3, 0, n, kBin, "PORT_CS_18", kRe3, USB4AssertionOf("8.2.2.4.20"));
    }
    CheckAdapterRows(kPortCs19Rows, port, n, run.version);
}

// Runs the TMU, lane and USB4 port checks in a fixed order. The lane registers must be read before
// CheckSupportedSpeedsAndWidths and CheckLinkState, which take them from run.sets, and the speed
// from CheckLinkState must be known before the port check.
void VerifyLaneAdapter(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    Heading("Verifying TMU Adapter Configuration Capability...");
    CheckAdapterRows(kTmuRows, ReadSet(run, adapter, SET_TMU, TMU_CAPABILITY), adapter.number, run.version);
    FlushOutput(true);
    Heading("Verifying Lane Adapter Configuration Capability...");
    const RegisterSet& lane = ReadSet(run, adapter, SET_LANE, LANE_CAPABILITY);
    CheckAdapterRow(kLaneCapabilityId, lane, adapter.number);
    const VifSpeed vif = ReadVifSpeed(run, adapter);
    CheckSupportedSpeedsAndWidths(run, adapter, vif);
    CheckAdapterRows(kLaneCs1Rows, lane, adapter.number, run.version);
    const unsigned speed = CheckLinkState(run, adapter);
    CheckAdapterRows(kLaneTailRows, lane, adapter.number, run.version);
    // The port capability is checked once per port, on its Lane 0 adapter. State and speed both
    // come from the same earlier read of the lane registers, so they describe the link at one
    // moment.
    if (adapter.lane0)
        CheckUsb4Port(run, adapter, cfgspace::FieldValue(lane.at(1), kStateMask), speed);
}

// One routine serves DP IN and DP OUT; names, requirements and rows that differ come from the
// tables argument. The id must be the register set that belongs to those tables.
void VerifyDp(AdapterDefaultsRun& run, const AdapterUnderTest& adapter, const DpTables& tables, RegisterSetId id)
{
    Heading(tables.heading);
    const RegisterSet& set = ReadSet(run, adapter, id, PROTOCOL_ADAPTER_CAPABILITY);
    const unsigned n = adapter.number;
    const bool v2 = run.version == USB4_VERSION_2_0;
    CheckAdapterRows(tables.head, set, n, run.version);
    // The version sits in the low four bits of dword 4 and must be 5 under version 2.0, otherwise
    // 4. The expected value depends on the run, so it cannot be a row in the constant tables.
    if (!CheckAdapterField(cfgspace::FieldValue(set.at(4), 0x0000000F), v2 ? 5 : 4, n, kHex, tables.localCap,
                           "Protocol Adapter Version", tables.versionRequirement))
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, tables.versionFailRequirement);
    // Version 2.0 demands exactly 3 for the DPCD revision. Earlier versions pass the field to the
    // range check instead, with 3 as its bound, as is done for link rate and lane count in either
    // version.
    if (v2)
        CheckAdapterField(cfgspace::FieldValue(set.at(4), 0x000000F0), 3, n, kHex, tables.localCap, "Maximal DPCD Rev",
                          tables.rangeRequirement);
    else
        CheckRangeRow({tables.localCap, 4, 0x000000F0, "Maximal DPCD Rev", 3, tables.rangeRequirement}, set, n);
    CheckRangeRow({tables.localCap, 4, 0x00000F00, "Maximal Link Rate", 3, tables.rangeRequirement}, set, n);
    CheckRangeRow({tables.localCap, 4, 0x00007000, "Maximal Lane Count", 2, tables.rangeRequirement}, set, n);
    CheckAdapterRows(tables.tail, set, n, run.version);
    // Indexes zeroRegisters with 0 to 2 for dwords 5 to 7. For DP IN, dword 5 is reported as
    // IN_ADP_DP_REMOTE_CAP and dword 7 as IN_ADP_DP_COMMON_CAP.
    for (unsigned dword = 5; dword <= 7; ++dword)
        CheckZeroDword(tables.zeroRegisters[dword - 5], dword, set.at(dword), n, tables.rangeRequirement,
                       dword == 7 ? tables.dword7Pass : "%s register (DW%u) is 0h Verified.");
}

void VerifyUsb3GenX(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    Heading("Verifying USB3 Gen X Adapter Configuration Capability...");
    const RegisterSet& set = ReadSet(run, adapter, SET_USB3_GEN_X, PROTOCOL_ADAPTER_CAPABILITY);
    const bool hostSetup = run.setupType == AN_HOST_DFP1;
    const bool deviceSetup = run.setupType == AN_DEV_UFP1;
    for (const SetupRow& row : kUsb3GenXRows) {
        // A row runs if it is meant for all set-ups or its flag matches the current one. In the
        // host set-up, Consumed Upstream Bandwidth is skipped and Scale is checked.
        if (!(row.everywhere || (hostSetup && row.inHostSetup) || (deviceSetup && row.inDeviceSetup)))
            continue;
        // Scale breaks its own requirement in the device set-up and the capability's default in the host set-up.
        AdapterFieldRow chosen = row.row;
        // Works on a copy, as the table is constant. The string_view makes this a comparison of
        // the text rather than of two pointers, so renaming the field in the table would silently
        // stop the match.
        if (hostSetup && std::string_view(chosen.field) == "Scale")
            chosen.requirement = kReqGx;
        CheckAdapterRow(chosen, set, adapter.number);
    }
}

// Checks the shared capability dwords, then walks through the Gen T ports the adapter reports. In
// the host set-up it also demands that no two ports carry the same pair of host controller index
// and port number.
void VerifyUsb3GenT(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    Heading("Verifying USB3 Gen T Adapter Configuration Capability...");
    const RegisterSet& set = ReadSet(run, adapter, SET_USB3_GEN_T, PROTOCOL_ADAPTER_CAPABILITY);
    const unsigned n = adapter.number;
    const bool hostSetup = run.setupType == AN_HOST_DFP1;
    CheckAdapterRow(kGenTCapabilityId, set, n);
    if (hostSetup)
        CheckAdapterRows(kGenTHostRows, set, n, run.version);
    // The adapter itself supplies the loop count, from a seven-bit field, so there can be at most
    // 127 passes. With 0, no port is checked.
    const unsigned ports = cfgspace::FieldValue(set.at(0), 0x007F0000);
    ConfigLog().Info("Found %u Gen T Ports Supported by Adapter %u", ports, n);
    std::vector<std::pair<unsigned, unsigned>> tuples;
    for (unsigned p = 0; p < ports; ++p) {
        ConfigLog().Info("Verifying Gen T Port %u...", p);
        // Port blocks of two dwords follow the two dwords of the capability itself. Port 0 starts
        // at offset + 2 and port 3 at offset + 8.
        const auto base = static_cast<unsigned short>(CapabilityOffset(run, adapter, PROTOCOL_ADAPTER_CAPABILITY) + 2 + 2 * p);
        ConfigurationSpaceAccess::getConfigSpaceBasicData(run.rut.get(), adapter.number, "PORT", run.sets[SET_GEN_T_PORT],
                                                          base);
        // Refers to a slot that the next pass fills again, so anything needed later must be copied
        // out, as the tuple is.
        const RegisterSet& port = run.sets[SET_GEN_T_PORT];
        CheckAdapterRows(kGenTPortRows, port, n, run.version);
        // Outside the host set-up the port ends with the availability bit, and no tuple is
        // collected.
        if (!hostSetup) {
            CheckAdapterRow(kGenTPortAvailable, port, n);
            continue;
        }
        const std::pair<unsigned, unsigned> tuple{cfgspace::FieldValue(port.at(0), 0x00003C00),
                                                  cfgspace::FieldValue(port.at(0), 0x003FC000)};
        // Position in the vector equals the port number, so the distance from begin() names the
        // earlier port. If ports 0, 1 and 2 report {0,1}, {0,2} and {0,1}, port 2 fails and the
        // message names port 0.
        const auto seen = std::find(tuples.begin(), tuples.end(), tuple);
        if (seen != tuples.end())
            LogRequirementFailure(kReqGt,
                                  "The tuple {%u (USB3 Host Controller Index), %u (Gen T Port Number)} has been seen "
                                  "before in Gen T Port %u.",
                                  tuple.first, tuple.second, unsigned(seen - tuples.begin()));
        else
            LogPass("Verified that the tuple {%u (USB3 Host Controller Index), %u (Gen T Port Number)} is unique up to "
                    "Gen T Port %u.",
                    tuple.first, tuple.second, p);
        // Duplicates are stored too. Skipping them would shift later entries and make the reported
        // port numbers wrong.
        tuples.push_back(tuple);
    }
}

} // namespace

// Turns the partner's width into the one this side should report, since its transmitters are this
// side's receivers. 0x04 becomes 0x08 and 0x08 becomes 0x04; other codes, such as 0x02 for x2, are
// the same from both ends and come back unchanged.
unsigned WidthSeenFromPartner(unsigned partnerWidth)
{
    if (partnerWidth == kWidthThreeTx)
        return kWidthThreeRx;
    if (partnerWidth == kWidthThreeRx)
        return kWidthThreeTx;
    return partnerWidth;
}

// Chooses the checks by adapter type; a type with no branch here is passed over without a log
// line. For a lane adapter the call can leave by an exception when the VIF has no maximum speed
// for it. Calls must follow adapter order, because the lane checks carry the VIF port index and
// the Lane 0 values in run from one call to the next.
void VerifyCapabilityRegisters(AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    const EUSB4AdapterType type = adapter.type;
    if (type == ADAPTER_TYPE_LANE) {
        VerifyLaneAdapter(run, adapter);
    } else if (IsPcie(type)) {
        Heading("Verifying PCIe Adapter Configuration Capability...");
        CheckAdapterRows(kPcieRows, ReadSet(run, adapter, SET_PCIE, PROTOCOL_ADAPTER_CAPABILITY), adapter.number,
                         run.version);
    } else if (IsUsb3GenX(type)) {
        VerifyUsb3GenX(run, adapter);
    } else if (IsUsb3GenT(type)) {
        VerifyUsb3GenT(run, adapter);
    } else if (type == ADAPTER_TYPE_DP_IN) {
        VerifyDp(run, adapter, kDpIn, SET_DP_IN);
    } else if (type == ADAPTER_TYPE_DP_OUT) {
        VerifyDp(run, adapter, kDpOut, SET_DP_OUT);
    } else if (type == ADAPTER_TYPE_DP_OUT_AUX) {
        Heading("Verifying DP OUT AUX Adapter Configuration Capability...");
        CheckAdapterRows(kDpOutAuxRows, ReadSet(run, adapter, SET_DP_OUT_AUX, PROTOCOL_ADAPTER_CAPABILITY),
                         adapter.number, run.version);
    }
}

} // namespace adapterdefaults
