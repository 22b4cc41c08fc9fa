// TD 8.003 in the test process, without an analyzer (usage 3): the operator
// moves the compliance device, the hub's DFP locks on each disconnect; the
// device set-up ends before any prompt for a port.
//
//   [Host]        version 2
//     1 |
//   [Hub]         AN_HUB_UFP2: the router under test
//     3 |
//   [Device]      "Compliance Device"
#include "AccessBench.h"
#include "OperatorAnsweredPrompts.h"

#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/operator/OperatorRule.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <string>
#include <vector>

namespace {

// Runs the lane adapter lock procedure on a host, hub and compliance device chain in which
// scripted operator replies unplug and replug the device when the procedure prompts for it.
// Results are read from the return value and the captured log, once on a conforming bench, once
// with a planted lock fault, and once with a setup the procedure rejects. Install must run before
// each procedure call: it rebuilds the bench, hooks up the prompt answers and empties the log.
constexpr std::uint64_t kLockNoAnalyzer = 3;

class LaneAdapterLock : public AccessBenchTest
{
protected:
    void Install(const char* fault)
    {
        fabric::RouterSpec device;
        // The operator rules name the device by this same text, so the two strings must stay
        // equal.
        device.name = "Compliance Device";
        // Each rule answers OK to a prompt matching the pattern and also performs the plug or
        // unplug, so the fabric changes just when the procedure asks for it.
        const auto moves = [](const char* pattern, const char* action) {
            return OperatorRule{.pattern = pattern, .reply = OperatorReply::OK, .action = action,
                                .arguments = {{"device", "Compliance Device"}}};
        };
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2).device(1, 3, device).version(2).operatorRules(
            {moves("the DFP on the UUT", "unplug"), moves("Ensure the compliance device is connected", "plug"),
             moves("Connect the compliance device to the DFP", "plug")});
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        // The bench's operator answers the prompts.
        benchtest::InstallOperatorAnsweredPrompts();
        // Install runs several times within one test, so without this the exact counts would
        // include the lines of the previous case.
        ClearLog();
        CAppState::Log()->BeginFunction();
    }
    // Counts log entries, not occurrences: an entry holding the text twice adds one.
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            count += entry.text.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(LaneAdapterLock, TheDfpLocksOnEachDisconnectAndPassesReadsOnceCleared)
{
    struct Case
    {
        const char* fault;
        std::vector<std::string> lines;
        // The number of log entries that name the requirement. The fault row has 3: one for the
        // clear lock after each of the two disconnects and one for the read that should have been
        // refused.
        std::size_t requirementFailures;
    };
    const Case cases[] = {
        {nullptr,
         {"Lock _LCK_ field is 1b Verified.", "Verified that UUT sent ERR_LOCK packet.",
          "Verified that a Read Response was received from the Compliance Device."},
         0},
        // Lock clear after both disconnects, and the first read passes where ERR_LOCK is due.
        {"router.lock.not_set_on_disconnect",
         {"Port 3, Register ADP_CS_4, field Lock _LCK_, value 0b not as expected (1b)",
          "Adapter 3, Register ADP_CS_4, field Lock _LCK_, value 0b not as expected (1b)",
          "Verified that a Read Response was received from the Compliance Device."},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault != nullptr ? c.fault : "conforming");
        Install(c.fault);
        // The return value must agree with the row: true without a fault, false with one.
        EXPECT_EQ(TD_8_3_LaneAdapterLockTest(AN_HUB_UFP2, kLockNoAnalyzer), c.fault == nullptr);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(Count("USB4: 8.2.2.1.20"), c.requirementFailures);
        // Expected once in both rows, so a lock failure on one adapter neither skips nor repeats
        // this part.
        EXPECT_EQ(Count("Starting Adapter 3 Verification..."), 1u);
    }
}

TEST_F(LaneAdapterLock, TheDeviceSetUpEndsBeforeAnyPromptForAPort)
{
    Install(nullptr);
    EXPECT_FALSE(TD_8_3_LaneAdapterLockTest(AN_DEV_UFP1, kLockNoAnalyzer));
    EXPECT_EQ(StatusOf("Error: unrecognized setup identifier"), TEST_STATUS_ABORT);
    // The introduction is logged even for the rejected setup, while the lines for data retrieval
    // and the disconnect prompt are absent, which places the abort between them.
    EXPECT_TRUE(Logged("TD 8.003 is run on"));
    EXPECT_FALSE(Logged("Retrieve RUT data..."));
    EXPECT_FALSE(Logged("Prompting user to disconnect compliance device..."));
}

} // namespace
