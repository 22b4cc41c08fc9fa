#include "fabrictests/summary/AdapterSummary.h"

#include "fabrictests/summary/AdapterVocabulary.h"
#include "summary/internal/DisplayPortCapabilityLines.h"
#include "fabrictests/summary/SummaryFormat.h"
#include "summary/internal/SummaryRegisters.h"

#include "fabrictests/core/SBAccess.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/setup/SetupRouter.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"

#include <array>

namespace sumregs = summaryregs;

namespace {

constexpr std::array<const char*, 4> kTargetAsymmetricNames{"Symmetric", "TXx3", "RXx3", "Reserved"};
constexpr std::array<const char*, 2> kUsb3GenXRates{"10 Gbps (Gen 2 - Single-Lane)", "20 Gbps (Gen 2 - Aggregated)"};
// Gen T rates from value 2.
constexpr std::array<const char*, 3> kUsb3GenTRates{"40Gbps", "80Gbps", "120Gbps"};
constexpr std::uint32_t kFirstGenTRate = 2;

const char* GenTRate(std::uint32_t value)
{
    return value >= kFirstGenTRate && value - kFirstGenTRate < kUsb3GenTRates.size() ? kUsb3GenTRates[value - kFirstGenTRate]
                                                                                     : "Reserved";
}

std::uint16_t CapabilityDword(const std::string& route, std::uint8_t adapter, ECapabilityID id, std::uint16_t offset)
{
    return static_cast<std::uint16_t>(findCapabilityPointer(route.c_str(), adapter, id) + offset);
}

// Counters and HopIDs of every usable adapter but lane 1; buffers of lane 0.
void PrintCommonAdapterFields(const std::string& route, std::uint8_t adapter, bool lane0)
{
    ZelLogger& log = *CAppState::Log();
    const std::uint32_t cs1 = linkfields::ReadPort(route, adapter, sumregs::ADP_CS_1);
    const bool counters = sumregs::kCountersSupported.get(cs1) != 0;
    log.Info("    Counters Configuration Space %s", SupportedWord(counters));
    if (counters)
        log.Info("      Max Counter Sets: %u", sumregs::kMaxCounterSets.get(cs1));
    else
        log.Info("      Max Counter Sets: N/A");
    log.Info("      Bytes Counter %s    Lock Bytes Counter with TimeOffsetFromHR Low %s",
             SupportedWord(sumregs::kBytesCounterSupported.get(cs1) != 0), SupportedWord(sumregs::kLockBytesCounterSupported.get(cs1) != 0));
    if (lane0) {
        log.Info("    Shared Buffering %s",
                 SupportedWord(sumregs::kSharedBufferingSupported.get(linkfields::ReadPort(route, adapter, sumregs::ADP_CS_3)) != 0));
        log.Info("    Total Buffers: %u", sumregs::kTotalBuffers.get(linkfields::ReadPort(route, adapter, sumregs::ADP_CS_4)));
    }
    const std::uint32_t cs5 = linkfields::ReadPort(route, adapter, sumregs::ADP_CS_5);
    log.Info("    Max Input HopID: %u    Max Output HopID: %u", sumregs::kMaxInputHopId.get(cs5), sumregs::kMaxOutputHopId.get(cs5));
}

void PrintLaneAdapterFields(Router& router, const std::string& route, std::uint8_t adapter, bool lane0)
{
    ZelLogger& log = *CAppState::Log();
    const bool gen4 = isLinkSpeedSupported(route, adapter, SetupAdapter::SUPPORTED_SPEED_GEN4);
    const char* speed = gen4 ? "Gen 4"
                        : isLinkSpeedSupported(route, adapter, SetupAdapter::SUPPORTED_SPEED_GEN3) ? "Gen 3"
                                                                                                     : "Gen 2";
    const char* width = isLinkWidthSupported(route, adapter, SetupAdapter::SUPPORTED_WIDTH_X2) ? "x2" : "x1";
    log.Info("    Max Link Speed: %s    Max Link Width: %s", speed, width);
    bool tx3 = false;
    bool rx3 = false;
    if (gen4) {
        tx3 = isAsymmetricLinkWidthSupported(route, adapter, SetupAdapter::SUPPORTED_ASYMMETRIC_3TX);
        rx3 = isAsymmetricLinkWidthSupported(route, adapter, SetupAdapter::SUPPORTED_ASYMMETRIC_3RX);
    }
    if (lane0) {
        const std::uint32_t cs0 =
            linkfields::ReadPort(route, adapter, CapabilityDword(route, adapter, LANE_CAPABILITY, linkfields::LANE_CS_0));
        if (gen4)
            log.Info("    Gen 4 Asymmetric Support: 0x%X%s%s", sumregs::kGen4AsymmetricSupport.get(cs0), tx3 ? " 3Tx" : "",
                     rx3 ? " 3Rx" : "");
        else
            log.Info("    Gen 4 Asymmetric Support: N/A");
        log.Info("    CL0s %s    CL1 %s    CL2 %s", SupportedWord(linkfields::kCl0sSupport.get(cs0) != 0),
                 SupportedWord(linkfields::kCl1Support.get(cs0) != 0), SupportedWord(linkfields::kCl2Support.get(cs0) != 0));
    }
    if (gen4) {
        const std::uint32_t target = sumregs::kTargetAsymmetricLink.get(
            linkfields::ReadPort(route, adapter, CapabilityDword(route, adapter, LANE_CAPABILITY, linkfields::LANE_CS_1)));
        log.Info("    Target Asymmetric Link: %s (0x%X)", kTargetAsymmetricNames[target], target);
    } else {
        log.Info("    Target Asymmetric Link: N/A");
    }
    if (lane0 && ConnectionManager::getLaneAdapterState(route.c_str(), adapter) == ADAPTER_STATE_CL0) {
        log.Info("\n    Sideband Register Space:");
        printLaneAdapterSideband(router, adapter);
    }
}

void PrintUsb3GenTFields(const std::string& route, std::uint8_t adapter, EUSB4AdapterType type)
{
    ZelLogger& log = *CAppState::Log();
    const std::uint16_t capability = CapabilityDword(route, adapter, PROTOCOL_ADAPTER_CAPABILITY, 0);
    const std::uint32_t cs0 = linkfields::ReadPort(route, adapter, static_cast<std::uint16_t>(capability + sumregs::USB3_GEN_T_CS_0));
    const bool upstream = type == ADAPTER_TYPE_USB3_GEN_T_UP;
    const std::uint32_t ports = sumregs::kGenTPortCount.get(cs0);
    log.Info("  Gen T Port Count: %u%s", ports,
             upstream && sumregs::kGenXCoupled.get(cs0) != 0 ? "    Gen X Adapter Coupled" : "");
    for (std::uint32_t port = 1; port <= ports; ++port) {
        const auto dword = static_cast<std::uint16_t>(capability + 2 + 2 * (port - 1));
        const std::uint32_t value = linkfields::ReadPort(route, adapter, dword);
        if (upstream)
            log.Info("  Upstream Gen T Port:");
        else
            log.Info("  Downstream Gen T Port %u:", port);
        log.Info("    Max Tx Supported Link Rate: %s    Max Rx Supported Link Rate: %s", GenTRate(sumregs::kGenTMaxTxRate.get(value)),
                 GenTRate(sumregs::kGenTMaxRxRate.get(value)));
        if (!upstream)
            log.Info("    USB3 Host Controller Index: %u", sumregs::kGenTHostControllerIndex.get(value));
    }
}

std::string DisplayPortPart(const dpcaplines::Part& part, std::uint32_t value)
{
    const std::uint32_t field = part.field.get(value);
    const char* word = nullptr;
    if (part.flag)
        word = SupportedWord((field != 0) != part.setMeansNot);
    else
        word = field < part.names.size() && part.names[field] != nullptr ? part.names[field] : "Reserved";
    const std::string format(part.format);
    const std::size_t at = format.find("%s");
    return format.substr(0, at) + word + format.substr(at + 2);
}

void PrintDisplayPortFields(const std::string& route, std::uint8_t adapter, EUSB4AdapterType type)
{
    const std::uint32_t value =
        linkfields::ReadPort(route, adapter, CapabilityDword(route, adapter, PROTOCOL_ADAPTER_CAPABILITY, sumregs::DP_LOCAL_CAP));
    for (const dpcaplines::Line& line : dpcaplines::kLines) {
        if (line.dpInOnly && type != ADAPTER_TYPE_DP_IN)
            continue;
        std::string text;
        for (std::size_t i = 0; i < line.count; ++i)
            text += "    " + DisplayPortPart(line.parts[i], value);
        CAppState::Log()->Info("%s", text);
    }
}

void PrintAdapterEntry(Router& router, const std::string& route, const AdapterListEntry& entry)
{
    ZelLogger& log = *CAppState::Log();
    const std::uint8_t adapter = entry.m_adapter;
    const EUSB4AdapterType type = entry.m_type;
    const bool lane = type == ADAPTER_TYPE_LANE;
    const bool lane0 = lane && ConfigurationSpaceAccess::isPrimaryPort(adapter, route.c_str(), EXERCISER_NO_DELAY);
    const AdapterWords words = DescribeAdapter(adapter, type, lane0);
    log.Info(SummaryHeadingFormat(), "  %-28s\t%s", words.label, words.kind);
    const bool unusable = type == ADAPTER_TYPE_UNSUPPORTED || type == ADAPTER_TYPE_ERR_ADDR_UNUSED ||
                          type == ADAPTER_TYPE_DROM_UNUSED;
    if (!unusable) {
        if (!lane || lane0)
            PrintCommonAdapterFields(route, adapter, lane0);
        if (lane)
            PrintLaneAdapterFields(router, route, adapter, lane0);
        else if (type == ADAPTER_TYPE_USB3_GEN_X_DOWN || type == ADAPTER_TYPE_USB3_GEN_X_UP) {
            const std::uint32_t cs4 = linkfields::ReadPort(
                route, adapter, CapabilityDword(route, adapter, PROTOCOL_ADAPTER_CAPABILITY, sumregs::USB3_GEN_X_CS_4));
            const std::uint32_t rate = sumregs::kUsb3MaxLinkRate.get(cs4);
            log.Info("    Max Supported Link Rate: %s", rate < kUsb3GenXRates.size() ? kUsb3GenXRates[rate] : "Reserved");
        } else if (type == ADAPTER_TYPE_USB3_GEN_T_DOWN || type == ADAPTER_TYPE_USB3_GEN_T_UP)
            PrintUsb3GenTFields(route, adapter, type);
        else if (type == ADAPTER_TYPE_DP_IN || type == ADAPTER_TYPE_DP_OUT)
            PrintDisplayPortFields(route, adapter, type);
    }
    log.Info("");
}

} // namespace

std::string TopologyIdOf(const Router& router)
{
    return router.m_topologyId.ToHALFormatString().get();
}

void printAdapterConfigurationSpace(Router& router)
{
    LogSummarySection("Adapter Configuration Space");
    CAppState::Log()->Info("");
    HALClearAndAckRxRing();
    const std::string route = TopologyIdOf(router);
    for (const AdapterListEntry& entry : getAdapterList(route, false, false))
        PrintAdapterEntry(router, route, entry);
}

void printLaneAdapterSideband(Router& router, std::uint8_t adapter)
{
    ZelLogger& log = *CAppState::Log();
    const std::uint16_t version = router.readUSB4Version(false);
    const std::string route = TopologyIdOf(router);
    if (findCapabilityPointer(route.c_str(), adapter, USB4_PORT_CAPABILITY) == 0)
        return;
    SBAccess sideband(router.m_topologyId, adapter);
    const std::uint32_t vendor = sumregs::kSbId.get(sideband.read(sumregs::SB_VENDOR_ID, sumregs::kSbIdLength, PORT_CAP_TARGET_ROUTER, SB_READ, false));
    const std::uint32_t product = sumregs::kSbId.get(sideband.read(sumregs::SB_PRODUCT_ID, sumregs::kSbIdLength, PORT_CAP_TARGET_ROUTER, SB_READ, false));
    log.Info("      Sideband VID = 0x%04X  PID = 0x%04X\n", vendor, product);
    // The major number sits in the low byte.
    if ((version & 0xFF) > 1) {
        const std::uint32_t link =
            sideband.read(sumregs::SB_LINK_CONFIGURATION, sumregs::kSbLinkConfigurationLength, PORT_CAP_TARGET_ROUTER, SB_READ, false);
        log.Info("\n      Asymmetric Support: 3 Tx: %ub   3 Rx: %ub", sumregs::kSbAsymmetric3Tx.get(link),
                 sumregs::kSbAsymmetric3Rx.get(link));
        log.Info("      Request Asymmetric: Tx: %ub   Rx: %ub", sumregs::kSbRequestAsymmetricTx.get(link),
                 sumregs::kSbRequestAsymmetricRx.get(link));
    } else {
        log.Info("\n      Asymmetric Support: 3 Tx: N/A   3 Rx: N/A");
        log.Info("      Request Asymmetric: Tx: N/A   Rx: N/A");
    }
}
