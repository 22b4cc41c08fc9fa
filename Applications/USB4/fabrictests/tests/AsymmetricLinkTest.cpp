// A Gen 4 link between symmetric and asymmetric operation on a coupled bench
// link, directly and through the set-up's link-mode change.
#include "SetupBench.h"

#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"

using namespace linkfields;
using namespace SetupAdapter;

namespace {

// Route strings as the log prints them, so the expected lines below can spell them out, as in
// "Link on 0 0 0 0 0 0 0 Adapter 1". The device's route differs from the host's in its last
// number, 1, the host port that BuildLink attaches it to.
constexpr char kAsymmetricLinkHost[] = "0 0 0 0 0 0 0";
constexpr char kAsymmetricLinkDevice[] = "0 0 0 0 0 0 1";

// The defaults describe a link on which the transition succeeds, and a refusal case departs from
// them. The cases fill this struct by position, as in {3, true, nullptr}, so the order of the
// fields must stay as it is.
struct LinkOptions
{
    unsigned generation = 4;
    bool asymmetricCable = true;
    // Name of the bench fault to inject; null builds a conforming link.
    const char* fault = nullptr;
};

class AsymmetricLink : public SetupBenchTest
{
protected:
    //   [Host]  USB4 version 2
    //     1 |  Gen 4 (or as given), cable as given
    //   [Device 1]  USB4 version 2
    void BuildLink(const LinkOptions& options)
    {
        fabric::RouterSpec device;
        device.version = 2;
        fabric::LinkSpec link;
        link.generation = options.generation;
        fabric::CableSpec cable;
        cable.asymmetric = options.asymmetricCable;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, device, link).cable(cable);
        if (options.fault != nullptr)
            builder.fault(options.fault);
        // The loop tests call BuildLink once per case, so each case starts from a newly installed
        // bench and not from the widths the previous one left.
        Install(builder);
        // Enumerated, so that the routers' notifications reach the host.
        ::Setup setup(AN_HOST_DFP1);
        Enumerate(setup);
        // Drops the lines that enumeration logged, so that Logged and StatusOf in the tests find
        // what the procedure under test wrote.
        ClearLines();
    }
    // Takes the caller's set-up because the enumerated object matters later: BuildLink discards
    // its own, while the link-mode test keeps one to ask for its routers.
    void Enumerate(::Setup& setup)
    {
        setup.enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
    }
    // Reads the negotiated width from LANE_CS_1 of adapter 1 at one end of the link. The two ends
    // report opposite views of an asymmetric link, so the tests read both.
    std::uint32_t Width(const char* route)
    {
        return kCurrentWidth.get(ReadPort(route, 1, LaneRegister(route, 1, LANE_CS_1)));
    }
};

TEST_F(AsymmetricLink, AHostDfpLinkGoesThreeLanesOutAndBack)
{
    BuildLink({});
    ASSERT_TRUE(configureAsymmetricLink(AN_HOST_DFP1, kAsymmetricLinkHost, kAsymmetricLinkDevice, TARGET_ASYMMETRIC_3TX));
    EXPECT_TRUE(Logged("Completed transition to 3 Tx Link."));
    // Three lanes carry traffic away from the host and one carries it back, so the same link reads
    // 3 Tx at the host and 3 Rx at the device.
    EXPECT_EQ(Width(kAsymmetricLinkHost), CURRENT_WIDTH_3TX);
    EXPECT_EQ(Width(kAsymmetricLinkDevice), CURRENT_WIDTH_3RX);
    // Starts from the 3 Tx link made above. The ASSERT there matters: had the link stayed
    // symmetric, this call would return true without doing anything and the x2 checks would still
    // hold.
    ASSERT_TRUE(configureAsymmetricLink(AN_HOST_DFP1, kAsymmetricLinkHost, kAsymmetricLinkDevice, TARGET_ASYMMETRIC_SYMMETRIC));
    EXPECT_EQ(Width(kAsymmetricLinkHost), CURRENT_WIDTH_X2);
    EXPECT_EQ(Width(kAsymmetricLinkDevice), CURRENT_WIDTH_X2);
}

// The device is the router under test: its 3 Tx is the host's 3 Rx.
TEST_F(AsymmetricLink, InAUfpSetupTheRequestIsTheDevicesView)
{
    BuildLink({});
    // The first route is the router under test, here the device, and the target is read from its
    // side. Compared with the host set-up, both the set-up type and the order of the routes
    // change.
    ASSERT_TRUE(configureAsymmetricLink(AN_DEV_UFP1, kAsymmetricLinkDevice, kAsymmetricLinkHost, TARGET_ASYMMETRIC_3TX));
    EXPECT_EQ(Width(kAsymmetricLinkDevice), CURRENT_WIDTH_3TX);
    EXPECT_EQ(Width(kAsymmetricLinkHost), CURRENT_WIDTH_3RX);
}

TEST_F(AsymmetricLink, ASymmetricLinkAskedToBeSymmetricIsLeftAlone)
{
    BuildLink({});
    // Nothing needs to change, and that counts as success: the call returns true, unlike the
    // refusals further down.
    EXPECT_TRUE(configureAsymmetricLink(AN_HOST_DFP1, kAsymmetricLinkHost, kAsymmetricLinkDevice, TARGET_ASYMMETRIC_SYMMETRIC));
    EXPECT_TRUE(Logged("Link on 0 0 0 0 0 0 0 Adapter 1 is already a Symmetric Link."));
    EXPECT_FALSE(Logged("Starting transition") && Logged("Completed transition"));
}

// A request that must return false, with the line that explains it. The status is checked
// separately because a link or cable that cannot go asymmetric is logged as a pass, while a
// transition that was started and failed is an error.
struct RefusalCase
{
    const char* name;
    LinkOptions options;
    TargetAsymmetricLink request;
    const char* line;
    TEST_STATUS status;
};

TEST_F(AsymmetricLink, RefusalsAndFailedTransitions)
{
    const RefusalCase cases[] = {
        {"Gen 3 link", {3, true, nullptr}, TARGET_ASYMMETRIC_3TX, "Link on 0 0 0 0 0 0 0 Adapter 1 is not configured to Gen 4 speed.",
         TEST_STATUS_PASS},
        {"symmetric cable", {4, false, nullptr}, TARGET_ASYMMETRIC_3TX,
         "3 Tx Links are not supported on the cable that the port on 0 0 0 0 0 0 0 Adapter 1 is connected to.",
         TEST_STATUS_PASS},
        {"no notification", {4, true, "router.asymmetric.no_notification"}, TARGET_ASYMMETRIC_3TX, "Link failed to transition to an 3 Tx Link.",
         TEST_STATUS_ERROR},
        // The start bit is read back on the DFP: it shows when the DFP started the transition (3 Rx)...
        {"transition stuck, started by the DFP", {4, true, "router.asymmetric.transition_stuck"},
         TARGET_ASYMMETRIC_3RX,
         "Link did not complete Asymmetric Transition to an 3 Rx Link (AsymmetricTransitionInProgress _TIP_ = 1b)",
         TEST_STATUS_ERROR},
        // ... otherwise the widths that did not change tell.
        {"transition stuck, started by the UFP", {4, true, "router.asymmetric.transition_stuck"},
         TARGET_ASYMMETRIC_3TX,
         "0 0 0 0 0 0 0 Adapter 1 did not complete transition to 3 Tx Link (Width indicates x2 Link)",
         TEST_STATUS_ERROR},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(c.options);
        // The return value is false for all five cases, so it cannot tell "not applicable" from
        // "failed"; the status of the logged line does.
        EXPECT_FALSE(configureAsymmetricLink(AN_HOST_DFP1, kAsymmetricLinkHost, kAsymmetricLinkDevice, c.request));
        EXPECT_EQ(StatusOf(c.line), c.status);
    }
}

TEST_F(AsymmetricLink, AnImpossibleRequestThrows)
{
    BuildLink({});
    EXPECT_EQ(ThrownText([] { configureAsymmetricLink(AN_HOST_DFP1, kAsymmetricLinkHost, kAsymmetricLinkDevice, static_cast<TargetAsymmetricLink>(3)); }),
              "Invalid Asymmetric Link Value while trying to configure link: 0x3");
    // Asking for the width through adapter number 255 also throws rather than returning false, and
    // the message names the router but not the adapter.
    EXPECT_EQ(ThrownText([] { isAsymmetricLinkWidthEnabled(kAsymmetricLinkHost, 255, CURRENT_WIDTH_X2); }),
              "Attempted to configure a port that is non-existent or not connected on 0 0 0 0 0 0 0.");
}

// Runs the same transition through the set-up's link-mode change, to check how its result is
// passed on to the caller.
class AsymmetricLinkMode : public AsymmetricLink
{
protected:
    // Asks for Gen 4 x2 with the given asymmetric target. The last argument is an output: it
    // reports whether the link was asymmetric before the change, not after it.
    TEST_STATUS Change(::Setup& setup, TargetAsymmetricLink link, bool& asymmetric)
    {
        bool supported = true;
        return setup.setTargetLinkMode(setup.getRouter(ROLE_HOST_UUT), setup.getRouter(ROLE_DEVICE_COMPLIANT),
                                       {TARGET_SPEED_GEN4, TARGET_WIDTH_X2, link}, RSFEC_UNTOUCHED, supported,
                                       VALIDATE_LINK_MODE, ActiveAdapters::Expected, 0, USB4_VERSION_SAME_AS_ROUTER,
                                       &asymmetric);
    }
};

TEST_F(AsymmetricLinkMode, ASupportedAsymmetricChangeThatFailsFailsTheLinkModeChange)
{
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list without a common type to deduce.
    for (const char* fault : {static_cast<const char*>(nullptr), "router.asymmetric.no_notification"}) {
        SCOPED_TRACE(fault != nullptr ? fault : "conforming");
        BuildLink({4, true, fault});
        ::Setup setup(AN_HOST_DFP1);
        // Change() looks up the host and device routers in this object, so it has to be enumerated
        // itself; the set-up that BuildLink enumerated no longer exists.
        Enumerate(setup);
        // Starts as true so that the false expected below proves the call wrote it.
        bool asymmetric = true;
        const TEST_STATUS status = Change(setup, TARGET_ASYMMETRIC_3TX, asymmetric);
        EXPECT_FALSE(asymmetric) << "the link was symmetric before the change";
        if (fault == nullptr) {
            EXPECT_EQ(status, TEST_STATUS_PASS);
            EXPECT_EQ(Width(kAsymmetricLinkHost), CURRENT_WIDTH_3TX);
        } else {
            // The procedure's own failure is logged as an error, but the link-mode change turns it
            // into a fail with its own line.
            EXPECT_EQ(status, TEST_STATUS_FAIL);
            EXPECT_EQ(StatusOf("Asymmetric link configuration failed."), TEST_STATUS_FAIL);
        }
    }
}

} // namespace
