// Tearing down the PCIe path hop by hop on a fabric whose path was set up by
// hand: Path Enable cleared and the HopID 8 entries removed, at one end or both.
#include "HalBench.h"

#include "fabrictests/procedures/PCIePath.h"

#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"

namespace {

constexpr std::uint8_t kPCIePathTeardownPcie = 8;
constexpr std::uint8_t kPCIePathTeardownLane = 1;
constexpr std::uint16_t kHopId = 8;
// The PCIe adapters' protocol capability on the bench, and a path entry's Valid bit.
constexpr unsigned short kProtocolCapability = 0x10;
constexpr unsigned int kEnable = 0x80000000;
constexpr unsigned short kHopEntryDword = 2 * kHopId;

// [Host] PCIe down adapter 8
//   1 |
// [Device] PCIe up adapter 8
class PCIePathTeardown : public HalTest
{
protected:
    PCIePathTeardown()
    {
        BenchBuilder builder;
        builder.host().withPcie(kPCIePathTeardownPcie).device(0, kPCIePathTeardownLane).withPcie(kPCIePathTeardownPcie);
        InitOn(builder);
    }

    static unsigned int Read(const char* route, std::uint8_t adapter, const char* space, unsigned short dword)
    {
        unsigned int value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, dword, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        return value;
    }
    static bool Enabled(const char* route) { return (Read(route, kPCIePathTeardownPcie, "PORT", kProtocolCapability) & kEnable) != 0; }
    static bool PathValid(const char* route, std::uint8_t adapter)
    {
        return (Read(route, adapter, "PATH", kHopEntryDword) & kEnable) != 0;
    }

    // Both ends' PCIe adapters enabled, HopID 8 entries in both directions.
    void SetUpPath()
    {
        for (const char* route : {kHostRoute, kDeviceRoute}) {
            ConnectionManager::setupPathSingleHopFull(route, kPCIePathTeardownPcie, kHopId, kPCIePathTeardownLane, kHopId, 1, 1, false, 0, false,
                                                      false, false, false, 4, false, true, false);
            ConnectionManager::setupPathSingleHopFull(route, kPCIePathTeardownLane, kHopId, kPCIePathTeardownPcie, kHopId, 1, 1, false, 0, false,
                                                      false, false, false, 4, false, true, false);
            HALWriteDwordWithMaskToUSB4ConfigSpace(route, kPCIePathTeardownPcie, "PORT", kProtocolCapability, kEnable, kEnable,
                                                   false);
        }
        ASSERT_TRUE(Enabled(kHostRoute) && Enabled(kDeviceRoute));
        ASSERT_TRUE(PathValid(kHostRoute, kPCIePathTeardownPcie) && PathValid(kDeviceRoute, kPCIePathTeardownLane));
    }

    TunnelingAdapters m_Path{kPCIePathTeardownLane, kPCIePathTeardownPcie, kPCIePathTeardownLane, kPCIePathTeardownPcie};
    TunnelingAdapters m_NoHostHop{255, 255, 255, 255};
};

TEST_F(PCIePathTeardown, BothEndsOfTheHostHop)
{
    SetUpPath();
    tearDownPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_NoHostHop, TEARDOWN_BOTH_ENDS);
    EXPECT_FALSE(Enabled(kHostRoute));
    EXPECT_FALSE(Enabled(kDeviceRoute));
    for (const char* route : {kHostRoute, kDeviceRoute})
        for (const std::uint8_t adapter : {kPCIePathTeardownLane, kPCIePathTeardownPcie})
            EXPECT_FALSE(PathValid(route, adapter)) << route << " adapter " << int(adapter);
    EXPECT_FALSE(Logged("Error while tearing down PCIe path."));
}

TEST_F(PCIePathTeardown, OnlyTheDownstreamEnd)
{
    SetUpPath();
    tearDownPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, m_Path, m_NoHostHop, TEARDOWN_DOWNSTREAM_END);
    EXPECT_FALSE(Enabled(kHostRoute));
    EXPECT_FALSE(PathValid(kHostRoute, kPCIePathTeardownPcie));
    EXPECT_FALSE(PathValid(kHostRoute, kPCIePathTeardownLane));
    EXPECT_TRUE(Enabled(kDeviceRoute));
    EXPECT_TRUE(PathValid(kDeviceRoute, kPCIePathTeardownLane));
}

TEST_F(PCIePathTeardown, AMissingAdapterEndsItBeforeAnyWrite)
{
    SetUpPath();
    TunnelingAdapters unknown{255, 255, 255, 255};
    tearDownPCIePath(AN_HOST_DFP1, kHostRoute, kDeviceRoute, unknown, m_NoHostHop, TEARDOWN_BOTH_ENDS);
    EXPECT_EQ(StatusOf("Error while tearing down PCIe path."), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Unable to find DFP lane adapter."));
    EXPECT_TRUE(Enabled(kHostRoute));

    tearDownPCIePath(AN_HUB_DFP1, kDeviceRoute, kHostRoute, m_Path, m_NoHostHop, TEARDOWN_BOTH_ENDS);
    EXPECT_TRUE(Logged("Unable to find host DFP lane adapter."));
}

TEST_F(PCIePathTeardown, OtherSetUpsOnlyCheckTheRecords)
{
    SetUpPath();
    tearDownPCIePath(AN_HOST_DFP2, kHostRoute, kDeviceRoute, m_Path, m_NoHostHop, TEARDOWN_BOTH_ENDS);
    EXPECT_TRUE(Enabled(kHostRoute));
    EXPECT_TRUE(PathValid(kHostRoute, kPCIePathTeardownPcie));
    EXPECT_FALSE(Logged("Error while tearing down PCIe path."));
}

} // namespace
