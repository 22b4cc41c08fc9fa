// Capability control through Get and Set Capabilities: a version 1 router
// knows capabilities 1 and 2, a version 2 router also 3 (buffer allocation
// per USB4 port); switching them and the warnings when that cannot be done.
//
//   [Host]
//     1 |
//   [Device] v1 or v2
#include "AccessBench.h"

#include "fabrictests/core/RouterAccess.h"

namespace {

class RouterCapabilitiesTest : public AccessBenchTest
{
protected:
    // Constructed with the fixture, before a test body has called InitOn, so nothing may be asked
    // of it until then.
    CRouterAccess m_router{RouteString(kDeviceRoute)};
};

TEST_F(RouterCapabilitiesTest, AVersion2RouterSwitchesBufferAllocationPerPort)
{
    InitOn(HostAndDevice(2));
    EXPECT_TRUE(m_router.isBufferAllocationPerUSB4PortSupported(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    // Supported and enabled are separate answers: the capability is there but starts switched off.
    // Asking again after each switch shows that the state really changed.
    EXPECT_FALSE(m_router.isBufferAllocationPerUSB4PortEnabled(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    m_router.enableBufferAllocationPerUSB4Port(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    EXPECT_TRUE(m_router.isBufferAllocationPerUSB4PortEnabled(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    m_router.disableBufferAllocationPerUSB4Port(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    EXPECT_FALSE(m_router.isBufferAllocationPerUSB4PortEnabled(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    // StatusesLogged gathers the statuses of the logged lines, so equality with PASS rules out
    // warnings as well as failures.
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(RouterCapabilitiesTest, AVersion1RouterKnowsOnlyHotPlugFailureIndication)
{
    InitOn(HostAndDevice(1));
    // Set before the queries because the lines explaining why a capability counts as unsupported
    // are looked for at this verbosity.
    m_state.SetVerbosity(Verbose);
    EXPECT_TRUE(m_router.isHotPlugFailureIndicationSupported(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    // Support is decided by index: the highest capability index this device reports is below 2, so
    // capabilities 2 and 3 are both taken as unsupported.
    EXPECT_FALSE(m_router.isSequenceBitInNotificationPacketSupported(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    EXPECT_TRUE(Logged("Max Capability Index is less than the index for Sequence bit in Notification Packet "
                       "Capability. Considering Sequence bit in Notification Packet Capability unsupported."));
    EXPECT_FALSE(m_router.isBufferAllocationPerUSB4PortSupported(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    EXPECT_TRUE(Logged("Max Capability Index is less than the index for Buffer Allocation Per USB4 Port Capability. "
                       "Considering Buffer Allocation Per USB4 Port Capability unsupported."));
    // Finding a capability unsupported is a plain answer and raises no warning. The warning comes
    // below, when something tries to enable it.
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);

    // The method returns nothing, so the log is where the refusal shows: one line gives the
    // reason, with warning status, and another says that the capability was not enabled.
    m_router.enableBufferAllocationPerUSB4Port(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    const auto unsupported =
        Find("Buffer Allocation Per USB4 Port Capability is not supported, and thus could not be enabled.");
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->status, TEST_STATUS_WARNING);
    EXPECT_TRUE(Logged("Set Capabilities Operation failed to execute. Buffer Allocation Per USB4 Port Capability was "
                       "not enabled."));

    // The warnings just provoked would otherwise still be in StatusesLogged and spoil the PASS
    // check at the end.
    ClearLog();
    m_router.enableHotPlugFailureIndication(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    EXPECT_TRUE(m_router.isHotPlugFailureIndicationEnabled(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(RouterCapabilitiesTest, IndexZeroIsRefusedWithoutAnOperation)
{
    InitOn(HostAndDevice());
    // Index 0 is not a capability, so all three entry points throw, each with its own text that
    // tells which one was called.
    EXPECT_EQ(ThrownText([&] { m_router.isCapabilitySupported(0, kDeviceRoute, 0, ALLOW_FAIL_NONE); }),
              "Internal Error: trying to check capability 0.");
    EXPECT_EQ(ThrownText([&] { m_router.isCapabilityEnabled(0, kDeviceRoute, 0, ALLOW_FAIL_NONE); }),
              "Internal Error: trying to check enabled capability 0.");
    EXPECT_EQ(ThrownText([&] { m_router.enableCapability({}, 0, kDeviceRoute, 0, ALLOW_FAIL_NONE); }),
              "Internal Error: trying to check if capability 0 is enabled for Set Capabilities Operation.");
    // No read of ROUTER_CS_26 in the log means the index is checked before an operation is
    // started.
    EXPECT_FALSE(Logged("Reading ROUTER_CS_26"));
}

TEST_F(RouterCapabilitiesTest, AnOperationThatNeverCompletesCountsAsUnsupported)
{
    InitOn(HostAndDevice(2).fault("router.operation.valid_stuck"));
    // An operation that does not complete gives no answer, and the queries turn that into false
    // instead of throwing.
    EXPECT_FALSE(m_router.isHotPlugFailureIndicationSupported(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    EXPECT_FALSE(m_router.isHotPlugFailureIndicationEnabled(kDeviceRoute, 0, ALLOW_FAIL_NONE));
    // Switching does not throw either. The text says "did not complete", which sets this case
    // apart from the "failed to execute" of an unsupported capability.
    m_router.disableHotPlugFailureIndication(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    EXPECT_TRUE(Logged("Set Capabilities Operation did not complete. Hot Plug Failure Indication Capability was not "
                       "disabled."));
}

// The names come from a static function, so no bench or router is needed.
TEST(RouterCapabilityTexts, Names)
{
    EXPECT_STREQ(CRouterAccess::getCapabilityString(1).get(), "Hot Plug Failure Indication");
    EXPECT_STREQ(CRouterAccess::getCapabilityString(2).get(), "Sequence bit in Notification Packet");
    EXPECT_STREQ(CRouterAccess::getCapabilityString(3).get(), "Buffer Allocation Per USB4 Port");
    // An index without a name gives "Reserved" with the index as two hex digits and an h, so 5
    // becomes 05h. Index 0 is treated the same way.
    EXPECT_STREQ(CRouterAccess::getCapabilityString(5).get(), "Reserved (05h)");
    EXPECT_STREQ(CRouterAccess::getCapabilityString(0).get(), "Reserved (00h)");
}

} // namespace
