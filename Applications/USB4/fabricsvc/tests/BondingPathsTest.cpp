// Lane bonding, path hops and credits on bench links and adapters.
#include "CmFixture.h"

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"

namespace {

using namespace fabric::regs;
using fabric::Route;
using fabric::Space;
using fields::Get;

const Route kHost{};
const Route kBondingPathsDevice1{1};
constexpr std::uint16_t kLaneControl = fabric::model::kLaneCapability + LANE_ADP_CS_1;

class Bonding : public CmTest
{
protected:
    std::uint32_t Width(Route const& route, std::uint8_t lane)
    {
        return Get(Adapter(route, lane, kLaneControl), LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK);
    }
};

//   [Host]
//     1 |  Gen 3, both ends able to bond
//   [Device 1]
TEST_F(Bonding, TwoLanesInCl0BecomeOneX2Link)
{
    InitOn(BenchBuilder().host().device(0, 1));
    ConnectionManager::enumerateRouter(kHostText, false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                       USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    EXPECT_EQ(Width(kHost, 1), NEGOTIATED_WIDTH_X1);
    EXPECT_TRUE(ConnectionManager::laneBonding(kHostText, 1, LANE_BONDING_VERIFY));
    EXPECT_TRUE(Logged("Lane bonding finished successfully"));
    EXPECT_EQ(Width(kHost, 1), NEGOTIATED_WIDTH_X2);
    EXPECT_EQ(Width(kBondingPathsDevice1, 1), NEGOTIATED_WIDTH_X2);
    for (auto [route, lane] : {std::pair{kHost, 1}, {kHost, 2}, {kBondingPathsDevice1, 1}, {kBondingPathsDevice1, 2}})
        EXPECT_EQ(Get(Adapter(route, static_cast<std::uint8_t>(lane), kLaneControl), LANE_ADP_CS_1_TARGET_WIDTH_MASK),
                  TARGET_WIDTH_X2)
            << route.text() << " lane " << lane;
}

struct RefusalCase {
    char const* name;
    fabric::LinkSpec link;
    char const* fault;
    bool result;
    char const* logged;
};

//   [Host]
//     1 |  each case's link
//   [Device 1]
TEST_F(Bonding, WhatBondingDoesWhenItCannotOrNeedNot)
{
    fabric::LinkSpec noBonding;
    noBonding.bonding = false;
    fabric::LinkSpec gen4;
    gen4.generation = 4;
    const RefusalCase cases[] = {
        {"a port that cannot bond", noBonding, nullptr, false, "0 0 0 0 0 0 0 Adapter 1 does not support x2 Link Width."},
        {"a Gen 4 link", gen4, nullptr, true, "Link is currently at Gen 4 speed. Continuing without Lane Bonding..."},
        {"Bonding Enabled never set", fabric::LinkSpec{}, "router.bonding.never_enabled", false,
         "Bonding enabled polling timed out after 200ms"},
    };
    for (RefusalCase const& c : cases) {
        SCOPED_TRACE(c.name);
        BenchBuilder builder;
        builder.host().device(0, 1, fabric::RouterSpec{}, c.link);
        if (c.fault)
            builder.fault(c.fault);
        Reinstall(builder);
        ConnectionManager::TRANSITION_TO_CL0 = 200;
        EXPECT_EQ(ConnectionManager::laneBonding(kHostText, 1, LANE_BONDING_NO_VERIFY), c.result);
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(Get(Adapter(kHost, 1, kLaneControl), LANE_ADP_CS_1_TARGET_WIDTH_MASK), TARGET_WIDTH_X1)
            << "nothing is asked of the lanes";
    }
    EXPECT_EQ(Find("Bonding not enabled in DFP ...")->status, TEST_STATUS_FAIL);
}

//   [Host]
//     1 |
//   [Device 1]  PCIe up 8
TEST_F(Bonding, ARouterWithAnEnabledPathRefusesToBond)
{
    InitOn(BenchBuilder().host().device(0, 1).withPcie(8));
    EXPECT_FALSE(ConnectionManager::isPathEnabled(kDevice1Text));
    HALWriteDwordWithMaskToUSB4ConfigSpace(kDevice1Text, 8, "PORT", fabric::model::kProtocolCapability,
                                           ADP_PROTOCOL_CS_0_ENABLE, ADP_PROTOCOL_CS_0_ENABLE, false);
    EXPECT_TRUE(ConnectionManager::isPathEnabled(kDevice1Text));
    ConnectionManager::enumerateRouter(kDevice1Text, false, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                       EUSB4Version::USB4_VERSION_1_0, DISABLE_TIME_SYNC);
    // Device 1 has nothing behind it; bonding asked of its own lanes is refused before they are read.
    EXPECT_FALSE(ConnectionManager::laneBonding(kDevice1Text, 3, LANE_BONDING_VERIFY));
}

class Paths : public CmTest
{
protected:
    Paths() { InitOn(BenchBuilder().host().withDpIn(8)); }
    std::uint32_t Path(std::uint8_t adapter, std::uint16_t dword) { return Peek(kHost, Space::Path, adapter, dword); }
};

//   [Host]  DP IN 8
TEST_F(Paths, AHopIsSetUpWithItsFieldsAndTornDownWhenItsPacketsHaveDrained)
{
    ConnectionManager::setupPathSingleHopFull(kHostText, 1, 9, 8, 10, 3, 2, true, 5, true, true, true, true, 20, true,
                                              true, true);
    EXPECT_TRUE(Logged("Configuring 0 0 0 0 0 0 0, port 1, path 9 to output port 8, output hop id 10, counter enable 1, "
                       "counter ID 5, PM Packet Support"));
    EXPECT_TRUE(Logged("Path credits: 20, Weight: 3, Priority: 2, IFC, EFC, ISE, ESE"));
    const std::uint32_t cs0 = Path(1, 18);
    EXPECT_EQ(Get(cs0, PATH_CS_0_OUTPUT_HOPID_MASK), 10u);
    EXPECT_EQ(Get(cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK), 8u);
    EXPECT_EQ(Get(cs0, PATH_CS_0_CREDITS_MASK), 20u);
    EXPECT_NE(cs0 & PATH_CS_0_PM_SUPPORT, 0u);
    EXPECT_NE(cs0 & PATH_CS_0_VALID, 0u);
    EXPECT_EQ(Path(1, 19), 3u | (2u << 8) | (5u << 12) | PATH_CS_1_COUNTER_ENABLE | PATH_CS_1_IFC | PATH_CS_1_EFC |
                               PATH_CS_1_ISE | PATH_CS_1_ESE);

    // Without the ingress fields credits, PM support, IFC and ISE stay.
    ClearLines();
    ConnectionManager::setupPathSingleHopFull(kHostText, 1, 9, 8, 11, 1, 1, false, 0, false, false, false, false, 99,
                                              false, true, false);
    EXPECT_TRUE(Logged("Path credits: N/A, Weight: 1, Priority: 1"));
    EXPECT_EQ(Get(Path(1, 18), PATH_CS_0_CREDITS_MASK), 20u);
    EXPECT_NE(Path(1, 18) & PATH_CS_0_PM_SUPPORT, 0u);
    EXPECT_EQ(Path(1, 19), 1u | (1u << 8) | PATH_CS_1_IFC | PATH_CS_1_ISE);

    // A priority wider than its field stays out of the counter ID.
    ConnectionManager::setupPathSingleHopFull(kHostText, 1, 10, 8, 1, 0, 0x0F, false, 0, false, false, false, false, 0,
                                              true, true, false);
    EXPECT_EQ(Get(Path(1, 21), PATH_CS_1_PRIORITY_MASK), 7u);
    EXPECT_EQ(Get(Path(1, 21), PATH_CS_1_COUNTER_ID_MASK), 0u);

    ClearLines();
    ConnectionManager::tearDownPathSingleHop(kHostText, 1, 9);
    EXPECT_EQ(Path(1, 18) & PATH_CS_0_VALID, 0u);
    EXPECT_EQ(Get(Path(1, 18), PATH_CS_0_OUTPUT_HOPID_MASK), 11u) << "only Valid is written";
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Writing 0 to valid bit in Router 0 0 0 0 0 0 0, Port 1, Path 9 CS",
                                                 "Polling Pending Packets bit...", "Hop tear down finished."}));
}

class StuckPaths : public CmTest
{
};

//   [Host]  a path entry's Pending Packets stays set
TEST_F(StuckPaths, APendingBitThatNeverClearsWarnsAndTheTearDownStillFinishes)
{
    InitOn(BenchBuilder().host().fault("router.path.pending_stuck"));
    ConnectionManager::setupPathSingleHopFull(kHostText, 1, 9, 3, 9, 1, 1, false, 0, false, false, false, false, 5,
                                              true, true, false);
    ConnectionManager::tearDownPathSingleHop(kHostText, 1, 9);
    LoggedLine const* warning =
        Find("Pending Packets bit timed out during path teardown in Router 0 0 0 0 0 0 0, Port 1, Path 9 CS.");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->status, TEST_STATUS_WARNING);
    EXPECT_EQ(Texts().back(), "Hop tear down finished.");
}

//   [Host]  DP IN 8
TEST_F(Paths, AFailedAccessBecomesABareExceptionAfterItsErrorLine)
{
    EXPECT_EQ(ThrownText([] { ConnectionManager::tearDownPathSingleHop(kHostText, 1, 200); }), "std::exception");
    EXPECT_EQ(Find("Error while tearing down Single Hop Path")->status, TEST_STATUS_ERROR);
    EXPECT_EQ(ThrownText([] {
                  ConnectionManager::setupPathSingleHopFull(kHostText, 1, 200, 3, 9, 1, 1, false, 0, false, false,
                                                            false, false, 5, true, true, false);
              }),
              "std::exception");
    EXPECT_EQ(Find("Error while setting up Single Hop Path")->status, TEST_STATUS_ERROR);
}

struct CreditCase {
    char const* name;
    std::uint8_t adapter;
    std::uint8_t linkCredits; // written first
    std::uint8_t path0Credits;
    std::uint8_t pathCredits;  // expected
    std::uint8_t linkResult;   // expected
};

// Lane adapters have 120 buffers, DP IN 8 has 16; path 0 starts with 7 credits.
TEST_F(Paths, CreditsFollowTheFormulasWithTheirCaps)
{
    const CreditCase cases[] = {
        {"L below what is left", 1, 20, 7, 20, 113},
        {"L above what is left", 1, 60, 7, 53, 113},
        {"L zero", 1, 0, 7, 113, 113},
        {"L past the buffers", 1, 120, 7, 120, 113},
        {"L at the cap", 1, 127, 7, 127, 113},
        {"path 0 past the buffers", 8, 0, 20, 127, 127},
    };
    for (CreditCase const& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionManager::setLinkCredits(kHostText, c.adapter, c.linkCredits);
        ConnectionManager::setupPathSingleHopFull(kHostText, c.adapter, 0, 0, 0, 0, 0, false, 0, false, false, false,
                                                  false, c.path0Credits, true, true, false);
        EXPECT_EQ(ConnectionManager::calculatePathCredits(kHostText, c.adapter), c.pathCredits);
        EXPECT_EQ(ConnectionManager::calculateLinkCredits(kHostText, c.adapter), c.linkResult);
    }
    ConnectionManager::setLinkCredits(kHostText, 1, 200);
    EXPECT_EQ(Get(Adapter(kHost, 1, ADP_CS_5), ADP_CS_5_LINK_CREDITS_MASK), 72u);
    EXPECT_TRUE(Logged("Set LinkCreditsAllocated for 0 0 0 0 0 0 0 port 1 credits 200"));
    ConnectionManager::setNonFlowCredits(kHostText, 1, 5);
    EXPECT_EQ(Get(Adapter(kHost, 1, ADP_CS_4), ADP_CS_4_NFC_BUFFERS_MASK), 5u);
    EXPECT_EQ(Get(Adapter(kHost, 1, ADP_CS_4), ADP_CS_4_TOTAL_BUFFERS_MASK), 120u);
    EXPECT_TRUE(Logged("Set NonFlowControlledBuffer for 0 0 0 0 0 0 0 port 1 credits 5"));
}

} // namespace
