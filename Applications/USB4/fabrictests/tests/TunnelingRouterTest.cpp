// A tunnelling router's adapter objects, one per entry of its adapter list,
// built from the bench router's registers and DROM.
//
//   [Host]    route "0 0 0 0 0 0 0"
//     1 |
//   [Device]  lanes 1-4 (3 marked unused in its DROM), no adapter 5 (ERR_ADDR),
//             DP IN 6, DP OUT 7, USB3 up 8
#include "AccessBench.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/setup/DPTunnelingAdapter.h"
#include "fabrictests/setup/TunnelingRouter.h"

#include "benchsim/fabric/FabricSpec.h"

#include <stdexcept>

namespace {

class TunnelingRouters : public AccessBenchTest
{
protected:
    void SetUp() override
    {
        fabric::RouterSpec device;
        device.adapters = {{6, fabric::regs::AdapterType::DpIn},
                           {7, fabric::regs::AdapterType::DpOut},
                           {8, fabric::regs::AdapterType::Usb3Up}};
        device.drom.content.unusedAdapters = {3};
        BenchBuilder builder;
        builder.host().device(0, 1, device);
        InitOn(builder);
        m_router.m_topologyId = RouteString(kDeviceRoute);
    }

    Router m_router{ROLE_DEVICE_COMPLIANT, 1};
};

enum class Kind
{
    Plain,
    DP,
    USB3,
};

TEST_F(TunnelingRouters, EachListedAdapterGetsTheObjectOfItsType)
{
    struct Row
    {
        std::uint8_t number;
        std::uint32_t type;
        Kind kind;
        bool laneCapability;
        bool adapterCapability;
    };
    const Row rows[] = {
        {1, ADAPTER_TYPE_LANE, Kind::Plain, true, false},
        {2, ADAPTER_TYPE_LANE, Kind::Plain, true, false},
        {3, ADAPTER_TYPE_DROM_UNUSED, Kind::Plain, false, false},
        {4, ADAPTER_TYPE_LANE, Kind::Plain, true, false},
        {5, ADAPTER_TYPE_ERR_ADDR_UNUSED, Kind::Plain, false, false},
        {6, ADAPTER_TYPE_DP_IN, Kind::DP, false, true},
        {7, ADAPTER_TYPE_DP_OUT, Kind::DP, false, true},
        {8, ADAPTER_TYPE_USB3_GEN_X_UP, Kind::USB3, false, true},
    };
    const TunnelingRouter router(m_router);
    EXPECT_EQ(router.m_routeString, CSafeString(kDeviceRoute));
    ASSERT_EQ(router.m_adapters.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.number));
        TunnelingAdapter* adapter = router.getAdapter(row.number);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->m_adapterNumber, row.number);
        EXPECT_EQ(static_cast<std::uint32_t>(adapter->m_adapterType), row.type);
        EXPECT_EQ(dynamic_cast<DPTunnelingAdapter*>(adapter) != nullptr, row.kind == Kind::DP);
        EXPECT_EQ(dynamic_cast<USB3TunnelingAdapter*>(adapter) != nullptr, row.kind == Kind::USB3);
        EXPECT_EQ(adapter->m_laneCapabilityOffset != 0, row.laneCapability);
        EXPECT_EQ(adapter->m_capabilityOffset != 0, row.adapterCapability);
    }
}

TEST_F(TunnelingRouters, AdapterNumbersOutsideTheListAreRefused)
{
    const TunnelingRouter router(m_router);
    EXPECT_EQ(router.getAdapter(0), nullptr);
    EXPECT_EQ(ThrownText([&] { router.getAdapter(255); }), "Attempt to access undefined adapter number");
    EXPECT_THROW(router.getAdapter(9), std::out_of_range);
}

} // namespace
