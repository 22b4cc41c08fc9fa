// Link-mode changes of one link through the set-up: written on the DFP's lane
// adapters, applied by a port reset, bonded, and checked on both ends of a
// coupled bench link; each fault the check looks for beside a conforming link.
#include "SetupBench.h"

#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/requirements/USB4Requirements.h"

#include <string>

using namespace linkfields;
using namespace SetupAdapter;

namespace {

// Drives link-mode changes through a Setup kept by the fixture and compares the log, the lane
// registers and the returned status with what each mode should give. BuildLink installs a bench,
// creates the Setup on it and enumerates, after which Change requests a mode between the host
// under test and the compliant device with validation turned on. Some tests call the host Router
// directly to see a single step without the validation. The last test builds a set-up with two
// links to check how their results are combined.
std::string RequirementText(unsigned index) { return USB4_ASSERTION_STRINGS.at(index); }

class LinkMode : public SetupBenchTest
{
protected:
    //   [Host]  version as given, USB3 downstream adapter 6
    //     1 |  link as given
    //   [Device 1]  (compliance device)
    void BuildLink(const char* fault = nullptr, unsigned generation = 3, unsigned version = 1)
    {
        fabric::RouterSpec device;
        device.version = version;
        fabric::LinkSpec link;
        link.generation = generation;
        BenchBuilder builder;
        builder.host().version(version).withUsb3(6).device(0, 1, device, link);
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        // Replaces the Setup of an earlier call, so a test can build several links in turn. The
        // bench is installed first because the new Setup is enumerated on it.
        m_setup.emplace(AN_HOST_DFP1);
        m_setup->enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                   USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
        ClearLines();
    }
    TEST_STATUS Change(TargetLinkMode mode, RSFECMode rsfec, bool& supported, bool* asymmetric = nullptr)
    {
        // Starts as true whatever the caller passed in, so a false afterwards comes from the call
        // itself.
        supported = true;
        return m_setup->setTargetLinkMode(m_setup->getRouter(ROLE_HOST_UUT), m_setup->getRouter(ROLE_DEVICE_COMPLIANT),
                                          mode, rsfec, supported, VALIDATE_LINK_MODE, ActiveAdapters::Expected, 0,
                                          USB4_VERSION_SAME_AS_ROUTER, asymmetric);
    }
    std::uint32_t Lane(const char* route, std::uint8_t adapter)
    {
        return ReadPort(route, adapter, LaneRegister(route, adapter, LANE_CS_1));
    }
    // Counts lines whose status has the fail or the error bit. Other statuses, such as abort, are
    // not counted.
    std::size_t Failures() const
    {
        std::size_t count = 0;
        for (const CapturedLine& line : Lines())
            count += (line.status & (TEST_STATUS_FAIL | TEST_STATUS_ERROR)) != 0 ? 1 : 0;
        return count;
    }

    // Optional because a Setup is made only once BuildLink has installed its bench. It stays alive
    // for the whole test, since Change and the tests take their routers from it.
    std::optional<::Setup> m_setup;
};

// One mode request with the fault to plant and the evidence expected. A null fault means the link
// must pass without a failing line.
struct ModeCase
{
    const char* name;
    TargetLinkMode mode;
    RSFECMode rsfec;
    const char* fault;
    // What the check reports: a line and the requirement it fails, or nothing.
    const char* line;
    // Index into the requirement texts, or -1 when none is expected. It is tested separately from
    // the line, as a fault may show only as a requirement.
    int requirement;
};

TEST_F(LinkMode, EachCheckSeesItsFaultAndPassesAConformingLink)
{
    // The same RS-FEC fault appears at Gen 3 and at Gen 2 because the requirement differs with the
    // speed: 161 for the first, 158 for the second. The row for the bonding bit has no line of its
    // own and is recognised by requirement 152 alone.
    const ModeCase cases[] = {
        {"Gen 3 x2", {TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON, nullptr, nullptr, -1},
        {"Gen 2 x1", {TARGET_SPEED_GEN2, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_OFF, nullptr, nullptr,
         -1},
        {"Max Gen x2", {TARGET_SPEED_MAX_GEN, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_UNTOUCHED, nullptr,
         nullptr, -1},
        {"wrong speed", {TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON,
         "router.link.wrong_speed",
         "Link configuration failed - DFP Current Link Speed (Gen 2) doesn't match the Target Link Speed (Gen 3)", 155},
        {"wrong width", {TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON,
         "router.link.wrong_width",
         "Link configuration failed - UFP Current Link Width (x1) doesn't match the Target Link Width (x2)", 419},
        {"RS-FEC not negotiated", {TARGET_SPEED_GEN3, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON,
         "router.link.rs_fec_not_negotiated",
         "Link configuration failed - current DFP RS-FEC mode (OFF) doesn't match the target (ON)", 161},
        {"RS-FEC not negotiated at Gen 2", {TARGET_SPEED_GEN2, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC},
         RSFEC_ON, "router.link.rs_fec_not_negotiated",
         "Link configuration failed - current UFP RS-FEC mode (OFF) doesn't match the target (ON)", 158},
        {"bonding bit not set", {TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON,
         "router.bonding.bit_not_set", nullptr, 152},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(c.fault);
        bool supported = false;
        // The status is a pass even for the rows with a fault. A mismatch found by the validation
        // reaches the log but not this return value, which is why the failing lines are counted
        // below.
        EXPECT_EQ(Change(c.mode, c.rsfec, supported), TEST_STATUS_PASS);
        EXPECT_TRUE(supported);
        EXPECT_TRUE(Logged("\nValidating link mode...\n"));
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
        if (c.requirement >= 0) {
            EXPECT_TRUE(Logged(RequirementText(static_cast<unsigned>(c.requirement))));
        }
        if (c.fault == nullptr) {
            EXPECT_EQ(Failures(), 0u);
        } else {
            EXPECT_GT(Failures(), 0u);
        }
    }
}

TEST_F(LinkMode, AnX1RequestDisablesLane1AndAnX2RequestBonds)
{
    BuildLink();
    bool supported = false;
    Change({TARGET_SPEED_GEN3, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON, supported);
    // The lane is disabled at the host's adapter 2, while the width is read at the device, where
    // the link must have come up again as x1.
    EXPECT_EQ(kLaneDisable.get(Lane("0 0 0 0 0 0 0", 2)), 1u);
    EXPECT_EQ(kCurrentWidth.get(Lane("0 0 0 0 0 0 1", 1)), 1u);
    // Starts from the x1 link just made, so the disabled lane has to be enabled again before the
    // two can be bonded.
    Change({TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON, supported);
    EXPECT_EQ(kLaneDisable.get(Lane("0 0 0 0 0 0 0", 2)), 0u);
    EXPECT_EQ(kCurrentWidth.get(Lane("0 0 0 0 0 0 1", 1)), 2u);
    EXPECT_TRUE(Logged("\nPerforming lane bonding [0 0 0 0 0 0 0]...\n"));
}

TEST_F(LinkMode, AnUnsupportedSpeedWritesNothingAndIsNotChecked)
{
    BuildLink(nullptr, 3, 1);
    bool supported = true;
    // Taken before the request so that the target speed can be shown to be unchanged afterwards.
    const std::uint32_t before = Lane("0 0 0 0 0 0 0", 1);
    // An unsupported mode is not a failure: the status stays a pass and the caller learns of it
    // through supported. A caller that looks at the status alone would take the mode as set.
    EXPECT_EQ(Change({TARGET_SPEED_GEN4, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON, supported),
              TEST_STATUS_PASS);
    EXPECT_FALSE(supported);
    EXPECT_EQ(kTargetSpeed.get(Lane("0 0 0 0 0 0 0", 1)), kTargetSpeed.get(before));
    EXPECT_TRUE(Logged("Target Link Speed Gen 4 on adapters 1/2 in 0 0 0 0 0 0 1 is not supported"));
    EXPECT_FALSE(Logged("\nValidating link mode...\n"));
}

TEST_F(LinkMode, X1OnBondedLanesIsRefusedBeforeAnyWrite)
{
    BuildLink();
    Router& host = m_setup->getRouter(ROLE_HOST_UUT);
    // Sets the target width to 3, the value for x2, straight in the register. This gives the state
    // the refusal looks for without running a bonding.
    WritePortField("0 0 0 0 0 0 0", 1, LaneRegister("0 0 0 0 0 0 0", 1, LANE_CS_1), kTargetWidth, 3);
    // Calls the Router itself rather than Change, so the exception comes from the step that writes
    // the lane adapters.
    EXPECT_EQ(ThrownText([&] {
                  host.setTargetLinkMode(1, {TARGET_SPEED_GEN3, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC},
                                         RSFEC_ON);
              }),
              "Attempted to configure a single-lane link on 0 0 0 0 0 0 0 Adapter 1 while lanes were bonded.");
}

TEST_F(LinkMode, MaxGenIsStoredAsEverySpeedAndSupportedSpeedsComeFastestFirst)
{
    BuildLink(nullptr, 4, 2);
    Router& host = m_setup->getRouter(ROLE_HOST_UUT);
    std::vector<SupportedLinkSpeed> speeds;
    host.getSupportedLinkSpeeds(1, speeds);
    // Asserted because front() on an empty vector is undefined.
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.front(), SUPPORTED_SPEED_GEN4);
    ASSERT_TRUE(host.setTargetLinkMode(1, {TARGET_SPEED_MAX_GEN, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC},
                                       RSFEC_UNTOUCHED));
    // 0xF has all four bits set, where a Gen 4 target is 8 + 4 + 2 = 14. Max Gen therefore stays
    // distinguishable from a plain Gen 4 request in the register.
    EXPECT_EQ(kTargetSpeed.get(Lane("0 0 0 0 0 0 0", 1)), 0xFu);
}

TEST_F(LinkMode, AGen4RequestLeavesWidthAndRsFecAndNeverBonds)
{
    BuildLink(nullptr, 4, 2);
    bool supported = false;
    // Preset to true so that the false checked below must have been written by the call.
    bool asymmetric = true;
    EXPECT_EQ(Change({TARGET_SPEED_GEN4, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, RSFEC_ON, supported,
                     &asymmetric),
              TEST_STATUS_PASS);
    EXPECT_TRUE(supported);
    EXPECT_FALSE(asymmetric);
    EXPECT_FALSE(Logged("Configuring Request RS-FEC"));
    EXPECT_FALSE(Logged("Performing lane bonding"));
    EXPECT_EQ(kCurrentWidth.get(Lane("0 0 0 0 0 0 1", 1)), 2u) << "a Gen 4 link is x2 without bonding";
    EXPECT_EQ(Failures(), 0u);
}

// Configuring the whole set-up keeps an earlier link's failure when a later
// link succeeds. With the wrong-width fault the Gen 4 link reads x1, so it is
// made symmetric again, which its cable refuses; the Gen 3 link after it
// still returns 0.
//
//   [Host]  USB4 version 2, USB3 downstream adapter 6
//     1 |  Gen 4, cable without asymmetric support    3 |  Gen 3
//   [Device 1]                                       [Device 2]
TEST_F(LinkMode, TheSetupConfigurationKeepsAnEarlierLinksFailure)
{
    struct Row
    {
        const char* fault;
        TEST_STATUS status;
    };
    // Both rows run the same two links. Only the fault differs, so the changed status can be
    // traced to the Gen 4 link.
    const Row rows[] = {{nullptr, TEST_STATUS_PASS}, {"router.link.wrong_width", TEST_STATUS_FAIL}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault != nullptr ? row.fault : "conforming");
        fabric::RouterSpec device;
        device.version = 2;
        fabric::LinkSpec gen4;
        gen4.generation = 4;
        // Makes the attempt to turn the link symmetric again fail. The conforming row is not
        // affected, as its link is already symmetric.
        gen4.cable.asymmetric = false;
        fabric::LinkSpec gen3;
        gen3.generation = 3;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, device, gen4).device(0, 3, device, gen3);
        if (row.fault != nullptr)
            builder.fault(row.fault);
        Install(builder);
        ::Setup setup(SD_HOST_DFP_TMU_05);
        setup.enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
        ClearLines();

        bool supported = false;
        // The links are configured in turn and the Gen 3 one succeeds last. A result taken from
        // the last link alone would be a pass in both rows.
        EXPECT_EQ(setup.performLinkConfiguration(TARGET_SPEED_MAX_GEN, TARGET_WIDTH_X2, supported), row.status);
        EXPECT_TRUE(supported);
        // The speeds are right in both rows: Max Gen gives each link its own fastest speed, Gen 4
        // on the first and Gen 3 on the second.
        EXPECT_EQ(kCurrentSpeed.get(Lane("0 0 0 0 0 0 1", 1)), std::uint32_t(CURRENT_SPEED_GEN4));
        EXPECT_EQ(kCurrentSpeed.get(Lane("0 0 0 0 0 0 3", 1)), std::uint32_t(CURRENT_SPEED_GEN3));
        // Exactly one such line with the fault, since the Gen 3 link is not put through the
        // asymmetric step.
        EXPECT_EQ(Count("Asymmetric link configuration failed."), row.fault != nullptr ? 1u : 0u);
        // Shows that the failure on adapter 1 did not stop the configuration before it reached the
        // second link.
        EXPECT_TRUE(Logged("\nPerforming link configuration on 0 0 0 0 0 0 0 adapter 3..."));
        if (row.fault == nullptr) {
            EXPECT_EQ(Failures(), 0u);
        }
    }
}

} // namespace
