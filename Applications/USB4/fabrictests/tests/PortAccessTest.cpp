// USB4 port operations through the host's port that faces the device: the
// operations a test runs on the link partner, their results, a failure of the
// underlying sideband access, and the opcode texts.
//
//   [Host]
//     1 |
//   [Device]
#include "AccessBench.h"

#include "fabrictests/core/PortAccess.h"

namespace {

class PortAccessTest : public AccessBenchTest
{
protected:
    CPortAccess HostPort() { return CPortAccess(RouteString(kHostRoute), kHostPort); }
};

TEST_F(PortAccessTest, OperationsOnTheLinkPartnerSucceed)
{
    InitOn(HostAndDevice());
    CPortAccess port = HostPort();
    struct Case {
        const char* what;
        AccessCommand (*run)(CPortAccess&);
    };
    const Case cases[] = {
        {"enter offline", [](CPortAccess& p) { return p.RouterOfflineMode(true, PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE); }},
        {"leave offline", [](CPortAccess& p) { return p.RouterOfflineMode(false, PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE); }},
        {"margin cap", [](CPortAccess& p) { return p.ReadLaneMarginCap(PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE); }},
        {"retimers", [](CPortAccess& p) { return p.EnumerateRetimers(PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE); }},
    };
    for (const Case& c : cases) {
        const AccessCommand result = c.run(port);
        EXPECT_TRUE(result.m_hasCommand) << c.what;
        EXPECT_EQ(result.m_command, PORT_OP_SUCCESS) << c.what;
        EXPECT_FALSE(result.m_hasMetadata) << c.what;
        EXPECT_FALSE(result.m_completionNotified) << c.what;
    }
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(PortAccessTest, OfflineModeWritesItsMetadataAndReadsItBack)
{
    InitOn(HostAndDevice());
    CPortAccess port = HostPort();
    for (const auto& [enter, metadata] : {std::pair{true, 0u}, std::pair{false, 1u}}) {
        const AccessCommand result = port.CallPortOperation(PORT_OP_ROUTER_OFFLINE_MODE, enter ? 0 : 1,
                                                            PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE, 3);
        EXPECT_TRUE(result.m_hasMetadata);
        EXPECT_EQ(result.m_metadata, metadata);
    }
    AccessCommand result;
    EXPECT_TRUE(port.ReadMetadata(result, 1, PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE));
    EXPECT_FALSE(result.m_hasMetadata);
}

TEST_F(PortAccessTest, AFailedStrictAccessEndsTheOperationWithItsRequest)
{
    InitOn(HostAndDevice());
    CPortAccess port = HostPort();
    // No cable re-timer answers on this link.
    const AccessCommand result = port.EnumerateRetimers(PORT_CAP_TARGET_NEAR_END_CABLE_RETIMER, ALLOW_FAIL_NONE);
    EXPECT_FALSE(result.m_hasCommand);
    EXPECT_FALSE(result.m_hasMetadata);
    EXPECT_EQ(result.m_command, 0u);
    const auto line = Find("Port Operation Request failed:\n    Request: Opcode: 0x4d554e45 (Enumerate Retimers), "
                           "topologyId: 0 0 0 0 0 0 0, port: 1.");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_ERROR);
}

TEST_F(PortAccessTest, AnAllowedFailureStopsWithoutThrowing)
{
    InitOn(HostAndDevice());
    CPortAccess port = HostPort();
    const AccessCommand result = port.EnumerateRetimers(PORT_CAP_TARGET_NEAR_END_CABLE_RETIMER, ALLOW_FAIL_TIMEOUT);
    EXPECT_FALSE(result.m_hasCommand);
    EXPECT_FALSE(Logged("Port Operation Request failed"));
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(PortAccessTest, AVersion2RouterNotifiesTheOperation)
{
    InitOn(HostAndDevice(2));
    GiveTopologyId(kHostRoute, 0);
    CPortAccess port = HostPort();
    const AccessCommand result = port.EnumerateRetimers(PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE);
    EXPECT_EQ(result.m_command, PORT_OP_SUCCESS);
    EXPECT_TRUE(result.m_completionNotified);
}

TEST(PortAccessTexts, OpcodeNamesAndCharacters)
{
    EXPECT_STREQ(CPortAccess::PortOpName(PORT_OP_SUCCESS).get(), "Success");
    EXPECT_STREQ(CPortAccess::PortOpName(PORT_OP_ERR).get(), "Port Operation Not Completed (\"ERR \")");
    EXPECT_STREQ(CPortAccess::PortOpName(PORT_OP_ROUTER_OFFLINE_MODE).get(), "Router Offline Mode");
    EXPECT_STREQ(CPortAccess::PortOpName(static_cast<EPortOpcode>(0x12345678)).get(),
                 "Invalid Port Operation Opcode: 0x12345678");
    EXPECT_STREQ(CPortAccess::OpcodeToString(PORT_OP_ENUMERATE_RETIMERS).get(), "ENUM");
    for (const char* text : {"ENUM", "LSEN", "RDCP", "ERR ", "!CMD"})
        EXPECT_STREQ(CPortAccess::OpcodeToString(CPortAccess::StringToOpcode(text)).get(), text);
    EXPECT_EQ(CPortAccess::StringToOpcode("ENUM"), PORT_OP_ENUMERATE_RETIMERS);
    // A short text ends at its terminator.
    EXPECT_EQ(CPortAccess::StringToOpcode("EN"), static_cast<EPortOpcode>(0x4E45));
}

} // namespace
