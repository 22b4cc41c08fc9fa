#include "fabrictests/procedures/AdapterLists.h"

#include "fabrictests/core/RouterAccess.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/DoThrow.h"

#include <algorithm>
#include <string>

using namespace linkfields;

namespace {

constexpr char kHostRoute[] = "0 0 0 0 0 0 0";
constexpr char kPath[] = "PATH";
// Path space dword of the HopID 8 entry and its Valid bit.
constexpr std::uint16_t kHopId8PathDword = 16;
constexpr Field kPathValid = FlagAt(31);
// The protocol adapter capability's Valid bit (its first dword).
constexpr Field kProtocolAdapterValid = FlagAt(30);

bool IsProtocolAdapterType(EUSB4AdapterType type)
{
    constexpr EUSB4AdapterType kProtocolTypes[] = {
        ADAPTER_TYPE_DP_IN,          ADAPTER_TYPE_DP_OUT,        ADAPTER_TYPE_DP_OUT_AUX,
        ADAPTER_TYPE_PCIE_DOWN,      ADAPTER_TYPE_PCIE_UP,       ADAPTER_TYPE_USB3_GEN_X_DOWN,
        ADAPTER_TYPE_USB3_GEN_X_UP,  ADAPTER_TYPE_USB3_GEN_T_DOWN, ADAPTER_TYPE_USB3_GEN_T_UP,
    };
    return std::find(std::begin(kProtocolTypes), std::end(kProtocolTypes), type) != std::end(kProtocolTypes);
}

bool Contains(const std::vector<std::uint8_t>& adapters, std::uint8_t adapter)
{
    return std::find(adapters.begin(), adapters.end(), adapter) != adapters.end();
}

std::uint8_t MaxAdapter(const std::string& route)
{
    return static_cast<std::uint8_t>(kMaxAdapter.get(ReadRouter(route, ROUTER_CS_1)));
}

std::uint8_t UpstreamAdapter(const std::string& route)
{
    return static_cast<std::uint8_t>(kUpstreamAdapter.get(ReadRouter(route, ROUTER_CS_1)));
}

// "PORT" dword 2 of an adapter with the event code the read met (NO_ERROR when none).
struct TypeDword
{
    EUSB4EventCode code;
    std::uint32_t value;
};

TypeDword ReadTypeDword(const std::string& route, std::uint8_t adapter)
{
    TypeDword read{NO_ERROR, 0};
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), adapter, kPort, ADP_CS_2, &value, &read.code, false);
    read.value = value;
    return read;
}

// Any error but ERR_ADDR ends the listing.
[[noreturn]] void ThrowTypeReadFailure(const std::string& route, std::uint8_t adapter)
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: Failed to read from: route %s, cs PORT,adapter %u, offset %u.",
                                 route.c_str(), static_cast<unsigned>(adapter), static_cast<unsigned>(ADP_CS_2));
}

std::vector<AdapterListEntry> ListedAdapters(const char* route) { return getAdapterList(sv_wrapper(route), false, false); }

template <typename Pick>
void CollectAdapters(const std::vector<AdapterListEntry>& list, std::vector<std::uint8_t>& out, Pick pick)
{
    for (const AdapterListEntry& entry : list)
        if (pick(entry))
            out.push_back(entry.m_adapter);
}

bool IsPrimary(std::uint8_t adapter, const char* route)
{
    return ConfigurationSpaceAccess::isPrimaryPort(adapter, route, EXERCISER_NO_DELAY);
}

} // namespace

std::vector<std::uint8_t> DromUnusedAdapters(const std::string& route)
{
    CRouterAccess access{RouteString(route.c_str())};
    const std::optional<const std::uint8_t*> drom = access.RetrieveFullDromBuffer(DROM_ERRORS_VERBOSE_ONLY);
    if (!drom || *drom == nullptr)
        return {};
    access.PrintDROMData(false);
    return access.m_unusedAdapters;
}

std::vector<AdapterListEntry> getAdapterList(sv_wrapper route, bool log, bool keepDromUnused)
{
    const std::string text = RouteText(route);
    const std::vector<std::uint8_t> dromUnused = DromUnusedAdapters(text);
    const std::uint8_t maxAdapter = MaxAdapter(text);
    if (log)
        Log().Info("Getting list of all adapters on %s...", text.c_str());
    FlushOutput(true);

    std::vector<AdapterListEntry> list;
    for (unsigned n = 1; n <= maxAdapter; ++n) {
        const auto adapter = static_cast<std::uint8_t>(n);
        const TypeDword read = ReadTypeDword(text, adapter);
        if (read.code == ERR_ADDR) {
            list.push_back({adapter, ADAPTER_TYPE_ERR_ADDR_UNUSED});
            if (log)
                Log().Info("Adapter %u of %u: Adapter returned ERR_ADDR, thus is unused.", n, unsigned(maxAdapter));
        } else if (read.code != NO_ERROR) {
            ThrowTypeReadFailure(text, adapter);
        } else {
            const auto type = static_cast<EUSB4AdapterType>(kAdapterType.get(read.value));
            const bool unused = Contains(dromUnused, adapter);
            // The host router's own host interface adapter stays usable whatever its DROM says.
            const bool keep = !unused || keepDromUnused || (type == ADAPTER_TYPE_HOST_INTERFACE && text == kHostRoute);
            list.push_back({adapter, keep ? type : ADAPTER_TYPE_DROM_UNUSED});
            if (log && keep) {
                Log().Info("Adapter %u of %u: %s", n, unsigned(maxAdapter), common::HALAdapterTypeFormatString(type, true));
                if (unused)
                    Log().Info("Note: Adapter %u is marked unused in DROM.", n);
            } else if (log) {
                Log().Info("Adapter %u of %u: Adapter is marked unused in DROM.", n, unsigned(maxAdapter));
            }
        }
        if (log)
            FlushOutput(true);
    }
    return list;
}

std::vector<std::uint8_t> getUnusedAdapters(const char* route)
{
    const std::string text(route);
    const std::uint8_t maxAdapter = MaxAdapter(text);
    std::vector<std::uint8_t> unused;
    std::optional<std::uint8_t> hostInterface;
    for (unsigned n = 1; n <= maxAdapter; ++n) {
        const auto adapter = static_cast<std::uint8_t>(n);
        const TypeDword read = ReadTypeDword(text, adapter);
        if (read.code == ERR_ADDR) {
            unused.push_back(adapter);
            continue;
        }
        if (read.code != NO_ERROR)
            ThrowTypeReadFailure(text, adapter);
        const std::uint32_t type = kAdapterType.get(read.value);
        if (type == ADAPTER_TYPE_UNSUPPORTED)
            unused.push_back(adapter);
        else if (type == ADAPTER_TYPE_HOST_INTERFACE && text == kHostRoute)
            hostInterface = adapter;
    }
    for (std::uint8_t adapter : DromUnusedAdapters(text))
        if (!Contains(unused, adapter) && hostInterface != adapter)
            unused.push_back(adapter);
    return unused;
}

void getPrimaryAdapters(const char* route, std::vector<std::uint8_t>& out, bool log)
{
    out.clear();
    CollectAdapters(getAdapterList(sv_wrapper(route), log, false), out,
                    [&](const AdapterListEntry& entry) { return IsPrimary(entry.m_adapter, route); });
}

void getPrimaryDFPAdapters(SETUP_TYPE type, const char* route, std::vector<std::uint8_t>& out, bool log)
{
    out.clear();
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(route), log, false);
    // -1: no adapter is left out (not a hub set-up).
    const int upstream = isHubDFPSetupType(type) ? int(UpstreamAdapter(route)) : -1;
    CollectAdapters(list, out, [&](const AdapterListEntry& entry) {
        return IsPrimary(entry.m_adapter, route) && int(entry.m_adapter) != upstream;
    });
}

void getDFPLaneAdapters(SETUP_TYPE type, const char* route, std::vector<std::uint8_t>& out, bool log)
{
    out.clear();
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(route), log, false);
    // In hub set-ups both lanes of the upstream port are left out.
    std::vector<std::uint8_t> upstreamLanes;
    if (isHubDFPSetupType(type)) {
        const std::uint8_t upstream = UpstreamAdapter(route);
        upstreamLanes = {upstream, static_cast<std::uint8_t>(upstream + 1)};
    }
    CollectAdapters(list, out, [&](const AdapterListEntry& entry) {
        return entry.m_type == ADAPTER_TYPE_LANE && !Contains(upstreamLanes, entry.m_adapter);
    });
}

bool isMultipleDFPs(const char* route, bool log)
{
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(route), log, false);
    const std::uint8_t upstream = UpstreamAdapter(route);
    unsigned found = 0;
    for (const AdapterListEntry& entry : list) {
        if (entry.m_type != ADAPTER_TYPE_LANE || entry.m_adapter == upstream || !IsPrimary(entry.m_adapter, route))
            continue;
        if (++found == 2)
            return true;
    }
    return false;
}

bool findExistingProtocolAdapter(CSafeString route, std::uint8_t& adapter)
{
    adapter = kNoAdapter;
    for (const AdapterListEntry& entry : getAdapterList(sv_wrapper(route.get()), true, false)) {
        if (IsProtocolAdapterType(entry.m_type)) {
            adapter = entry.m_adapter;
            return true;
        }
    }
    return false;
}

std::int32_t getFirstAdapterNumber(CSafeString route, EUSB4AdapterType type)
{
    for (const AdapterListEntry& entry : getAdapterList(sv_wrapper(route.get()), true, false))
        if (entry.m_type == type)
            return entry.m_adapter;
    return -1;
}

void getRouterFreeProtocolAdapter(CSafeString route, EUSB4AdapterType type, std::uint8_t& adapter)
{
    if (type == ADAPTER_TYPE_ERR_ADDR_UNUSED)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Bad Port Type (ERR_ADDR) when trying to get Protocol Adapter.");
    const std::string text(route.get());
    for (const AdapterListEntry& entry : getAdapterList(sv_wrapper(text), true, false)) {
        if (entry.m_type != type)
            continue;
        unsigned int path = 0;
        HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), entry.m_adapter, kPath, kHopId8PathDword, &path,
                                               PASSIVE_PROCESS, EXERCISER_NO_DELAY);
        if (kPathValid.get(path) == 0) {
            adapter = entry.m_adapter;
            return;
        }
        Log().Info("Adapter %u already configured, continue scan.", static_cast<unsigned>(entry.m_adapter));
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s Adapter with valid bit = 0 was not found for %s",
                                 CUSB4Helper::AdapterTypeStr(type), text.c_str());
}

void getUSB3DownAdapters(CSafeString route, unmovable_vector<std::uint8_t>* out, bool log)
{
    CollectAdapters(getAdapterList(sv_wrapper(route.get()), log, false), *out,
                    [](const AdapterListEntry& entry) { return entry.m_type == ADAPTER_TYPE_USB3_GEN_X_DOWN; });
}

void setUSB3Valid(CSafeString route, std::uint8_t valid)
{
    const std::string text(route.get());
    unmovable_vector<std::uint8_t> adapters;
    getUSB3DownAdapters(route, &adapters, false);
    if (adapters.empty()) {
        Log().Warning("USB3 Downstream Adapters Not Found while trying to change USB3 valid.");
        return;
    }
    for (std::uint8_t adapter : adapters) {
        const unsigned char protocol = findCapabilityPointer(text.c_str(), adapter, PROTOCOL_ADAPTER_CAPABILITY);
        // Bit 30 of another capability is no Valid bit: such an adapter is left alone.
        if (protocol == 0) {
            Log().Warning("Capability %u was not found in port %u, router %s.",
                          static_cast<unsigned>(PROTOCOL_ADAPTER_CAPABILITY), static_cast<unsigned>(adapter),
                          text.c_str());
            continue;
        }
        WritePortField(text, adapter, protocol, kProtocolAdapterValid, valid & 1u);
    }
}

std::optional<std::vector<std::uint32_t>> ReadAllAdapters(sv_wrapper route)
{
    HALClearAndAckRxRing();
    const std::string text = RouteText(route);
    std::vector<std::uint32_t> values;
    for (const AdapterListEntry& entry : getAdapterList(route, false, false)) {
        const TypeDword read = ReadTypeDword(text, entry.m_adapter);
        if (read.code == ERR_ADDR) {
            Log().Write(TEST_STATUS_PASS, Verbose, "Port %u returned ERR_ADDR", static_cast<unsigned>(entry.m_adapter));
            continue;
        }
        if (read.code != NO_ERROR) {
            Log().Error("HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u", text.c_str(),
                        static_cast<unsigned>(entry.m_adapter), static_cast<unsigned>(ADP_CS_2));
            return std::nullopt;
        }
        values.push_back(read.value);
    }
    return values;
}

void getDFPAdapters(const char* route, std::vector<std::uint8_t>& out, EUSB4AdapterType type, bool log)
{
    out.clear();
    CollectAdapters(getAdapterList(sv_wrapper(route), log, false), out,
                    [type](const AdapterListEntry& entry) { return entry.m_type == type; });
}

std::uint8_t getHIAdapter(const char* route)
{
    for (const AdapterListEntry& entry : ListedAdapters(route))
        if (entry.m_type == ADAPTER_TYPE_HOST_INTERFACE)
            return entry.m_adapter;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Host Interface Adapter Was Not Found on %s", route);
}

std::vector<std::uint8_t> GetPrimaryAdapters(sv_wrapper route, bool log)
{
    const std::string text = RouteText(route);
    const std::vector<AdapterListEntry> list = getAdapterList(route, log, false);
    const std::uint8_t upstream = UpstreamAdapter(text);
    std::vector<std::uint8_t> out;
    CollectAdapters(list, out, [&](const AdapterListEntry& entry) {
        return entry.m_adapter != upstream && IsPrimary(entry.m_adapter, text.c_str());
    });
    return out;
}

bool isTunnelingProtocolSupported(const char* route, EUSB4AdapterType type)
{
    const std::vector<AdapterListEntry> list = ListedAdapters(route);
    return std::any_of(list.begin(), list.end(), [type](const AdapterListEntry& entry) { return entry.m_type == type; });
}
