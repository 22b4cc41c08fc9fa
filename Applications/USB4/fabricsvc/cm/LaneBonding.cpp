// Lane bonding: the two lanes of the link between a router's downstream port
// and the upstream port of the router behind it become one x2 link.
#include "fabricsvc/cm/ConnectionManager.h"

#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/RouteString.h"
#include "hostchecks/common/Delays.h"

using namespace cmregs;

namespace {

// The link retrains after the bonding writes; the result is read after this.
constexpr unsigned kBondingSettleMs = 1000;

struct Lane
{
    CSafeString route;
    std::uint8_t adapter;
    USB4_CAPABILITY capability;

    unsigned short Register(unsigned short offset) const
    {
        return static_cast<unsigned short>(capability.offset + offset);
    }
    std::uint32_t Read(unsigned short offset) const
    {
        return cm::Read(route.get(), adapter, cm::kAdapterSpace, Register(offset));
    }
    void Write(unsigned short offset, BitField field, std::uint32_t value) const
    {
        cm::WriteField(route.get(), adapter, cm::kAdapterSpace, Register(offset), field, value);
    }
};

// DFP lane 0 and 1 on the router, UFP lane 0 and 1 on the router behind it, and DFP lane 0's port.
struct BondingLanes
{
    Lane dfp0, dfp1, ufp0, ufp1;
    USB4_CAPABILITY port;

    static BondingLanes Read(const CSafeString& router, std::uint8_t adapter, const CSafeString& child)
    {
        const std::uint32_t cs1 = cm::ReadRouter(child.get(), ROUTER_CS_1);
        const auto upstream = static_cast<std::uint8_t>(ROUTER_CS_1_UPSTREAM_ADAPTER.Get(cs1));
        if (upstream == 0)
            cm::Log().Write(TEST_STATUS_FAIL, "UPF adapter number is 0; ROUTER_CS_1_OFFSET of %s is 0x%x\n", child, cs1);
        auto lane = [](const CSafeString& route, std::uint8_t number) {
            return Lane{route, number, cm::AdapterCapability(route.get(), number, LANE_CAPABILITY)};
        };
        BondingLanes lanes{lane(router, adapter), lane(router, static_cast<std::uint8_t>(adapter + 1)),
                           lane(child, upstream), lane(child, static_cast<std::uint8_t>(upstream + 1)), {}};
        lanes.port = cm::AdapterCapability(router.get(), adapter, USB4_PORT_CAPABILITY);
        return lanes;
    }

    // Logs the four states under `when` at abort status unless all are CL0.
    bool AllInCl0(char const* when) const
    {
        const Lane* order[] = {&dfp0, &ufp0, &dfp1, &ufp1};
        bool cl0 = true;
        for (const Lane* lane : order)
            cl0 = cl0 && lane->capability.adapterState == ADAPTER_STATE_CL0;
        if (!cl0) {
            auto text = [](const Lane& lane) {
                return CUSB4Helper::AdapterStateStr(static_cast<EAdapterState>(lane.capability.adapterState));
            };
            cm::Log().Write(TEST_STATUS_ABORT,
                            "Not all lane adapter states are CL0 %s lane bonding:\n\tDFP Lane 0 = %s\n\tUFP Lane 0 = "
                            "%s\n\tDFP Lane 1 = %s\n\tUFP Lane 1 = %s\n",
                            when, text(dfp0), text(ufp0), text(dfp1), text(ufp1));
        }
        return cl0;
    }
};

bool SupportsX2(const Lane& lane)
{
    if (LANE_ADP_CS_0_WIDER_THAN_X1.Get(lane.Read(LANE_ADP_CS_0)) != 0)
        return true;
    cm::Log().Write(TEST_STATUS_ERROR, "%s Adapter %u does not support x2 Link Width.", lane.route,
                    static_cast<unsigned>(lane.adapter));
    return false;
}

bool AtGen4(const Lane& lane)
{
    return LANE_ADP_CS_1_CURRENT_SPEED.Get(lane.Read(LANE_ADP_CS_1)) == CURRENT_SPEED_GEN4;
}

bool BondingEnabled(const CSafeString& router, std::uint8_t adapter, const USB4_CAPABILITY& port)
{
    const auto offset = static_cast<unsigned short>(port.offset + PORT_CS_18);
    const std::uint64_t deadline = cm::NowMs() + ConnectionManager::TRANSITION_TO_CL0;
    for (;;) {
        const std::uint64_t t = cm::NowMs();
        if (PORT_CS_18_BE.Get(cm::Read(router.get(), adapter, cm::kAdapterSpace, offset)) != 0)
            return true;
        if (t > deadline)
            return false;
        cm::PollPause();
    }
}

} // namespace

bool ConnectionManager::laneBonding(sv_wrapper routeView, std::uint8_t adapter, LaneBonding request)
{
    ZelLogger& log = cm::Log();
    if (request == LANE_BONDING_NONE)
        log.Write(TEST_STATUS_FAIL, "Internal error:  tried to bond lanes with no-bonding parameter");
    const CSafeString router = cm::RouteText(routeView);
    RouteString childRoute(router.get());
    childRoute.SetAdapterNumber(
        static_cast<unsigned char>(ROUTER_CS_1_DEPTH.Get(cm::ReadRouter(router.get(), ROUTER_CS_1))), adapter);
    const CSafeString child = childRoute.ToHALFormatString();
    if (isPathEnabled(router))
        return false;

    BondingLanes lanes = BondingLanes::Read(router, adapter, child);
    if (!SupportsX2(lanes.dfp0) || !SupportsX2(lanes.ufp0))
        return false;
    if (AtGen4(lanes.dfp0) || AtGen4(lanes.ufp0)) {
        log.Write(TEST_STATUS_PASS, "Link is currently at Gen 4 speed. Continuing without Lane Bonding...");
        return true;
    }
    if (!lanes.AllInCl0("before"))
        return false;
    if (!BondingEnabled(router, adapter, lanes.port)) {
        log.Write(TEST_STATUS_PASS, "Bonding enabled polling timed out after %ums", static_cast<unsigned>(TRANSITION_TO_CL0));
        log.Write(TEST_STATUS_FAIL, "Bonding not enabled in DFP ...");
        return false;
    }
    lanes = BondingLanes::Read(router, adapter, child);
    if (!lanes.AllInCl0("after"))
        return false;

    for (const Lane* lane : {&lanes.dfp0, &lanes.dfp1, &lanes.ufp0, &lanes.ufp1})
        lane->Write(LANE_ADP_CS_1, LANE_ADP_CS_1_TARGET_WIDTH, TARGET_WIDTH_X2);
    lanes.dfp0.Write(LANE_ADP_CS_1, LANE_ADP_CS_1_LB, 1);
    delayms(kBondingSettleMs);
    HALClearRxRing(0);
    if (request == LANE_BONDING_VERIFY) {
        if (LANE_ADP_CS_1_NEGOTIATED_WIDTH.Get(lanes.dfp0.Read(LANE_ADP_CS_1)) != NEGOTIATED_WIDTH_X2) {
            log.Write(TEST_STATUS_FAIL, "Negotiated width didn't update during bonding...");
            return false;
        }
        log.Write(TEST_STATUS_PASS, "Lane bonding finished successfully");
    }
    HALClearAndAckRxRing();
    return true;
}
