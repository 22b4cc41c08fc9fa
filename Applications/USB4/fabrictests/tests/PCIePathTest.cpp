// Setting up the PCIe path on the bench: the adapters each set-up finds, the
// hops and Path Enable bits written, the endpoint behind the path appearing
// in the host's PCI tree at the rescan after the set-up and gone at the one
// after the tear-down, and the faults that stop or spoil the set-up.
#include "HalBench.h"

#include "fabrictests/procedures/PCIePath.h"
#include "fabrictests/setup/PCIeServices.h"

#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"

namespace {

constexpr std::uint8_t kPcie = 8;
constexpr std::uint8_t kSecondPcie = 9;
constexpr std::uint8_t kLane = 1;
constexpr const char* kFarRoute = "0 0 0 0 0 3 1";
// The bench's PCIe adapter capability and the HopID 8 path entry.
constexpr unsigned short kPCIePathProtocolCapability = 0x10;
constexpr unsigned short kHop8Dword = 16;
constexpr unsigned int kBit31 = 0x80000000;
constexpr unsigned int kEndpointId = 0x12348086;
constexpr TunnelingAdapters kOpen{255, 255, 255, 255};

bool operator==(const TunnelingAdapters& a, const TunnelingAdapters& b)
{
    return a.m_ufpLaneAdapter == b.m_ufpLaneAdapter && a.m_ufpPCIeAdapter == b.m_ufpPCIeAdapter &&
           a.m_dfpLaneAdapter == b.m_dfpLaneAdapter && a.m_dfpPCIeAdapter == b.m_dfpPCIeAdapter;
}

unsigned int Read(const char* route, std::uint8_t adapter, const char* space, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, dword, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

bool PathValid(const char* route, std::uint8_t adapter) { return (Read(route, adapter, "PATH", kHop8Dword) & kBit31) != 0; }
bool Enabled(const char* route, std::uint8_t adapter)
{
    return (Read(route, adapter, "PORT", kPCIePathProtocolCapability) & kBit31) != 0;
}

bool EndpointListed()
{
    PCIeServices::ScanForHardwareChanges();
    PCIEPort endpoint;
    return PCIeServices::findPCIEEndPoint(kEndpointId, endpoint);
}

// [Host] PCIe down adapters 8 and 9
//   1 |
// [Device] PCIe up adapter 8, endpoint 8086:1234
BenchBuilder HostAndDevice()
{
    BenchBuilder builder;
    builder.host().withPcie(kPcie).withPcie(kSecondPcie).device(0, kLane).withPcie(kPcie).withPcieEndpoint(
        0x8086, 0x1234, 0x0C0330);
    return builder;
}

// [Host] PCIe down adapter 8
//   1 |
// [Hub] PCIe up adapter 8, PCIe down adapter 9
//   3 |
// [Device] PCIe up adapter 8, endpoint 8086:1234
BenchBuilder HostHubDevice()
{
    BenchBuilder builder;
    builder.host()
        .withPcie(kPcie)
        .device(0, kLane)
        .withPcie(kPcie)
        .withPcieDown(kSecondPcie)
        .device(1, 3)
        .withPcie(kPcie)
        .withPcieEndpoint(0x8086, 0x1234, 0x0C0330);
    return builder;
}

class PCIePath : public HalTest
{
protected:
    // The buffer allocation and set-up enumeration poll router operations.
    PCIePath() { m_Clock.m_Ticking = true; }

    // Enumerated with PCIe tunnelling on, and configured.
    void Install(const BenchBuilder& builder, std::initializer_list<const char*> devices)
    {
        InitOn(builder);
        for (const char* route : devices) {
            ConnectionManager::enumerateRouter(route, false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                               USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
            HALWriteDwordWithMaskToUSB4ConfigSpace(route, 0, "DEVICE", 5, kBit31, kBit31, false);
        }
        m_Clock.advance(std::chrono::seconds(1));
        m_State.Clear();
    }

    TunnelingAdapters m_Path = kOpen;
    TunnelingAdapters m_HostHop = kOpen;
};

TEST_F(PCIePath, TheEndpointAppearsAfterTheSetUpAndGoesAfterTheTearDown)
{
    Install(HostAndDevice(), {kDeviceRoute});
    EXPECT_FALSE(EndpointListed());

    setupPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop);
    EXPECT_TRUE(m_Path == (TunnelingAdapters{kLane, kPcie, kLane, kPcie}));
    EXPECT_TRUE(m_HostHop == kOpen);
    for (const char* route : {kHostRoute, kDeviceRoute}) {
        EXPECT_TRUE(Enabled(route, kPcie)) << route;
        for (const std::uint8_t adapter : {kLane, kPcie})
            EXPECT_TRUE(PathValid(route, adapter)) << route << " adapter " << int(adapter);
    }
    // The hops into a PCIe adapter carry the credits the router grants; the
    // others leave their ingress fields alone.
    EXPECT_EQ((Read(kDeviceRoute, kLane, "PATH", kHop8Dword) >> 17) & 0x7F, 32u);
    EXPECT_EQ((Read(kDeviceRoute, kPcie, "PATH", kHop8Dword) >> 17) & 0x7F, 0u);
    EXPECT_TRUE(Logged("Setting up PCIe path 0 0 0 0 0 0 0 and 0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Logged("0 0 0 0 0 0 1 8 set PCIe Path Enable _PE_"));
    EXPECT_TRUE(Logged("PCIe path setup completed..."));
    EXPECT_FALSE(Logged("Expected RX Detect"));
    EXPECT_TRUE(EndpointListed());

    tearDownPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop, TEARDOWN_BOTH_ENDS);
    EXPECT_FALSE(EndpointListed());
}

TEST_F(PCIePath, AHostDownAdapterInUseIsNotTakenNorIsTheNextTried)
{
    Install(HostAndDevice(), {kDeviceRoute});
    ConnectionManager::setupPathSingleHopFull(kHostRoute, kPcie, 8, kLane, 8, 1, 1, false, 0, false, false, false,
                                              false, 4, false, true, false);
    EXPECT_EQ(ThrownText([&] { setupPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop); }),
              "Unable to find DFP PCIe adapter.");
    EXPECT_FALSE(PathValid(kHostRoute, kSecondPcie));
}

TEST_F(PCIePath, PresetPCIeAdaptersStayAndLaneAdaptersAreFoundAgain)
{
    Install(HostAndDevice(), {kDeviceRoute});
    m_Path = {77, kPcie, 77, kSecondPcie};
    setupPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop);
    EXPECT_TRUE(m_Path == (TunnelingAdapters{kLane, kPcie, kLane, kSecondPcie}));
    EXPECT_TRUE(Enabled(kHostRoute, kSecondPcie));
    EXPECT_FALSE(EndpointListed()) << "adapter 9 carries PCIe to the host's second port";
}

TEST_F(PCIePath, ARouterWithoutAConnectedPortHasNoDfpLaneAdapter)
{
    Install(HostAndDevice(), {kDeviceRoute});
    EXPECT_EQ(ThrownText([&] { setupPCIePath(AN_HOST_DFP1, kDeviceRoute, kDeviceRoute, m_Path, m_HostHop); }),
              "Unable to find DFP lane adapter.");
}

// Other set-ups find nothing and program nothing: the preset adapters are
// prepared on the first route.
TEST_F(PCIePath, OtherSetUpsOnlyPrepareThePresetAdapters)
{
    Install(HostAndDevice(), {kDeviceRoute});
    m_Path = {kLane, kPcie, kLane, kSecondPcie};
    setupPCIePath(EX_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop);
    EXPECT_EQ(Count("0 0 0 0 0 0 0 adapter 8 LTSSM = Detect (0)"), 1u);
    EXPECT_EQ(Count("0 0 0 0 0 0 0 adapter 9 LTSSM = Detect (0)"), 1u);
    EXPECT_FALSE(PathValid(kHostRoute, kPcie));
    EXPECT_FALSE(Enabled(kHostRoute, kPcie));
    EXPECT_TRUE(Logged("PCIe path setup completed..."));

    m_Path.m_ufpPCIeAdapter = 255;
    EXPECT_EQ(ThrownText([&] { setupPCIePath(EX_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop); }),
              "Unable to find UFP PCIe adapter.");
}

TEST_F(PCIePath, TheHostToHubLinkComesFirstInTwoLinkSetUps)
{
    Install(HostHubDevice(), {kDeviceRoute, kFarRoute});
    setupPCIePath(AN_HUB_DFP1, kDeviceRoute, kFarRoute, m_Path, m_HostHop);
    EXPECT_TRUE(m_HostHop == (TunnelingAdapters{kLane, kPcie, kLane, kPcie}));
    EXPECT_TRUE(m_Path == (TunnelingAdapters{kLane, kPcie, 3, kSecondPcie}));
    EXPECT_TRUE(Logged("Found paired PCIe adapters:  downstream adapter=9  upstream adapter=3\n"));
    const std::size_t hub = Count("Configuring PCIe path 0 0 0 0 0 0 1.");
    const std::size_t far = Count("Configuring PCIe path 0 0 0 0 0 3 1.");
    EXPECT_EQ(hub, 1u);
    EXPECT_EQ(far, 1u);
    EXPECT_TRUE(EndpointListed());

    tearDownPCIePath(AN_HUB_DFP1, kDeviceRoute, kFarRoute, m_Path, m_HostHop, TEARDOWN_DOWNSTREAM_END);
    EXPECT_FALSE(EndpointListed());
}

TEST_F(PCIePath, UfpSetUpsProgramTheHostLink)
{
    Install(HostAndDevice(), {kDeviceRoute});
    setupPCIePath(AN_DEV_UFP1, kDeviceRoute, "unused", m_Path, m_HostHop);
    EXPECT_TRUE(m_Path == (TunnelingAdapters{kLane, kPcie, kLane, kPcie}));
    EXPECT_TRUE(Logged("Configuring PCIe path 0 0 0 0 0 0 1."));
    EXPECT_TRUE(EndpointListed());
}

TEST_F(PCIePath, AStuckLtssmIsAFailureAndTheSetUpGoesOn)
{
    Install(HostAndDevice().fault("router.pcie.ltssm_stuck"), {kDeviceRoute});
    setupPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop);
    EXPECT_EQ(StatusOf("[0 0 0 0 0 0 0] adapter 8 LTSSM = Polling (1).  Expected RX Detect."), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("PCIe path setup completed..."));
    EXPECT_FALSE(EndpointListed());
}

TEST_F(PCIePath, TunnellingThatDoesNotStayOnStopsTheSetUp)
{
    Install(HostAndDevice().fault("router.tunneling.enable_clears"), {kDeviceRoute});
    EXPECT_EQ(ThrownText([&] { setupPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_HostHop); }),
              "PCIe Tunneling is not enabled on 0 0 0 0 0 0 1. Unable to setup PCIe Path.");
    EXPECT_FALSE(PathValid(kHostRoute, kPcie));
}

} // namespace
