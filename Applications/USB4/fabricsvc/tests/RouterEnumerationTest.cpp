// Router enumeration on bench topologies: topology IDs, depths, the
// connection manager's version, Router Ready and Configuration Ready (with
// ROP_CMPLT on version 2 routers), protocol tunnelling, time sync, and what
// each fault does to them.
#include "CmFixture.h"

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric::regs;

using fabric::Route;
using fabric::model::kAdapterTmuCapability;
using fields::Get;

// Routes list adapters from the host outwards, so {1, 3} is host adapter 1, then adapter 3 of
// Device 1. The text form runs the other way and ends in "3 1". An empty route is the host itself.
const Route kRouterEnumerationHost{};
const Route kDevice1{1};
const Route kDevice2{1, 3};

class Enumeration : public CmTest
{
protected:
    // Reads the disable bit from the TMU capability of one lane adapter, so true means that time
    // sync is off.
    bool TimeSyncDisabled(Route const& route, std::uint8_t lane)
    {
        return (Adapter(route, lane, kAdapterTmuCapability + TMU_ADP_CS_6) & TMU_ADP_CS_6_DTS) != 0;
    }
};

//   [Host]
TEST_F(Enumeration, TheHostRouterAloneGetsItsIdDepthAndVersionButNoTunnelling)
{
    InitOnUnenumerated(BenchBuilder().host());
    Enumerate(kHostText);
    EXPECT_EQ(Get(Router(kRouterEnumerationHost, ROUTER_CS_1), ROUTER_CS_1_DEPTH_MASK), 0u);
    EXPECT_EQ(Router(kRouterEnumerationHost, ROUTER_CS_2), 0u);
    // The host's ID is all zeros, so the valid bit alone tells an assigned ID from one never
    // written. Comparing the whole register also proves that the upper ID bits are clear.
    EXPECT_EQ(Router(kRouterEnumerationHost, ROUTER_CS_3), ROUTER_CS_3_VALID);
    const std::uint32_t cs4 = Router(kRouterEnumerationHost, ROUTER_CS_4);
    EXPECT_EQ(Get(cs4, ROUTER_CS_4_NOTIFICATION_TIMEOUT_MASK), 255u);
    // The major version is in the upper four bits: 0x10 stands for 1.0, and 0x20 for 2.0 in the
    // version 2 test below.
    EXPECT_EQ(Get(cs4, ROUTER_CS_4_CM_USB4_VERSION_MASK), 0x10u);
    EXPECT_TRUE(Logged("Enumerating as USB4 Ver. 1.0 Router."));
    EXPECT_EQ(Router(kRouterEnumerationHost, ROUTER_CS_5), 0u) << "the host router gets no protocol tunnelling";
    for (std::uint8_t lane = 1; lane <= 4; ++lane)
        EXPECT_TRUE(TimeSyncDisabled(kRouterEnumerationHost, lane)) << "lane " << int(lane);
}

//   [Host]
//     1 |
//   [Device 1]  PCIe up 8, USB3 up 9
//     3 |
//   [Device 2]
TEST_F(Enumeration, DeviceRoutersOneAndTwoDeepAreEnumeratedAndConfigured)
{
    // The first argument of device() is the index of the parent router, with the host as 0, and
    // the second is the parent's adapter. The PCIe and USB3 adapters belong to Device 1, the
    // device added just before them.
    InitOnUnenumerated(BenchBuilder().host().device(0, 1).withPcie(8).withUsb3(9).device(1, 3));
    ConnectionManager manager;
    Enumerate(kHostText);
    EXPECT_EQ(manager.getConnectedRouterAdapters(kHostText, false, EXERCISER_NO_DELAY), std::vector<std::uint8_t>{1});
    Enumerate(kDevice1Text);
    // Only the downstream link on adapter 3 is listed, not the one leading back to the host.
    EXPECT_EQ(manager.getConnectedRouterAdapters(kDevice1Text, false, EXERCISER_NO_DELAY), std::vector<std::uint8_t>{3});
    // retrieveAdapters gives the result of the latest query. The 1 found on the host has been
    // replaced, not added to.
    EXPECT_EQ(manager.retrieveAdapters(), std::vector<std::uint8_t>{3});
    Enumerate(kDevice2Text);
    EXPECT_TRUE(manager.getConnectedRouterAdapters(kDevice2Text, false, EXERCISER_NO_DELAY).empty());

    // idLow is the low half of the topology ID, with level 0 in its lowest byte, so {1, 3} gives
    // 0x0301. cs5 is compared as a whole register, so a tunnelling bit set without need fails as
    // well.
    struct Expected {
        Route route;
        std::uint32_t depth, idLow, cs5;
    };
    // Device 1 has PCIe and USB3 adapters and gets both tunnelling bits. Device 2 has neither and
    // gets the configuration valid bit alone.
    for (Expected const& e : {Expected{kDevice1, 1, 0x01, ROUTER_CS_5_PTO | ROUTER_CS_5_UTO | ROUTER_CS_5_CV},
                              Expected{kDevice2, 2, 0x0301, ROUTER_CS_5_CV}}) {
        SCOPED_TRACE(e.route.text());
        EXPECT_EQ(Get(Router(e.route, ROUTER_CS_1), ROUTER_CS_1_DEPTH_MASK), e.depth);
        EXPECT_EQ(Router(e.route, ROUTER_CS_2), e.idLow);
        EXPECT_EQ(Router(e.route, ROUTER_CS_3), ROUTER_CS_3_VALID);
        EXPECT_EQ(Router(e.route, ROUTER_CS_5), e.cs5);
        EXPECT_NE(Router(e.route, ROUTER_CS_6) & ROUTER_CS_6_CR, 0u);
    }
    EXPECT_TRUE(Logged("Setting PCIe Tunneling On _PTO_ to 1b on 0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Logged("Setting USB3 Tunneling On _UTO_ to 1b on 0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Logged("Configuration Ready is set on 0 0 0 0 0 3 1."));
}

//   [Host]
//     1 |
//   [Device 1]  holding an old topology ID
TEST_F(Enumeration, ReEnumerationOverAnOldIdWritesTheNewIdWhole)
{
    InitOnUnenumerated(BenchBuilder().host().device(0, 1));
    Enumerate(kHostText);
    // An ID from an earlier enumeration, with high bits the new one has clear.
    unsigned int old[2] = {0x00030201, ROUTER_CS_3_VALID | 0x00ABCDEF};
    // Plants the stale ID directly, as two registers starting at ROUTER_CS_2. Merging the new ID
    // into it instead of overwriting would leave 0x00030201 in the low half, where 0x01 is
    // expected.
    HALWriteRegistersToUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", ROUTER_CS_2, 2, old, sizeof(old), false);
    Enumerate(kDevice1Text);
    EXPECT_EQ(Router(kDevice1, ROUTER_CS_2), 0x01u);
    EXPECT_EQ(Router(kDevice1, ROUTER_CS_3), ROUTER_CS_3_VALID) << "no bit of the old ID survives";
}

//   [Host]
//     1 |
//   [Device 1] version 2
TEST_F(Enumeration, AVersion2RouterIsAwaitedThroughItsRopCmpltNotifications)
{
    // Both runs must end with a configured router; they differ in whether the two time-out lines
    // are logged.
    for (bool const missing : {false, true}) {
        SCOPED_TRACE(missing ? "ROP_CMPLT missing" : "conforming");
        BenchBuilder builder;
        builder.host().device(0, 1).version(2);
        if (missing)
            builder.fault("router.rop_cmplt.missing");
        // Each pass installs a fresh bench, so registers set in the conforming run cannot make the
        // faulty one pass.
        Reinstall(builder, false);
        Enumerate(kHostText);
        ClearLines();
        // The log was cleared after the host's enumeration, so the lines checked below come from
        // Device 1.
        Enumerate(kDevice1Text);
        EXPECT_TRUE(Logged("Enumerating as USB4 Ver. 2.0 Router."));
        EXPECT_EQ(Get(Router(kDevice1, ROUTER_CS_4), ROUTER_CS_4_CM_USB4_VERSION_MASK), 0x20u);
        EXPECT_TRUE(Logged("Waiting for ROP_CMPLT Event indicating Configuration Ready..."));
        // Without the notifications the waits time out, are logged, and the bits decide.
        EXPECT_EQ(Logged("Router 0 0 0 0 0 0 1: Router Ready ROP_CMPLT Packet Polling time out occured: "), missing);
        EXPECT_EQ(Logged("Configuration Ready ROP_CMPLT Packet Polling time out occured: "), missing);
        EXPECT_TRUE(Logged("Configuration Ready is set on 0 0 0 0 0 0 1."));
        EXPECT_NE(Router(kDevice1, ROUTER_CS_6) & ROUTER_CS_6_CR, 0u);
    }
}

//   [Host]
//     1 |
//   [Device 1]  never sets Router Ready
TEST_F(Enumeration, ARouterThatNeverSetsRouterReadyFailsEnumerationAfterItsTimeOut)
{
    BenchBuilder builder;
    // The host is still enumerated without an error on this bench; the failure comes when Device 1
    // is reached.
    builder.host().device(0, 1).fault("router.ready.never_set");
    InitOnUnenumerated(builder);
    Enumerate(kHostText);
    EXPECT_EQ(ThrownText([&] { Enumerate(kDevice1Text); }),
              "0 0 0 0 0 0 1: Router Enumeration failed: Router Ready bit Polling time out occured...");
    // Tunnelling is written after the Router Ready wait, so a time-out there must leave this
    // register untouched.
    EXPECT_EQ(Router(kDevice1, ROUTER_CS_5), 0u) << "no tunnelling after a failed wait";
}

//   [Host]
//     1 |
//   [Device 1]
TEST_F(Enumeration, VersionsWaitingAndDepthDecideWhatIsWritten)
{
    InitOnUnenumerated(BenchBuilder().host().device(0, 1));
    // TBT3 asked of the host router still enumerates it as USB4 1.0.
    Enumerate(kHostText, USB4_VERSION_TBT3);
    EXPECT_EQ(Get(Router(kRouterEnumerationHost, ROUTER_CS_4), ROUTER_CS_4_CM_USB4_VERSION_MASK), 0x10u);
    EXPECT_TRUE(Logged("Enumerating as USB4 Ver. 1.0 Router."));

    // Not waiting: neither time sync nor tunnelling is touched.
    ConnectionManager::enumerateRouter(kDevice1Text, false, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                       EUSB4Version::USB4_VERSION_1_0, DISABLE_TIME_SYNC);
    EXPECT_TRUE(Logged("Not waiting for router ready."));
    EXPECT_EQ(Router(kDevice1, ROUTER_CS_5), 0u);
    // The call asked for DISABLE_TIME_SYNC, yet the bit stays clear, because that step is skipped
    // along with the wait.
    EXPECT_FALSE(TimeSyncDisabled(kDevice1, 1));

    // A device router as TBT3: CM version 0 and no tunnelling.
    ClearLines();
    // The same router is enumerated again on the same bench, this time with the wait, so the zero
    // in ROUTER_CS_5 below comes from the TBT3 choice and not from skipping the wait.
    Enumerate(kDevice1Text, USB4_VERSION_TBT3);
    EXPECT_TRUE(Logged("Enumerating as TBT3 Router."));
    EXPECT_EQ(Get(Router(kDevice1, ROUTER_CS_4), ROUTER_CS_4_CM_USB4_VERSION_MASK), 0u);
    EXPECT_EQ(Router(kDevice1, ROUTER_CS_5), 0u);

    // Marks the traffic so far, so that SentSince reports just what the refused call sends.
    const std::uint64_t mark = Mark();
    // Read from the right, this route has six adapters in use before the zero, which gives the
    // refused depth of 6.
    EXPECT_EQ(ThrownText([&] { Enumerate("0 1 1 1 1 1 1"); }),
              "0 1 1 1 1 1 1: Router Enumeration failed: CM Error: Depth value, 6, exceeds specifications");
    EXPECT_TRUE(SentSince(mark).empty()) << "refused before any access";
    // The cast makes a value outside the versions used here, and the message must show it as the
    // number 7. The route is the valid host route, so the version alone causes the refusal.
    EXPECT_EQ(ThrownText([&] { Enumerate(kHostText, static_cast<EUSB4Version>(7)); }),
              "0 0 0 0 0 0 0: Router Enumeration failed: Internal Error: Enumerating as Invalid USB4 Version: 7 "
              "(While trying to enumerate as Invalid USB4 Version: 7)");
}

} // namespace
