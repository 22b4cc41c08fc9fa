// The PCIe services object on the bench: the adapters a test goes through by
// set-up type, the pairing of PCIe down adapters with USB4 ports, and a whole
// bring-up, path set-up and tear-down with the endpoint seen in between.
#include "HalBench.h"

#include "fabrictests/setup/PCIeServices.h"

#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <vector>

namespace {

constexpr unsigned int kPCIeServicesEndpointId = 0x12348086;
using Adapters = std::vector<std::uint8_t>;

bool PCIeServicesEndpointListed()
{
    PCIeServices::ScanForHardwareChanges();
    PCIEPort endpoint;
    return PCIeServices::findPCIEEndPoint(kPCIeServicesEndpointId, endpoint);
}

// [Host] PCIe down adapters 8 and 9
//   3 |     (its second USB4 port)
// [Device] PCIe up adapter 8, endpoint 8086:1234
class PCIeServicesTest : public HalTest
{
protected:
    // The buffer allocation and set-up enumeration poll router operations.
    PCIeServicesTest() { m_Clock.m_Ticking = true; }

    void Install(std::uint8_t port, bool devicePcie = true)
    {
        BenchBuilder builder;
        builder.host().withPcie(8).withPcie(9).device(0, port);
        if (devicePcie)
            builder.withPcie(8).withPcieEndpoint(0x8086, 0x1234, 0x0C0330);
        InitOn(builder);
    }
    const char* Device() const { return m_Port == 1 ? "0 0 0 0 0 0 1" : "0 0 0 0 0 0 3"; }

    std::uint8_t m_Port = 3;
    Adapters m_UnderTest{99};
    Adapters m_Down{99};
};

TEST_F(PCIeServicesTest, DownAdaptersPairWithPortsByPosition)
{
    Install(m_Port);
    Adapters downs;
    PCIeServices::getPCIeDownAdapters(kHostRoute, &downs);
    PCIeServices::getPCIeDownAdapters(kHostRoute, &downs);
    EXPECT_EQ(downs, (Adapters{8, 9, 8, 9})) << "appended, not cleared";
    Adapters pair{8, 9};
    EXPECT_EQ(PCIeServices::findPairedPCIeAdapter(kHostRoute, &pair), 9) << "the second port";
    Adapters one{8};
    EXPECT_EQ(PCIeServices::findPairedPCIeAdapter(kHostRoute, &one), 255);
}

TEST_F(PCIeServicesTest, AdaptersForTestByKindOfSetUp)
{
    Install(m_Port);
    PCIeServices::getPCIeAdaptersForTest(AN_HOST_DFP1, kHostRoute, &m_UnderTest, &m_Down);
    EXPECT_EQ(m_UnderTest, Adapters{9});
    EXPECT_EQ(m_Down, (Adapters{8, 9}));

    PCIeServices::getPCIeAdaptersForTest(AN_DEV_UFP1, Device(), &m_UnderTest, &m_Down);
    EXPECT_EQ(m_Down, Adapters{9}) << "the host's down adapter of the link";
    EXPECT_EQ(m_UnderTest, Adapters{8});
    EXPECT_TRUE(Logged("\tFound Upstream Adapter #8\n"));
}

TEST_F(PCIeServicesTest, MissingAdaptersNameTheRouter)
{
    Install(m_Port, false);
    EXPECT_EQ(ThrownText([&] { PCIeServices::getPCIeAdaptersForTest(AN_DEV_UFP1, Device(), &m_UnderTest, &m_Down); }),
              "0 0 0 0 0 0 3 PCIe Upstream Adapters Not Found. Couldn't get PCIe adapters for test.");
    EXPECT_EQ(ThrownText([&] { PCIeServices::getPCIeAdaptersForTest(AN_HOST_DFP1, Device(), &m_UnderTest, &m_Down); }),
              "0 0 0 0 0 0 3 PCIe Downstream Adapters Not Found. Couldn't get PCIe adapters for test.");
}

// A host set-up on the device behind the host's first port: brought up, the
// host bridge of the adapter under test mapped, the path set up and torn down.
TEST_F(PCIeServicesTest, BringUpPathAndTearDown)
{
    m_Port = 1;
    Install(m_Port);
    PCIeServices services(AN_HOST_DFP1, nullptr);
    services.initSetup(SetupAdapter::TARGET_SPEED_MAX_GEN, FIRST_SETUP);
    EXPECT_EQ(services.getTopologyId(), CSafeString(kHostRoute));
    EXPECT_EQ(*services.getAdaptersUnderTest(), Adapters{8});
    HALWriteDwordWithMaskToUSB4ConfigSpace(Device(), 0, "DEVICE", 5, 0x80000000, 0x80000000, false);
    m_Clock.advance(std::chrono::seconds(1));

    services.setTestedAdapter(8);
    services.updateEntryUnderTest();
    EXPECT_EQ(services.getEntryUnderTest()->bus, 2);
    EXPECT_EQ(services.getEntryUnderTest()->device, 1);
    EXPECT_EQ(services.getLTSSM(), 0) << "Detect";

    services.setupPath();
    EXPECT_TRUE(services.checkPathUP());
    EXPECT_EQ(services.getLTSSM(), 6) << "L0";
    EXPECT_TRUE(PCIeServicesEndpointListed());

    services.tearDownSetup(TEARDOWN_BOTH_ENDS);
    EXPECT_FALSE(services.checkPathUP());
    EXPECT_FALSE(PCIeServicesEndpointListed());
}

} // namespace
