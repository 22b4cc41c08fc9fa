// The TMU of routers and lane adapters as the connection manager configures it.
#include "CmFixture.h"

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric::regs;
using fabric::Route;
using fabric::model::kAdapterTmuCapability;
using fabric::model::kRouterTmuCapability;
using fields::Get;

const Route kTimeSyncDevice1{1};

class TimeSync : public CmTest
{
protected:
    //   [Host]
    //     1 |
    //   [Device 1]  version 2
    TimeSync() { InitOn(BenchBuilder().host().device(0, 1).version(2)); }
    std::uint32_t RouterTmu(std::uint16_t offset) { return Router(kTimeSyncDevice1, kRouterTmuCapability + offset); }
    std::uint32_t LaneTmu(std::uint16_t offset) { return Adapter(kTimeSyncDevice1, 1, kAdapterTmuCapability + offset); }
};

TEST_F(TimeSync, RouterTmuFieldsAreWrittenWithinTheirWidths)
{
    ConnectionManager::setTMUModeParameters(kDevice1Text, 0x900, 0x45);
    EXPECT_EQ(Get(RouterTmu(TMU_RTR_CS_0), TMU_RTR_CS_0_FREQ_WINDOW_MASK), 0x100u) << "11 bits of the window";
    EXPECT_EQ(RouterTmu(TMU_RTR_CS_15), 5u | (5u << 6) | (5u << 12) | (5u << 18));

    ConnectionManager::setTSPacketInterval(kDevice1Text, 0x1234);
    EXPECT_EQ(ConnectionManager::getTSPacketInterval(kDevice1Text), 0x1234);
    EXPECT_TRUE(Logged("Setting TSPacketInterval to 0x1234 on [0 0 0 0 0 0 1]"));

    ConnectionManager::setTimeDisruption(kDevice1Text, true);
    EXPECT_NE(RouterTmu(TMU_RTR_CS_0) & TMU_RTR_CS_0_TD, 0u);
    ConnectionManager::setTimeDisruption(kDevice1Text, false);
    EXPECT_EQ(RouterTmu(TMU_RTR_CS_0) & TMU_RTR_CS_0_TD, 0u);

    ConnectionManager::setPostLocalTime(kDevice1Text, 0x1122334455667788ull);
    EXPECT_EQ(ConnectionManager::getPostLocalTime(kDevice1Text), 0x1122334455667788ull);
    const double before = ConnectionManager::getLocalTime(kDevice1Text);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_GT(ConnectionManager::getLocalTime(kDevice1Text), before) << "local time runs on the bench clock";
}

TEST_F(TimeSync, PostTimeIsTakenUpWithinItsTimeOutUnderTimeDisruption)
{
    ConnectionManager::postTime(0x1234, kDevice1Text, 0xABCDEF);
    EXPECT_FALSE(Find("did not indicate time update"));
    EXPECT_EQ(ConnectionManager::getPostTime(kDevice1Text), 0u);
    EXPECT_EQ(RouterTmu(TMU_RTR_CS_0) & TMU_RTR_CS_0_TD, 0u) << "cleared again after the handshake";
    EXPECT_EQ(ConnectionManager::getPostLocalTime(kDevice1Text), 0xABCDEFull);
}

TEST_F(TimeSync, LaneAdapterTmuSettingsAreWrittenAndReadBack)
{
    ConnectionManager::setEnableUniDirectionalMode(kDevice1Text, 1, true);
    EXPECT_TRUE(ConnectionManager::getEnableUniDirectionalMode(kDevice1Text, 1));
    EXPECT_TRUE(Logged("Enabling Unidirectional Mode on [0 0 0 0 0 0 1] adapter 1"));
    ConnectionManager::setEnableEnhancedUniDirectionalMode(kDevice1Text, 1, true);
    EXPECT_TRUE(ConnectionManager::getEnableEnhancedUniDirectionalMode(kDevice1Text, 1));
    ConnectionManager::setTMUReplenish(kDevice1Text, 1, 0xFFFF, 0x7FF, 0x33);
    EXPECT_EQ(LaneTmu(TMU_ADP_CS_8), 0x7FFFu | TMU_ADP_CS_8_EUDM | (0x3FFu << 16)) << "EUDM stays";
    ConnectionManager::setDirSwitchN(kDevice1Text, 1, 0x44);
    ConnectionManager::setAdapterTimeSyncInterval(kDevice1Text, 1, 0x5555);
    EXPECT_EQ(LaneTmu(TMU_ADP_CS_9), 0x33u | (0x44u << 8) | (0x5555u << 16));

    ConnectionManager::setInterDomainTimeInitiator(kDevice1Text, 1, 1);
    ConnectionManager::setInterDomainTimeResponder(kDevice1Text, 1, 1);
    std::uint32_t initiator = 0;
    std::uint32_t responder = 0;
    ConnectionManager::getInterDomainTimeInitiator(kDevice1Text, 1, initiator);
    ConnectionManager::getInterDomainTimeResponder(kDevice1Text, 1, responder);
    EXPECT_EQ(initiator, 1u);
    EXPECT_EQ(responder, 1u);
    EXPECT_TRUE(Logged("TMU ADP Capability Offset:       0x14"));

    ConnectionManager::disableTMUInRouter(kDevice1Text);
    for (std::uint8_t lane = 1; lane <= 4; ++lane)
        EXPECT_NE(Adapter(kTimeSyncDevice1, lane, kAdapterTmuCapability + TMU_ADP_CS_6) & TMU_ADP_CS_6_DTS, 0u);
}

TEST_F(TimeSync, RefusalsAreReportedTheWayEachOperationReportsThem)
{
    EXPECT_EQ(ThrownText([] { ConnectionManager::setEnableUniDirectionalMode(kDevice1Text, 255, true); }),
              "std::exception");
    EXPECT_EQ(Find("Error while enabling Unidirectional Mode: Bad adapter number 0xff while trying to enable "
                   "unidirectional mode")
                  ->status,
              TEST_STATUS_ERROR);
    // The host router is a version 1 router: TMU_ADP_CS_8 is not read there.
    const std::uint64_t mark = Mark();
    EXPECT_EQ(ThrownText([] { ConnectionManager::getEnableEnhancedUniDirectionalMode(kHostText, 1); }),
              "Error while reading Enhanced Unidirectional Mode: Attempted to read TMU_ADP_CS_8 on USB4 Ver. 1.0 "
              "router (TMU_ADP_CS_8 was first defined in USB4 Ver. 2.0)");
    EXPECT_EQ(SentSince(mark).size(), 1u) << "only the version is read";
    EXPECT_EQ(ThrownText([] { ConnectionManager::getTSPacketInterval("0 0 0 0 0 0 9"); }).rfind(
                  "Error while getting Packet Interval:  ", 0),
              0u);
}

} // namespace
