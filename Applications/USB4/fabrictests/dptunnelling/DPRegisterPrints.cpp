// The register prints of the chosen DP IN and DP OUT adapters: one dword
// read, one line per field with the names of its value.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"

namespace {

enum class PrintKind : std::uint8_t
{
    ProtocolVersion,
    DpcdRev,
    LinkRate,
    LaneCount,
    Supported,    // 1 "Supported", 0 "Not Supported"
    NotSupported, // the bit says "not supported"
    ReadDone,     // "Done" or "Not Done"
    Number,
    Usb4Flag,     // "USB4" or "TBT3"
};

struct PrintLine
{
    const char* format;
    BitField bits;
    PrintKind kind;
};

constexpr PrintLine kCapabilityLines[] = {
    {"Protocol Adapter Version: %s", dpregs::PROTOCOL_ADAPTER_VERSION, PrintKind::ProtocolVersion},
    {"Maximal DPCD Rev: %s", dpregs::MAXIMAL_DPCD_REV, PrintKind::DpcdRev},
    {"Maximal Link Rate: %s", dpregs::MAXIMAL_LINK_RATE, PrintKind::LinkRate},
    {"Maximal Lane Count: %s", dpregs::MAXIMAL_LANE_COUNT, PrintKind::LaneCount},
    {"MST %s", Bit(15), PrintKind::Supported},
    {"TPS3 %s", Bit(22), PrintKind::Supported},
    {"TPS4 %s", Bit(24), PrintKind::Supported},
    {"FEC %s", Bit(25), PrintKind::NotSupported},
    {"Secondary Split %s", Bit(26), PrintKind::Supported},
    {"LTTPR %s", Bit(27), PrintKind::NotSupported},
};
constexpr PrintLine kBwAllocationLine[] = {{"DP IN BW Allocation Mode %s", Bit(28), PrintKind::Supported}};
constexpr PrintLine kDscLine[] = {{"DSC %s", Bit(29), PrintKind::NotSupported}};
constexpr PrintLine kReadDoneLine[] = {{"DPRX Capabilities Read %s", Bit(31), PrintKind::ReadDone}};
constexpr PrintLine kDPInStatusLines[] = {
    {"Lane Count: %u lanes", dpregs::STATUS_LANE_COUNT, PrintKind::Number},
    {"Link Rate: %s", dpregs::STATUS_LINK_RATE, PrintKind::LinkRate},
    {"Allocate BW: %u", dpregs::ALLOCATED_BW, PrintKind::Number},
};
constexpr PrintLine kDPOutStatusLines[] = {
    {"Lane Count: %u lanes", dpregs::STATUS_LANE_COUNT, PrintKind::Number},
    {"Link Rate: %s", dpregs::STATUS_LINK_RATE, PrintKind::LinkRate},
    {"CM Handshake: %u", Bit(25), PrintKind::Number},
    {"DP IN Adapter USB4 Flag: %s", Bit(26), PrintKind::Usb4Flag},
};

CSafeString DPPrintValueText(const DPTunneling& fixture, const PrintLine& line, std::uint32_t value)
{
    const auto field = static_cast<std::uint8_t>(line.bits.Get(value));
    switch (line.kind) {
    case PrintKind::ProtocolVersion: return fixture.getProtocolAdapterVersionString(field);
    case PrintKind::DpcdRev: return fixture.getMaximalDPCDRevString(field);
    case PrintKind::LinkRate: return fixture.getLinkRateString(field);
    case PrintKind::LaneCount: return fixture.getLaneCountString(field);
    case PrintKind::Supported: return CSafeString(field ? "Supported" : "Not Supported");
    case PrintKind::NotSupported: return CSafeString(field ? "Not Supported" : "Supported");
    case PrintKind::ReadDone: return CSafeString(field ? "Done" : "Not Done");
    case PrintKind::Usb4Flag: return CSafeString(field ? "USB4" : "TBT3");
    case PrintKind::Number: break;
    }
    return {};
}

void PrintLines(const DPTunneling& fixture, std::span<const PrintLine> lines, std::uint32_t value)
{
    for (const PrintLine& line : lines) {
        if (line.kind == PrintKind::Number)
            DPLog().Info(line.format, line.bits.Get(value));
        else
            DPLog().Info(line.format, DPPrintValueText(fixture, line, value));
    }
}

struct PrintedRegister
{
    bool dpIn;
    std::uint16_t index;
    const char* heading;
    std::initializer_list<std::span<const PrintLine>> parts;
};

} // namespace

// Reads one register of the chosen adapter and prints it.
static void PrintRegister(DPTunneling& fixture, const PrintedRegister& printed)
{
    DPTunnelingRouter& router =
        *fixture.getDPRouter(printed.dpIn ? fixture.m_dpInRouterRole : fixture.m_dpOutRouterRole);
    const DPTunnelingAdapter& adapter =
        DPAdapterOf(router, ChosenDPAdapter(router, printed.dpIn, false),
                    printed.dpIn ? "Unable to find DP IN Adapter" : "Unable to find DP OUT Adapter");
    const std::uint32_t value = ReadDPRegister(adapter, printed.index);
    DPLog().Info("");
    DPLog().Info("%s", printed.heading);
    for (const std::span<const PrintLine> part : printed.parts)
        PrintLines(fixture, part, value);
}

void DPTunneling::printDPINLocalCap()
{
    PrintRegister(*this, {true, dpregs::DP_LOCAL_CAP, "Reading DP IN Adapter DP_LOCAL_CAP Register:",
                          {kCapabilityLines, kBwAllocationLine, kDscLine}});
}

void DPTunneling::printDPINRemoteCap()
{
    PrintRegister(*this, {true, dpregs::DP_REMOTE_CAP, "Reading DP IN Adapter DP_REMOTE_CAP Register:",
                          {kCapabilityLines, kDscLine}});
}

void DPTunneling::printDPINStatus()
{
    PrintRegister(*this, {true, dpregs::DP_STATUS, "Reading DP IN Adapter DP_STATUS Register:", {kDPInStatusLines}});
}

void DPTunneling::printDPINCommonCap()
{
    PrintRegister(*this, {true, dpregs::DP_COMMON_CAP, "Reading DP IN Adapter DP_COMMON_CAP Register:",
                          {kCapabilityLines, kDscLine, kReadDoneLine}});
}

void DPTunneling::printDPOUTLocalCap()
{
    PrintRegister(*this, {false, dpregs::DP_LOCAL_CAP, "Reading DP OUT Adapter DP_LOCAL_CAP Register:",
                          {kCapabilityLines, kDscLine}});
}

void DPTunneling::printDPOUTRemoteCap()
{
    PrintRegister(*this, {false, dpregs::DP_REMOTE_CAP, "Reading DP OUT Adapter DP_REMOTE_CAP Register:",
                          {kCapabilityLines, kDscLine}});
}

void DPTunneling::printDPOUTStatusCtrl()
{
    PrintRegister(*this,
                  {false, dpregs::DP_STATUS, "Reading DP OUT Adapter DP_STATUS_CTRL Register:", {kDPOutStatusLines}});
}

void DPTunneling::printDPOUTCommonCap()
{
    PrintRegister(*this, {false, dpregs::DP_COMMON_CAP, "Reading DP OUT Adapter DP_COMMON_CAP Register:",
                          {kCapabilityLines, kDscLine}});
}

void DPTunneling::printAllDPRegisters()
{
    printDPINLocalCap();
    printDPINRemoteCap();
    printDPINStatus();
    printDPINCommonCap();
    printDPOUTLocalCap();
    printDPOUTRemoteCap();
    printDPOUTStatusCtrl();
    printDPOUTCommonCap();
}
