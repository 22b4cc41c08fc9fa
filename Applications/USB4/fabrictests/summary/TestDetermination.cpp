// The test determination: what the router under test is (host, hub or
// device) and which chapters' suites and set-ups the operator still has to
// run on it. It judges nothing and returns true on every path.
#include "fabrictests/summary/TestDetermination.h"
#include "summary/internal/DeterminationChapters.h"

#include "fabrictests/summary/SummaryEntries.h"
#include "fabrictests/summary/SummaryFormat.h"
#include "summary/internal/SummaryRegisters.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace det = determination;
namespace sumregs = summaryregs;

namespace {

constexpr char kDeterminationName[] = "ProtocolAndTunnelingTestDetermination";
constexpr char kPromptHeader[] = "Please run the following test suites:";
constexpr std::uint64_t kVifProductScope = ~std::uint64_t{0};
constexpr std::uint32_t kDeterminationPromptParameter = 0xFFFFFFFF;

const CFormatInfo& BulletFormat()
{
    // Created once on first use; the reference stays valid for the rest of the program.
    static const CFormatInfo format = MakeFormat({ZelColor{0, 0, 95, 255}, kWhite, 501, false, true, false});
    return format;
}

// Each "%s" of the format takes the next text.
std::string FillPlaceholders(const char* format, const det::Texts& texts)
{
    // The search resumes behind the inserted text, so a "%s" inside a text is not filled again:
    // "Run %s on %s" with "A%s" and "B" gives "Run A%s on B". Surplus texts are dropped and
    // surplus placeholders stay as they are.
    std::string out(format);
    std::size_t from = 0;
    for (const char* text : texts) {
        const std::size_t at = out.find("%s", from);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, text);
        from = at + std::char_traits<char>::length(text);
    }
    return out;
}

// The route of the router under test, or nothing when the determination has
// nothing to look at.
std::optional<std::string> ChooseUut(SETUP_TYPE setupType, CVendorInfoFile* vif, std::string** handOver)
{
    if (setupType == SETUP_FROM_HARDWARE) {
        if (handOver == nullptr || *handOver == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No router was selected in USB4 Summary.");
        // Ownership moves out of the suite's variable, which is then set to null, so the text is
        // freed once and a second run without a new Summary ends in the exception above. The route
        // returned is a copy made before the text is freed.
        const std::unique_ptr<std::string> taken(*handOver);
        *handOver = nullptr;
        return *taken;
    }
    // Decided before testInit and the reset, so a run with nothing to look at leaves the hardware
    // alone. AN_HUB_DFP1 is the one set-up here that goes on without a VIF.
    if (vif == nullptr && setupType != AN_HUB_DFP1)
        return std::nullopt;
    testInit(0);
    resetRUT(setupType, RESET_HOST_PORTS);
    // Both routes start as the host's. After the enumeration only rut is used, as the route of the
    // router under test.
    CSafeString rut("0 0 0 0 0 0 0");
    CSafeString partner("0 0 0 0 0 0 0");
    enumerateSetup(setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, static_cast<DisableTimeSyncDuringEnumeration>(0));
    return std::string(rut.get());
}

// Carries what part 1 read over to part 2: the upstream adapter and the list serve to work out the
// unit type, and facts is completed there before the chapter rows are asked.
struct PartOneFacts
{
    det::RouterFacts facts;
    std::uint32_t upstreamAdapter = 0;
    std::vector<AdapterListEntry> adapters;
};

// Logs the router's basic capabilities and returns them, so that part 2 need not read them again.
// When a VIF is given but has no dock entry, no dock line is printed and the dock fact keeps its
// initial value.
PartOneFacts PrintPartOne(const std::string& route, CVendorInfoFile* vif)
{
    ZelLogger& log = *CAppState::Log();
    PartOneFacts part;
    LogSummarySection("Protocol and Tunneling Test Determination");
    log.Info("");
    log.Info(SummaryHeadingFormat(), "Part 1 - Port and Capability Enumeration");
    part.facts.vif = vif != nullptr;
    if (vif == nullptr) {
        log.Info("Protocol and Tunneling Test Determination does not include a VIF. Unable to check if UUT is a USB4 "
                 "Dock.");
    } else if (const std::optional<std::uint32_t> dock =
                   getVIFProductNumericValue(route, *vif, "vif:USB4_Dock", kVifProductScope)) {
        part.facts.dock = *dock != 0;
        log.Info("UUT %s a USB4 Dock (USB4_DOCK = %s)", part.facts.dock ? "is" : "is not", part.facts.dock ? "YES" : "NO");
    }
    // This one word yields the upstream adapter, the highest adapter number and the offset of the
    // first router capability, which is used below as the place of the time sync bit.
    const std::uint32_t cs1 = linkfields::ReadRouter(route, sumregs::ROUTER_CS_1);
    part.upstreamAdapter = sumregs::kUpstreamAdapter.get(cs1);
    log.Info("Upstream Adapter = %u", part.upstreamAdapter);
    log.Info("Max Adapter = %u", sumregs::kMaxAdapter.get(cs1));
    log.Info("USB4 Version = %s", CUSB4Texts::USB4VersionStr(ConnectionManager::getUSB4Version(route)));
    part.facts.tbt3NotSupported = sumregs::kTbt3NotSupported.get(linkfields::ReadRouter(route, sumregs::ROUTER_CS_6)) != 0;
    log.Info("TBT3 Not Supported = %u", unsigned(part.facts.tbt3NotSupported));
    const auto tmu = static_cast<std::uint16_t>(sumregs::kFirstRouterCapability.get(cs1));
    part.facts.timeSyncNotSupported = sumregs::kTimeSyncNotSupported.get(linkfields::ReadRouter(route, tmu)) != 0;
    log.Info("Time Sync Not Supported = %u", unsigned(part.facts.timeSyncNotSupported));
    log.Info("");
    // DROM-unused adapters stay in the list as such.
    part.adapters = getAdapterList(route, true, false);
    log.Info("");
    const SetupAdapter::Names names;
    for (const AdapterListEntry& entry : part.adapters) {
        // Restricting the loop to lane adapters that are primary ports gives one speed line per
        // port instead of one per lane.
        if (entry.m_type != ADAPTER_TYPE_LANE ||
            !ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, route.c_str(), EXERCISER_NO_DELAY))
            continue;
        const auto lane = static_cast<std::uint16_t>(findCapabilityPointer(route.c_str(), entry.m_adapter, LANE_CAPABILITY));
        const std::uint32_t speeds = linkfields::kSupportedSpeeds.get(linkfields::ReadPort(route, entry.m_adapter, lane));
        // The supported speeds are looked up as one combined value in the target speed names; a
        // value without a name prints an empty text.
        const auto found = names.m_targetLinkSpeedNames.find(static_cast<SetupAdapter::TargetLinkSpeed>(speeds));
        log.Info("Adapter %u Supports %s Link Speed.", unsigned(entry.m_adapter),
                 found == names.m_targetLinkSpeedNames.end() ? CSafeString("") : found->second);
    }
    for (const AdapterListEntry& entry : part.adapters) {
        if (entry.m_type != ADAPTER_TYPE_DROM_UNUSED)
            continue;
        // The list entry's type only says that the DROM marks the adapter unused, so its real type
        // is read from the adapter's own configuration space.
        const std::uint32_t type = linkfields::kAdapterType.get(linkfields::ReadPort(route, entry.m_adapter, linkfields::ADP_CS_2));
        log.Info("Adapter %u (CS Adapter Type: %s) is marked unused in DROM, and is skipped in testing unless otherwise "
                 "noted.",
                 unsigned(entry.m_adapter), common::HALAdapterTypeFormatString(static_cast<EUSB4AdapterType>(type), true));
    }
    return part;
}

// Set-up 66 reads the unit type off the router's lane-0 adapters.
det::EUnitType UnitTypeOfRouter(const std::string& route, const PartOneFacts& part)
{
    // Sorts the lane-0 adapters into the upstream one and the others. With upstream adapter 1,
    // finding 1 and 3 gives a hub, only 3 a host and only 1 a device. Adapters listed as unused in
    // the DROM have another type and do not count.
    bool upstream = false;
    bool downstream = false;
    for (const AdapterListEntry& entry : part.adapters) {
        if (entry.m_type != ADAPTER_TYPE_LANE ||
            !ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, route.c_str(), EXERCISER_NO_DELAY))
            continue;
        (entry.m_adapter == part.upstreamAdapter ? upstream : downstream) = true;
    }
    // Has to be tested first, since a hub also satisfies both single conditions below.
    if (upstream && downstream)
        return det::UNIT_HUB;
    if (downstream)
        return det::UNIT_HOST;
    if (upstream)
        return det::UNIT_DEVICE;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Could not find any UFP or DFP", kDeterminationName);
}

// The named set-ups fix the unit type by themselves; only a set-up taken from the hardware needs
// the adapters from part 1. Any other set-up type ends the determination with an exception.
det::EUnitType UnitTypeOf(SETUP_TYPE setupType, const std::string& route, const PartOneFacts& part)
{
    switch (setupType) {
    case AN_HOST_DFP1: return det::UNIT_HOST;
    case AN_HUB_UFP2:
    case AN_HUB_DFP1: return det::UNIT_HUB;
    case AN_DEV_UFP1: return det::UNIT_DEVICE;
    case SETUP_FROM_HARDWARE: return UnitTypeOfRouter(route, part);
    default: DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Invalid Setup Type", kDeterminationName);
    }
}

std::span<const det::ChapterRow> ChaptersOf(det::EUnitType unit)
{
    // The span refers to the chapter table itself, without copying rows. Device is the default, so
    // the function returns a table for any value.
    switch (unit) {
    case det::UNIT_HOST: return det::kHostChapters;
    case det::UNIT_HUB: return det::kHubChapters;
    default: return det::kDeviceChapters;
    }
}

// Chooses the router, prints its capabilities, completes the facts and lets each chapter row
// decide whether it applies. Exceptions are left to the entry point, which turns them into log
// messages.
void Determine(SETUP_TYPE setupType, CVendorInfoFile* vif, std::string** handOver)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    // Checked before ChooseUut, so when host access is missing the selected router stays in the
    // suite's variable and no register is read.
    if (!HALIsUSB4HostInitialized()) {
        log.Info("USB4 Host Access is not initialized. Skipping Protocol and Tunneling Test Determination.");
        FlushOutput(true);
        return;
    }
    const std::optional<std::string> uut = ChooseUut(setupType, vif, handOver);
    if (!uut)
        return;
    const std::string& route = *uut;
    PartOneFacts part = PrintPartOne(route, vif);
    log.Info("");
    log.Info(SummaryHeadingFormat(), "Part 2 - Determination of Tests to Run");
    const det::EUnitType unit = UnitTypeOf(setupType, route, part);
    // A reference into part, so the rows see the facts of part 1 together with the tunnelling
    // facts added here. The rows must not be asked before the last of these is set.
    det::RouterFacts& facts = part.facts;
    facts.dpIn = isTunnelingProtocolSupported(route.c_str(), ADAPTER_TYPE_DP_IN);
    facts.dpOut = isTunnelingProtocolSupported(route.c_str(), ADAPTER_TYPE_DP_OUT);
    facts.pcieDown = isTunnelingProtocolSupported(route.c_str(), ADAPTER_TYPE_PCIE_DOWN);
    facts.pcieUp = isTunnelingProtocolSupported(route.c_str(), ADAPTER_TYPE_PCIE_UP);
    facts.usb3Up = isTunnelingProtocolSupported(route.c_str(), ADAPTER_TYPE_USB3_GEN_X_UP);
    // isMultipleDFPs is called for hosts only; for hubs and devices the fact is false, however
    // many ports they have.
    facts.multipleDfps = unit == det::UNIT_HOST && isMultipleDFPs(route.c_str(), false);
    log.Info("UUT is a USB4 %s Router", getUnitTypeString(unit));
    log.Info("");
    log.Info("Required Test Suites to Run:");
    std::vector<CSafeString> items;
    // Chapters come out in table order. A row that applies gives two texts from the same facts:
    // item for the operator's prompt and line for the log.
    for (const det::ChapterRow& row : ChaptersOf(unit)) {
        if (!row.applies(facts))
            continue;
        items.emplace_back(FillPlaceholders(row.item, row.itemTexts(facts)));
        log.Info("%s", FillPlaceholders(row.line, row.lineTexts(facts)));
    }
    log.Info("");
    // After a set-up taken from the hardware the list goes to the log alone; the other set-ups
    // also stop at a modal prompt.
    if (setupType != SETUP_FROM_HARDWARE) {
        // A line end keeps the header off the first item.
        const std::string text = std::string(kPromptHeader) + "\n" + BulletList(items, BulletFormat()).get();
        CAppState::UserInput()->ShowInfo(EUIMode::Modal, kDeterminationPromptParameter, RichText(text, false), true,
                                         "Continue", EUIEmphasis::None, gui::EAbortPromptState::Hide, "");
    }
    FlushOutput(true);
}

} // namespace

CSafeString getUnitTypeString(det::EUnitType type)
{
    // No default label: a value outside the three leaves the switch and reaches the exception.
    switch (type) {
    case det::UNIT_HOST: return "Host";
    case det::UNIT_DEVICE: return "Device";
    case det::UNIT_HUB: return "Hub";
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Invalid Unit Type passed in.", "getUnitTypeString");
}

extern "C" bool ProtocolAndTunnelingTestDetermination(std::uint64_t setupType, CVendorInfoFile* vif,
                                                      std::string** selectedTopologyId)
{
    // After an abort the determination does nothing at all, and the selected router is not taken
    // from its variable.
    if (ZelUserAbort::UserAbortSent())
        return true;
    // The helper prints the messages of two handlers below, so it has to exist before the try
    // block is entered.
    if (!Usb4HelperCreated())
        InitUsb4Helper(nullptr, static_cast<RunningTest>(0));
    CUSB4Helper* helper = Usb4Helper();
    try {
        Determine(static_cast<SETUP_TYPE>(setupType), vif, selectedTopologyId);
    } catch (const ZelUserAbort&) {
        CAppState::Log()->Info("User aborted Protocol and Tunneling Test Determination.");
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    return true;
}
