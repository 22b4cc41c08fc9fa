// TD 4.002 and TD 4.003 in the test process, without an analyzer (usage 3):
// the transaction list they share, a conforming port with and without
// re-timers on the link, and each sideband fault failing the requirement its
// check names. The suite runs through benchcmd are rows of the expectations.
//
//   [Host]          AN_HOST_DFP1: the host's port 1 is the port under test
//     1 |  (re-timers as the case says)
//   [Device]        the partner whose mailbox sends the commands
#include "AccessBench.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/SidebandResponseFrame.h"
#include "fabrictests/setup/SetupTypes.h"

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSidebandNoAnalyzer = 3;

struct ListCase
{
    const char* name;
    std::uint32_t declared;
    std::uint8_t found;
    std::vector<std::uint8_t> indexes; // after the AT entry
    std::vector<bool> answers;         // the same entries: a declared re-timer the link holds
};

TEST(SidebandTransactionListTest, EntriesFollowTheDeclaredAndFoundRetimers)
{
    const ListCase cases[] = {
        {"no re-timers", 0, 0, {0}, {true}},
        {"none declared, two on the link", 0, 2, {0}, {true}},
        {"one declared, one found", 1, 1, {0, 1}, {true, true}},
        {"two declared, three found", 2, 3, {0, 2, 3}, {true, true, true}},
        {"three declared: only the first", 3, 3, {0, 1}, {true, true}},
        {"one declared, none found", 1, 0, {0, 0}, {true, false}},
        {"two declared, one found: the nearer answers", 2, 1, {0, 0, 1}, {true, false, true}},
        {"two declared, none found", 2, 0, {0, 0, 0}, {true, false, false}},
        {"three declared, two found", 3, 2, {0, 0}, {true, false}},
        {"a count past 8 bits", 257, 1, {0, 0}, {true, false}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SidebandTransactionEntry> list = SidebandTransactionList(c.declared, c.found);
        ASSERT_EQ(list.size(), c.indexes.size() + 1);
        EXPECT_EQ(list[0].target, PORT_CAP_TARGET_LINK_PARTNER);
        EXPECT_STREQ(list[0].label.get(), "AT Transaction");
        EXPECT_EQ(list[0].onBoardRetimer, 0u);
        for (std::size_t i = 0; i < c.indexes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i + 1].target, PORT_CAP_TARGET_RETIMER);
            EXPECT_EQ(list[i + 1].retimerIndex, c.indexes[i]);
            EXPECT_EQ(list[i + 1].answers, c.answers[i]);
            EXPECT_EQ(list[i + 1].onBoardRetimer, i);
            if (c.answers[i]) {
                EXPECT_EQ(std::string(list[i + 1].label.get()),
                          "RT Transaction with Index " + std::to_string(c.indexes[i]));
            }
        }
    }
}

using SidebandTestFunction = bool (*)(CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t);

class SidebandResponseTest : public AccessBenchTest
{
protected:
    bool Run(SidebandTestFunction test, const char* fault = nullptr, unsigned retimers = 0)
    {
        fabric::LinkSpec link;
        link.retimers = retimers;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, fabric::RouterSpec{}, link);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        return test(nullptr, 0, AN_HOST_DFP1, kSidebandNoAnalyzer);
    }
    TEST_STATUS StatusOf(const std::string& text) const
    {
        const auto entry = Find(text);
        return entry ? entry->status : 0xFFFFFFFF;
    }
};

TEST_F(SidebandResponseTest, AConformingPortPassesBothTests)
{
    for (const unsigned retimers : {0u, 2u}) {
        SCOPED_TRACE(retimers);
        EXPECT_TRUE(Run(TD_4_002_FEhDataSymbolTest, nullptr, retimers));
        EXPECT_TRUE(Logged("Verified that the contents of Register 9 are the same as previously written."));
        EXPECT_TRUE(Logged("Found " + std::to_string(retimers) + " Retimers on the link..."));
        EXPECT_TRUE(Run(TD_4_003_SBRegisterWriteErrorTest, nullptr, retimers));
        EXPECT_TRUE(Logged("Starting Iteration for RT Transaction with Index 0..."));
        EXPECT_TRUE(Logged("Verified that the RESPONSE_DATA was as expected (Got 0x00ffffff)"));
        EXPECT_EQ(StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT), 0u);
    }
}

TEST_F(SidebandResponseTest, EachSidebandFaultFailsItsRequirement)
{
    struct Case
    {
        SidebandTestFunction test;
        const char* fault;
        const char* line;
        std::vector<const char*> requirements;
    };
    const Case cases[] = {
        {TD_4_003_SBRegisterWriteErrorTest, "router.sideband.undefined_write_accepted",
         "PUT reported success when a failure was expected. (Got Result Code = 0b).", {"USB4: 4.1.1.3.1.12"}},
        {TD_4_003_SBRegisterWriteErrorTest, "router.sideband.long_write_accepted",
         "RESPONSE_DATA was not the same as recorded earlier (Got 0xffffffff, expected 0x00000000)",
         {"USB4: 4.1.1.3.1.13", "USB4: 4.1.1.3.1.15"}},
        {TD_4_003_SBRegisterWriteErrorTest, "router.sideband.read_only_written",
         "PUT reported success when a failure was expected. (Got Result Code = 0b).",
         {"USB4: 4.1.1.3.1.14", "USB4: 4.1.1.3.3.1"}},
        {TD_4_003_SBRegisterWriteErrorTest, "router.sideband.short_write_refused",
         "PUT reported failure when a success was expected (Got Result Code = 1b).", {"USB4: 4.1.1.3.1.16"}},
        {TD_4_002_FEhDataSymbolTest, "router.sideband.dle_not_stripped",
         "PUT sent a Write Response with an error (Result Code _RC_ = 1b).", {"USB4: 4.1.1.2.4.4"}},
        {TD_4_002_FEhDataSymbolTest, "router.sideband.fe_doubled",
         "The contents of Register 9 are not the same as previously written (Expected 0xfe00fe00, got 0x00fefe00)",
         {"USB4: 4.1.1.2.4.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_FALSE(Run(c.test, c.fault));
        EXPECT_EQ(StatusOf(c.line), TEST_STATUS_ERROR);
        for (const char* requirement : c.requirements)
            EXPECT_EQ(StatusOf(requirement), TEST_STATUS_FAIL) << requirement;
        EXPECT_EQ(StatusesLogged() & TEST_STATUS_ABORT, 0u) << "every part still runs";
    }
}

TEST_F(SidebandResponseTest, ASetupWithoutAPartnerAbortsBeforeAnyIteration)
{
    //   [Host]  alone: the router under test has no connected adapter
    InitOn(BenchBuilder().host());
    EXPECT_FALSE(TD_4_003_SBRegisterWriteErrorTest(nullptr, 0, AN_HOST_DFP1, kSidebandNoAnalyzer));
    EXPECT_TRUE(StatusesLogged() & TEST_STATUS_ABORT);
    EXPECT_FALSE(Logged("Starting Iteration"));
}

} // namespace
