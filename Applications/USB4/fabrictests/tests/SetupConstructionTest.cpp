// The routers a set-up type builds, by role, depth and connection, without
// touching hardware; the look-ups by role.
#include "SetupBench.h"

#include "fabrictests/setup/Setup.h"
#include "groundwork/ZelException.h"

#include <string>
#include <vector>

namespace {

struct Shape
{
    std::vector<SETUP_TYPE> types;
    // Role, depth and the index of its parent (-1 for the root).
    std::vector<std::tuple<SETUP_ROUTER_ROLE, int, int>> routers;
};

using SetupConstruction = SetupBenchTest;

TEST_F(SetupConstruction, EachTypeBuildsItsTopology)
{
    const Shape shapes[] = {
        {{AN_HOST_DFP1, AN_HOST_DFP2, AN_HOST_DFP1_DPIN_01, AN_HOST_DFP1_DPIN_02, AN_HOST_DFP1_DPOUT_01,
          AN_HOST_DFP1_DPIN_07, SD_HOST_DFP_TMU_01},
         {{ROLE_HOST_UUT, 0, -1}, {ROLE_DEVICE_COMPLIANT, 1, 0}}},
        {{EX_HOST_DFP1}, {{ROLE_HOST_UUT, 0, -1}, {ROLE_EXERCISER_DOWNSTREAM, 1, 0}}},
        {{AN_HUB_UFP1}, {{ROLE_HOST_COMPLIANT, 0, -1}, {ROLE_HUB_UUT, 1, 0}}},
        {{AN_HUB_DFP1, AN_HUB_DFP2, SD_HUB_UFP_TMU_08, SD_HUB_DFP_TMU_09},
         {{ROLE_HOST_COMPLIANT, 0, -1}, {ROLE_HUB_UUT, 1, 0}, {ROLE_DEVICE_COMPLIANT, 2, 1}}},
        {{EX_HUB_DFP1}, {{ROLE_HOST_COMPLIANT, 0, -1}, {ROLE_HUB_UUT, 1, 0}, {ROLE_EXERCISER_DOWNSTREAM, 2, 1}}},
        {{AN_DEV_UFP1, SD_DEVICE_UFP_TMU_15, AN_DEV_UFP1_DPOUT_02, AN_DEV_UFP1_DPOUT_03, AN_DEV_UFP1_DPOUT_04,
          AN_DEV_UFP1_DPOUT_05},
         {{ROLE_HOST_COMPLIANT, 0, -1}, {ROLE_DEVICE_UUT, 1, 0}}},
        {{SD_HOST_DFP_TMU_05},
         {{ROLE_HOST_UUT, 0, -1}, {ROLE_DEVICE_COMPLIANT, 1, 0}, {ROLE_DEVICE_COMPLIANT_2, 1, 0}}},
        {{SD_HUB_UFP_TMU_10, SD_HUB_DFP_TMU_11},
         {{ROLE_HOST_COMPLIANT, 0, -1},
          {ROLE_DEVICE_COMPLIANT, 1, 0},
          {ROLE_HUB_UUT, 2, 1},
          {ROLE_DEVICE_COMPLIANT_2, 3, 2}}},
        {{SD_DEVICE_UFP_TMU_16, AN_DEV_UFP1_DPIN_03, AN_DEV_UFP1_DPIN_04},
         {{ROLE_HOST_COMPLIANT, 0, -1}, {ROLE_DEVICE_COMPLIANT, 1, 0}, {ROLE_DEVICE_UUT, 2, 1}}},
        {{EX_HUB_UFP2, EX_DEV_UFP1, SETUP_FROM_HARDWARE}, {}},
    };
    for (const Shape& shape : shapes) {
        for (const SETUP_TYPE type : shape.types) {
            SCOPED_TRACE(::Setup::SetupTypeString(type, USAGE_ANALYZER));
            ::Setup setup(type);
            ASSERT_EQ(setup.m_routers.size(), shape.routers.size());
            EXPECT_EQ(setup.m_hostRouter, setup.m_routers.empty() ? nullptr : setup.m_routers.front());
            for (std::size_t i = 0; i < shape.routers.size(); ++i) {
                const auto& [role, depth, parent] = shape.routers[i];
                const Router& router = *setup.m_routers[i];
                EXPECT_EQ(router.m_role, role) << i;
                EXPECT_EQ(router.m_depth, depth) << i;
                EXPECT_EQ(router.m_topologyId.ToHALFormatString(), CSafeString("0 0 0 0 0 0 0"));
                if (parent >= 0) {
                    const auto& children = setup.m_routers[static_cast<std::size_t>(parent)]->m_connectedRouters;
                    EXPECT_NE(std::find(children.begin(), children.end(), &router), children.end()) << i;
                }
            }
        }
    }
}

TEST_F(SetupConstruction, TheTwoDevicesOfTheStarHangAtAdapters1And3)
{
    ::Setup setup(SD_HOST_DFP_TMU_05);
    EXPECT_EQ(setup.getRouter(ROLE_DEVICE_COMPLIANT).m_parentDFPAdapter, 1);
    EXPECT_EQ(setup.getRouter(ROLE_DEVICE_COMPLIANT_2).m_parentDFPAdapter, 3);
    // Not enumerated yet: the first device's route still reads all zeros.
    EXPECT_EQ(setup.getAdapterNumberForConnectedRouter(setup.getRouter(ROLE_HOST_UUT)), 0);
    EXPECT_EQ(ThrownText([&] { setup.getAdapterNumberForConnectedRouter(setup.getRouter(ROLE_DEVICE_COMPLIANT)); }),
              "No connected routers found.");
}

TEST_F(SetupConstruction, TypesWithoutATopologyAreRefused)
{
    const std::pair<SETUP_TYPE, const char*> refused[] = {
        {AN_HOST_DFP3, "Internal error:  unknown setup type AN_HOST_DFP3"},
        {static_cast<SETUP_TYPE>(3), "Internal error:  unknown setup type Unknown setup type"},
        {EX_HUB_UFP1, "Internal error:  unknown setup type EX_HUB_UFP1"},
        {AN_HUB_UFP2, "Internal error:  unknown setup type AN_HUB_UFP2"},
        {AN_HOST_DFP1_TBT3, "Internal error:  unknown setup type AN_HOST_DFP1_TBT3"},
        {AN_DEV_UFP1_DPIN_01, "Internal error:  unknown setup type AN_DEV_UFP1_DPIN_01"},
        {static_cast<SETUP_TYPE>(68), "Internal error:  unknown setup type Unknown setup type"},
    };
    for (const auto& [type, text] : refused) {
        try {
            ::Setup setup(type);
            ADD_FAILURE() << "built " << type;
        } catch (const CTestSuiteException& e) {
            EXPECT_EQ(std::string(e.what()), text);
            EXPECT_EQ(e.Status(), TEST_STATUS_ABORT);
        }
    }
}

struct RoleCase
{
    SETUP_TYPE type;
    SETUP_ROUTER_ROLE underTest;
    SETUP_ROUTER_ROLE partner;
};

TEST_F(SetupConstruction, RouterUnderTestAndItsPartner)
{
    const RoleCase cases[] = {
        {AN_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT},
        {EX_HOST_DFP1, ROLE_HOST_UUT, ROLE_EXERCISER_DOWNSTREAM},
        {AN_HUB_UFP1, ROLE_HUB_UUT, ROLE_HOST_COMPLIANT},
        {AN_HUB_DFP1, ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT},
        {EX_HUB_DFP1, ROLE_HUB_UUT, ROLE_EXERCISER_DOWNSTREAM},
        {AN_DEV_UFP1, ROLE_DEVICE_UUT, ROLE_HOST_COMPLIANT},
        {SD_HUB_UFP_TMU_10, ROLE_HUB_UUT, ROLE_HOST_COMPLIANT},
    };
    for (const RoleCase& c : cases) {
        ::Setup setup(c.type);
        EXPECT_EQ(setup.getRouter(setup.getRouterTypeUnderTest()).m_role, c.underTest) << c.type;
        EXPECT_EQ(setup.getRUTPartnerRouter().m_role, c.partner) << c.type;
    }
}

TEST_F(SetupConstruction, ALookUpOfAMissingRoleThrows)
{
    ::Setup empty(EX_HUB_UFP2);
    EXPECT_EQ(ThrownText([&] { empty.getRouter(ROLE_HOST_COMPLIANT); }), "Host Router not found");
    ::Setup host(AN_HOST_DFP1);
    EXPECT_EQ(ThrownText([&] { host.getRouter(ROLE_HUB_UUT); }), "Hub Router not found");
}

TEST_F(SetupConstruction, ACopiedRouterStartsWithoutLinksOrExerciserSettings)
{
    ::Setup setup(AN_HUB_DFP1);
    Router& hub = setup.getRouter(ROLE_HUB_UUT);
    hub.m_parentDFPAdapter = 3;
    hub.m_resetWait = 1;
    hub.m_enumerate = false;
    hub.m_rsfecMode = SetupAdapter::RSFEC_OFF;
    hub.m_laneBonding = LANE_BONDING_NONE;
    const Router copy(hub);
    EXPECT_EQ(copy.m_parentDFPAdapter, 0);
    EXPECT_TRUE(copy.m_connectedRouters.empty());
    EXPECT_EQ(copy.m_resetWait, 1);
    EXPECT_FALSE(copy.m_enumerate);
    EXPECT_EQ(copy.m_rsfecMode, SetupAdapter::RSFEC_ON);
    EXPECT_EQ(copy.m_laneBonding, LANE_BONDING_VERIFY);

    Router assigned(ROLE_DEVICE_COMPLIANT, 5);
    assigned.connectRouter(&setup.getRouter(ROLE_DEVICE_COMPLIANT), 7);
    assigned = hub;
    EXPECT_TRUE(assigned.m_connectedRouters.empty());
    EXPECT_EQ(assigned.m_role, ROLE_HUB_UUT);
    EXPECT_EQ(assigned.m_depth, 1);
}

TEST_F(SetupConstruction, TheConnectedExerciserWithinReach)
{
    Router hub(ROLE_HUB_UUT, 2);
    Router near(ROLE_EXERCISER_DOWNSTREAM, 3);
    Router far(ROLE_EXERCISER_UPSTREAM, 5);
    hub.connectRouter(&far, 1);
    hub.connectRouter(&near, 3);
    EXPECT_EQ(hub.findConnectedExerciser(1), &near);
    EXPECT_EQ(hub.findConnectedExerciser(0), nullptr);
    EXPECT_EQ(hub.findConnectedExerciser(3), &far);
}

TEST_F(SetupConstruction, OneAdapterOutOfAnActiveList)
{
    EXPECT_EQ(GetActiveAdapterFromList({3, 1}), 3);
    EXPECT_EQ(StatusOf("2 active adapters found.  Using adapter 3."), TEST_STATUS_WARNING);
    EXPECT_EQ(GetActiveAdapterFromList({5}), 5);
    EXPECT_EQ(GetActiveAdapterFromList({}), 255);
    EXPECT_EQ(StatusOf("No active adapters found."), TEST_STATUS_FAIL);
}

} // namespace
