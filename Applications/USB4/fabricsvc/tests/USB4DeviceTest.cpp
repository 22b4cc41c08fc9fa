#include "fabricsvc/hostif/USB4Device.h"

#include "FabricTestSupport.h"

#include <vector>

namespace {

using switchreport::PutLittleEndian;
using switchreport::Report;
using switchreport::TwoHopRouter;

TEST(USB4DeviceTest, RingRegistersOfRingZeroAreSet)
{
    const USB4Device record;
    const std::pair<EUSB4_REGISTERS, std::uint32_t> expected[] = {
        {USB4_REGISTER_RX_RING_BASE_LOW, 0x8000},   {USB4_REGISTER_RX_RING_BASE_HIGH, 0x8004},
        {USB4_REGISTER_RX_RING_INDEX, 0x8008},      {USB4_REGISTER_RX_RING_SIZE, 0x800C},
        {USB4_REGISTER_RX_RING_CONTROL, 0x29800},   {USB4_REGISTER_RX_RING_PDF_MASKS, 0x29804},
        {USB4_REGISTER_TX_RING_BASE_LOW, 0x0},      {USB4_REGISTER_TX_RING_BASE_HIGH, 0x4},
        {USB4_REGISTER_TX_RING_INDEX, 0x8},         {USB4_REGISTER_TX_RING_SIZE, 0xC},
        {USB4_REGISTER_TX_RING_CONTROL, 0x19800},   {USB4_REGISTER_TX_RING_CONTROL_NEXT, 0x19804},
        {USB4_REGISTER_TX_RING_COMMON, 0x39860},    {USB4_REGISTER_ENTRY_32, 0x39904},
        {USB4_REGISTER_ENTRY_36, 0x19400},
    };
    for (auto const& [entry, offset] : expected)
        EXPECT_EQ(record.GetRegisterOffset(entry), offset) << "entry " << entry;
}

TEST(USB4DeviceTest, AnEntryThatIsNotSetThrowsNamingItTwice)
{
    const USB4Device record;
    EXPECT_EQ(ThrownText([&] { record.GetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_50); }),
              "Register offset 0x32(50) is not initialized");
    EXPECT_EQ(ThrownText([&] { record.GetRegisterOffset(EUSB4_REGISTERS(0)); }),
              "Register offset 0x0(0) is not initialized");
    EXPECT_EQ(ThrownText([&] { record.GetRegisterOffset(USB4_REGISTER_COUNT); }),
              "Register offset 0x36(54) is not initialized");
}

TEST(USB4DeviceTest, GeneralPurposeDataByCommand)
{
    const USB4Device record;
    EXPECT_EQ(record.GetGeneralPurposeData(0), 16u);
    EXPECT_EQ(record.GetGeneralPurposeData(13), 2u);
    EXPECT_EQ(record.GetGeneralPurposeData(14), 0x2FBu);
    EXPECT_EQ(record.GetGeneralPurposeData(19), 0x4000000u);
    EXPECT_EQ(ThrownText([&] { record.GetGeneralPurposeData(20); }),
              "Unknown command (20) in USB4Device::GetGeneralPurposeData()");
}

// The graph owns nothing by itself: the test frees what was stored.
struct Graph
{
    explicit Graph(std::size_t size) : slotTable(size, nullptr) {}
    ~Graph()
    {
        for (USB4_SWITCH* record : slotTable)
            delete record;
    }
    std::vector<USB4_SWITCH*> slotTable;
};

TEST(USB4DeviceTest, AddsTheReportsRouterAtItsIndex)
{
    USB4Device record;
    Graph graph(14);
    const Report report = TwoHopRouter();
    ASSERT_TRUE(record.addSwitchToTopologyGraph(report.data(), graph.slotTable.data(), 14));
    ASSERT_NE(graph.slotTable[2], nullptr);
    EXPECT_EQ(graph.slotTable[2]->index, 2);
    EXPECT_EQ(graph.slotTable[2]->nullPortsNum, 2);
    EXPECT_EQ(graph.slotTable[2]->firstNullPort, 1);
    ASSERT_NE(graph.slotTable[2]->connectedSwitches, nullptr);
    EXPECT_EQ(graph.slotTable[2]->connectedSwitches[0], nullptr);
    EXPECT_EQ(graph.slotTable[2]->connectedSwitches[1], nullptr);
}

TEST(USB4DeviceTest, ReportsThatAddNothing)
{
    USB4Device record;
    Graph graph(14);
    Report invalid = TwoHopRouter();
    invalid[8] &= 0xFE;
    const Report valid = TwoHopRouter();
    EXPECT_FALSE(record.addSwitchToTopologyGraph(invalid.data(), graph.slotTable.data(), 14));
    EXPECT_FALSE(record.addSwitchToTopologyGraph(valid.data(), nullptr, 14));
    EXPECT_FALSE(record.addSwitchToTopologyGraph(valid.data(), graph.slotTable.data(), 0));
    EXPECT_FALSE(record.addSwitchToTopologyGraph(nullptr, graph.slotTable.data(), 14));
    for (USB4_SWITCH* slot : graph.slotTable)
        EXPECT_EQ(slot, nullptr);
}

TEST(USB4DeviceTest, ABadIndexOrPortCountThrowsTheBareStatus)
{
    struct Case
    {
        const char* name;
        std::uint32_t descriptor;
        unsigned capacity;
    };
    const Case cases[] = {
        {"index 14", (14u << 24) | (3u << 8) | (1u << 1) | 1u, 16},
        {"index at the capacity", (4u << 24) | (3u << 8) | (1u << 1) | 1u, 4},
        {"highest adapter below the upstream one", (2u << 24) | (1u << 8) | (3u << 1) | 1u, 14},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        USB4Device record;
        Graph graph(16);
        Report report = TwoHopRouter();
        PutLittleEndian(report, 8, c.descriptor);
        try {
            record.addSwitchToTopologyGraph(report.data(), graph.slotTable.data(), c.capacity);
            ADD_FAILURE() << "nothing thrown";
        } catch (TEST_STATUS status) {
            EXPECT_EQ(status, TEST_STATUS_ABORT);
        }
        for (USB4_SWITCH* slot : graph.slotTable)
            EXPECT_EQ(slot, nullptr);
    }
}

} // namespace
