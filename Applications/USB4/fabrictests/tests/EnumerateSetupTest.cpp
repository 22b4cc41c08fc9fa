// Set-up enumeration by set-up group and the reset of the router under test,
// on bench topologies: the routes handed back, the routers enumerated or left
// alone, Lock bits, Thunderbolt 3 hubs, and the failures when no link is up.
#include "AccessBench.h"

#include "fabrictests/procedures/SetupEnumeration.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <chrono>
#include <string>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

constexpr char kEnumerateSetupHost[] = "0 0 0 0 0 0 0";
constexpr char kDevice[] = "0 0 0 0 0 0 1";
constexpr char kEnumerateSetupBelowHub[] = "0 0 0 0 0 3 1";
constexpr std::uint16_t kTbt3RouterId = 0x15EA;

class EnumerateSetup : public AccessBenchTest
{
protected:
    // The usual call: both routers enumerated, USB3 marked valid.
    void Enumerate(SETUP_TYPE type, EnumerateRUT rut = ENUMERATE_RUT,
                   EnumerateCompliant compliant = ENUMERATE_COMPLIANT)
    {
        enumerateSetup(type, m_rut, m_partner, rut, compliant, false, true, USB4_VERSION_SAME_AS_ROUTER,
                       DISABLE_TIME_SYNC);
    }
    static bool Enumerated(const char* route) { return kTopologyValid.get(ReadRouter(route, 3)) != 0; }
    static bool Locked(const char* route, std::uint8_t adapter) { return kLock.get(ReadPort(route, adapter, ADP_CS_4)) != 0; }
    std::string Rut() const { return m_rut.get(); }
    std::string Partner() const { return m_partner.get(); }
    // The bare status a procedure throws, or 0.
    template <typename F>
    static TEST_STATUS ThrownStatus(F&& f)
    {
        try {
            f();
        } catch (const TEST_STATUS& status) {
            return status;
        }
        return 0;
    }

    static constexpr Field kTopologyValid = FlagAt(31);
    CSafeString m_rut{"x"};
    CSafeString m_partner{"x"};
};

//   [Host]  lane 1 locked, USB3 down 6
//     1 |
//   [Device]
TEST_F(EnumerateSetup, AHostSetupEnumeratesTheHostAndItsPartner)
{
    BenchBuilder builder;
    builder.host().withUsb3(6).locked(1).device(0, 1);
    InitOnUnenumerated(builder);
    Enumerate(AN_HOST_DFP1);
    EXPECT_EQ(Rut(), kEnumerateSetupHost);
    EXPECT_EQ(Partner(), kDevice);
    EXPECT_TRUE(Enumerated(kEnumerateSetupHost));
    EXPECT_TRUE(Enumerated(kDevice));
    EXPECT_FALSE(Locked(kEnumerateSetupHost, 1));
    EXPECT_TRUE(Logged("Starting Test Setup Enumeration..."));
    EXPECT_TRUE(Logged("Enumerating host RUT 0 0 0 0 0 0 0...")) << "no host identity: no vendor text";
    EXPECT_TRUE(Logged("Enumerating Compliant Router 0 0 0 0 0 0 1 ..."));
    EXPECT_TRUE(Logged("\tAttached DeviceID = 0x2000\n"));
    const std::uint32_t usb3 = ReadPort(kEnumerateSetupHost, 6, CapabilityRegister(kEnumerateSetupHost, 6, PROTOCOL_ADAPTER_CAPABILITY, 0));
    EXPECT_EQ(FlagAt(30).get(usb3), 1u) << "USB3 marked valid at the end";
}

TEST_F(EnumerateSetup, AHostSetupLeavesTheRoutersTheCallerAsksFor)
{
    BenchBuilder builder;
    builder.host().locked(1).device(0, 1);
    InitOnUnenumerated(builder);
    // The partner is found, but neither enumerated nor unlocked.
    Enumerate(AN_HOST_DFP1, ENUMERATE_RUT, DONT_ENUMERATE_COMPLIANT);
    EXPECT_EQ(Partner(), kDevice);
    EXPECT_FALSE(Logged("Enumerating Compliant Router"));
    EXPECT_TRUE(Locked(kEnumerateSetupHost, 1));

    // An enumerated host left alone still leads to its partner.
    ClearLog();
    Enumerate(AN_HOST_DFP1, DONT_ENUMERATE_RUT);
    EXPECT_TRUE(Logged("RUT is not enumerated, by test requirement"));
    EXPECT_TRUE(Enumerated(kDevice));
}

TEST_F(EnumerateSetup, AHostLeftUnenumeratedEndsTheCallQuietly)
{
    BenchBuilder builder;
    builder.host().device(0, 1);
    InitOnUnenumerated(builder);
    Enumerate(AN_HOST_DFP1, DONT_ENUMERATE_RUT);
    EXPECT_EQ(Partner(), kEnumerateSetupHost);
    EXPECT_FALSE(Enumerated(kDevice));
    EXPECT_FALSE(Logged("Enumerating Compliant Router"));
}

TEST_F(EnumerateSetup, WithoutALinkAHostSetupFailsAndAnExerciserSetupWarns)
{
    BenchBuilder builder;
    builder.host();
    InitOnUnenumerated(builder);
    EXPECT_EQ(ThrownText([&] { Enumerate(AN_HOST_DFP1); }),
              "Error: No port out of CLd state was found at 0 0 0 0 0 0 0");
    ClearLog();
    Enumerate(EX_HOST_DFP1);
    EXPECT_TRUE(Logged("Topology Valid = 1.  Finding connected port.\n"));
    EXPECT_EQ(StatusOf("Exerciser not found: No port out of CLd state was found at 0 0 0 0 0 0 0"),
              TEST_STATUS_WARNING);
    EXPECT_EQ(Partner(), kEnumerateSetupHost);
    EXPECT_TRUE(Enumerated(kEnumerateSetupHost));
}

TEST_F(EnumerateSetup, AnUpstreamPortSetupEnumeratesTheRouterUnderTestBelowTheHost)
{
    BenchBuilder builder;
    builder.host().locked(1).device(0, 1);
    InitOnUnenumerated(builder);
    Enumerate(AN_DEV_UFP1);
    EXPECT_EQ(Rut(), kDevice);
    EXPECT_EQ(Partner(), kEnumerateSetupHost);
    EXPECT_TRUE(Logged("Enumerating KG host 0 0 0 0 0 0 0..."));
    EXPECT_TRUE(Logged("Enumerating device RUT 0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Enumerated(kDevice));
    EXPECT_FALSE(Locked(kEnumerateSetupHost, 1));
}

//   [Host]
//     1 |
//   [Hub]  lane 3 locked
//     3 |
//   [Device]
TEST_F(EnumerateSetup, AHubSetupEnumeratesTwoLevels)
{
    BenchBuilder builder;
    builder.host().device(0, 1).locked(3).device(1, 3);
    InitOnUnenumerated(builder);
    Enumerate(AN_HUB_DFP1);
    EXPECT_EQ(Rut(), kDevice);
    EXPECT_EQ(Partner(), kEnumerateSetupBelowHub);
    EXPECT_TRUE(Logged("Enumerating hub RUT..."));
    EXPECT_TRUE(Logged("Enumerating Compliant Router under hub 0 0 0 0 0 3 1..."));
    EXPECT_TRUE(Enumerated(kEnumerateSetupBelowHub));
    EXPECT_FALSE(Locked(kDevice, 3));
}

TEST_F(EnumerateSetup, AThunderboltHubNamesTheRouterBelowItTheRut)
{
    fabric::RouterSpec hub;
    hub.productId = kTbt3RouterId;
    BenchBuilder builder;
    builder.host().device(0, 1, hub).tbt3().device(1, 3);
    InitOnUnenumerated(builder);
    Enumerate(AN_HUB_DFP1);
    EXPECT_TRUE(Logged("Enumerating KG TBT3 Hub..."));
    EXPECT_TRUE(Logged("Enumerating RUT under TBT3 hub 0 0 0 0 0 3 1..."));
    EXPECT_TRUE(Enumerated(kEnumerateSetupBelowHub));
}

TEST_F(EnumerateSetup, AHubWithoutALinkBelowThrowsTheBareAbortStatus)
{
    struct Row
    {
        SETUP_TYPE type;
        TEST_STATUS lineStatus;
        const char* line;
    };
    const Row rows[] = {
        {AN_HUB_DFP1, TEST_STATUS_ERROR, "Error: No port out of CLd state was found at 0 0 0 0 0 0 1"},
        {EX_HUB_DFP1, TEST_STATUS_WARNING, "Exerciser not found: No port out of CLd state was found at 0 0 0 0 0 0 1"},
    };
    BenchBuilder builder;
    builder.host().device(0, 1);
    InitOnUnenumerated(builder);
    for (const Row& row : rows) {
        ClearLog();
        EXPECT_EQ(ThrownStatus([&] { Enumerate(row.type); }), TEST_STATUS_ABORT) << row.line;
        EXPECT_EQ(StatusOf(row.line), row.lineStatus) << row.line;
        EXPECT_EQ(Rut(), kDevice);
    }
}

TEST_F(EnumerateSetup, UnrecognisedSetupTypesEnumerateNothing)
{
    BenchBuilder builder;
    builder.host().device(0, 1);
    InitOnUnenumerated(builder);
    for (SETUP_TYPE type : {AN_HOST_DFP2, static_cast<SETUP_TYPE>(3), EX_HUB_UFP1, EX_HUB_UFP2,
                            static_cast<SETUP_TYPE>(12), EX_DEV_UFP1}) {
        ClearLog();
        EXPECT_EQ(ThrownStatus([&] { Enumerate(type); }), TEST_STATUS_ABORT) << type;
        EXPECT_EQ(StatusOf("Error: unrecognized setup identifier in TestCommon::enumerateSetup(...) " +
                           std::to_string(type)),
                  TEST_STATUS_ERROR);
        EXPECT_EQ(Rut(), kEnumerateSetupHost);
        EXPECT_EQ(Partner(), kEnumerateSetupHost);
    }
    EXPECT_FALSE(Enumerated(kEnumerateSetupHost));
}

TEST_F(EnumerateSetup, AHostSetupResetsItsDownstreamPortOnlyWhenAsked)
{
    BenchBuilder builder;
    builder.host().device(0, 1);
    InitOnUnenumerated(builder);
    resetRUT(AN_HOST_DFP1, DONT_RESET_HOST_PORTS);
    EXPECT_TRUE(Entries().empty());

    resetRUT(AN_HOST_DFP1, RESET_HOST_PORTS);
    EXPECT_TRUE(Logged("Enumerating Host for DFP access...")) << "the host was not enumerated yet";
    EXPECT_TRUE(Logged("Resetting Host DFP..."));
    EXPECT_TRUE(Logged("Initiate Downstream Port Reset, Adapter 1"));
    // Behind its port, locked since the reset took the link down, the partner is seen from the bench.
    const std::optional<std::uint32_t> partner = TheFabric().peek(fabric::Route{1}, fabric::Space::Router, 0, 3);
    ASSERT_TRUE(partner);
    EXPECT_EQ(kTopologyValid.get(*partner), 0u) << "the partner is only found";
    EXPECT_TRUE(ConnectionManager::pollForCL0(kEnumerateSetupHost, 1));
}

TEST_F(EnumerateSetup, ResettingTheRouterUnderTestRetrainsItsLink)
{
    BenchBuilder builder;
    builder.host().device(0, 1);
    InitOnUnenumerated(builder);
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    EXPECT_TRUE(Logged("RUT reset started..."));
    EXPECT_TRUE(Logged("Initiate Downstream Port Reset, Adapter 1"));
    EXPECT_TRUE(Logged("RUT Reset Completed."));
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kEnumerateSetupHost, 1), ADAPTER_STATE_CL0);
}

TEST_F(EnumerateSetup, ResettingWithoutALinkResetsNothing)
{
    BenchBuilder builder;
    builder.host();
    InitOnUnenumerated(builder);
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    EXPECT_FALSE(Logged("Initiate Downstream Port Reset"));
    EXPECT_TRUE(Logged("RUT Reset Completed."));
}

TEST_F(EnumerateSetup, ALinkThatDoesNotComeBackFailsTheReset)
{
    // Far beyond the CL0 transition time, so that no stall of a loaded machine (the clock runs a
    // thousand times real time) lets the link come back while the reset still polls.
    fabric::LinkSpec slow;
    slow.trainingTime = 300s;
    BenchBuilder builder;
    builder.host().device(0, 1, fabric::RouterSpec{}, slow);
    InitOnUnenumerated(builder);
    Clock::sleep_for(310s);
    EXPECT_EQ(ThrownText([] { resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS); }), "Reset RUT failed (0x40000000)");
    EXPECT_EQ(StatusOf("Lane initialization timed out after resetting RUT."), TEST_STATUS_ERROR);
}

} // namespace
