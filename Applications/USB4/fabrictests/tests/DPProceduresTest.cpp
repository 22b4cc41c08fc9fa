// The chapter 10 fixture's initialisation by set-up type, the bandwidth
// handshake's 75 % grant, the DP IN rates, the HDCP iterations by link coding,
// and the DP CTS wait keeping the tunnel in step with the operator's plugs
// while its prompt is open, or ending with an abort.
#include "DPBench.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/setup/SupportedSpeed.h"

#include "benchsim/fabric/Fabric.h"
#include "conformkit/input/PromptObserver.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/state/AppState.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using DPProcedures = DPBenchTest;

TEST_F(DPProcedures, TheSetUpTypeGivesTheRolesAndTheLinkTheBandwidth)
{
    Install();
    DPTunneling& host = Fixture(DC_HOST_DFP1_DPIN_01);
    EXPECT_EQ(host.m_dpInRouterRole, ROLE_HOST_UUT);
    EXPECT_EQ(host.m_dpOutRouterRole, ROLE_DEVICE_COMPLIANT);
    EXPECT_EQ(host.m_maxTunnelingBandwidth, 36) << "Gen 3 on two lanes";
    DPTunneling& device = Fixture(DC_DEV_UFP1_DPOUT_02);
    EXPECT_EQ(device.m_dpInRouterRole, ROLE_HOST_COMPLIANT);
    EXPECT_EQ(device.m_dpOutRouterRole, ROLE_DEVICE_UUT);

    DPTunneling other(static_cast<SETUP_TYPE>(0));
    EXPECT_EQ(ThrownText([&] { other.initTest(false); }), "Internal error:  Setup type (0) not supported.");
}

TEST_F(DPProcedures, TheTmuModeFollowsTheRoutersVersions)
{
    struct Row
    {
        unsigned host;
        const char* mode;
    };
    for (const Row row : {Row{1, "Switching to TMU HiFi-Bi"}, Row{2, "Switching to TMU HiFi-EnhancedUni"}}) {
        SCOPED_TRACE(row.host);
        Install(DPBenchDrawing().versions(row.host, 2));
        m_Dp = std::make_unique<DPTunneling>(DC_HOST_DFP1_DPIN_01);
        m_Dp->initTest(false);
        EXPECT_TRUE(Logged(row.mode));
    }
}

// The link's speed comes from the first speed the lane adapter supports, on the first active
// downstream adapter: neither may be missing.
TEST_F(DPProcedures, ALinkWithoutASupportedSpeedOrAnActiveAdapterIsAnError)
{
    try {
        FirstSupportedTargetSpeed({});
        ADD_FAILURE() << "no speed, no error";
    } catch (const ZelRunTimeException& error) {
        EXPECT_STREQ(error.what(), "\nUndefined value for Max Supported Link Speed: 0");
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
    }
    EXPECT_EQ(FirstSupportedTargetSpeed({SetupAdapter::SUPPORTED_SPEED_GEN3, SetupAdapter::SUPPORTED_SPEED_GEN2}),
              SetupAdapter::TARGET_SPEED_GEN3);

    Install();
    DPTunneling& dp = Fixture();
    TheFabric().unplug(fabric::Route{1});
    DPWaitMs(100);
    EXPECT_EQ(ThrownText([&] { dp.configureUSB4Link(); }),
              "No active downstream adapter on " + std::string(dp.getDPRouter(ROLE_HOST_UUT)->m_routeString.get()) + ".");
}

// 75 % of a request, rounded up; another procedure is refused before anything is written.
TEST_F(DPProcedures, TheHandshakeGrantsTheRequestOrThreeQuartersOfIt)
{
    Install(DPBenchDrawing().dpIn([](fabric::ProtocolAdapterSpec& spec) { spec.localCap = 0x11C0A335; }));
    DPTunneling& dp = Fixture();
    dp.setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    const std::uint32_t cs8 = dp.completeHandshakeForTest(DP_FIRST_ADAPTERS, SeventyFivePercentBW);
    EXPECT_EQ(cs8 & 0xFF, 10u);
    EXPECT_TRUE(Logged("DPTX wrote 10 to Requested BW after DP_BW Packet."));
    EXPECT_TRUE(Logged("Allocated BW was set to 8 and CM Ack was set to 1b."));
    EXPECT_EQ(ReadDp(kHostRoute, kBenchDpIn, 6) >> 24, 8u);
    EXPECT_EQ(ThrownText([&] { dp.completeHandshakeForTest(DP_FIRST_ADAPTERS, static_cast<AllocateBW>(2)); }),
              "completeHandshakeForTest: Invalid BW Allocation Procedure specified: 2");
    EXPECT_EQ(ThrownText([&] { dp.completeHandshakeForTest(static_cast<DPPathAdapterNumbers>(2), FullBW); }),
              "completeHandshakeForTest: Invalid DP IN Adapter under test: 2");
}

TEST_F(DPProcedures, TheDpInRatesComeFromItsLocalCapability)
{
    // Maximal Link Rate HBR2 with UHBR10 and UHBR20.
    Install(DPBenchDrawing().dpIn([](fabric::ProtocolAdapterSpec& spec) { spec.localCap = 0x0086A235; }));
    DPTunneling& dp = Fixture();
    EXPECT_EQ(dp.getSupportedDPINLinkRates(), (std::vector<DPLinkRate>{RBR, HBR, HBR2, UHBR10, UHBR20}));
}

TEST_F(DPProcedures, HdcpRunsOncePerLinkCodingTheAdapterSupports)
{
    struct Row
    {
        std::uint32_t localCap;
        std::vector<const char*> codings;
    };
    const Row rows[] = {
        // Bit 15: MST; bit 17: UHBR10.
        {0x00802335, {"8b/10b SST"}},
        {0x0082A335, {"8b/10b SST", "8b/10b MST", "128b/132b"}},
        {0x00822335, {"8b/10b SST", "128b/132b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codings.size());
        const std::uint32_t cap = row.localCap;
        Install(DPBenchDrawing().dpIn([cap](fabric::ProtocolAdapterSpec& spec) { spec.localCap = cap; }));
        DPTunneling& dp = Fixture();
        dp.runHDCPTestForDPIN();
        EXPECT_EQ(Count("Running HDCP Tests with "), row.codings.size());
        for (const char* coding : row.codings)
            EXPECT_TRUE(Logged(std::string("Running HDCP Tests with ") + coding + " DP Link..."));
        EXPECT_EQ(Count("Part 1 - USB4 DP CTS HDCP Downstream Procedure with Receiver"), row.codings.size());
    }
}

// The frame of every entry: the clean-up runs before an error is reported, and the verdict is the log's.
TEST_F(DPProcedures, TheEntryFrameCleansUpBeforeReportingAndGivesTheVerdict)
{
    Install();
    EXPECT_TRUE(RunDPTest(DC_HOST_DFP1_DPIN_01, "Frame passes", "", [](DPTunneling& dp, SETUP_TYPE) { dp.initTest(false); }));

    m_State.Clear();
    EXPECT_FALSE(RunDPTest(0, "Frame of no set-up", "", [](DPTunneling& dp, SETUP_TYPE) { dp.initTest(false); }));
    EXPECT_LT(PositionOf("Cleaning up DP Tunneling Test..."), PositionOf("Internal error:  Setup type (0) not supported."));
    EXPECT_LT(PositionOf("Internal error:  Setup type (0) not supported."), Lines().size());

    m_State.Clear();
    EXPECT_FALSE(RunDPTest(DC_HOST_DFP1_DPIN_01, "Frame of a throwing step", "", [](DPTunneling& dp, SETUP_TYPE) {
        dp.initTest(false);
        throw std::runtime_error("the step gave up");
    }));
    EXPECT_LT(PositionOf("Cleaning up DP Tunneling Test..."), PositionOf("the step gave up"));
    EXPECT_LT(PositionOf("the step gave up"), Lines().size());
}

// A CTS wait that cannot run cites the DP support requirements of the product under test: the
// host's on a host set-up, the product's on every other.
TEST_F(DPProcedures, AFailedCtsWaitCitesTheSupportOfTheProductUnderTest)
{
    struct Row
    {
        SETUP_TYPE type;
        bool host;
    };
    const Row rows[] = {
        {DC_HOST_DFP1_DPIN_01, true},  {DC_HOST_DFP1_DPIN_02, true},  {DC_HOST_DFP1_DPOUT_01, true},
        {DC_HOST_DFP1_DPIN_07, true},  {DC_DEV_UFP1_DPOUT_02, false}, {DC_DEV_UFP1_DPOUT_03, false},
        {DC_DEV_UFP1_DPOUT_04, false}, {DC_DEV_UFP1_DPIN_03, false},  {DC_DEV_UFP1_DPIN_04, false},
        {DC_DEV_UFP1_DPOUT_05, false},
    };
    Install();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        m_State.Clear();
        // Uninitialised, the fixture knows no DP router, so the wait ends before its prompt.
        DPTunneling dp(row.type);
        DPTunneling::CtsList tests{"#4.2.1.1"};
        dp.runDPCTSTest(tests);
        EXPECT_TRUE(Logged("Could not find DP IN Router."));
        EXPECT_EQ(Logged("(USB4: 10.1)"), row.host);
        EXPECT_EQ(Logged("(USB4: 10.2)"), row.host);
        EXPECT_EQ(Logged("(USB4: 10.3)"), !row.host);
        EXPECT_EQ(Logged("(USB4: 10.4)"), !row.host);
        EXPECT_TRUE(Logged("(USB4: 10.1.3.1)"));
    }
}

// Leaves the DP CTS prompt open, as a person working on the outside equipment would.
class OpenCtsPrompt : public CPromptObserver
{
public:
    std::optional<CPromptAnswer> PromptRaised(const CPromptQuestion& question) override
    {
        if (question.kind != EPromptKind::SelectMultipleItems)
            return std::nullopt;
        m_Open = true;
        CPromptAnswer open;
        open.state = EUserInputState::Active;
        return open;
    }
    void PromptClosed(const CPromptQuestion&, const CPromptAnswer&, bool) override {}
    std::atomic<bool> m_Open{false};
};

class DPCtsWait : public DPBenchTest
{
protected:
    DPCtsWait() : m_Previous(InstallPromptObserver(&m_Prompt)) {}
    ~DPCtsWait() override
    {
        m_State.ShowOutput(false);
        InstallPromptObserver(m_Previous);
        ZelUserAbort::UserAbortReset();
        ZelUserAbort::EnableUserAbort(false);
    }
    // Runs a DP IN CTS procedure on a thread of its own (the run thread), until `step` is done.
    void RunWhile(const std::function<void()>& step)
    {
        Install();
        DPTunneling& dp = Fixture();
        std::thread run([&] {
            try {
                dp.verifyDPCTSDeviceServicesTestProceduresDPIN(false);
            } catch (ZelUserAbort&) {
                m_Aborted = true;
            }
        });
        ASSERT_TRUE(WaitFor([&] { return m_Prompt.m_Open.load(); }));
        step();
        run.join();
    }
    bool DpInEnabled() const { return (Peek(0) & 0xC0000000) != 0; }
    bool DpInReadDone() const { return (Peek(7) & 0x80000000) != 0; }
    std::uint32_t Peek(std::uint16_t index) const
    {
        return TheFabric().peek(fabric::Route{}, fabric::Space::Adapter, kBenchDpIn, 0x10 + index).value_or(0);
    }
    // Waits in real time for the run thread to get there.
    bool WaitFor(const std::function<bool()>& done) const
    {
        for (int i = 0; i < 20000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }

    OpenCtsPrompt m_Prompt;
    CPromptObserver* m_Previous;
    std::atomic<bool> m_Aborted{false};
};

TEST_F(DPCtsWait, TheTunnelFollowsAnUnplugAndAReplugUnderTheOpenPrompt)
{
    // The run thread's progress is seen on the bench: the log is the run thread's alone.
    RunWhile([this] {
        Act("dp_unplug", {{"equipment", "sink"}, {"adapter", "5"}});
        ASSERT_TRUE(WaitFor([this] { return !DpInEnabled(); })) << "the path goes down";
        Act("dp_plug", {{"equipment", "sink"}, {"adapter", "5"}});
        ASSERT_TRUE(WaitFor([this] { return DpInReadDone(); })) << "and up again";
        // The operator marks nothing and continues.
        CAppState::UserInput()->ClearUserInputState();
    });
    // The check that sees the unplug may read HPD low before the unplug event has come: "HPD Off".
    const std::size_t down = std::min(PositionOf("DP Unplug Event Identified."), PositionOf("HPD Off Event Identified."));
    EXPECT_LT(down, Lines().size());
    EXPECT_TRUE(Logged("Event Detected: Hot Unplug") || Logged("Event Detected: HPD Off"));
    EXPECT_TRUE(Logged("Event Detected: Hot Plug"));
    EXPECT_LT(down, PositionOf("DP Plug Event Identified."));
    EXPECT_LT(PositionOf("DP Plug Event Identified."), Lines().size());
    EXPECT_TRUE(Logged("DP CTS Test Group Passed."));
    EXPECT_FALSE(Logged("(USB4: 10.1.3.1)"));
    EXPECT_FALSE(m_Aborted);
}

TEST_F(DPCtsWait, AnAbortUnderTheOpenPromptFailsTheSupportRequirements)
{
    RunWhile([this] {
        // The output is shown, so a flush on the run thread raises the abort.
        m_State.ShowOutput(true);
        ZelUserAbort::EnableUserAbort(true);
        ZelUserAbort::RequestUserAbort();
    });
    EXPECT_TRUE(m_Aborted);
    // The bench's product is a host under test.
    EXPECT_TRUE(Logged("(USB4: 10.1)"));
    EXPECT_TRUE(Logged("(USB4: 10.2)"));
    EXPECT_FALSE(Logged("(USB4: 10.3)"));
    EXPECT_FALSE(Logged("(USB4: 10.4)"));
    EXPECT_TRUE(Logged("(USB4: 10.1.3.1)"));
    EXPECT_FALSE(Logged("DP CTS Test Group Passed."));
    EXPECT_FALSE(Logged("DP Path Teardown completed.")) << "the clean-up tears the path down";
}

} // namespace
