#include "fabrictests/configuration_space/RegistersCommon.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_space/FieldCheck.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/FormattedString.h"

#include <span>

namespace {

using cfgspace::CheckField;
using cfgspace::FieldFamily;
using cfgspace::FieldRow;
using cfgspace::kNoRequirement;
using cfgspace::Layout;

constexpr const char* kDevice = "DEVICE";

// Requirement rows of the table.
constexpr std::uint32_t kReqDefault = 1125;           // 8.2.4
constexpr std::uint32_t kReqVendorId = 1131;          // 8.2.1.1.2
constexpr std::uint32_t kReqFirstIsTmu = 1133;        // 8.2.1.1.4
constexpr std::uint32_t kReqUsb4Version = 1137;       // 8.2.1.1.8
constexpr std::uint32_t kReqWakeOnPcieHost = 1138;    // 8.2.1.1.9
constexpr std::uint32_t kReqWakeOnUsb3Host = 1139;    // 8.2.1.1.10
constexpr std::uint32_t kReqTnsSet = 1145;            // 8.2.1.1.16
constexpr std::uint32_t kReqTnsClear = 1146;          // 8.2.1.1.17
constexpr std::uint32_t kReqTmuLast = 1177;           // 8.2.1.2.3
constexpr std::uint32_t kReqTmuId = 1178;             // 8.2.1.2.4
constexpr std::uint32_t kReqVscNext = 1230;           // 8.2.1.3.2
constexpr std::uint32_t kReqVscLast = 1231;           // 8.2.1.3.3
constexpr std::uint32_t kReqVscId = 1232;             // 8.2.1.3.4
constexpr std::uint32_t kReqVsecId = 1236;            // 8.2.1.4.2
constexpr std::uint32_t kReqVsecHeader = 1238;        // 8.2.1.4.4
constexpr std::uint32_t kReqVsecNext = 1239;          // 8.2.1.4.5
constexpr std::uint32_t kReqVsecLast = 1240;          // 8.2.1.4.6
constexpr std::uint32_t kReqPid = 3159;               // TBT3.7.1

constexpr std::uint32_t kNextCapabilityMask = 0x000000FF;
constexpr std::uint32_t kCapabilityIdMask = 0x0000FF00;
constexpr std::uint32_t kVsecNextMask = 0x0000FFFF;
constexpr std::uint32_t kVsecHeaderMask = 0xFF000000;
constexpr std::uint32_t kVendorIdMask = 0x0000FFFF;
constexpr std::uint32_t kProductIdMask = 0xFFFF0000;
constexpr std::uint32_t kUsb4VersionMask = 0xFF000000;
constexpr std::uint32_t kTnsBit = 1u << 1;
constexpr unsigned kRouterCs0 = 0;
constexpr unsigned kRouterCs1 = 1;
constexpr unsigned kRouterCs4 = 4;
constexpr unsigned kRouterCs5 = 5;
constexpr unsigned kRouterCs6 = 6;
constexpr unsigned kFirstDataDword = 9;
constexpr unsigned kLastDataDword = 24;

// TMU_RTR_CS_0, _3 and _15, relative to the capability.
constexpr FieldRow kTmuLastCapability{"TMU_RTR_CS_0", 0, kNextCapabilityMask, "Next Capability Pointer", 0,
                                      FieldFamily::H2, kReqTmuLast};
constexpr FieldRow kTmuRows[] = {
    {"TMU_RTR_CS_0", 0, kCapabilityIdMask, "Capability ID", 0x03, FieldFamily::H2, kReqTmuId},
    {"TMU_RTR_CS_0", 0, 0x07FF0000, "Freq Measurement Window", 800, FieldFamily::U, kReqDefault},
    {"TMU_RTR_CS_0", 0, 0x80000000, "Inter-Domain Enable _IDE_", 0, FieldFamily::B, kReqDefault},
    {"TMU_RTR_CS_3", 3, 0xFFFF0000, "TSPacketInterval", 0, FieldFamily::W4, kReqDefault},
    {"TMU_RTR_CS_15", 15, 0x0000003F, "FreqAvgConst", 8, FieldFamily::U, kReqDefault},
    {"TMU_RTR_CS_15", 15, 0x00000FC0, "DelayAvgConst", 8, FieldFamily::U, kReqDefault, Layout::Both, nullptr,
     "Register %s, Field %s, value %u not as expected (%u)"},
    {"TMU_RTR_CS_15", 15, 0x0003F000, "OffsetAvgConst", 8, FieldFamily::U, kReqDefault},
    {"TMU_RTR_CS_15", 15, 0x00FC0000, "ErrorAvgConst", 8, FieldFamily::U, kReqDefault},
    {"TMU_RTR_CS_15", 15, 0xFF000000, "TSInterDomainInterval", 0, FieldFamily::U, kReqDefault},
};

// Reserved fields of the router registers (absolute dwords) and of the TMU capability (relative).
constexpr FieldRow kRouterReserved[] = {
    {"ROUTER_CS_1", 1, 0x00800000, "Reserved 23:23", 0, FieldFamily::RB},
    {"ROUTER_CS_3", 3, 0x7F000000, "Reserved 24:30", 0, FieldFamily::R2},
    {"ROUTER_CS_4", 4, 0x00FF0000, "Reserved 16:23", 0, FieldFamily::R2},
    {"ROUTER_CS_5", 5, 0x007FFFF0, "Reserved 4:22", 0, FieldFamily::R5, kNoRequirement, Layout::V1},
    {"ROUTER_CS_5", 5, 0x78000000, "Reserved 27:30", 0, FieldFamily::RX, kNoRequirement, Layout::V1},
    {"ROUTER_CS_5", 5, 0x007FFFE0, "Reserved 5:22", 0, FieldFamily::R5, kNoRequirement, Layout::V2},
    {"ROUTER_CS_5", 5, 0x60000000, "Reserved 29:30", 0, FieldFamily::RX, kNoRequirement, Layout::V2},
    {"ROUTER_CS_6", 6, 0x0003FFE0, "Reserved 5:17", 0, FieldFamily::R4},
    {"ROUTER_CS_6", 6, 0x00F80000, "Reserved 19:23", 0, FieldFamily::R2, kNoRequirement, Layout::V1},
    {"ROUTER_CS_6", 6, 0x00200000, "Reserved 21:21", 0, FieldFamily::RB, kNoRequirement, Layout::V2},
    {"ROUTER_CS_6", 6, 0x00800000, "Reserved 23:23", 0, FieldFamily::RB, kNoRequirement, Layout::V2},
    {"ROUTER_CS_6", 6, 0xFC000000, "Reserved 26:31", 0, FieldFamily::R2},
    {"ROUTER_CS_26", 26, 0x00FF0000, "Reserved 16:23", 0, FieldFamily::R2},
};
constexpr FieldRow kTmuReserved[] = {
    {"TMU_RTR_CS_0", 0, 0x10000000, "Reserved 28:28", 0, FieldFamily::RB},
    {"TMU_RTR_CS_14", 14, 0xFFFF0000, "Reserved 16:31", 0, FieldFamily::R4, kNoRequirement, Layout::Both,
     "%s:%s field is %xh Verified."},
    {"TMU_RTR_CS_18", 18, 0x7FFF0000, "Reserved 16:30", 0, FieldFamily::R4, kNoRequirement, Layout::V1},
    {"TMU_RTR_CS_18", 18, 0x7F000000, "Reserved 24:30", 0, FieldFamily::R2, kNoRequirement, Layout::V2, nullptr,
     "Register %s, field %s, value %02xh not as expected (%04xh)"},
};

// The basic configuration registers, in the order of their checks; the
// checks against the VIF and the capability list come between them.
constexpr FieldRow kBasicTopology[] = {
    {"ROUTER_CS_1", 1, 0x00700000, "Depth", 0, FieldFamily::U, kReqDefault},
    {"ROUTER_CS_2", 2, 0xFFFFFFFF, "TopologyID Low", 0, FieldFamily::D8, kReqDefault},
    {"ROUTER_CS_3", 3, 0x00FFFFFF, "TopologyID High", 0, FieldFamily::D8, kReqDefault},
    {"ROUTER_CS_3", 3, 0x80000000, "TopologyID Valid _V_", 0, FieldFamily::B, kReqDefault},
    {"ROUTER_CS_4", 4, 0x000000FF, "Notification Timeout", 0x0A, FieldFamily::H2, kReqDefault},
    {"ROUTER_CS_4", 4, 0x0000FF00, "Connection Manager USB4 Version _CMUV_", 0, FieldFamily::H2, kReqDefault},
};
constexpr FieldRow kBasicSleep{"ROUTER_CS_5", 5, 0x00000001, "Enter Sleep _SLP_", 0, FieldFamily::B, kReqDefault};
// Wake enables: their requirement on the host set-up.
struct WakeRow
{
    FieldRow row;
    std::uint32_t hostRequirement;
};
constexpr WakeRow kBasicWake[] = {
    {{"ROUTER_CS_5", 5, 0x00000002, "Enable Wake on PCIe _WoP_", 0, FieldFamily::B, kReqDefault}, kReqWakeOnPcieHost},
    {{"ROUTER_CS_5", 5, 0x00000004, "Enable Wake on USB3 _WoU_", 0, FieldFamily::B, kReqDefault}, kReqWakeOnUsb3Host},
};
constexpr FieldRow kBasicControl[] = {
    {"ROUTER_CS_5", 5, 0x00000010, "Enumerated State PCIe Wake _WP2_", 0, FieldFamily::B, kReqDefault, Layout::V2},
    {"ROUTER_CS_5", 5, 0x01000000, "PCIe Tunneling On _PTO_", 0, FieldFamily::B, kReqDefault},
    {"ROUTER_CS_5", 5, 0x04000000, "Internal Host Controller On _HCO_", 0, FieldFamily::B, kReqDefault},
    {"ROUTER_CS_5", 5, 0x08000000, "SW Mapping _SWM_", 0, FieldFamily::B, kReqDefault, Layout::V2},
    {"ROUTER_CS_5", 5, 0x10000000, "Host Supports USB3 Gen T _HSGT_", 0, FieldFamily::B, kReqDefault, Layout::V2},
    {"ROUTER_CS_5", 5, 0x80000000, "Configuration Valid _CV_", 0, FieldFamily::B, kReqDefault},
};
constexpr FieldRow kBasicMailbox[] = {
    {"ROUTER_CS_25", 25, 0xFFFFFFFF, "Metadata", 0, FieldFamily::D8, kReqDefault},
    {"ROUTER_CS_26", 26, 0x0000FFFF, "Opcode", 0, FieldFamily::W4c, kReqDefault},
    {"ROUTER_CS_26", 26, 0x3F000000, "Status", 0, FieldFamily::H2, kReqDefault},
    {"ROUTER_CS_26", 26, 0x40000000, "Operation Not Supported _ONS_", 0, FieldFamily::B, kReqDefault},
    {"ROUTER_CS_26", 26, 0x80000000, "Operation Valid _OV_", 0, FieldFamily::B, kReqDefault},
};

std::uint32_t ReadRouterDword(char const* route, unsigned offset)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, 0, kDevice, static_cast<unsigned short>(offset), &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

std::uint32_t BasicDword(const std::map<unsigned int, unsigned int>& basicData, unsigned dword)
{
    return basicData.at(dword);
}

// Each row in the version's layout against the map's dwords, base + the row's dword; flushed after each.
void CheckBasicRows(std::span<const FieldRow> rows, const std::map<unsigned int, unsigned int>& basicData,
                    EUSB4Version version)
{
    for (const FieldRow& row : rows) {
        if (!cfgspace::InLayout(row.layout, version))
            continue;
        CheckField(row, BasicDword(basicData, row.dword));
        FlushOutput(true);
    }
}

// Reserved rows each with a read of its own.
void CheckReservedRows(std::span<const FieldRow> rows, char const* route, unsigned base, EUSB4Version version)
{
    for (const FieldRow& row : rows)
        if (cfgspace::InLayout(row.layout, version))
            CheckField(row, ReadRouterDword(route, base + row.dword));
}

std::optional<unsigned long> VifNumber(const CVendorInfoFile* vif, unsigned char router, const char* name)
{
    if (vif == nullptr)
        return std::nullopt;
    return vif->DoGetNumericValue(name, vif->GetRouter(router));
}

void CheckVendorId(const std::map<unsigned int, unsigned int>& basicData, const CVendorInfoFile* vif,
                   unsigned char router)
{
    constexpr const char* kVidName = "vif:USB4_Silicon_VID";
    const std::optional<unsigned long> vid = VifNumber(vif, router, kVidName);
    if (!vid) {
        ConfigLog().Write(TEST_STATUS_FAIL, "Could not find %s in VIF.", kVidName);
        return;
    }
    ConfigLog().Info("Silicon VID from VIF: 0x%04x", static_cast<unsigned>(*vid));
    const unsigned value = cfgspace::FieldValue(BasicDword(basicData, kRouterCs0), kVendorIdMask);
    if (value == *vid)
        LogPass("%s field is 0x%04x Verified.", "Vendor ID", value);
    else
        LogRequirementFailure(cfgspace::Requirement(kReqVendorId),
                              "Register %s, field %s, value 0x%04x not as expected (0x%04x)", "ROUTER_CS_0",
                              "Vendor ID", value, static_cast<unsigned>(*vid));
}

void CheckFirstCapability(const std::map<unsigned int, unsigned int>& basicData,
                          const unmovable_vector<USB4_CAPABILITY>& capabilities)
{
    const USB4_CAPABILITY& first = capabilities.at(0);
    if (first.capabilityId == TMU_CAPABILITY) {
        LogPass("Verified that %s field points to TMU Capability Pointer.", "Next Capability Pointer");
        return;
    }
    const char* kind = "Unknown";
    if (cfgspace::FieldValue(BasicDword(basicData, kRouterCs1), kNextCapabilityMask) == 0)
        kind = "No";
    else if (first.capabilityId == VENDOR_SPECIFIC_CAPABILITY)
        kind = "Vendor Specific";
    LogRequirementFailure(cfgspace::Requirement(kReqFirstIsTmu),
                          "Register %s, field %s does not point to TMU Capability (Instead points to %s Capability)",
                          "ROUTER_CS_1", "Next Capability Pointer", kind);
}

void CheckUsb4Version(const std::map<unsigned int, unsigned int>& basicData, const CVendorInfoFile* vif,
                      unsigned char router)
{
    const std::optional<unsigned long> spec = VifNumber(vif, router, "vif:USB4_Spec_Version");
    if (!spec) {
        ConfigLog().Write(TEST_STATUS_FAIL, "Could not find USB4 Version in VIF.");
        return;
    }
    if (*spec > 1) {
        ConfigLog().Write(TEST_STATUS_FAIL, "Found invalid USB4 Specification Version in VIF (%u)",
                          static_cast<unsigned>(*spec));
        return;
    }
    const FieldRow row{"ROUTER_CS_4", kRouterCs4, kUsb4VersionMask, "USB4 Version", *spec == 0 ? 0x20u : 0x40u,
                       FieldFamily::H2, kReqUsb4Version};
    CheckField(row, BasicDword(basicData, kRouterCs4));
}

void CheckTns(const std::map<unsigned int, unsigned int>& basicData, const CVendorInfoFile* vif, unsigned char router)
{
    constexpr const char* kTnsName = "vif:USB4_TBT3_Not_Supported";
    const std::optional<unsigned long> tns = VifNumber(vif, router, kTnsName);
    if (!tns) {
        ConfigLog().Write(TEST_STATUS_FAIL, "Could not find %s in VIF.", kTnsName);
        return;
    }
    ConfigLog().Info("VIF reports that Router %s TBT3-Compatible.", *tns != 0 ? "is NOT" : "is");
    const unsigned bit = cfgspace::FieldValue(BasicDword(basicData, kRouterCs6), kTnsBit);
    const FieldRow row{"ROUTER_CS_6", kRouterCs6, kTnsBit, "TBT3 Not Supported _TNS_", static_cast<std::uint32_t>(*tns),
                       FieldFamily::B, *tns == 1 ? kReqTnsSet : kReqTnsClear};
    if (bit == *tns)
        CheckField(row, BasicDword(basicData, kRouterCs6));
    else
        LogRequirementFailure(cfgspace::Requirement(row.requirement), cfgspace::TextsOf(row.family).fail, row.reg, row.field,
                              bit, static_cast<unsigned>(*tns));
}

void CheckDataRegisters(const std::map<unsigned int, unsigned int>& basicData)
{
    for (unsigned n = kFirstDataDword; n <= kLastDataDword; ++n) {
        const unsigned value = BasicDword(basicData, n);
        if (value == 0)
            LogPass("Data[%u] field is 0x%08x Verified.", n - kFirstDataDword, value);
        else
            LogRequirementFailure(cfgspace::Requirement(kReqDefault),
                                  "Register ROUTER_CS_%u, field Data[%u], value 0x%08X not as expected (0x%08X)", n,
                                  n - kFirstDataDword, value, 0u);
    }
    FlushOutput(true);
}

bool IsInvalidTbt3ProductId(unsigned pid) { return pid == 0x0B26 || (pid >= 0x1500 && pid <= 0x15FF); }

void CheckProductId(const std::map<unsigned int, unsigned int>& basicData)
{
    const unsigned pid = cfgspace::FieldValue(BasicDword(basicData, kRouterCs0), kProductIdMask);
    const CFormattedString text("Router PID (Register %s, Field %s): 0x%04X", "ROUTER_CS_0", "Product ID", pid);
    const bool tns = (BasicDword(basicData, kRouterCs6) & kTnsBit) != 0;
    if (IsInvalidTbt3ProductId(pid)) {
        if (tns)
            ConfigLog().Write(TEST_STATUS_WARNING,
                              "Found invalid value for a TBT3 compatible router: %s\n(Invalid values are 0x1500-0x15FF "
                              "and 0x0B26)\n(Router reports that it does not support TBT3 - not a failure).",
                              text.Text());
        else
            LogRequirementFailure(cfgspace::Requirement(kReqPid), "Found invalid value for a TBT3 compatible router: %s",
                                  text.Text());
    } else if (tns) {
        LogPass("Verified valid PID regardless of TBT3 compatibility: %s\n(Invalid values are 0x1500-0x15FF and 0x0B26)",
                text.Text());
    } else {
        LogPass("Verified valid PID for a TBT3 compatible router: %s\n(Invalid values are 0x1500-0x15FF and 0x0B26)",
                text.Text());
    }
}

bool IsVendorSpecific(const USB4_CAPABILITY& capability)
{
    return capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY;
}

void CheckVsec(const USB4_CAPABILITY& capability, char const* route, bool last)
{
    ConfigLog().Info("");
    ConfigLog().Info("Verifying Vendor Specific Extended %u Capability...", unsigned(capability.vsecId));
    const std::uint32_t header = ReadRouterDword(route, capability.offset);
    CheckField({"VSEC_CS_0", 0, kCapabilityIdMask, "Capability ID", 0x05, FieldFamily::H2, kReqVsecId}, header);
    CheckField({"VSEC_CS_0", 0, kVsecHeaderMask, "VSEC Header", 0, FieldFamily::H2, kReqVsecHeader}, header);
    const unsigned next = cfgspace::FieldValue(ReadRouterDword(route, capability.offset + 1u), kVsecNextMask);
    if (last && next == 0)
        LogPass("%s field indicates that this is the last capability (%04xh) Verified.", "Next Capability Pointer", next);
    else if (last)
        LogRequirementFailure(cfgspace::Requirement(kReqVsecLast), "Register %s, field %s, value %04xh not as expected (%04xh)",
                              "VSEC_CS_1", "Next Capability Pointer", next, 0u);
    else if (next != 0)
        LogPass("%s field points to the next Capability (%04xh) Verified.", "Next Capability Pointer", next);
    else
        LogRequirementFailure(cfgspace::Requirement(kReqVsecNext),
                              "Register %s, field %s, value %04xh not as expected (Non-Zero)", "VSEC_CS_1",
                              "Next Capability Pointer", next);
}

void CheckVsc(const USB4_CAPABILITY& capability, char const* route, bool last)
{
    ConfigLog().Info("");
    ConfigLog().Info("Verifying Vendor Specific %u Capability...", unsigned(capability.vsecId));
    const std::uint32_t header = ReadRouterDword(route, capability.offset);
    const unsigned next = cfgspace::FieldValue(header, kNextCapabilityMask);
    if (last && next == 0)
        LogPass("%s field indicates that this is the last capability (%02xh) Verified.", "Next Capability Pointer", next);
    else if (last)
        LogRequirementFailure(cfgspace::Requirement(kReqVscLast), "Register %s, field %s, value %02xh not as expected (%02xh)",
                              "VSC_CS_0", "Next Capability Pointer", next, 0u);
    else if (next != 0)
        LogPass("%s field points to the next Capability (%02xh) Verified.", "Next Capability Pointer", next);
    else
        LogRequirementFailure(cfgspace::Requirement(kReqVscNext),
                              "Register %s, field %s, value %02xh not as expected (Non-Zero)", "VSC_CS_0",
                              "Next Capability Pointer", next);
    CheckField({"VSC_CS_0", 0, kCapabilityIdMask, "Capability ID", 0x05, FieldFamily::H2, kReqVscId}, header);
}

} // namespace

void RegistersCommon::verifyTMURegisters(char const* route, unsigned short tmuCapability, bool hasVendorCapabilities)
{
    std::map<unsigned int, unsigned int> tmu{{tmuCapability, 0}, {tmuCapability + 3u, 0}, {tmuCapability + 15u, 0}};
    ConfigurationSpaceAccess::getConfigSpaceBasicData(route, 0, kDevice, tmu);
    if (hasVendorCapabilities) {
        ConfigLog().Info("UUT has Vendor Specific Capabilities: This is not the last Capability.");
    } else {
        ConfigLog().Info("UUT does not have any Vendor Specific Capabilities: This is the last Capability.");
        CheckField(kTmuLastCapability, tmu.at(tmuCapability));
    }
    for (const FieldRow& row : kTmuRows)
        CheckField(row, tmu.at(tmuCapability + row.dword));
}

void RegistersCommon::verifyRsrvdFields(const unmovable_vector<USB4_CAPABILITY>& capabilities, char const* route,
                                        EUSB4Version version)
{
    CheckReservedRows(kRouterReserved, route, 0, version);
    for (const USB4_CAPABILITY& capability : capabilities) {
        if (capability.capabilityId == TMU_CAPABILITY) {
            CheckReservedRows(kTmuReserved, route, capability.offset, version);
        } else if (IsVendorSpecific(capability) && capability.extendedVsec) {
            const unsigned value = cfgspace::FieldValue(ReadRouterDword(route, capability.offset), 0xFF);
            if (value == 0)
                LogPass("Vendor Extended Capability %u:%s:%s field is %02xh Verified.", unsigned(capability.vsecId),
                        "VSEC_CS_0", "Reserved 0:7", value);
            else
                ConfigLog().Write(TEST_STATUS_FAIL,
                                  "Vendor Extended Capability %u, Register %s, field %s, value %02xh not as expected (%02xh)",
                                  unsigned(capability.vsecId), "VSEC_CS_0", "Reserved 0:7", value, 0u);
        }
    }
}

void RegistersCommon::verifyVendorSpecificRegisters(const unmovable_vector<USB4_CAPABILITY>& capabilities,
                                                    char const* route)
{
    if (capabilities.empty())
        return;
    const std::uint16_t lastOffset = capabilities.back().offset;
    for (const USB4_CAPABILITY& capability : capabilities) {
        if (!IsVendorSpecific(capability))
            continue;
        const bool last = capability.offset == lastOffset;
        if (capability.extendedVsec)
            CheckVsec(capability, route, last);
        else
            CheckVsc(capability, route, last);
    }
}

void RegistersCommon::verifyBasicConfigurationRegisters(SETUP_TYPE setupType,
                                                        const std::map<unsigned int, unsigned int>& basicData,
                                                        const unmovable_vector<USB4_CAPABILITY>& capabilities,
                                                        const CVendorInfoFile* vif, unsigned char vifRouterIndex,
                                                        EUSB4Version version)
{
    CheckVendorId(basicData, vif, vifRouterIndex);
    FlushOutput(true);
    CheckFirstCapability(basicData, capabilities);
    FlushOutput(true);
    CheckBasicRows(kBasicTopology, basicData, version);
    CheckUsb4Version(basicData, vif, vifRouterIndex);
    FlushOutput(true);
    CheckBasicRows({&kBasicSleep, 1}, basicData, version);
    const bool host = setupType == AN_HOST_DFP1;
    for (const WakeRow& wake : kBasicWake) {
        CheckField(wake.row, BasicDword(basicData, kRouterCs5), host ? wake.hostRequirement : wake.row.requirement);
        FlushOutput(true);
    }
    CheckBasicRows(kBasicControl, basicData, version);
    CheckTns(basicData, vif, vifRouterIndex);
    FlushOutput(true);
    CheckDataRegisters(basicData);
    CheckBasicRows(kBasicMailbox, basicData, version);
    CheckProductId(basicData);
    FlushOutput(true);
}
