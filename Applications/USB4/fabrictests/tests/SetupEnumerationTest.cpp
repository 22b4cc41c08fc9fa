// Enumeration of a set-up's topology on bench topologies: each router gets its
// route and depth, children are matched to active links by position, and a
// missing link is an error or a warning as asked.
#include "SetupBench.h"

#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <string>

using namespace linkfields;

namespace {

std::string RouteOf(const Router& router) { return router.m_topologyId.ToHALFormatString().get(); }

class SetupEnumeration : public SetupBenchTest
{
protected:
    // Reading a router's adapter list polls its router operations.
    SetupEnumeration() { m_clock.m_Ticking = true; }

    int Enumerate(::Setup& setup, ActiveAdapters active = ActiveAdapters::Expected)
    {
        return setup.enumerateTopology(active, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                       USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
    }
};

//   [Host]  USB3 downstream adapter 6
//     1 |
//   [Device 1]
TEST_F(SetupEnumeration, HostDfpSetupGivesTheDeviceItsRoute)
{
    BenchBuilder builder;
    builder.host().withUsb3(6).device(0, 1);
    Install(builder);
    ::Setup setup(AN_HOST_DFP1);
    EXPECT_EQ(Enumerate(setup), 0);
    const Router& device = setup.getRouter(ROLE_DEVICE_COMPLIANT);
    EXPECT_EQ(RouteOf(device), "0 0 0 0 0 0 1");
    EXPECT_EQ(device.m_depth, 1);
    EXPECT_EQ(RouteOf(setup.getRUTPartnerRouter()), "0 0 0 0 0 0 1");
    EXPECT_EQ(setup.getRUTTopologyID().ToHALFormatString(), CSafeString("0 0 0 0 0 0 0"));
    EXPECT_TRUE(Logged("Number of active downstream adapters [0 0 0 0 0 0 0]: 1"));
    EXPECT_TRUE(Logged("Set 0 0 0 0 0 0 0 ADP_USB3_CS_0 Adapter 6 Valid _V_ to 1"));
    EXPECT_TRUE(Logged("\n-----  End of Setup Enumeration ------\n\n"));
    EXPECT_EQ(setup.getAdapterNumberForConnectedRouter(setup.getRouter(ROLE_HOST_UUT)), 1);
}

//   [Host]
//     1 |
//   [Hub]  (router under test)
//     3 |
//   [Device]
TEST_F(SetupEnumeration, HubDfpSetupEnumeratesTwoLevels)
{
    BenchBuilder builder;
    builder.host().device(0, 1).device(1, 3);
    Install(builder);
    ::Setup setup(AN_HUB_DFP1);
    Enumerate(setup);
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_HUB_UUT)), "0 0 0 0 0 0 1");
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_DEVICE_COMPLIANT)), "0 0 0 0 0 3 1");
    EXPECT_EQ(setup.getRouter(ROLE_DEVICE_COMPLIANT).m_depth, 2);
    EXPECT_EQ(RouteOf(setup.getRUTPartnerRouter()), "0 0 0 0 0 3 1");
    EXPECT_EQ(setup.getAdapterNumberForConnectedRouter(setup.getRouter(ROLE_HUB_UUT)), 3);
}

//   [Host]
//     3 |          1 |  (cables crossed: the first device of the model on 3)
//   [Device A]   [Device B]
TEST_F(SetupEnumeration, ChildrenTakeTheActiveAdaptersInOrder)
{
    BenchBuilder builder;
    builder.host().device(0, 3).device(0, 1);
    Install(builder);
    ::Setup setup(SD_HOST_DFP_TMU_05);
    Enumerate(setup);
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_DEVICE_COMPLIANT)), "0 0 0 0 0 0 1");
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_DEVICE_COMPLIANT_2)), "0 0 0 0 0 0 3");
}

//   [Host]
//     1 |
//   [Hub]   nothing below it
TEST_F(SetupEnumeration, AMissingLinkIsAnErrorOrAWarning)
{
    BenchBuilder builder;
    builder.host().device(0, 1);
    Install(builder);
    ConnectionManager::TRANSITION_TO_CL0 = 1000;
    {
        ::Setup strict(AN_HUB_DFP1);
        const std::string thrown = ThrownText([&] { Enumerate(strict); });
        EXPECT_NE(thrown.find("Number of active downstream USB4 adapters doesn't match expected setup on TopologyID "
                              "0 0 0 0 0 0 1 \n   Actual: 0  Expected: 1"),
                  std::string::npos)
            << thrown;
        EXPECT_NE(thrown.find("Timeout = 1000ms"), std::string::npos);
        EXPECT_EQ(RouteOf(strict.getRouter(ROLE_HUB_UUT)), "0 0 0 0 0 0 1") << "enumerated before the mismatch";
        EXPECT_EQ(RouteOf(strict.getRouter(ROLE_DEVICE_COMPLIANT)), "0 0 0 0 0 0 0");
    }
    ClearLines();
    ::Setup lenient(AN_HUB_DFP1);
    EXPECT_EQ(Enumerate(lenient, ActiveAdapters::Tolerated), 0);
    EXPECT_TRUE(Logged("Warning:  0 of 1 active adapters found.  Not enumerating connected routers.\n"));
    ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0;
}

//   [Host]
//     1 |
//   [Hub]   not to be enumerated
//     3 |
//   [Device]
TEST_F(SetupEnumeration, ARouterLeftAloneKeepsItsSubtree)
{
    BenchBuilder builder;
    builder.host().device(0, 1).device(1, 3);
    Install(builder);
    ::Setup setup(AN_HUB_DFP1);
    setup.getRouter(ROLE_HUB_UUT).m_enumerate = false;
    Enumerate(setup);
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_HUB_UUT)), "0 0 0 0 0 0 0");
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_DEVICE_COMPLIANT)), "0 0 0 0 0 0 0");
    EXPECT_FALSE(Logged("Enumerating Router - Topology ID: 0 0 0 0 0 0 1"));
}

//   [Host]
//     1 |
//   [Device 1]  a Thunderbolt 3 router (device ID 0x15EA)
TEST_F(SetupEnumeration, AThunderbolt3PartnerIsEnumeratedTheThunderbolt3Way)
{
    fabric::RouterSpec partner;
    partner.variant = fabric::RouterVariant::Tbt3;
    partner.productId = 0x15EA;
    BenchBuilder builder;
    builder.host().device(0, 1, partner);
    Install(builder);
    ::Setup setup(AN_HOST_DFP1);
    Enumerate(setup);
    EXPECT_EQ(RouteOf(setup.getRouter(ROLE_DEVICE_COMPLIANT)), "0 0 0 0 0 0 1");
    EXPECT_TRUE(Logged("Enumerating as Device/Hub Router..."));
    // A Thunderbolt 3 parent's port is not unlocked; a USB4 host's is.
    EXPECT_TRUE(Logged("Unlocking port 1 on 0 0 0 0 0 0 0..."));
}

TEST_F(SetupEnumeration, RoutersFoundInTheHardware)
{
    //   [Host]
    //     1 |        3 |
    //   [Device]   [Device]
    //     3 |
    //   [Device]
    BenchBuilder builder;
    builder.host().device(0, 1).device(0, 3).device(1, 3);
    Install(builder);
    ::Setup setup(SETUP_FROM_HARDWARE);
    ASSERT_EQ(setup.m_hostRouter, nullptr);
    setup.buildRoutersFromHardware();
    ASSERT_EQ(setup.m_routers.size(), 4u);
    EXPECT_EQ(setup.m_hostRouter->m_connectedRouters.size(), 2u);
    std::vector<std::string> routes;
    for (const Router* router : setup.m_routers)
        routes.push_back(RouteOf(*router));
    EXPECT_NE(std::find(routes.begin(), routes.end(), "0 0 0 0 0 3 1"), routes.end());
    EXPECT_NE(std::find(routes.begin(), routes.end(), "0 0 0 0 0 0 3"), routes.end());
}

// Each set-up shape on a bench of that shape whose links carry re-timers:
// every router gets the route of its place and its role's depth.
//   shape 1, 2, 4:  [Host] -1- [Router]
//   shape 3:        [Host] -1- [Hub] -3- [Device]
//   star:           [Host] -1- [Device], -3- [Device 2]
//   hub behind a device, device behind a device:
//                   [Host] -1- [Device] -3- [Router] (-3- [Device 2])
struct ShapeCase
{
    SETUP_TYPE type;
    // Device routers in bench order: parent index (0 the host) and adapter.
    std::vector<std::pair<unsigned, unsigned>> devices;
    std::vector<std::pair<SETUP_ROUTER_ROLE, const char*>> routes;
};

TEST_F(SetupEnumeration, EachShapeOnABenchWithReTimers)
{
    const ShapeCase cases[] = {
        {AN_HOST_DFP1, {{0, 1}}, {{ROLE_HOST_UUT, "0 0 0 0 0 0 0"}, {ROLE_DEVICE_COMPLIANT, "0 0 0 0 0 0 1"}}},
        {AN_HUB_UFP1, {{0, 1}}, {{ROLE_HOST_COMPLIANT, "0 0 0 0 0 0 0"}, {ROLE_HUB_UUT, "0 0 0 0 0 0 1"}}},
        {AN_DEV_UFP1, {{0, 1}}, {{ROLE_HOST_COMPLIANT, "0 0 0 0 0 0 0"}, {ROLE_DEVICE_UUT, "0 0 0 0 0 0 1"}}},
        {AN_HUB_DFP1,
         {{0, 1}, {1, 3}},
         {{ROLE_HUB_UUT, "0 0 0 0 0 0 1"}, {ROLE_DEVICE_COMPLIANT, "0 0 0 0 0 3 1"}}},
        {SD_HOST_DFP_TMU_05,
         {{0, 1}, {0, 3}},
         {{ROLE_DEVICE_COMPLIANT, "0 0 0 0 0 0 1"}, {ROLE_DEVICE_COMPLIANT_2, "0 0 0 0 0 0 3"}}},
        {SD_HUB_UFP_TMU_10,
         {{0, 1}, {1, 3}, {2, 3}},
         {{ROLE_DEVICE_COMPLIANT, "0 0 0 0 0 0 1"},
          {ROLE_HUB_UUT, "0 0 0 0 0 3 1"},
          {ROLE_DEVICE_COMPLIANT_2, "0 0 0 0 3 3 1"}}},
        {SD_DEVICE_UFP_TMU_16,
         {{0, 1}, {1, 3}},
         {{ROLE_DEVICE_COMPLIANT, "0 0 0 0 0 0 1"}, {ROLE_DEVICE_UUT, "0 0 0 0 0 3 1"}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(::Setup::SetupTypeString(c.type, USAGE_ANALYZER));
        fabric::RouterSpec router;
        router.usb4Ports = 3;
        BenchBuilder builder;
        builder.host();
        unsigned retimers = 0;
        for (const auto& [parent, adapter] : c.devices) {
            fabric::LinkSpec link;
            link.retimers = ++retimers;
            builder.device(parent, adapter, router, link);
        }
        Install(builder);
        ::Setup setup(c.type);
        EXPECT_EQ(Enumerate(setup), 0);
        for (const auto& [role, route] : c.routes) {
            const Router& found = setup.getRouter(role);
            EXPECT_EQ(RouteOf(found), route) << role;
            EXPECT_EQ(found.m_topologyId.RouterDepth(), found.m_depth) << role;
        }
    }
}

} // namespace
