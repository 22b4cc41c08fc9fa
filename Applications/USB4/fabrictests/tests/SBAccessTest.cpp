// Sideband register access through the host's port that faces the device:
// the mailbox fields, strict and allowed accesses, the response checks, the
// texts, and the two sideband faults the invalid-index test looks for.
//
//   [Host] v1 (or v2)
//     1 |  link, no re-timers
//   [Device]
#include "AccessBench.h"

#include "fabrictests/core/SBAccess.h"
#include "fabrictests/procedures/DFPLanes.h"

#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/FabricSpec.h"

namespace {

constexpr std::uint8_t SB_REG_METADATA = 9;
constexpr std::uint32_t kIndexField = 0x00F00000;

class SBAccessTest : public AccessBenchTest
{
protected:
    SBAccess HostPort() { return SBAccess(RouteString(kHostRoute), kHostPort); }
    std::uint32_t Mailbox(const SBAccess& access)
    {
        return TheFabric().peek(fabric::Route{}, fabric::Space::Adapter, kHostPort, access.m_capPtr + 1).value();
    }
};

TEST_F(SBAccessTest, FindsThePortCapabilityAndRefusesAnAdapterWithout)
{
    InitOn(HostAndDevice());
    m_state.SetVerbosity(Verbose);
    const SBAccess access = HostPort();
    EXPECT_NE(access.m_capPtr, 0u);
    EXPECT_FALSE(access.m_completionNotified);
    EXPECT_TRUE(Logged("SBAccess: CapPtr = 0x"));
    // Lane 1 adapters carry no USB4 port capability.
    EXPECT_EQ(ThrownText([] { SBAccess(RouteString(kHostRoute), 2); }), "Error: USB4 capability not found");
}

TEST_F(SBAccessTest, WriteThenReadThroughIndexZeroReachesThePartnerPort)
{
    InitOn(HostAndDevice());
    SBAccess access = HostPort();
    access.setWriteData(0x12345678, 0xFFFFFFFF, 0);
    EXPECT_NE(access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_WRITE, 0, ALLOW_FAIL_NONE), SB_ACCESS_FAILED);
    EXPECT_EQ(access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, 0, ALLOW_FAIL_NONE), 0x12345678u);
    EXPECT_TRUE(Logged("Initiating Sideband Read of 4 bytes to register 0x9 (Metadata) to Re-timer Index 0 on "
                       "0 0 0 0 0 0 0 Adapter 1..."));
    EXPECT_EQ(access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_LINK_PARTNER, SB_READ, true), 0x12345678u);
    std::uint32_t buffer[2] = {0, 0xAAAAAAAA};
    access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_LINK_PARTNER, SB_READ, buffer, 0, ALLOW_FAIL_NONE);
    EXPECT_EQ(buffer[0], 0x12345678u);
    EXPECT_EQ(buffer[1], 0xAAAAAAAAu);
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(SBAccessTest, TheMailboxCarriesTheIndexOnlyForReTimers)
{
    InitOn(HostAndDevice());
    SBAccess access = HostPort();
    struct Case {
        USB4_PORT_CAP_TARGET target;
        std::uint8_t index;
        std::uint32_t indexBits;
    };
    for (const Case& c : {Case{PORT_CAP_TARGET_RETIMER, 5, 5u << 20}, Case{PORT_CAP_TARGET_RETIMER, 0, 0},
                          Case{PORT_CAP_TARGET_NEAR_END_CABLE_RETIMER, 5, 0},
                          Case{PORT_CAP_TARGET_FAR_END_CABLE_RETIMER, 5, 0}}) {
        access.writeToMailbox(SB_REG_METADATA, 4, c.target, SB_READ, c.index);
        const std::uint32_t mailbox = Mailbox(access);
        EXPECT_EQ(mailbox & kIndexField, c.indexBits) << int(c.target) << " " << int(c.index);
        EXPECT_EQ((mailbox >> 16) & 7u, unsigned(c.target & 7));
        EXPECT_EQ(mailbox & 0xFFu, SB_REG_METADATA);
        access.pollPendingBit(TEST_STATUS_PASS);
    }
}

TEST_F(SBAccessTest, AnUnansweredAccessFailsTheResponseCheck)
{
    InitOn(HostAndDevice());
    SBAccess access = HostPort();
    // No re-timer holds index 3 on this link.
    EXPECT_EQ(ThrownText([&] { access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, 3, ALLOW_FAIL_NONE); }),
              "SB message response failed.");
    const auto line = Find("Topology 0 0 0 0 0 0 0 Adapter 1 indicates No Sideband Response (1b)");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_FAIL);
    EXPECT_EQ(access.getNoResponse(), 1u);
    EXPECT_EQ(access.getResultCode(), 0u);
    // An allowed access does not check the response: it hands back data dword 0.
    ClearLog();
    EXPECT_NE(access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, 3, ALLOW_FAIL_ANY), SB_ACCESS_FAILED);
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(SBAccessTest, AnInvalidTargetThrowsBeforeTheMailboxIsWritten)
{
    InitOn(HostAndDevice());
    SBAccess access = HostPort();
    const std::uint32_t before = Mailbox(access);
    EXPECT_EQ(ThrownText([&] {
                  access.read(SB_REG_METADATA, 4, static_cast<USB4_PORT_CAP_TARGET>(3), SB_READ, ALLOW_FAIL_NONE);
              }),
              "getTargetString: Invalid USB4 Port Capability Target: 0x3");
    EXPECT_EQ(Mailbox(access), before);
}

TEST(SBAccessTexts, RegisterAndTargetNames)
{
    struct Case {
        std::uint8_t reg;
        const char* name;
    };
    for (const Case& c : {Case{0, "Vendor ID"}, Case{8, "Opcode"}, Case{9, "Metadata"}, Case{11, "Undefined"},
                          Case{12, "Link Configuration"}, Case{15, "Sideband Channel Version"},
                          Case{16, "Vendor Specific"}, Case{17, "Vendor Specific"}, Case{18, "Data"},
                          Case{127, "Vendor Specific"}, Case{128, "Undefined"}, Case{200, "Undefined"}})
        EXPECT_STREQ(SBAccess::getSBRegisterString(c.reg).get(), c.name) << int(c.reg);
    EXPECT_STREQ(SBAccess::getTargetString(PORT_CAP_TARGET_FAR_END_CABLE_RETIMER).get(), "Far-end Cable Re-timer");
    for (unsigned invalid : {4u, 5u, 8u})
        EXPECT_FALSE(ThrownText([=] { SBAccess::getTargetString(static_cast<USB4_PORT_CAP_TARGET>(invalid)); }).empty());
}

// The invalid-index accesses of the logical-layer test, on a conforming port
// and on each fault.
class SBAccessIndex7 : public SBAccessTest
{
protected:
    std::uint32_t ReadIndex7(std::uint8_t& noResponse, std::uint8_t& resultCode)
    {
        SBAccess access = HostPort();
        return access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, &noResponse, &resultCode, 7);
    }
};

TEST_F(SBAccessIndex7, AConformingPortGivesNoResponse)
{
    InitOn(HostAndDevice());
    std::uint8_t noResponse = 0, resultCode = 0;
    EXPECT_NE(ReadIndex7(noResponse, resultCode), SB_ACCESS_FAILED);
    EXPECT_EQ(noResponse, 1u);
    EXPECT_EQ(resultCode, 0u);
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(SBAccessIndex7, ThePortThatAnswersIndex7Responds)
{
    InitOn(HostAndDevice().fault("router.sideband.index7_answered"));
    std::uint8_t noResponse = 1, resultCode = 1;
    EXPECT_NE(ReadIndex7(noResponse, resultCode), SB_ACCESS_FAILED);
    EXPECT_EQ(noResponse, 0u);
    EXPECT_EQ(resultCode, 0u);
}

TEST_F(SBAccessIndex7, PendingThatNeverClearsLogsTheRequirement)
{
    InitOn(HostAndDevice().fault("router.sideband.pending_stuck"));
    std::uint8_t noResponse = 0, resultCode = 0;
    EXPECT_EQ(ReadIndex7(noResponse, resultCode), SB_ACCESS_FAILED);
    const auto timeout = Find("Pending bit did not change to 0 until polling time out (500ms) for port 1");
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->status, TEST_STATUS_PASS);
    EXPECT_TRUE(Logged("8.2.2.4.11"));
    EXPECT_EQ(StatusesLogged() & TEST_STATUS_FAIL, TEST_STATUS_FAIL);
}

TEST_F(SBAccessIndex7, PendingThatNeverClearsPerAllowFail)
{
    InitOn(HostAndDevice().fault("router.sideband.pending_stuck"));
    SBAccess access = HostPort();
    const auto read = [&](EAllowFail allow) {
        return access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, 7, allow);
    };
    EXPECT_EQ(read(ALLOW_FAIL_TIMEOUT), SB_ACCESS_FAILED);
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
    EXPECT_EQ(read(ALLOW_FAIL_ANY), SB_ACCESS_FAILED);
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_FAIL);
    EXPECT_EQ(ThrownText([&] { read(ALLOW_FAIL_NONE); }),
              "Sideband Access did not complete successfully. Pending bit is still set.");
    std::uint32_t buffer[1] = {0};
    access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, buffer, 7, ALLOW_FAIL_TIMEOUT);
    EXPECT_EQ(buffer[0], SB_ACCESS_FAILED);
    EXPECT_EQ(ThrownText([&] {
                  access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_RETIMER, SB_READ, nullptr, 7, ALLOW_FAIL_TIMEOUT);
              }),
              "Cannot return sideband register data. Buffer is null pointer.");
}

TEST_F(SBAccessTest, AVersion2RouterAnnouncesTheCompletion)
{
    InitOn(HostAndDevice(2));
    GiveTopologyId(kHostRoute, 0);
    m_state.SetVerbosity(Diagnostic);
    SBAccess access = HostPort();
    access.read(SB_REG_METADATA, 4, PORT_CAP_TARGET_LINK_PARTNER, SB_READ, ALLOW_FAIL_NONE);
    EXPECT_TRUE(access.m_completionNotified);
}

// Re-timers are counted over the host's port that faces the device:
//   [Host]
//     1 |  n re-timers in the link
//   [Device]
class Retimers : public SBAccessTest
{
protected:
    void InitWith(unsigned retimers)
    {
        fabric::LinkSpec link;
        link.retimers = retimers;
        BenchBuilder builder;
        builder.host().device(0, 1, fabric::RouterSpec{}, link);
        InitOn(builder);
    }
    std::size_t Accesses() const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            count += entry.text.find("Initiating Sideband Read of 4 bytes to register 0x9") != std::string::npos;
        return count;
    }
};

TEST_F(Retimers, EachIndexIsAskedUntilOneDoesNotAnswer)
{
    struct Case
    {
        unsigned retimers;
        std::size_t accesses;
    };
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{6, 6}}) {
        InitWith(c.retimers);
        SBAccess access = HostPort();
        ClearLog();
        EXPECT_EQ(getNumRetimers(access), c.retimers);
        EXPECT_EQ(Accesses(), c.accesses) << c.retimers;
    }
}

} // namespace
