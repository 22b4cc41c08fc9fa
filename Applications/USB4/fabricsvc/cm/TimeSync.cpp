// Time synchronisation: the router's TMU capability (mode parameters, local
// time, post time, time disruption, time-sync packet interval) and each lane
// adapter's (time sync, uni-directional modes, DirSwitch_N, replenish,
// adapter interval, inter-domain initiator and responder).
#include "fabricsvc/cm/ConnectionManager.h"

#include "capability/internal/CapabilityHeader.h"
#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/cm/TmuFields.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <exception>

using namespace cmregs;

namespace {

constexpr std::uint64_t kPostTimeTimeoutMs = 100;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr std::uint8_t kBadAdapter = 255;
// Routers whose post-time handshake goes without Time Disruption.
constexpr std::uint32_t kNoTimeDisruptionRouters[] = {0x15E8, 0x15EB, 0x15EF, 0x8A0D, 0x8A17,
                                                      0x8AA0, 0x8AB0, 0x8AA3, 0x8AB3, 0x0B26};

// A TMU capability: where it lies and how its dwords are reached.
struct Tmu
{
    CSafeString route;
    std::uint8_t adapter;
    char const* space;
    unsigned short base;

    unsigned short At(unsigned short offset) const { return static_cast<unsigned short>(base + offset); }
    std::uint32_t Read(unsigned short offset) const { return cm::Read(route.get(), adapter, space, At(offset)); }
    void Write(unsigned short offset, BitField field, std::uint32_t value) const
    {
        cm::WriteField(route.get(), adapter, space, At(offset), field, value);
    }
    void WriteMasked(unsigned short offset, std::uint32_t value, std::uint32_t mask) const
    {
        cm::WriteMasked(route.get(), adapter, space, At(offset), value, mask);
    }
    std::uint64_t ReadQword(unsigned short offset) const { return cm::ReadQword(route.get(), adapter, space, At(offset)); }
    void WriteQword(unsigned short offset, std::uint64_t value) const
    {
        cm::WriteQword(route.get(), adapter, space, At(offset), value, kAllOnes);
    }
};

Tmu Locate(const CSafeString& route, std::uint8_t adapter, char const* space, unsigned short firstDword, BitField next)
{
    const auto start = static_cast<unsigned short>(next.Get(cm::Read(route.get(), adapter, space, firstDword)));
    USB4_CAPABILITY capability;
    ConfigurationSpaceAccess::getCapability(route.get(), adapter, space, capability, start, TMU_CAPABILITY, false);
    return {route, adapter, space, capability.offset};
}

Tmu RouterTmu(sv_wrapper route)
{
    return Locate(cm::RouteText(route), cm::kRouterAdapter, cm::kRouterSpace, ROUTER_CS_1, ROUTER_CS_1_NEXT_CAP);
}

Tmu AdapterTmu(sv_wrapper route, std::uint8_t adapter)
{
    return Locate(cm::RouteText(route), adapter, cm::kAdapterSpace, ADP_CS_1, ADP_CS_1_NEXT_CAP);
}

// Logs the failure as an error and throws a bare standard exception in its place.
template <typename Access>
void ReportedAsError(char const* format, Access&& access)
{
    try {
        access();
    } catch (std::exception const& failure) {
        cm::Log().Error(format, failure.what());
        throw std::exception();
    }
}

// Throws the failure again under a text of its own.
template <typename Access>
auto Rethrown(char const* format, Access&& access) -> decltype(access())
{
    try {
        return access();
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>(sv_wrapper(format), failure.what());
    }
}

// The router's TMU capability found by walking its list by hand.
unsigned short RouterTmuByHand(char const* route)
{
    unsigned short offset = static_cast<unsigned short>(ROUTER_CS_1_NEXT_CAP.Get(cm::ReadRouter(route, ROUTER_CS_1)));
    for (unsigned walked = 0; offset != 0 && walked < caps::kMaxCapabilities; ++walked) {
        const std::uint32_t header = cm::ReadRouter(route, offset);
        if (caps::CAP_ID.Get(header) == TMU_CAPABILITY)
            return offset;
        offset = static_cast<unsigned short>(caps::CAP_NEXT.Get(header));
    }
    DoThrow<ZelRunTimeException>("Error: TMU capability not found");
}

} // namespace

void ConnectionManager::setTMUModeParameters(const CSafeString& route, std::uint16_t frequencyWindow,
                                             std::uint8_t averagingConstant)
{
    ReportedAsError("Error while setting TMU mode parameters:  %s", [&] {
        const Tmu tmu = RouterTmu(route);
        tmu.Write(TMU_RTR_CS_0, TMU_RTR_CS_0_FREQ_WINDOW, frequencyWindow);
        std::uint32_t constants = 0;
        std::uint32_t mask = 0;
        for (BitField const& field : TMU_RTR_CS_15_AVG_CONSTANTS) {
            constants = field.Set(constants, averagingConstant);
            mask |= field.Mask();
        }
        tmu.WriteMasked(TMU_RTR_CS_15, constants, mask);
    });
}

void ConnectionManager::disableTMUInRouter(sv_wrapper routeView)
{
    Rethrown("Disabling TMU in Router failed: %s", [&] {
        const CSafeString route = cm::RouteText(routeView);
        const std::uint32_t maxAdapter = ROUTER_CS_1_MAX_ADAPTER.Get(cm::ReadRouter(route.get(), ROUTER_CS_1));
        const Tmu tmu = RouterTmu(routeView);
        if (TMU_RTR_CS_0_TSNS.Get(tmu.Read(TMU_RTR_CS_0)) != 0 || maxAdapter == 0)
            return;
        for (unsigned a = 1; a <= maxAdapter; ++a) {
            const auto adapter = static_cast<std::uint8_t>(a);
            const cm::CodedRead type = cm::ReadCoded(route.get(), adapter, cm::kAdapterSpace, ADP_CS_2);
            if (type.ok() && ADP_CS_2_TYPE.Get(type.value) == ADAPTER_TYPE_LANE)
                setDisableTimeSync(routeView, adapter, true);
        }
    });
}

void ConnectionManager::setTimeDisruption(sv_wrapper route, bool disruption)
{
    RouterTmu(route).Write(TMU_RTR_CS_0, TMU_RTR_CS_0_TD, disruption);
}

double ConnectionManager::getLocalTime(sv_wrapper route)
{
    const Tmu tmu = RouterTmu(route);
    unsigned int time[3] = {};
    HALReadRegistersFromUSB4ConfigurationSpace(tmu.route.get(), tmu.adapter, tmu.space, tmu.At(TMU_RTR_CS_1), 3, time,
                                               sizeof(time), false);
    constexpr double k2To32 = 4294967296.0;
    return double(time[1]) * k2To32 + double(time[0]) + double(TMU_RTR_CS_3_LOCAL_TIME_HIGH.Get(time[2])) * k2To32 * k2To32;
}

std::uint64_t ConnectionManager::getPostLocalTime(sv_wrapper route) { return RouterTmu(route).ReadQword(TMU_RTR_CS_22); }

std::uint64_t ConnectionManager::getPostTime(sv_wrapper route) { return RouterTmu(route).ReadQword(TMU_RTR_CS_24); }

void ConnectionManager::setPostLocalTime(sv_wrapper route, std::uint64_t value)
{
    RouterTmu(route).WriteQword(TMU_RTR_CS_22, value);
}

void ConnectionManager::setPostTime(sv_wrapper route, std::uint64_t value)
{
    RouterTmu(route).WriteQword(TMU_RTR_CS_24, value);
}

void ConnectionManager::setPostTimeHigh(sv_wrapper route, std::uint32_t value)
{
    RouterTmu(route).WriteMasked(TMU_RTR_CS_25, value, 0xFFFFFFFF);
}

std::uint16_t ConnectionManager::getTSPacketInterval(const CSafeString& route)
{
    return Rethrown("Error while getting Packet Interval:  %s", [&] {
        return static_cast<std::uint16_t>(TMU_RTR_CS_3_TS_PACKET_INTERVAL.Get(RouterTmu(route).Read(TMU_RTR_CS_3)));
    });
}

void ConnectionManager::setTSPacketInterval(const CSafeString& route, std::uint16_t interval)
{
    Rethrown("Error while setting Packet Interval:  %s", [&] {
        cm::Log().Write(TEST_STATUS_PASS, "Setting %s to 0x%X on [%s]", "TSPacketInterval", static_cast<unsigned>(interval),
                        route);
        RouterTmu(route).Write(TMU_RTR_CS_3, TMU_RTR_CS_3_TS_PACKET_INTERVAL, interval);
    });
}

void ConnectionManager::postTime(std::uint32_t routerId, const char* route, std::uint64_t postLocalTime)
{
    const Tmu tmu{CSafeString(route), cm::kRouterAdapter, cm::kRouterSpace, RouterTmuByHand(route)};
    const bool disrupt = std::find(std::begin(kNoTimeDisruptionRouters), std::end(kNoTimeDisruptionRouters), routerId) ==
                         std::end(kNoTimeDisruptionRouters);
    if (disrupt)
        tmu.Write(TMU_RTR_CS_0, TMU_RTR_CS_0_TD, 1);
    tmu.WriteQword(TMU_RTR_CS_22, postLocalTime);
    tmu.WriteMasked(TMU_RTR_CS_24, 1, 0xFFFFFFFF);
    tmu.WriteMasked(TMU_RTR_CS_25, 0xFFFFFFFF, 0xFFFFFFFF);
    tmu.WriteMasked(TMU_RTR_CS_25, 0, 0xFFFFFFFF);
    const std::uint64_t deadline = cm::NowMs() + kPostTimeTimeoutMs;
    for (;;) {
        const std::uint64_t t = cm::NowMs();
        const std::uint64_t posted = tmu.ReadQword(TMU_RTR_CS_24);
        if (t > deadline) {
            cm::Log().Write(TEST_STATUS_WARNING,
                            "CM Error: ConnectionManager::postTime(): postTime in topology ID %s, did not indicate time "
                            "update before postTime polling time out (100ms)",
                            route);
            break;
        }
        if (posted == 0)
            break;
        cm::PollPause();
    }
    if (disrupt)
        tmu.Write(TMU_RTR_CS_0, TMU_RTR_CS_0_TD, 0);
}

void ConnectionManager::setDisableTimeSync(sv_wrapper route, std::uint8_t adapter, bool disable)
{
    AdapterTmu(route, adapter).Write(TMU_ADP_CS_6, TMU_ADP_CS_6_DTS, disable);
}

void ConnectionManager::setEnableUniDirectionalMode(sv_wrapper route, std::uint8_t adapter, bool uniDirectional)
{
    ReportedAsError("Error while enabling Unidirectional Mode: %s", [&] {
        if (adapter == kBadAdapter)
            DoThrow<ZelRunTimeException>("Bad adapter number 0x%x while trying to enable unidirectional mode",
                                         static_cast<unsigned>(adapter));
        cm::Log().Write(TEST_STATUS_PASS, "Enabling %s Mode on [%s] adapter %u",
                        uniDirectional ? "Unidirectional" : "Bidirectional", cm::RouteText(route),
                        static_cast<unsigned>(adapter));
        AdapterTmu(route, adapter).Write(TMU_ADP_CS_3, TMU_ADP_CS_3_UDM, uniDirectional);
    });
}

bool ConnectionManager::getEnableUniDirectionalMode(sv_wrapper route, std::uint8_t adapter)
{
    return Rethrown("Error while reading Unidirectional Mode: %s", [&] {
        return TMU_ADP_CS_3_UDM.Get(AdapterTmu(route, adapter).Read(TMU_ADP_CS_3)) != 0;
    });
}

void ConnectionManager::setEnableEnhancedUniDirectionalMode(sv_wrapper route, std::uint8_t adapter, bool enable)
{
    ReportedAsError("Error while enabling Unidirectional Mode: %s", [&] {
        if (adapter == kBadAdapter)
            DoThrow<ZelRunTimeException>("Bad adapter number 0x%x while trying to enable enhanced unidirectional mode",
                                         static_cast<unsigned>(adapter));
        cm::Log().Write(TEST_STATUS_PASS, "%s Enhanced Unidirectional Mode on [%s] adapter %u",
                        enable ? "Enabling" : "Disabling", cm::RouteText(route), static_cast<unsigned>(adapter));
        AdapterTmu(route, adapter).Write(TMU_ADP_CS_8, TMU_ADP_CS_8_EUDM, enable);
    });
}

bool ConnectionManager::getEnableEnhancedUniDirectionalMode(sv_wrapper route, std::uint8_t adapter)
{
    return Rethrown("Error while reading Enhanced Unidirectional Mode: %s", [&] {
        const std::array<std::uint8_t, 2> version = getRouterUSB4Version(cm::RouteText(route));
        if (version[0] <= 1)
            DoThrow<ZelRunTimeException>("Attempted to read TMU_ADP_CS_8 on USB4 Ver. %u.%u router (TMU_ADP_CS_8 was "
                                         "first defined in USB4 Ver. 2.0)",
                                         static_cast<unsigned>(version[0]), static_cast<unsigned>(version[1]));
        return TMU_ADP_CS_8_EUDM.Get(AdapterTmu(route, adapter).Read(TMU_ADP_CS_8)) != 0;
    });
}

void ConnectionManager::setDirSwitchN(sv_wrapper route, std::uint8_t adapter, std::uint8_t n)
{
    ReportedAsError("Error while setting TMU mode DirSwitchN:  %s",
                    [&] { AdapterTmu(route, adapter).Write(TMU_ADP_CS_9, TMU_ADP_CS_9_DIRSWITCH_N, n); });
}

void ConnectionManager::setTMUReplenish(sv_wrapper route, std::uint8_t adapter, std::uint16_t timeout,
                                        std::uint16_t threshold, std::uint8_t n)
{
    ReportedAsError("Error while setting TMU mode replenish parameters:  %s", [&] {
        const Tmu tmu = AdapterTmu(route, adapter);
        const std::uint32_t replenish =
            TMU_ADP_CS_8_REPLENISH_THRESHOLD.Set(TMU_ADP_CS_8_REPLENISH_TIMEOUT.Set(0, timeout), threshold);
        tmu.WriteMasked(TMU_ADP_CS_8, replenish,
                        TMU_ADP_CS_8_REPLENISH_THRESHOLD.Mask() | TMU_ADP_CS_8_REPLENISH_TIMEOUT.Mask());
        tmu.Write(TMU_ADP_CS_9, TMU_ADP_CS_9_REPLENISH_N, n);
    });
}

void ConnectionManager::setAdapterTimeSyncInterval(sv_wrapper route, std::uint8_t adapter, std::uint16_t interval)
{
    Rethrown("Error while setting Packet Interval:  %s", [&] {
        cm::Log().Write(TEST_STATUS_PASS, "Setting %s to 0x%X on [%s]", "AdapterTimeSyncInterval",
                        static_cast<unsigned>(interval), cm::RouteText(route));
        AdapterTmu(route, adapter).Write(TMU_ADP_CS_9, TMU_ADP_CS_9_ADAPTER_TS_INTERVAL, interval);
    });
}

void ConnectionManager::setInterDomainTimeInitiator(const std::string& route, std::uint8_t adapter, std::uint8_t value)
{
    try {
        AdapterTmu(route, adapter).Write(TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI, value);
    } catch (ZelRunTimeException const&) {
        cm::Log().Write(TEST_STATUS_ERROR, "Error while setting Interdomain Time Initiator; inRoute %s adapter %d",
                        route.c_str(), static_cast<int>(adapter));
        throw;
    }
}

namespace {

// The adapter's TMU capability from its whole list, as the inter-domain getters find it.
Tmu AdapterTmuFromList(const CSafeString& route, std::uint8_t adapter)
{
    ZelLogger& log = cm::Log();
    log.Write(TEST_STATUS_PASS, "Looking for TMU ADP capability on...");
    ConfigurationSpaceAccess access;
    const unmovable_vector<USB4_CAPABILITY>& list =
        access.getCapabilities(route.get(), adapter, cm::kAdapterSpace, cm::AdapterCapabilities(route.get(), adapter));
    const std::optional<std::uint32_t> index = access.getTMUCapabilityIndex();
    if (!index)
        DoThrow<ZelRunTimeException>("TMU ADP capability not found");
    log.Write(TEST_STATUS_PASS, "Verified port has TMU capability.");
    log.Write(TEST_STATUS_PASS, "TMU ADP Capability Offset: %#10x", static_cast<unsigned>(list[*index].offset));
    return {route, adapter, cm::kAdapterSpace, list[*index].offset};
}

} // namespace

void ConnectionManager::getInterDomainTimeInitiator(const std::string& route, std::uint8_t adapter, std::uint32_t& value)
{
    const Tmu tmu = AdapterTmuFromList(CSafeString(route), adapter);
    try {
        value = TMU_ADP_CS_3_IDTI.Get(tmu.Read(TMU_ADP_CS_3));
    } catch (ZelRunTimeException const&) {
        cm::Log().Write(TEST_STATUS_ERROR, "Error while getting InterDomain Time Initiator; inRoute %s adapter %d",
                        route.c_str(), static_cast<int>(adapter));
        throw;
    }
}

void ConnectionManager::setInterDomainTimeResponder(sv_wrapper route, std::uint8_t adapter, std::uint8_t value)
{
    try {
        AdapterTmu(route, adapter).Write(TMU_ADP_CS_3, TMU_ADP_CS_3_IDTR, value);
    } catch (std::exception const&) {
        cm::Log().Write(TEST_STATUS_ERROR, "Error while setting Interdoman Time Responder");
        throw std::exception();
    }
}

void ConnectionManager::getInterDomainTimeResponder(const CSafeString& route, std::uint8_t adapter, std::uint32_t& value)
{
    const Tmu tmu = AdapterTmuFromList(route, adapter);
    try {
        value = TMU_ADP_CS_3_IDTR.Get(tmu.Read(TMU_ADP_CS_3));
    } catch (std::exception const&) {
        cm::Log().Write(TEST_STATUS_ERROR, "Error while while getting Interdoman Time Responder, inRoute %s adapter %d",
                        route, static_cast<int>(adapter));
        throw std::exception();
    }
}
