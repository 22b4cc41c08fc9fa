#include "fabricsvc/cm/TBT3ConnectionManager.h"

#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <exception>

using namespace cmregs;

namespace {

constexpr unsigned kTBT3ConnectionManagerMaxDepth = 5;

// Depth, upstream adapter (device routers) and topology ID with its valid bit.
// Returns Max Adapter.
std::uint32_t WriteTopology(char const* route, bool passive, bool device)
{
    const RouteString parsed(route);
    const std::uint64_t topologyId = parsed.ToRegister(true);
    const unsigned depth = parsed.RouterDepth();
    if (depth > kTBT3ConnectionManagerMaxDepth)
        DoThrow<ZelRunTimeException>("CM Error: Depth value, %u, exceeds specifications", depth);
    std::uint32_t cs[3] = {};
    cs[0] = ROUTER_CS_1_DEPTH.Set(cm::ReadRouter(route, ROUTER_CS_1, passive), depth);
    const std::uint32_t maxAdapter = ROUTER_CS_1_MAX_ADAPTER.Get(cs[0]);
    if (device) {
        unsigned char upstream = 0;
        HALGetPortNumberFromUSB4ConfigSpaceReadRequest(route, &upstream, passive);
        cs[0] = ROUTER_CS_1_UPSTREAM_ADAPTER.Set(cs[0], upstream);
    }
    cm::ReadRouter(route, ROUTER_CS_2, passive);
    cs[1] = static_cast<std::uint32_t>(topologyId);
    cs[2] = ROUTER_CS_3_VALID.Set(
        ROUTER_CS_3_TOPOLOGY_ID_HIGH.Set(cm::ReadRouter(route, ROUTER_CS_3, passive), static_cast<std::uint32_t>(topologyId >> 32)),
        1);
    HALWriteRegistersToUSB4ConfigurationSpace(route, cm::kRouterAdapter, cm::kRouterSpace, ROUTER_CS_1, 3, cs, sizeof(cs),
                                              passive);
    return maxAdapter;
}

// The upstream USB4 port's number: lane 0 adapters counted up to the upstream adapter.
unsigned UpstreamPortNumber(char const* route, std::uint32_t maxAdapter, std::uint32_t upstream)
{
    unsigned port = 0;
    for (unsigned a = 1; a <= maxAdapter; ++a) {
        const auto adapter = static_cast<unsigned char>(a);
        const cm::CodedRead type = cm::ReadCoded(route, adapter, cm::kAdapterSpace, ADP_CS_2);
        if (type.code == ERR_ADDR)
            continue;
        if (!type.ok())
            DoThrow<ZelRunTimeException>("HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u: %s", route,
                                         cm::kAdapterSpace, a, static_cast<unsigned>(ADP_CS_2),
                                         cm::Description(type.code));
        if (ADP_CS_2_TYPE.Get(type.value) != ADAPTER_TYPE_LANE ||
            !ConfigurationSpaceAccess::isPrimaryPort(adapter, route, EXERCISER_NO_DELAY))
            continue;
        ++port;
        if (a == upstream)
            break;
    }
    return port;
}

void MarkUpstreamPortRegion(char const* route, std::uint32_t maxAdapter)
{
    const std::uint32_t cs1 = cm::ReadRouter(route, ROUTER_CS_1);
    const unsigned port = UpstreamPortNumber(route, maxAdapter, ROUTER_CS_1_UPSTREAM_ADAPTER.Get(cs1));
    ConfigurationSpaceAccess access;
    const std::uint16_t vsec6 = [&]() -> std::uint16_t {
        for (const USB4_CAPABILITY& capability : access.getCapabilities(
                 route, cm::kRouterAdapter, cm::kRouterSpace, static_cast<unsigned short>(ROUTER_CS_1_NEXT_CAP.Get(cs1))))
            if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY && capability.vsecId == VSEC6_ID)
                return capability.offset;
        return 0;
    }();
    if (vsec6 == 0)
        DoThrow<ZelRunTimeException>("VSEC6 was not found on a TBT3 Device. Upstream Port could not be properly configured "
                                     "for TBT3 tests.");
    const std::uint32_t regions = cm::ReadRouter(route, static_cast<unsigned short>(vsec6 + VSEC6_REGIONS));
    const std::uint32_t count = VSEC6_REGION_COUNT.Get(regions);
    if (count < port)
        DoThrow<ZelRunTimeException>("VSEC6 does not have a Port Region for Port %u (Only has %u Ports).", port, count);
    const auto mark = static_cast<unsigned short>(vsec6 + VSEC6_FIRST_REGION.Get(regions) +
                                                  (port - 1) * VSEC6_REGION_SIZE.Get(regions) + VSEC6_PORT_REGION_MARK);
    cm::WriteField(route, cm::kRouterAdapter, cm::kRouterSpace, mark, VSEC6_PORT_REGION_MARK_BIT, 1);
}

template <typename Steps>
void Enumerate(char const* failedText, char const* errorLine, Steps&& steps)
{
    try {
        steps();
    } catch (TEST_STATUS const&) {
        DoThrow<ZelRunTimeException>(sv_wrapper(failedText));
    } catch (std::exception const&) {
        cm::Log().Error(errorLine);
        throw;
    }
}

} // namespace

void TBT3ConnectionManager::enumerateTBT3Host(const char* route, bool passive)
{
    Enumerate("Failed to enumerate TBT3 Host", "CM Error while enumerating TBT3 Host...",
              [&] { WriteTopology(route, passive, false); });
}

void TBT3ConnectionManager::enumerateTBT3Device(const char* route, bool passive)
{
    Enumerate("Failed to enumerate TBT3 device.", "CM Error while enumerating TBT3 device...", [&] {
        const std::uint32_t maxAdapter = WriteTopology(route, passive, true);
        MarkUpstreamPortRegion(route, maxAdapter);
    });
}
