// The USB3 Gen T adapter capability against its definition: its own two dwords and each Gen T
// port's two as reset leaves them (no Gen T tunnel is modelled), what software may write there,
// and the fault switches that bend them.
#include <gtest/gtest.h>

#include "ControlClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Usb3GenTRegisters.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace fabric;
using namespace regs;

constexpr std::uint8_t kGenTAdapter = 6;
constexpr std::uint16_t kGenTCs0 = model::kProtocolCapability + ADP_USB3_GT_CS_0;
constexpr std::uint16_t kGenTCs1 = model::kProtocolCapability + ADP_USB3_GT_CS_1;

constexpr std::uint16_t PortDword(unsigned port, std::uint16_t dword)
{
    return static_cast<std::uint16_t>(model::kProtocolCapability + ADP_USB3_GT_PORTS + ADP_USB3_GT_PORT_DWORDS * port +
                                      dword);
}

//   [Host]  USB3 Gen T Down 6: Gen T ports {controller 0, port 1}, {0, 2}, {1, 1}
class Usb3GenTCapability : public ::testing::Test
{
protected:
    void Make(const char* fault = nullptr)
    {
        RouterSpec host;
        ProtocolAdapterSpec genT;
        genT.number = kGenTAdapter;
        genT.type = AdapterType::Usb3GenTDown;
        genT.genTPorts = {{0, 1}, {0, 2}, {1, 1}};
        host.adapters.push_back(genT);
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host);
        if (fault)
            builder.fault(fault);
        m_Bench = builder.buildUnique();
        m_Fabric = m_Bench->find<Fabric>();
        m_Client = std::make_unique<ControlClient>(m_Fabric->hostInterface());
        EnumerateBelow(*m_Client, *m_Fabric);
        m_Client->take();
    }
    std::uint32_t Read(std::uint16_t address)
    {
        const std::optional<std::uint32_t> value = m_Client->readDword(Route{}, Space::Adapter, kGenTAdapter, address);
        EXPECT_TRUE(value) << "address " << address;
        return value.value_or(0xDEADBEEF);
    }

    std::unique_ptr<Bench> m_Bench;
    Fabric* m_Fabric = nullptr;
    std::unique_ptr<ControlClient> m_Client;
};

constexpr std::uint32_t kRates = (model::kGenTMaxLinkRate << 4) | (model::kGenTMaxLinkRate << 7);

TEST_F(Usb3GenTCapability, ComesOutOfResetWithItsPortsAsTheBenchNamesThem)
{
    Make();
    const struct {
        const char* name;
        std::uint16_t address;
        std::uint32_t expected;
    } dwords[] = {
        {"ADP_USB3_GT_CS_0: ID 4, last capability, 3 Gen T ports, not coupled", kGenTCs0, 0x00030400},
        {"ADP_USB3_GT_CS_1: Bundle Weight 0", kGenTCs1, 0},
        {"port 0: RxDetect, rates, controller 0, port 1", PortDword(0, ADP_USB3_GT_PORT_CS_0),
         5 | kRates | (1u << 14)},
        {"port 1: port 2", PortDword(1, ADP_USB3_GT_PORT_CS_0), 5 | kRates | (2u << 14)},
        {"port 2: controller 1, port 1", PortDword(2, ADP_USB3_GT_PORT_CS_0), 5 | kRates | (1u << 10) | (1u << 14)},
        {"port 0 CS_1: no link, available, nothing enabled", PortDword(0, ADP_USB3_GT_PORT_CS_1), 0},
        {"port 2 CS_1", PortDword(2, ADP_USB3_GT_PORT_CS_1), 0},
    };
    for (const auto& dword : dwords)
        EXPECT_EQ(Read(dword.address), dword.expected) << dword.name;
    EXPECT_FALSE(m_Client->readDword(Route{}, Space::Adapter, kGenTAdapter, PortDword(3, ADP_USB3_GT_PORT_CS_0)))
        << "the capability ends with its last Gen T port";
}

TEST_F(Usb3GenTCapability, SoftwareWritesOnlyTheFieldsTheConnectionManagerSets)
{
    Make();
    const struct {
        const char* name;
        std::uint16_t address;
        std::uint32_t kept;
    } dwords[] = {
        {"ADP_USB3_GT_CS_0: read only", kGenTCs0, 0x00030400},
        {"ADP_USB3_GT_CS_1: Bundle Weight", kGenTCs1, ADP_USB3_GT_CS_1_BUNDLE_WEIGHT_MASK},
        {"port CS_0: read only", PortDword(1, ADP_USB3_GT_PORT_CS_0), 5 | kRates | (2u << 14)},
        {"port CS_1: U2CL2 and LCAE enables, Valid, Path Enable", PortDword(1, ADP_USB3_GT_PORT_CS_1), 0xC0000180},
    };
    for (const auto& dword : dwords) {
        EXPECT_TRUE(m_Client->writeDword(Route{}, Space::Adapter, kGenTAdapter, dword.address, 0xFFFFFFFF))
            << dword.name;
        EXPECT_EQ(Read(dword.address), dword.kept) << dword.name;
    }
}

TEST_F(Usb3GenTCapability, FaultsBendThePortsTheyName)
{
    const struct {
        const char* fault;
        std::uint16_t address;
        std::uint32_t mask;
        std::uint32_t faulty;
    } rows[] = {
        {"router.gen_t.port_number_repeated", PortDword(1, ADP_USB3_GT_PORT_CS_0),
         ADP_USB3_GT_PORT_CS_0_PORT_NUMBER_MASK, 1u << 14},
        {"router.gen_t.port_number_repeated", PortDword(2, ADP_USB3_GT_PORT_CS_0),
         ADP_USB3_GT_PORT_CS_0_HC_INDEX_MASK | ADP_USB3_GT_PORT_CS_0_PORT_NUMBER_MASK, (1u << 10) | (1u << 14)},
        {"router.gen_t.port_link_state_u0", PortDword(0, ADP_USB3_GT_PORT_CS_0), ADP_USB3_GT_PORT_CS_0_PLS_MASK, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Make(row.fault);
        EXPECT_EQ(Read(row.address) & row.mask, row.faulty);
    }
}

//   [Host]
//     1 |
//   [Device]  USB3 Gen T Up 5: one Gen T port, port 3 (an upstream one names no host controller)
TEST(Usb3GenTCapabilityFile, TakesThePortsTheBenchFileNames)
{
    const std::unique_ptr<Bench> bench = BenchFile::Parse(R"({
        "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}},
        "devices": [{"at": [1], "version": 2, "adapters": [{"number": 5, "type": "usb3GenTUp", "genTPorts": [{"port": 3}]}]}]
    })", "gen-t.json").buildUnique();
    Fabric* fabric = bench->find<Fabric>();
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(fabric->peek(Route{1}, Space::Adapter, 5, kGenTCs0), 0x00010400u);
    EXPECT_EQ(fabric->peek(Route{1}, Space::Adapter, 5, PortDword(0, ADP_USB3_GT_PORT_CS_0)), 5 | kRates | (3u << 14));
    EXPECT_FALSE(fabric->peek(Route{1}, Space::Adapter, 5, PortDword(1, ADP_USB3_GT_PORT_CS_0)));
}

} // namespace
