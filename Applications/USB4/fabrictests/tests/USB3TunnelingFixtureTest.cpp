// The chapter 9 fixture: the VIF's USB 3.2 speeds, the roles and routers of each set-up type, the
// USB3 Down adapter of the active lane, and the exerciser start of the DFP exerciser tests.
#include "USB3Bench.h"

#include "fabrictests/usb3tunneling/USB3Tunneling.h"

#include "benchsim/xhci/XhciController.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <optional>
#include <string>

using namespace usb3bench;

namespace {

struct SpeedCase
{
    const char* name;
    std::optional<unsigned> value;
    std::int32_t gen2;
    std::int32_t dualLane;
    const char* logged;
};

constexpr SpeedCase kSpeeds[] = {
    {"0", 0u, 0, 0, "\tGen 1\n\tLink Width x1"},      {"Gen 1 x1", 1u, 0, 0, "\tGen 1\n\tLink Width x1"},
    {"Gen 2 x1", 2u, 1, 0, "\tGen 2\n\tLink Width x1"}, {"Gen 1 x2", 3u, 0, 1, "\tGen 1\n\tLink Width x2"},
    {"Gen 2 x2", 4u, 1, 1, "\tGen 2\n\tLink Width x2"}, {"missing", std::nullopt, 0, 0, "\tGen 1\n\tLink Width x1"},
};

} // namespace

class USB3Fixture : public USB3OnBench
{
};

TEST_F(USB3Fixture, ReadsTheTunnelledAndNativeSpeedsOfTheVifComponent)
{
    for (const SpeedCase& c : kSpeeds) {
        SCOPED_TRACE(c.name);
        m_State.Clear();
        for (const SETUP_TYPE type : {AN_HOST_DFP1, AN_DEV_UFP1}) {
            const USB3Tunneling fixture(type, Vif(Usb3Vif(c.value, c.value)), 1, USAGE_DIRECT_CONNECT);
            EXPECT_EQ(fixture.m_tunneledUSB3Gen2, c.gen2);
            EXPECT_EQ(fixture.m_tunneledUSB3DualLane, c.dualLane);
            EXPECT_EQ(fixture.m_nativeUSB3Gen2, c.gen2);
            EXPECT_EQ(fixture.m_nativeUSB3DualLane, c.dualLane);
        }
        EXPECT_TRUE(Logged(std::string("Information from VIF component (Tunneled USB 3.2):\n\tPort Label = USB4 "
                                       "Port 1\n") + c.logged));
        const std::string side = c.value ? std::string(c.logged).substr(1, 5) : "Gen 1";
        EXPECT_TRUE(Logged("\tDFP " + side)) << "the host's native port is its DFP";
        EXPECT_TRUE(Logged("\tUFP " + side)) << "the device's native port is its UFP";
        EXPECT_EQ(StatusOf("Unable to find field in VIF component: vif:USB4_Max_USB3_Tunneling_Speed"),
                  c.value ? std::nullopt : std::optional<TEST_STATUS>(TEST_STATUS_FAIL));
    }
}

TEST_F(USB3Fixture, WithoutAComponentOnlyTheTunnelledSpeedIsRead)
{
    const USB3Tunneling fixture(AN_HOST_DFP1, Vif(Usb3Vif(4, std::nullopt)), ~std::uint64_t{0}, USAGE_ANALYZER);
    EXPECT_FALSE(Logged("Native USB 3.2"));
    EXPECT_FALSE(Logged("vif:Host_Speed"));
    EXPECT_TRUE(Logged("Information from VIF component (Tunneled USB 3.2)"));
}

// A suite that chose no VIF hands the test a null VIF, which the fixture would read.
TEST_F(USB3Fixture, RefusesToBeBuiltWithoutAVif)
{
    EXPECT_EQ(ThrownText([] { USB3Tunneling fixture(AN_HOST_DFP1, nullptr, 1, USAGE_ANALYZER); }), "No VIF given.");
}

//   [Host] 1 -> [Device]   (HostAndDevice)
TEST_F(USB3Fixture, TakesTheRolesOfItsSetupTypeAndBuildsTheirRouters)
{
    Bench(HostAndDevice());
    struct RoleCase
    {
        SETUP_TYPE type;
        SETUP_ROUTER_ROLE up;
        SETUP_ROUTER_ROLE down;
    };
    for (const RoleCase& c : {RoleCase{AN_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT},
                              RoleCase{AN_DEV_UFP1, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT}}) {
        SCOPED_TRACE(Setup::SetupTypeString(c.type, USAGE_DIRECT_CONNECT));
        const std::unique_ptr<USB3Tunneling> fixture = Initialised(c.type);
        EXPECT_EQ(fixture->m_dfpRole, c.up);
        EXPECT_EQ(fixture->m_ufpRole, c.down);
        EXPECT_EQ(fixture->m_secondDfpRole, kNoRouterRole);
        EXPECT_EQ(fixture->m_secondUfpRole, kNoRouterRole);
        EXPECT_EQ(fixture->m_usb3Routers.size(), 4u) << "the pair under test twice";
        EXPECT_EQ(fixture->getUSB3Router(c.down), fixture->m_usb3Routers[1].get()) << "the first of its role";
        EXPECT_EQ(fixture->m_usb3DownAdapter, kHostDown);
        EXPECT_EQ(fixture->m_hostUSB3DownAdapter, 0xFF);
    }
}

TEST_F(USB3Fixture, RefusesSetupTypesOutsideItsTableAndBuildsNothingForTheUfpExerciser)
{
    Bench(HostAndDevice());
    USB3Tunneling refused(AN_HUB_DFP2, Vif(Usb3Vif(4)), 1, USAGE_ANALYZER);
    EXPECT_EQ(ThrownText([&] { refused.initTest(USAGE_ANALYZER); }),
              "Internal error:  Setup type(AN_HUB_DFP2) not supported.");
    for (const SETUP_TYPE type : {EX_HUB_UFP2, EX_DEV_UFP1}) {
        USB3Tunneling fixture(type, Vif(Usb3Vif(4)), 1, USAGE_EXERCISER);
        fixture.initTest(USAGE_EXERCISER);
        EXPECT_TRUE(fixture.m_usb3Routers.empty());
        EXPECT_EQ(ThrownText([&] { fixture.getUSB3Router(ROLE_HUB_UUT); }),
                  "Router Hub (5) role is not found in the setup");
    }
}

//   [Host]  USB3 Down 6 and 7
//     3 |   (its second port)
//   [Device]
TEST_F(USB3Fixture, TheActiveLaneChoosesTheUsb3DownAdapterAtItsPlace)
{
    Bench(HostAndDevice(true, false, UsbDeviceSpec::Compliance(UsbSpeed::Gen2x1), 3));
    EXPECT_EQ(Initialised(AN_HOST_DFP1)->m_usb3DownAdapter, 7u);
    EXPECT_FALSE(Logged("does not match"));

}

//   [Host]  USB3 Down 6 only, two ports
//     1 |
//   [Device]
TEST_F(USB3Fixture, ALaneWithoutAUsb3DownAdapterOfItsOwnIsNotedAsAnError)
{
    XhciControllerConfig xhci;
    xhci.pci = kXhci;
    xhci.usb2Ports = 0;
    xhci.usb3Ports = 1;
    BenchBuilder one;
    one.xhci(xhci).host().version(2).withUsb3(6).device(0, 1).version(2).withUsb3(5).heldByUsb4Host(kXhci, "PNP0D15");
    Bench(std::move(one));
    EXPECT_EQ(Initialised(AN_HOST_DFP1)->m_usb3DownAdapter, 6u);
    EXPECT_EQ(StatusOf("Number of primary DFP lane adapters does not match the number of USB3 down adapters (2 != 1)"),
              TEST_STATUS_ERROR);
}

// The CL0 transition time is a setting without a bound: 128.5 s is 257 steps of 500 ms.
TEST_F(USB3Fixture, TheExerciserStartWaitsTheWholeTransitionTime)
{
    AnalyzerSetup setup = Usb3AnalyzerComputer();
    setup.files[analyzerbench::kLecroy + "Exerciser/Host/TD.9.014.rec"] = "19=0\n";
    setup.files[analyzerbench::kLecroy + "Exerciser/Host/TD.9.014\\TD.9.014 P1 host.usb4g"] = "Wait 100\nPause 1\n";
    setup.exerciser = {1};
    Bench(HostAndDevice(), setup);
    const std::uint64_t transition = ConnectionManager::TRANSITION_TO_CL0;
    ConnectionManager::TRANSITION_TO_CL0 = 128500;
    USB3Tunneling fixture(EX_HOST_DFP1, Vif(Usb3Vif(4)), 1, USAGE_EXERCISER);
    ExerciserFiles files{"TD.9.014_P1.vse", "TD 9.014 DFP Part1", "TD.9.014\\TD.9.014 P1 host.usb4g", "TD.9.014.rec"};
    const Clock::time_point start = Clock::now();
    const bool started = fixture.runExerciserDFPforUSB3Test(files);
    const Clock::duration spent = Clock::now() - start;
    ConnectionManager::TRANSITION_TO_CL0 = transition;
    EXPECT_TRUE(started);
    EXPECT_TRUE(Logged("Waiting 128500 ms for Exerciser port to become active..."));
    EXPECT_GE(spent, std::chrono::milliseconds(128500));
    EXPECT_EQ(fixture.m_ufpRole, ROLE_EXERCISER_DOWNSTREAM) << "then initTest(1)";
    fixture.m_testAnalyzer.stopExerciser(ANALYZER_PRIMARY);

    files.m_exerciserFile = "TD.9.014\\missing.usb4g";
    EXPECT_FALSE(fixture.runExerciserDFPforUSB3Test(files));
    EXPECT_EQ(StatusOf("Error: Exerciser failed to start.\n"), TEST_STATUS_FAIL);
    // Released while its bench lives: a later test would otherwise destroy it on a server gone.
    fixture.m_testAnalyzer.releaseAnalyzer();
}
