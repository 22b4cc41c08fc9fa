// Link speed and width configuration on coupled bench links: speed changes
// with their reset, lanes bonded or one lane disabled, Gen 4 links made
// symmetric, a hub set-up's two links, the limits that leave a speed alone,
// refused targets, and the link faults that the final verification catches.
#include "AccessBench.h"

#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <string>

using namespace linkfields;
using namespace SetupAdapter;

namespace {

// Runs the configuration of link speed and width on a bench link and follows it to the
// verification that ends it. BuildLink creates the routers and enumerates them, Configure makes
// the call under test, and the outcome is read from the log and from the LANE_CS_1 registers. The
// log is cleared after enumeration and again between steps, because most checks ask whether a line
// was or was not written by the latest call. The hub test builds its own bench and calls the
// procedure directly, since Configure is fixed to the host set-up.
constexpr char kLinkConfigurationHost[] = "0 0 0 0 0 0 0";
constexpr char kLinkConfigurationDevice[] = "0 0 0 0 0 0 1";
constexpr char kBelowHub[] = "0 0 0 0 0 3 1";
// Plays two parts: as the analyzer's speed it sets no limit, and as the target speed it asks for
// the fastest the link can run.
constexpr auto kNoAnalyzer = TARGET_SPEED_MAX_GEN;

// Filled by position, so the order of the fields matters: {4} sets the generation and leaves the
// link without a fault, {3, row.fault} sets both.
struct LinkConfigurationLinkOptions
{
    unsigned generation = 3;
    const char* fault = nullptr;
};

class LinkConfiguration : public AccessBenchTest
{
protected:
    //   [Host]  USB4 version 2
    //     1 |  the generation given, two lanes
    //   [Device]  USB4 version 2
    void BuildLink(const LinkConfigurationLinkOptions& options)
    {
        fabric::RouterSpec device;
        device.version = 2;
        fabric::LinkSpec link;
        link.generation = options.generation;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, device, link);
        if (options.fault != nullptr)
            builder.fault(options.fault);
        InitOn(builder);
        Enumerate(AN_HOST_DFP1);
    }
    // The two strings are handed to enumerateSetup and then dropped, because the tests address the
    // routers by fixed routes.
    void Enumerate(SETUP_TYPE type)
    {
        CSafeString rut;
        CSafeString partner;
        enumerateSetup(type, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                       USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        ClearLog();
    }
    void Configure(TargetLinkSpeed speed, TargetLinkWidth width, TargetLinkSpeed analyzer = kNoAnalyzer)
    {
        configureLinkSpeedAndWidth(AN_HOST_DFP1, kLinkConfigurationHost, kLinkConfigurationDevice, analyzer, speed, width);
    }
    // Returns the whole register, from which the caller picks a field such as kTargetSpeed. The
    // register address is looked up for the given route and adapter, so the helper serves both
    // ends of a link.
    static std::uint32_t Lane(const char* route, std::uint8_t adapter)
    {
        return ReadPort(route, adapter, LaneRegister(route, adapter, LANE_CS_1));
    }
    // Needs the line that the verification writes for the device end as well as the absence of a
    // mismatch. Absence alone would also hold if the verification had never run.
    bool VerifiedWithoutFailure() const
    {
        return Logged("Link on 0 0 0 0 0 0 1 Adapter 1 is configured to") && !Logged("The Current Link");
    }
};

TEST_F(LinkConfiguration, TheHighestSpeedAndTwoLanesBondTheLink)
{
    BuildLink({});
    Configure(kNoAnalyzer, TARGET_WIDTH_X2);
    EXPECT_TRUE(Logged("\nConfiguring Link on 0 0 0 0 0 0 0 Adapter 1 to Gen 3 Speed..."));
    EXPECT_TRUE(Logged("Link on 0 0 0 0 0 0 0 Adapter 1 is already at Gen 3 speed."));
    EXPECT_FALSE(Logged("Initiate Downstream Port Reset")) << "no reset for a link already at its speed";
    EXPECT_TRUE(Logged("\nSetting Link Width on 0 0 0 0 0 0 0 Adapter 1 to x2"));
    EXPECT_TRUE(Logged("Trying to bond lanes for RUT DFP link..."));
    EXPECT_TRUE(Logged("Link on 0 0 0 0 0 0 0 Adapter 1 is configured to Gen 3 x2"));
    EXPECT_TRUE(VerifiedWithoutFailure());
    EXPECT_EQ(kCurrentWidth.get(Lane(kLinkConfigurationDevice, 1)), CURRENT_WIDTH_X2);
}

TEST_F(LinkConfiguration, ALowerSpeedIsWrittenToAllFourLanesAndTheLinkReset)
{
    BuildLink({});
    // Gen 2 differs from the Gen 3 the link runs at, so this call takes the path with the port
    // reset, unlike a request for the speed already in use.
    Configure(TARGET_SPEED_GEN2, TARGET_WIDTH_X2);
    // The device's lanes take their reset values again with the port reset.
    for (std::uint8_t adapter : {1, 2})
        EXPECT_EQ(kTargetSpeed.get(Lane(kLinkConfigurationHost, adapter)), TARGET_SPEED_GEN2) << int(adapter);
    EXPECT_TRUE(Logged("Initiate Downstream Port Reset, Adapter 1"));
    EXPECT_TRUE(Logged("Starting Test Setup Enumeration...")) << "re-enumerated after the reset";
    EXPECT_TRUE(Logged("is configured to Gen 2 x2"));
    EXPECT_TRUE(VerifiedWithoutFailure());
}

TEST_F(LinkConfiguration, OneLaneDisablesTheSecondDfpLaneOnce)
{
    BuildLink({});
    Configure(kNoAnalyzer, TARGET_WIDTH_X1);
    EXPECT_TRUE(Logged("Lane 2 disabled."));
    EXPECT_EQ(kLaneDisable.get(Lane(kLinkConfigurationHost, 2)), 1u);
    EXPECT_EQ(kLaneDisable.get(Lane(kLinkConfigurationDevice, 2)), 0u) << "only U's second lane";
    EXPECT_TRUE(VerifiedWithoutFailure());

    ClearLog();
    // The same request again finds the link at x1 and returns without disabling the lane a second
    // time.
    Configure(kNoAnalyzer, TARGET_WIDTH_X1);
    EXPECT_TRUE(Logged("Link on 0 0 0 0 0 0 0 Adapter 1 is already at x1 width."));
    EXPECT_FALSE(Logged("Lane 2 disabled."));

    // Two lanes again: the disabled lane is enabled and the link reset first.
    ClearLog();
    Configure(kNoAnalyzer, TARGET_WIDTH_X2);
    EXPECT_TRUE(Logged("Lane 2 enabled."));
    EXPECT_TRUE(VerifiedWithoutFailure());
}

TEST_F(LinkConfiguration, TheAnalyzerLimitsTheSpeed)
{
    // The link could run at Gen 4, so any lower result comes from the analyzer's limit.
    BuildLink({4});
    // A request for the fastest speed gives way to the analyzer: Max Gen with a Gen 2 analyzer
    // becomes Gen 2, without an abort.
    Configure(kNoAnalyzer, TARGET_WIDTH_X2, TARGET_SPEED_GEN2);
    EXPECT_TRUE(Logged("is configured to Gen 2 x2"));
    EXPECT_TRUE(VerifiedWithoutFailure());

    ClearLog();
    // A speed asked for by name is not lowered. Gen 4 exceeds the analyzer's Gen 3, so the speed
    // step is aborted and the link stays at the Gen 2 of the first call. The verification still
    // compares with the requested Gen 4, which gives the failure below.
    Configure(TARGET_SPEED_GEN4, TARGET_WIDTH_X2, TARGET_SPEED_GEN3);
    EXPECT_EQ(StatusOf("Analyzer does not support Gen 4 Speed, and thus the link has not been configured."),
              TEST_STATUS_ABORT);
    EXPECT_TRUE(Logged("\nSetting Link Width")) << "the width is configured all the same";
    EXPECT_EQ(StatusOf("The Current Link Speed is Gen 2, when Gen 4 was expected."), TEST_STATUS_FAIL);
}

TEST_F(LinkConfiguration, ASpeedALaneDoesNotSupportIsLeftAndFailsTheVerification)
{
    BuildLink({3});
    // No analyzer limit is given here, so the refusal comes from the lane itself. The link keeps
    // Gen 3 and the verification then reports the difference.
    Configure(TARGET_SPEED_GEN4, TARGET_WIDTH_X2);
    EXPECT_EQ(StatusOf("Link on 0 0 0 0 0 0 0 Adapter 1 does not support Gen 4 Speed, and thus not been configured."),
              TEST_STATUS_ABORT);
    EXPECT_EQ(StatusOf("The Current Link Speed is Gen 3, when Gen 4 was expected."), TEST_STATUS_FAIL);
}

TEST_F(LinkConfiguration, AGen4LinkIsMadeSymmetric)
{
    BuildLink({4});
    Configure(kNoAnalyzer, TARGET_WIDTH_X2);
    EXPECT_TRUE(Logged("Gen 4 Link is already at x2 Width, and is a Symmetric Link."));
    EXPECT_TRUE(VerifiedWithoutFailure());

    // Asserted because the next step proves nothing unless the link really is asymmetric at this
    // point.
    ASSERT_TRUE(configureAsymmetricLink(AN_HOST_DFP1, kLinkConfigurationHost, kLinkConfigurationDevice, TARGET_ASYMMETRIC_3TX));
    ClearLog();
    Configure(kNoAnalyzer, TARGET_WIDTH_X2);
    EXPECT_TRUE(Logged("Completed transition to Symmetric Link."));
    // A Gen 4 link gets its two lanes each way by the transition to symmetric, not by the bonding
    // used at lower speeds.
    EXPECT_FALSE(Logged("Trying to bond lanes"));
    EXPECT_TRUE(VerifiedWithoutFailure());
}

// Each link fault is caught by the verification at the end.
TEST_F(LinkConfiguration, LinkFaultsFailTheVerification)
{
    struct Row
    {
        const char* fault;
        const char* failure;
    };
    const Row rows[] = {
        {"router.link.wrong_speed", "The Current Link Speed is Gen 2, when Gen 3 was expected."},
        {"router.link.wrong_width", "The Current Link Width is x1, when x2 was expected."},
        {"router.bonding.never_enabled", "The Current Link Width is x1, when x2 was expected."},
    };
    for (const Row& row : rows) {
        // Each row gets a new bench, so a fault does not carry over into the next one.
        BuildLink({3, row.fault});
        Configure(kNoAnalyzer, TARGET_WIDTH_X2);
        // The last two rows expect the same text: a link that reports x1 and a bonding that never
        // takes effect look alike to the verification.
        EXPECT_EQ(StatusOf(row.failure), TEST_STATUS_FAIL) << row.fault;
    }
}

TEST_F(LinkConfiguration, AnUnknownTargetIsRefusedBeforeAnythingIsWritten)
{
    BuildLink({});
    // 2 has no matching current width and 10 no matching supported speed. Each call pairs its
    // unknown value with a valid one, so the exception can only be about the unknown one.
    EXPECT_EQ(ThrownText([&] { Configure(TARGET_SPEED_GEN2, static_cast<TargetLinkWidth>(2)); }),
              "Internal Error: No Current Link Width for Target Link Width ");
    EXPECT_EQ(ThrownText([&] { Configure(static_cast<TargetLinkSpeed>(10), TARGET_WIDTH_X2); }),
              "Internal Error: No Supported Link Speed for Target Link Speed ");
    EXPECT_FALSE(Logged("Configuring Link"));
    // The first refused call asked for Gen 2, so finding that target here would mean the speed was
    // written before the width was looked up.
    EXPECT_NE(kTargetSpeed.get(Lane(kLinkConfigurationHost, 1)), TARGET_SPEED_GEN2);
    EXPECT_EQ(kLaneDisable.get(Lane(kLinkConfigurationHost, 2)), 0u);
}

//   [Host]
//     1 |
//   [Hub]  router under test
//     3 |
//   [Device]
TEST_F(LinkConfiguration, AHubSetupConfiguresBothLinks)
{
    BenchBuilder builder;
    builder.host().device(0, 1).device(1, 3);
    InitOn(builder);
    Enumerate(AN_HUB_DFP1);
    // The route used as the device elsewhere is the hub here and the router under test, with
    // kBelowHub as its partner.
    configureLinkSpeedAndWidth(AN_HUB_DFP1, kLinkConfigurationDevice, kBelowHub, kNoAnalyzer, kNoAnalyzer, TARGET_WIDTH_X2);
    EXPECT_TRUE(Logged("\nSetting up for Configuration of Downstream Link..."));
    EXPECT_TRUE(Logged("\nSetting Link Width on 0 0 0 0 0 0 0 Adapter 1 to x2"));
    EXPECT_TRUE(Logged("\nSetting Link Width on 0 0 0 0 0 0 1 Adapter 3 to x2"));
    // The link above the hub is read at the host's adapter 1 and the link below it at the hub's
    // adapter 3. Both must read x2, which shows that one call bonded two links.
    EXPECT_EQ(kCurrentWidth.get(Lane(kLinkConfigurationHost, 1)), CURRENT_WIDTH_X2);
    EXPECT_EQ(kCurrentWidth.get(Lane(kLinkConfigurationDevice, 3)), CURRENT_WIDTH_X2);
    EXPECT_FALSE(Logged("The Current Link"));
}

} // namespace
