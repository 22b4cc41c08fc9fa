// The connection summary: the routers behind the host as a tree of host, hubs
// and devices, then every router's adapters with the link state of its lane
// adapters and the sideband link configuration of each port.
#include "fabrictests/summary/SummaryEntries.h"

#include "fabrictests/summary/AdapterSummary.h"
#include "fabrictests/summary/AdapterVocabulary.h"
#include "fabrictests/summary/RouterSummary.h"
#include "fabrictests/summary/SummaryFormat.h"
#include "fabrictests/summary/SummaryFrame.h"
#include "summary/internal/SummaryRegisters.h"

#include "fabrictests/core/FramedTest.h"
#include "fabrictests/core/SBAccess.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/setup/SetupRouter.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/texts/USB4Texts.h"

#include <array>
#include <cstdio>
#include <map>

namespace sumregs = summaryregs;

namespace {

// The value of the Gen 4 asymmetric support field is used directly as the index, so the order
// carries the meaning: 1 prints "3 Tx (0x1)" and 3 prints "3 Tx and 3 Rx (0x3)". The field has to
// stay within 0 to 3.
constexpr std::array<const char*, 4> kGen4AsymmetricNames{"None", "3 Tx", "3 Rx", "3 Tx and 3 Rx"};

// The name a table gives a value, empty when it has none.
template <typename Key>
std::string NameIn(const std::map<Key, CSafeString>& names, std::uint32_t value)
{
    // find leaves the table untouched for an unknown value. The caller then still prints the
    // number, as in " (0x5)", with no name before it.
    const auto found = names.find(static_cast<Key>(value));
    return found == names.end() ? std::string() : std::string(found->second.get());
}

std::string NamedValue(const std::string& name, std::uint32_t value)
{
    // The longest text is " (0x", eight hex digits and ")", which makes 14 bytes with the
    // terminator, so 16 are enough for any 32-bit value.
    char hex[16];
    std::snprintf(hex, sizeof hex, " (0x%X)", value);
    return name + hex;
}

// Depth 0 alone marks the host, which is printed without a register read. A router at depth 2 is
// indented by four spaces before its "| ".
void PrintConnectionLine(const CSafeString& id, std::uint8_t depth)
{
    ZelLogger& log = *CAppState::Log();
    if (depth == 0) {
        log.Info("USB4 Host: %s", id);
        return;
    }
    const std::string prefix = std::string(2u * depth, ' ') + "| ";
    std::vector<std::uint8_t> downstream;
    getPrimaryDFPAdapters(SETUP_FROM_HARDWARE, id.get(), downstream, false);
    const std::uint32_t upstream = sumregs::kUpstreamAdapter.get(linkfields::ReadRouter(id.get(), sumregs::ROUTER_CS_1));
    // A router counts as a device when it has no downstream-facing adapter besides its own
    // upstream one. With upstream adapter 1, the lists {} and {1} give a device, while {1, 3} and
    // {3} give a hub.
    const bool device = downstream.empty() || (downstream.size() == 1 && downstream.front() == upstream);
    log.Info(device ? "%sUSB4 Device: %s" : "%sUSB4 Hub: %s", prefix, id);
}

// One sideband read supplies all four lines. The two support bits need a version 2 router and a
// set gate bit, the two request bits need the version alone. On a version 2 router with the gate
// at 0, the support lines therefore read "N/A" and the request lines still show 0 or 1.
void PrintSidebandLinkConfiguration(Router& router, std::uint8_t adapter, bool version2)
{
    ZelLogger& log = *CAppState::Log();
    SBAccess sideband(router.m_topologyId, adapter);
    const std::uint32_t link =
        sideband.read(sumregs::SB_LINK_CONFIGURATION, sumregs::kSbLinkConfigurationLength, PORT_CAP_TARGET_ROUTER, SB_READ, false);
    log.Info("\n  Sideband Link Configuration Register:");
    const bool gated = version2 && sumregs::kSbAsymmetricGate.get(link) != 0;
    const auto shown = [](bool show, std::uint32_t bit) { return show ? std::to_string(bit) : std::string("N/A"); };
    log.Info("    %s: %s", "Asymmetric Support 3 Tx", shown(gated, sumregs::kSbAsymmetric3Tx.get(link)));
    log.Info("    %s: %s", "Asymmetric Support 3 Rx", shown(gated, sumregs::kSbAsymmetric3Rx.get(link)));
    log.Info("    %s: %s", "Request Asymmetric Tx", shown(version2, sumregs::kSbRequestAsymmetricTx.get(link)));
    log.Info("    %s: %s", "Request Asymmetric Rx", shown(version2, sumregs::kSbRequestAsymmetricRx.get(link)));
}

void PrintLaneAdapterLink(Router& router, const std::string& route, std::uint8_t adapter, bool lane0, bool version2)
{
    ZelLogger& log = *CAppState::Log();
    // The lane capability's offset is the base for both reads below: the word at the offset holds
    // the asymmetric support, the next one the target and current link fields.
    const auto lane = static_cast<std::uint16_t>(findCapabilityPointer(route.c_str(), adapter, LANE_CAPABILITY));
    const std::uint32_t cs0 = linkfields::ReadPort(route, adapter, lane);
    log.Info("  Configuration Space:");
    if (lane0) {
        const std::uint32_t support = sumregs::kGen4AsymmetricSupport.get(cs0);
        log.Info("    %s: %s", "Gen 4 Asymmetric Support _G4AS_",
                 version2 ? NamedValue(kGen4AsymmetricNames[support], support) : std::string("N/A"));
    }
    const std::uint32_t cs1 = linkfields::ReadPort(route, adapter, static_cast<std::uint16_t>(lane + 1));
    const SetupAdapter::Names& names = router.m_names;
    const std::uint32_t target = sumregs::kTargetAsymmetricLink.get(cs1);
    // The asymmetric target is shown only when the target speed field says Gen 4; for any other
    // target speed the line reads "N/A", whatever the field holds.
    log.Info("    %s: %s", "Target Asymmetric Link",
             sumregs::kTargetLinkSpeed.get(cs1) == sumregs::kTargetSpeedGen4
                 ? NamedValue(NameIn(names.m_targetAsymmetricLinkNames, target), target)
                 : std::string("N/A"));
    const EAdapterState state = ConnectionManager::getLaneAdapterState(route.c_str(), adapter);
    log.Info("\n    %s: %s (0x%X)", "Adapter State", CUSB4Texts::AdapterStateStr(state), unsigned(state));
    // Current speed and negotiated width are printed for a lane in CL0 only; in any other state
    // the adapter state is the last configuration space line.
    if (state == ADAPTER_STATE_CL0) {
        const std::uint32_t speed = sumregs::kCurrentLinkSpeed.get(cs1);
        const std::uint32_t width = sumregs::kNegotiatedLinkWidth.get(cs1);
        log.Info("    %s: %s (0x%X)", "Current Link Speed", NameIn(names.m_currentLinkSpeedNames, speed), speed);
        log.Info("    %s: %s (0x%X)", "Negotiated Link Width", NameIn(names.m_currentLinkWidthNames, width), width);
    }
    // The sideband registers are read through the port's lane 0 adapter, so a port with two lanes
    // prints them once.
    if (lane0)
        PrintSidebandLinkConfiguration(router, adapter, version2);
}

// Prints a router before those connected to it, taking children from first to last. The topology
// list printed earlier runs from last child to first, so with several children the two parts
// differ in order.
void printConnectionRouter(Router& router)
{
    ZelLogger& log = *CAppState::Log();
    const std::string route = TopologyIdOf(router);
    const EUSB4Version version = ConnectionManager::getUSB4Version(route);
    log.Info("");
    LogSummarySeparator();
    log.Info(SummaryHeadingFormat(), "%s Router at topology ID [%s]:", CUSB4Texts::USB4VersionStr(version), route);
    LogSummarySeparator();
    for (const AdapterListEntry& entry : getAdapterList(route, false, false)) {
        const bool lane = entry.m_type == ADAPTER_TYPE_LANE;
        // The && keeps the primary port query away from adapters that are not lanes; for those
        // lane0 is false and no link details follow.
        const bool lane0 =
            lane && ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, route.c_str(), EXERCISER_NO_DELAY);
        const AdapterWords words = DescribeAdapter(entry.m_adapter, entry.m_type, lane0);
        log.Info(SummaryHeadingFormat(), "\n%-28s%s", words.label, words.kind);
        if (lane)
            PrintLaneAdapterLink(router, route, entry.m_adapter, lane0, version == USB4_VERSION_2_0);
    }
    for (Router* child : router.m_connectedRouters)
        printConnectionRouter(*child);
}

} // namespace

extern "C" bool ConnectionSummary()
{
    return RunFramedTest("USB4 Connection Summary", kSummaryAbortText, [] {
        // The host router comes out of this fixture's set-up, so the fixture has to live until the
        // last line that uses host.
        Tests fixture(SETUP_FROM_HARDWARE, nullptr, 0);
        Router& host = BuildSummaryTopology(fixture);
        const RouterListing listing = ListRoutersHostFirst(host);
        CAppState::Log()->Info("\nTopology:");
        for (std::size_t i = 0; i < listing.ids.size(); ++i)
            PrintConnectionLine(listing.ids[i], listing.depths[i]);
        printConnectionRouter(host);
    });
}
