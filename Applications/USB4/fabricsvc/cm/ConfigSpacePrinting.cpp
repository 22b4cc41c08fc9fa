// Dumps of configuration spaces into the log, register by register: the
// router space with its TMU and vendor capabilities, and per adapter its
// adapter space with its capabilities, its path space and its counters.
#include "fabricsvc/cm/ConnectionManager.h"

#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/PathFields.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <string>

using namespace cmregs;

namespace {

// The most dwords one read request carries.
constexpr unsigned kChunkDwords = 60;
// Lengths here are dword counts from the start of a block, so 27 covers ROUTER_CS_0 to
// ROUTER_CS_26. All the fixed lengths stay below the 60 dwords of one request; of the blocks
// dumped in this code, only a vendor section takes its length from the router.
constexpr std::uint16_t kRouterBasicDwords = 27;
constexpr std::uint16_t kRouterTmuDwords = 26;
constexpr std::uint16_t kAdapterBasicDwords = 9;
constexpr std::uint16_t kLaneCapabilityDwords = 3;
constexpr std::uint16_t kPortCapabilityDwords = 20;
constexpr std::uint16_t kCounterSetDwords = 3;
// Lane adapters are dumped for path 0 and then from 8 on, and protocol adapters from 8 on; only
// the host interface adapter is also dumped for paths 1 to 7.
constexpr std::uint16_t kFirstProtocolPath = 8;
// Keeps address bits 1 to 8: the result is even and at most 0x1FE, and 0x200 wraps to 0. Lane
// adapters use 0xFFFF instead, which leaves the 16-bit address as it is.
constexpr std::uint16_t kPathAddressMask = 0x1FE;

// Any version other than 2.0 gets the shorter block of 8 dwords.
std::uint16_t AdapterTmuDwords(EUSB4Version version) { return version == USB4_VERSION_2_0 ? 10 : 8; }

// The adapter capability's block by adapter type; dwordsV2 on a USB4 2.0 router.
struct AdapterCapabilityBlock
{
    EUSB4AdapterType type;
    char const* label;
    std::uint16_t dwords;
    std::uint16_t dwordsV2;
};
// Searched from the top, the first row with the adapter's type being used, so a type needs exactly
// one row. A type without a row, such as a lane adapter, prints nothing for its protocol
// capability and raises no error.
constexpr AdapterCapabilityBlock kAdapterCapabilityBlocks[] = {
    {ADAPTER_TYPE_DP_IN, "IN_ADP_DP_CS", 9, 14},
    {ADAPTER_TYPE_DP_OUT, "OUT_ADP_DP_CS", 9, 9},
    {ADAPTER_TYPE_DP_OUT_AUX, "OUT_ADP_DP_CS", 2, 2},
    {ADAPTER_TYPE_PCIE_DOWN, "ADP_PCIE_CS", 1, 2},
    {ADAPTER_TYPE_PCIE_UP, "ADP_PCIE_CS", 1, 2},
    {ADAPTER_TYPE_USB3_GEN_X_DOWN, "ADP_USB3_GX_CS", 5, 5},
    {ADAPTER_TYPE_USB3_GEN_X_UP, "ADP_USB3_GX_CS", 5, 5},
    {ADAPTER_TYPE_USB3_GEN_T_DOWN, "ADP_USB3_GT_CS", 2, 2},
    {ADAPTER_TYPE_USB3_GEN_T_UP, "ADP_USB3_GT_CS", 2, 2},
};
constexpr std::uint16_t kGenTPortDwords = 2;

bool IsUsb3GenT(std::uint32_t type)
{
    return type == ADAPTER_TYPE_USB3_GEN_T_DOWN || type == ADAPTER_TYPE_USB3_GEN_T_UP;
}

// This is the highest adapter number, not a count, so the loops over it run from 1 up to and
// including it. They count in an unsigned and narrow to 8 bits per call, because an 8-bit counter
// could never pass a bound of 255.
std::uint32_t MaxAdapter(char const* route) { return ROUTER_CS_1_MAX_ADAPTER.Get(cm::ReadRouter(route, ROUTER_CS_1)); }

// The file's own dumps all go through here to the public PrintRegisters, so splitting into
// requests, line format and error handling are the same for each of them.
void Print(char const* route, std::uint8_t adapter, char const* space, std::uint16_t start, std::uint16_t count,
           char const* label)
{
    ConnectionManager::PrintRegisters(route, adapter, space, start, count, label);
}

// The adapter's type for a dump of `what` ("Adapter", "Path", "Counter"), or
// none when the dump skips it; lane 1 adapters are skipped by all but the adapter dump.
std::optional<std::uint32_t> DumpableType(char const* route, std::uint8_t adapter, char const* what, bool laneOneToo)
{
    // The read has three outcomes: an address error means the adapter is not there and is skipped,
    // any other error throws, and a good read yields the type. The skips are logged with pass
    // status, so a missing adapter does not count as a failure of the dump.
    const cm::CodedRead type = cm::ReadCoded(route, adapter, cm::kAdapterSpace, ADP_CS_2);
    const auto number = static_cast<unsigned>(adapter);
    if (type.code == ERR_ADDR) {
        cm::Log().Write(TEST_STATUS_PASS, "Adapter %u is unsupported: %s. Skipping Read of %s CS", number,
                        cm::Description(type.code), what);
        return std::nullopt;
    }
    if (!type.ok())
        DoThrow<ZelRunTimeException>("Unable to read Adapter Type on %s Adapter %u: %s", route, number,
                                     cm::Description(type.code));
    const std::uint32_t adapterType = ADP_CS_2_TYPE.Get(type.value);
    if (adapterType == ADAPTER_TYPE_UNSUPPORTED) {
        cm::Log().Write(TEST_STATUS_PASS, "Adapter %u is unsupported. Skipping Read of %s CS", number, what);
        return std::nullopt;
    }
    // The order of the tests matters: the primary port check runs only for lane adapters, and not
    // at all when the caller also wants lane 1.
    if (!laneOneToo && adapterType == ADAPTER_TYPE_LANE &&
        !ConfigurationSpaceAccess::isPrimaryPort(adapter, route, EXERCISER_NO_DELAY)) {
        cm::Log().Write(TEST_STATUS_PASS, "Adapter %u is a Lane 1 Adapter. %s CS is ignored on Lane 1 Adapters.", number,
                        what);
        return std::nullopt;
    }
    return adapterType;
}

// Ends the whole dump, including the adapters still to come in a loop over all of them. Registers
// logged before the throw stay in the log.
[[noreturn]] void ThrowInvalidCapability(const USB4_CAPABILITY& capability)
{
    DoThrow<ZelRunTimeException>("Invalid Router Capability: %u", static_cast<unsigned>(capability.capabilityId));
}

// The length comes from the capability itself, and the dump starts at the capability's offset, so
// its header dwords are part of the output. The extended flag changes only the label.
void PrintVendorCapability(char const* route, std::uint8_t adapter, char const* space, const USB4_CAPABILITY& vsec)
{
    Print(route, adapter, space, vsec.offset, vsec.vsecLength, vsec.extendedVsec ? "VSEC_CS" : "VSC_CS");
}

void PrintAdapterCapability(char const* route, std::uint8_t adapter, std::uint32_t type, EUSB4Version version,
                            const USB4_CAPABILITY& capability)
{
    for (AdapterCapabilityBlock const& block : kAdapterCapabilityBlocks) {
        if (block.type != type)
            continue;
        Print(route, adapter, cm::kAdapterSpace, capability.offset,
              version == USB4_VERSION_2_0 ? block.dwordsV2 : block.dwords, block.label);
        // Only Gen T adapters have per-port blocks behind the fixed one; for other types the table
        // row is the whole capability.
        if (!IsUsb3GenT(type))
            return;
        // The port count sits in the first dword of the capability, which is read again here
        // because Print only logs values and hands none back.
        const std::uint32_t ports =
            ADP_USB3_GT_CAP_0_PORTS.Get(cm::Read(route, adapter, cm::kAdapterSpace, capability.offset));
        // Port blocks follow the fixed block without gaps. With the capability at 0x40, the fixed
        // block takes 0x40 and 0x41, port 0 starts at 0x42 and port 1 at 0x44. The offset uses the
        // row's dwords, so dwords and dwordsV2 of the Gen T rows must stay equal. Zero ports print
        // nothing.
        for (std::uint32_t p = 0; p < ports; ++p) {
            const std::string label = "ADP_USB3_GT_PORT_" + std::to_string(p) + "_CS";
            Print(route, adapter, cm::kAdapterSpace,
                  static_cast<std::uint16_t>(capability.offset + block.dwords + kGenTPortDwords * p), kGenTPortDwords,
                  label.c_str());
        }
        return;
    }
}

// Both ends are included, and a first above last prints nothing. Each path is a separate dump, so
// the register index in the label restarts at 0 and only the address in the heading line tells the
// paths apart.
void PrintPaths(char const* route, std::uint8_t adapter, unsigned first, unsigned last, std::uint16_t addressMask,
                char const* label)
{
    for (unsigned path = first; path <= last; ++path)
        Print(route, adapter, cm::kPathSpace, static_cast<std::uint16_t>((kPathEntryDwords * path) & addressMask),
              kPathEntryDwords, label);
}

} // namespace

void ConnectionManager::PrintRegisters(sv_wrapper routeView, std::uint8_t adapter, sv_wrapper spaceView,
                                       std::uint16_t start, std::uint16_t count, sv_wrapper labelView)
{
    const CSafeString route = cm::RouteText(routeView);
    const CSafeString space(spaceView);
    const CSafeString label(labelView);
    ZelLogger& log = cm::Log();
    log.Write(TEST_STATUS_PASS, "\nRead %u Registers on %s Adapter %u CS %s starting at address 0x%X",
              static_cast<unsigned>(count), route, static_cast<unsigned>(adapter), space, static_cast<unsigned>(start));
    unsigned int values[kChunkDwords] = {};
    // Below 60 one request; from 60 on, requests of 60 dwords, the index running on across them.
    for (unsigned done = 0; done < count;) {
        // For a start of 0x10 and a count of 130, the requests are 60 dwords at 0x10, 60 at 0x4C
        // and 10 at 0x88, while the labels run from _0 to _129. A count of 0 logs only the
        // heading.
        const unsigned chunk = std::min<unsigned>(count - done, kChunkDwords);
        const auto address = static_cast<std::uint16_t>(start + done);
        EUSB4EventCode code = NO_ERROR;
        // The byte count is passed as an unsigned char: 60 dwords are 240 bytes and fit, but 64
        // would be 256 and turn into 0. The request size can therefore not grow beyond 63 dwords.
        HALReadRegistersFromUSB4ConfigurationSpace(route.get(), adapter, space.get(), address,
                                                   static_cast<unsigned char>(chunk), values,
                                                   static_cast<unsigned char>(chunk * sizeof(unsigned int)), &code, false);
        // A failed request is logged as an error and ends this block only. Nothing is thrown, so
        // the caller goes on with its next block, and values from earlier requests stay in the
        // log.
        if (code != NO_ERROR) {
            log.Write(TEST_STATUS_ERROR, "%s CS on %s Adapter %u at address 0x%X inaccessible: %s", space, route,
                      static_cast<unsigned>(adapter), static_cast<unsigned>(address), cm::Description(code));
            break;
        }
        for (unsigned i = 0; i < chunk; ++i)
            log.Write(TEST_STATUS_PASS, "%s_%u: 0x%08X", label, done + i, values[i]);
        done += chunk;
    }
    cm::Flush();
}

void ConnectionManager::PrintRouterCS(sv_wrapper routeView, bool vendorCapabilities)
{
    const CSafeString route = cm::RouteText(routeView);
    Print(route.get(), cm::kRouterAdapter, cm::kRouterSpace, 0, kRouterBasicDwords, "ROUTER_CS");
    ConfigurationSpaceAccess access;
    // The capability list starts at the offset held in ROUTER_CS_1, the same register that holds
    // the highest adapter number.
    const auto start = static_cast<unsigned short>(ROUTER_CS_1_NEXT_CAP.Get(cm::ReadRouter(route.get(), ROUTER_CS_1)));
    for (const USB4_CAPABILITY& capability : access.getCapabilities(route.get(), cm::kRouterAdapter, cm::kRouterSpace, start)) {
        // An unknown capability throws whatever the vendor flag says; a vendor capability with the
        // flag off is passed over without a log line.
        if (capability.capabilityId == TMU_CAPABILITY)
            Print(route.get(), cm::kRouterAdapter, cm::kRouterSpace, capability.offset, kRouterTmuDwords, "TMU_RTR_CS");
        else if (capability.capabilityId != VENDOR_SPECIFIC_CAPABILITY)
            ThrowInvalidCapability(capability);
        else if (vendorCapabilities)
            PrintVendorCapability(route.get(), cm::kRouterAdapter, cm::kRouterSpace, capability);
    }
}

void ConnectionManager::PrintSingleAdapterCS(sv_wrapper routeView, std::uint8_t adapter, bool vendorCapabilities)
{
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    const EUSB4Version version = getUSB4Version(routeText);
    // Lane 1 adapters are let through here, so an empty result means that the adapter is
    // unsupported, which has already been logged.
    const std::optional<std::uint32_t> type = DumpableType(route, adapter, "Adapter", true);
    if (!type)
        return;
    Print(route, adapter, cm::kAdapterSpace, 0, kAdapterBasicDwords, "ADP_CS");
    const unsigned short start = cm::AdapterCapabilities(route, adapter);
    // A start of 0 is taken as an adapter without capabilities, and the dump ends after the basic
    // registers.
    if (start == 0)
        return;
    ConfigurationSpaceAccess access;
    for (const USB4_CAPABILITY& capability : access.getCapabilities(route, adapter, cm::kAdapterSpace, start)) {
        switch (capability.capabilityId) {
        case LANE_CAPABILITY:
            Print(route, adapter, cm::kAdapterSpace, capability.offset, kLaneCapabilityDwords, "LANE_ADP_CS");
            break;
        case TMU_CAPABILITY:
            Print(route, adapter, cm::kAdapterSpace, capability.offset, AdapterTmuDwords(version), "TMU_ADP_CS");
            break;
        case USB4_PORT_CAPABILITY:
            Print(route, adapter, cm::kAdapterSpace, capability.offset, kPortCapabilityDwords, "PORT_CS");
            break;
        case PROTOCOL_ADAPTER_CAPABILITY:
            // The capability ID is the same for every protocol, so the adapter type read above has
            // to select the length and the label.
            PrintAdapterCapability(route, adapter, *type, version, capability);
            break;
        case VENDOR_SPECIFIC_CAPABILITY:
            if (vendorCapabilities)
                PrintVendorCapability(route, adapter, cm::kAdapterSpace, capability);
            break;
        default:
            ThrowInvalidCapability(capability);
        }
    }
}

void ConnectionManager::PrintAllAdapterCS(sv_wrapper route, bool vendorCapabilities)
{
    const std::uint32_t maxAdapter = MaxAdapter(cm::RouteText(route).get());
    for (unsigned a = 1; a <= maxAdapter; ++a)
        PrintSingleAdapterCS(route, static_cast<std::uint8_t>(a), vendorCapabilities);
}

void ConnectionManager::PrintSinglePathCS(sv_wrapper routeView, std::uint8_t adapter)
{
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    const std::optional<std::uint32_t> type = DumpableType(route, adapter, "Path", false);
    if (!type)
        return;
    // The upper bound for the paths comes from the adapter space, so that space must be readable
    // before any path is dumped.
    const std::uint32_t maxHopId = ADP_CS_5_MAX_INPUT_HOPID.Get(cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_5));
    if (*type == ADAPTER_TYPE_LANE) {
        PrintPaths(route, adapter, 0, 0, 0xFFFF, "ZERO_PATH_CS");
        // The guard also protects the subtraction: with a maximum of 0, maxHopId - 1 would wrap to
        // the largest unsigned value and the loop would never end. A maximum of 11 prints paths 8,
        // 9 and 10.
        if (maxHopId > kFirstProtocolPath)
            PrintPaths(route, adapter, kFirstProtocolPath, maxHopId - 1, 0xFFFF, "USB4_PATH_CS");
    } else if (*type == ADAPTER_TYPE_HOST_INTERFACE) {
        PrintPaths(route, adapter, 0, 0, 0xFFFF, "ZERO_PATH_CS");
        PrintPaths(route, adapter, 1, maxHopId, kPathAddressMask, "ADP_PATH_CS");
    } else {
        // Protocol adapters have no path 0 dump, and a maximum below 8 prints nothing.
        PrintPaths(route, adapter, kFirstProtocolPath, maxHopId, kPathAddressMask, "ADP_PATH_CS");
    }
}

void ConnectionManager::PrintAllPathCS(sv_wrapper route)
{
    const std::uint32_t maxAdapter = MaxAdapter(cm::RouteText(route).get());
    for (unsigned a = 1; a <= maxAdapter; ++a)
        PrintSinglePathCS(route, static_cast<std::uint8_t>(a));
}

void ConnectionManager::PrintSingleCounterCS(sv_wrapper routeView, std::uint8_t adapter)
{
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    // Only whether a type came back matters here; its value is not used.
    if (!DumpableType(route, adapter, "Counter", false))
        return;
    // One read serves both fields, the support flag and the number of sets.
    const std::uint32_t cs1 = cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_1);
    if (ADP_CS_1_COUNTERS_SUPPORTED.Get(cs1) == 0) {
        cm::Log().Write(TEST_STATUS_PASS, "Adapter %u does not support Counter CS. Skipping Read of Counter CS",
                        static_cast<unsigned>(adapter));
        return;
    }
    // Every set the adapter reports, also past 255.
    const std::uint32_t sets = ADP_CS_1_MAX_COUNTERS.Get(cs1);
    // Sets lie back to back, three dwords each, so set 4 starts at address 12. Each set is its own
    // dump with labels CNT_CS_0 to CNT_CS_2, and the heading's address identifies it.
    for (std::uint32_t set = 0; set < sets; ++set)
        Print(route, adapter, cm::kCountersSpace, static_cast<std::uint16_t>(kCounterSetDwords * set), kCounterSetDwords,
              "CNT_CS");
}

void ConnectionManager::PrintAllCounterCS(sv_wrapper route)
{
    const std::uint32_t maxAdapter = MaxAdapter(cm::RouteText(route).get());
    for (unsigned a = 1; a <= maxAdapter; ++a)
        PrintSingleCounterCS(route, static_cast<std::uint8_t>(a));
}

void ConnectionManager::PrintCS(sv_wrapper route, EUSB4ConfigurationSpace space, bool vendorCapabilities)
{
    // The vendor flag has a meaning only for router and adapter space and is dropped for the other
    // two. A value that matches no case leaves the switch and reaches the throw.
    switch (space) {
    case USB4_PATH_CONFIGURATION_SPACE:
        return PrintAllPathCS(route);
    case USB4_ADAPTER_CONFIGURATION_SPACE:
        return PrintAllAdapterCS(route, vendorCapabilities);
    case USB4_ROUTER_CONFIGURATION_SPACE:
        return PrintRouterCS(route, vendorCapabilities);
    case USB4_COUNTERS_CONFIGURATION_SPACE:
        return PrintAllCounterCS(route);
    }
    DoThrow<ZelRunTimeException>("Unknown Config Space: %u", static_cast<unsigned>(space));
}

void ConnectionManager::PrintCSByAdapterType(sv_wrapper routeView, EUSB4AdapterType type, EUSB4ConfigurationSpace space,
                                             bool vendorCapabilities)
{
    // Router space belongs to the router as a whole, so it is printed once and the adapter type is
    // ignored.
    if (space == USB4_ROUTER_CONFIGURATION_SPACE)
        return PrintRouterCS(routeView, vendorCapabilities);
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    const std::uint32_t maxAdapter = MaxAdapter(route);
    for (unsigned a = 1; a <= maxAdapter; ++a) {
        const auto adapter = static_cast<std::uint8_t>(a);
        // The type is read here first so that adapters of other types, and missing ones, are
        // passed without a log line. A match is then read again by the single-adapter dump, which
        // applies its own skips: asking for lane adapters in path space still leaves out lane 1.
        const cm::CodedRead read = cm::ReadCoded(route, adapter, cm::kAdapterSpace, ADP_CS_2);
        if (read.code == ERR_ADDR)
            continue;
        if (!read.ok())
            DoThrow<ZelRunTimeException>("Unable to read Adapter Type on %s Adapter %u: %s", route, a,
                                         cm::Description(read.code));
        if (ADP_CS_2_TYPE.Get(read.value) != type)
            continue;
        // The space is examined only once an adapter matches, so with no adapter of the type the
        // call returns without output, even for an unknown space.
        switch (space) {
        case USB4_PATH_CONFIGURATION_SPACE:
            PrintSinglePathCS(routeView, adapter);
            break;
        case USB4_ADAPTER_CONFIGURATION_SPACE:
            PrintSingleAdapterCS(routeView, adapter, vendorCapabilities);
            break;
        case USB4_COUNTERS_CONFIGURATION_SPACE:
            PrintSingleCounterCS(routeView, adapter);
            break;
        default:
            DoThrow<ZelRunTimeException>("Unknown Config Space: %u", static_cast<unsigned>(space));
        }
    }
}

void ConnectionManager::PrintAdapterCSByAdapterType(sv_wrapper route, EUSB4AdapterType type, bool vendorCapabilities)
{
    PrintCSByAdapterType(route, type, USB4_ADAPTER_CONFIGURATION_SPACE, vendorCapabilities);
}

// The false is a filler: path and counter dumps take no vendor flag.
void ConnectionManager::PrintPathCSByAdapterType(sv_wrapper route, EUSB4AdapterType type)
{
    PrintCSByAdapterType(route, type, USB4_PATH_CONFIGURATION_SPACE, false);
}

void ConnectionManager::PrintCounterCSByAdapterType(sv_wrapper route, EUSB4AdapterType type)
{
    PrintCSByAdapterType(route, type, USB4_COUNTERS_CONFIGURATION_SPACE, false);
}
