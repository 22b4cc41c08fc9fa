/*
 * Reads a router's configuration space, adapters and DROM and writes them to the log as one
 * section. printRouterSummary runs the three parts in order, and the first part also fills
 * tbt3NotSupported, which the DROM check at the end relies on and which callers get back. Register
 * words are fetched by route and decoded through the field definitions in summaryregs. The
 * tunnelling lines gather which protocol families are present, and the router's role then decides
 * which capability bits of ROUTER_CS_6 are worth printing.
 */
#include "fabrictests/summary/RouterSummary.h"

#include "fabrictests/summary/AdapterSummary.h"
#include "fabrictests/summary/SummaryFormat.h"
#include "summary/internal/SummaryRegisters.h"

#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/setup/SetupRouter.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/texts/USB4Texts.h"

#include <array>
#include <cstdio>

namespace sumregs = summaryregs;

namespace {

// Compared as text with TopologyIdOf, so the spacing has to match exactly for the host to be
// recognised.
constexpr char kHostTopologyId[] = "0 0 0 0 0 0 0";

// The adapter types whose tunnelling the router section lists, in order.
constexpr std::array<EUSB4AdapterType, 11> kTunnelledTypes{
    ADAPTER_TYPE_USB3_GEN_X_DOWN, ADAPTER_TYPE_USB3_GEN_X_UP, ADAPTER_TYPE_USB3_GEN_T_DOWN,
    ADAPTER_TYPE_USB3_GEN_T_UP,   ADAPTER_TYPE_DP_IN,         ADAPTER_TYPE_DP_OUT,
    ADAPTER_TYPE_DP_OUT_AUX,      ADAPTER_TYPE_PCIE_DOWN,     ADAPTER_TYPE_PCIE_UP,
    ADAPTER_TYPE_HOST_INTERFACE,  static_cast<EUSB4AdapterType>(0xFF0000)};

bool IsGenT(EUSB4AdapterType type)
{
    return type == ADAPTER_TYPE_USB3_GEN_T_DOWN || type == ADAPTER_TYPE_USB3_GEN_T_UP;
}

// Gen T types count as USB3 too, so a router with Gen T tunnelling sets both the usb3 and the genT
// flag.
bool IsUsb3Type(EUSB4AdapterType type)
{
    return type == ADAPTER_TYPE_USB3_GEN_X_DOWN || type == ADAPTER_TYPE_USB3_GEN_X_UP || IsGenT(type);
}

bool IsDpType(EUSB4AdapterType type)
{
    return type == ADAPTER_TYPE_DP_IN || type == ADAPTER_TYPE_DP_OUT || type == ADAPTER_TYPE_DP_OUT_AUX;
}

bool IsDeviceRole(SETUP_ROUTER_ROLE role)
{
    return role == ROLE_DEVICE_UUT || role == ROLE_DEVICE_COMPLIANT;
}

void PrintUniqueId(const std::string& route)
{
    // The upper word is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    const std::uint64_t id = (std::uint64_t{linkfields::ReadRouter(route, sumregs::ROUTER_CS_7)} << 32) |
                             linkfields::ReadRouter(route, sumregs::ROUTER_CS_8);
    CAppState::Log()->Info("  %-10s\t%s", "UUID:", UniqueIdText(id));
}

void PrintTunnellingAndRoleLines(const Router& router, const std::string& route, std::uint32_t cs6)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    bool usb3 = false;
    bool genT = false;
    bool dp = false;
    // Each supported type is logged at once, while the three flags collect the families for the
    // lines after the loop. A family with several types, such as DP IN and DP OUT, thus gets its
    // capability lines once.
    for (EUSB4AdapterType type : kTunnelledTypes) {
        if (!isTunnelingProtocolSupported(route.c_str(), type))
            continue;
        log.Info("  %s Tunneling Supported.", CUSB4Texts::AdapterTypeStr(type));
        usb3 = usb3 || IsUsb3Type(type);
        genT = genT || IsGenT(type);
        dp = dp || IsDpType(type);
    }
    const char* dptx = SupportedWord(sumregs::kDptxDiscovery.get(cs6) != 0);
    // Device roles show the internal host controller and DPRX discovery bits and return here, so
    // the Gen T bundle weight line appears for other roles only. A family that is not tunnelled
    // prints none of its lines.
    if (IsDeviceRole(router.m_role)) {
        if (usb3)
            log.Info("\n  Internal USB3 Host Controller %s",
                     sumregs::kInternalUsb3HostController.get(cs6) != 0 ? "Implemented" : "Not Implemented");
        if (dp) {
            log.Info("");
            log.Info("  Partial Implementation for DPRX Discovery %s", SupportedWord(sumregs::kDprxDiscoveryPartial.get(cs6) != 0));
            log.Info("  DPTX Discovery %s", dptx);
        }
        return;
    }
    if (dp) {
        log.Info("");
        log.Info("  DPTX Discovery %s", dptx);
    }
    if (genT)
        log.Info("\n  %s in Gen T Bundle Weight mode", sumregs::kGenTBundleWeight.get(cs6) != 0 ? "Operates" : "Does not operate");
}

} // namespace

CSafeString UniqueIdText(std::uint64_t uniqueId)
{
    char text[32];
    // The masks cut the number without overlap: 0x123456789ABCDEF0 becomes "1234-56789ABCDEF-0".
    // With two dashes and the terminator that takes 19 of the 32 bytes.
    std::snprintf(text, sizeof text, "%04X-%011llX-%01X", unsigned(uniqueId >> 48),
                  static_cast<unsigned long long>((uniqueId >> 4) & 0xFFFFFFFFFFFull), unsigned(uniqueId & 0xF));
    return text;
}

void printRouterConfigurationSpace(Router& router, bool& tbt3NotSupported)
{
    ZelLogger& log = *CAppState::Log();
    const std::string route = TopologyIdOf(router);
    LogSummarySeparator();
    log.Info(SummaryHeadingFormat(), "Router at topology ID [%s]:", route);
    LogSummarySeparator();
    LogSummarySeparator();
    log.Info("Router Configuration Space");
    LogSummarySeparator();
    const std::uint32_t cs0 = linkfields::ReadRouter(route, sumregs::ROUTER_CS_0);
    log.Info("  %-11s:\t0x%04X\n", "Vendor ID", sumregs::kVendorId.get(cs0));
    log.Info("  %-11s:\t0x%04X\n", "Product ID", sumregs::kProductId.get(cs0));
    PrintUniqueId(route);
    log.Info("");
    const std::array<std::uint8_t, 2> version = ConnectionManager::getRouterUSB4Version(route);
    log.Info("USB4 Ver. %u.%u Router", unsigned(version[0]), unsigned(version[1]));
    const std::uint32_t cs6 = linkfields::ReadRouter(route, sumregs::ROUTER_CS_6);
    // The register bit is negative, 1 meaning not supported, hence the negation when the word is
    // chosen. Time synchronization and inter-domain support below are negative bits as well,
    // compared with 0, while the uni-directional bit is positive.
    tbt3NotSupported = sumregs::kTbt3NotSupported.get(cs6) != 0;
    log.Info("  TBT3 %s", SupportedWord(!tbt3NotSupported));
    // The first router capability is taken as the TMU capability unchecked.
    const std::uint32_t tmu = sumregs::kFirstRouterCapability.get(linkfields::ReadRouter(route, sumregs::ROUTER_CS_1));
    // TMU register numbers are relative to the capability, so the offset taken from ROUTER_CS_1 is
    // added to each of them.
    const std::uint32_t tmu0 = linkfields::ReadRouter(route, static_cast<std::uint16_t>(tmu + sumregs::TMU_RTR_CS_0));
    log.Info("  Time Synchronization Protocol %s", SupportedWord(sumregs::kTimeSyncNotSupported.get(tmu0) == 0));
    log.Info("  Uni-Directional Capability %s", SupportedWord(sumregs::kUniDirectional.get(tmu0) != 0));
    const std::uint32_t tmu18 = linkfields::ReadRouter(route, static_cast<std::uint16_t>(tmu + sumregs::TMU_RTR_CS_18));
    log.Info("  Inter-Domain Time Synchronization %s", SupportedWord(sumregs::kInterDomainNotSupported.get(tmu18) == 0));
    PrintTunnellingAndRoleLines(router, route, cs6);
    const std::uint32_t cs1 = linkfields::ReadRouter(route, sumregs::ROUTER_CS_1);
    log.Info("\nUpstream Adapter: %u", sumregs::kUpstreamAdapter.get(cs1));
    log.Info("Max Adapter: %u", sumregs::kMaxAdapter.get(cs1));
}

void printRouterSummary(Router& router, bool& tbt3NotSupported)
{
    ZelLogger& log = *CAppState::Log();
    // Has to come before the DROM part, since it sets the flag compared there.
    printRouterConfigurationSpace(router, tbt3NotSupported);
    printAdapterConfigurationSpace(router);
    LogSummarySection("DROM Information");
    CRouterAccess access(router.m_topologyId);
    const std::optional<const std::uint8_t*> drom = access.RetrieveFullDromBuffer(DROM_ERRORS_AS_WARNINGS);
    // Both an empty optional and a null pointer mean there is no DROM data; testing them first is
    // what allows byte 0 to be read.
    if (drom && *drom != nullptr) {
        const bool tbt3Header = (*drom)[0] != 0;
        // One flag is positive and the other negative, so equal values are the contradiction: a
        // TBT3 header with TBT3 not supported (true, true), or no header although it is supported
        // (false, false). The host router is exempt.
        if (TopologyIdOf(router) != kHostTopologyId && tbt3Header == tbt3NotSupported)
            log.Fail("Configuration Space indicates that TBT3 %s supported, but DROM %s TBT3 header.",
                     tbt3NotSupported ? "is NOT" : "is", tbt3Header ? "uses" : "does not use");
        access.PrintDROMData(true);
    } else {
        log.Warning("Could not get data from DROM.");
    }
    log.Info(" \n\n");
}
