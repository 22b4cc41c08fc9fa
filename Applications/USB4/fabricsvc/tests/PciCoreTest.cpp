// The core module over a wrapper on the bench's PCI tree.

#include "PciTestBench.h"

#include "benchsim/Bench.h"
#include "fabricsvc/pci/PciCore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pcitest::AccessCounts;

constexpr unsigned kCommandDword = 1;
// A bridge's prefetchable base, upper 32 bits: every bit writable.
constexpr unsigned kPrefetchableBaseUpperDword = 10;

class CoreOnBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(core::Core_Init(wrapper, 0), 1u);
        ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
    }

    ScopedBench bench = pcitest::PciBench().install();
    std::shared_ptr<AccessCounts> counts = std::make_shared<AccessCounts>();
    std::shared_ptr<PravikDriverWrapper> wrapper =
        std::make_shared<PravikDriverWrapper>(pcitest::CountingFactory(counts));
    pcitest::CoreReleaser release;
};

TEST(Core, RefusesEverythingBeforeItsInitialisationWithoutTouchingTheWrapper)
{
    ScopedBench bench = pcitest::PciBench().install();
    auto counts = std::make_shared<AccessCounts>();
    auto wrapper = std::make_shared<PravikDriverWrapper>(pcitest::CountingFactory(counts));
    ASSERT_EQ(wrapper->Pravik_RescanPciBus(), 0u);
    core::Core_Release();

    unsigned value = 0x5A5A5A5A;
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 0u);
    EXPECT_EQ(value, 0x5A5A5A5Au);
    EXPECT_EQ(core::Core_WritePciConfig32(0, 2, 0, kCommandDword, 0, 0xFFFFFFFF), 0u);
    EXPECT_EQ(core::Core_SetPCIESegmentNum(0), 0u);
    EXPECT_EQ(core::Core_RescanPCIBus(), 0u);
    void* list = &value;
    EXPECT_EQ(core::Core_CreateDeviceDescList(&list, 0x1234, 0), 0u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(counts->reads + counts->writes, 0);
}

TEST_F(CoreOnBench, InitialisesOnceUntilReleased)
{
    auto other = std::make_shared<PravikDriverWrapper>(pcitest::CountingFactory(counts));
    EXPECT_EQ(core::Core_Init(other, 0), 0u) << "a second initialisation";
    EXPECT_EQ(core::Core_Init(nullptr, 0), 0u);
    EXPECT_EQ(core::Core_Release(), 1u);
    EXPECT_EQ(core::Core_Release(), 1u);
    EXPECT_EQ(core::Core_Init(wrapper, 0), 1u);
}

TEST_F(CoreOnBench, ReadsAndWritesDwordsOnTheSelectedSegment)
{
    unsigned value = 0;
    ASSERT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 1u);
    EXPECT_EQ(value, 0x12348086u);
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 9, 0, 0, &value), 0u) << "no function there";

    ASSERT_EQ(core::Core_SetPCIESegmentNum(1), 1u);
    ASSERT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 1u);
    EXPECT_EQ(value, 0x20028086u);
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 0, 0, 0, &value), 0u) << "00:00.0 exists only in segment 0";

    ASSERT_EQ(core::Core_SetPCIESegmentNum(0), 1u);
    ASSERT_EQ(core::Core_WritePciConfig32(0, 2, 0, kCommandDword, 0x0002, 0xFFFFFFFF), 1u);
    ASSERT_EQ(core::Core_ReadPciConfig32(0, 2, 0, kCommandDword, &value), 1u);
    EXPECT_EQ(value & 0xFFFF, 0x0002u);
}

TEST_F(CoreOnBench, AMaskedWriteChangesOnlyTheMaskedBits)
{
    ASSERT_EQ(core::Core_WritePciConfig32(0, 7, 0, kPrefetchableBaseUpperDword, 0x11223344, 0xFFFFFFFF), 1u);
    const int readsBefore = counts->reads;
    ASSERT_EQ(core::Core_WritePciConfig32(0, 7, 0, kPrefetchableBaseUpperDword, 0xAABBCCDD, 0x0000FF00), 1u);
    EXPECT_EQ(counts->reads, readsBefore + 1) << "read, modify, write";
    unsigned value = 0;
    ASSERT_EQ(core::Core_ReadPciConfig32(0, 7, 0, kPrefetchableBaseUpperDword, &value), 1u);
    EXPECT_EQ(value, 0x1122CC44u);

    const int writesBefore = counts->writes;
    EXPECT_EQ(core::Core_WritePciConfig32(0, 9, 0, kCommandDword, 1, 0x0000FF00), 0u) << "the read fails";
    EXPECT_EQ(counts->writes, writesBefore);
}

TEST_F(CoreOnBench, RefusesDwordIndexesPastTheConfigurationSpaceBeforeAnyAccess)
{
    const int reads = counts->reads;
    const int writes = counts->writes;
    // 0x40000000 x 4 wraps to byte 0 in 32 bits, 0x40000001 to byte 4.
    for (unsigned index : {1024u, 0x40000000u, 0x40000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        unsigned value = 0x5A5A5A5A;
        EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, index, &value), 0u);
        EXPECT_EQ(value, 0x5A5A5A5Au);
        EXPECT_EQ(core::Core_WritePciConfig32(0, 2, 0, index, 0, 0xFFFFFFFF), 0u);
        EXPECT_EQ(core::Core_WritePciConfig32(0, 2, 0, index, 0, 0x0000FF00), 0u);
    }
    EXPECT_EQ(counts->reads, reads);
    EXPECT_EQ(counts->writes, writes);
    unsigned value = 0;
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 1023, &value), 1u) << "the last dword of the space";
}

TEST_F(CoreOnBench, ReleaseFreesTheAccessObjectAndReinitialiseOnlySetsTheFlag)
{
    ASSERT_EQ(core::Core_Release(), 1u);
    unsigned value = 0;
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 0u);
    core::Core_Reinitialize(true);
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 0u) << "the access object is still freed";
    ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 1u);
    core::Core_Reinitialize(false);
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 0u);
}

TEST_F(CoreOnBench, KeepsNoHostIdentity)
{
    EXPECT_EQ(core::getSelectedHostDeviceVendorID(), 0xFFFFFFFFu);
}

TEST_F(CoreOnBench, HeaderSearchesReadTheFunctionWithTheDeviceIdentifier)
{
    ASSERT_EQ(core::getSelectedPCIHeader(0x15EA), 1u);
    std::uint32_t selected[4];
    std::memcpy(selected, core::getSelectedDevicePCIHeader(), sizeof selected);
    EXPECT_EQ(selected[0], 0x15EA8086u);
    EXPECT_EQ(selected[2] >> 24, 0u) << "class of an endpoint without one";

    std::uint32_t header[4] = {};
    ASSERT_EQ(core::getPCIHeader(0x15EB, header, 0, sizeof header), 1u);
    EXPECT_EQ(header[0], 0x15EB8086u) << "found behind the root port";
    std::uint32_t command = 0;
    ASSERT_EQ(core::getPCIHeader(0x5678, &command, 4, 4), 1u);
    EXPECT_EQ(command >> 16, 0x0010u) << "the host interface's status: a capability list";

    std::uint32_t untouched = 0x5A5A5A5A;
    EXPECT_EQ(core::getPCIHeader(0xBEEF, &untouched, 0, 4), 1u) << "no function has the identifier";
    EXPECT_EQ(untouched, 0x5A5A5A5Au);
}

TEST_F(CoreOnBench, AHeaderReadPastTheConfigurationSpaceFailsBeforeAnyAccess)
{
    std::uint8_t buffer[16] = {};
    const int reads = counts->reads;
    EXPECT_EQ(core::getPCIHeader(0x1234, buffer, 0xFF8, 16), 0u);
    EXPECT_EQ(core::getPCIHeader(0x1234, buffer, 0xFFFFFFF0, 0x20), 0u);
    EXPECT_EQ(counts->reads, reads);
    EXPECT_EQ(core::getPCIHeader(0x1234, buffer, 0xFF0, 16), 1u);
}

TEST_F(CoreOnBench, ScansEveryPresentFunctionOfTheSegmentInBusOrder)
{
    std::vector<PravikPCIDeviceLocation>& list = core::DeviceLocations();
    ASSERT_EQ(core::scanPCIBus(list), 1u);
    std::vector<std::uint32_t> found;
    for (PravikPCIDeviceLocation at : list)
        found.push_back(at.value);
    const std::vector<std::uint32_t> expected{
        PravikPCIDeviceLocation::Of(0, 0, 0).value, PravikPCIDeviceLocation::Of(0, 2, 0).value,
        PravikPCIDeviceLocation::Of(0, 3, 0).value, PravikPCIDeviceLocation::Of(0, 7, 0).value,
        PravikPCIDeviceLocation::Of(0, 0x0d, 2).value, PravikPCIDeviceLocation::Of(1, 0, 0).value};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(list[4].Device(), 0x0du);
    EXPECT_EQ(list[4].Function(), 2u);
    EXPECT_EQ(core::Core_Release(), 1u);
    EXPECT_TRUE(core::DeviceLocations().empty());
}

struct FindCase {
    const char* name;
    std::vector<std::uint16_t> wanted;
    std::uint32_t found;                // 0: none
    std::uint16_t selectedHeaderDevice; // 0: left as it was
};

// Walk order: 00:00.0 0001, 00:02.0 1234, 00:03.0 15ea, 00:07.0 0007, 00:0d.2 5678, 01:00.0 15eb.
const FindCase kFindCases[] = {
    {"later preferred match wins", {0x1234, 0x15EB}, (PravikPCIDeviceLocation::Of(1, 0, 0).value << 16) | 5, 0x15EA},
    {"first of two ordinary matches stays", {0x0007, 0x1234}, (PravikPCIDeviceLocation::Of(0, 2, 0).value << 16) | 1,
     0},
    {"one match", {0x5678}, (PravikPCIDeviceLocation::Of(0, 0x0d, 2).value << 16) | 4, 0},
    {"no match", {0xBEEF}, 0, 0},
};

class FindPciDevice : public CoreOnBench, public ::testing::WithParamInterface<FindCase>
{
};

TEST_P(FindPciDevice, SelectsALocationFromTheSearchList)
{
    ASSERT_EQ(core::scanPCIBus(core::DeviceLocations()), 1u);
    std::memset(core::getSelectedDevicePCIHeader(), 0, 16);
    void* list = nullptr;
    ASSERT_EQ(core::Core_CreateDeviceDescList(&list, GetParam().wanted.front(), 0), 1u);
    for (std::size_t i = 1; i < GetParam().wanted.size(); ++i)
        ASSERT_EQ(core::Core_AddItemToDeviceDescList(list, GetParam().wanted[i], 0), 1u);

    std::uint32_t result = 0xDEAD;
    EXPECT_EQ(core::Core_FindPciDevice(list, &result), GetParam().found != 0 ? 1u : 0u);
    EXPECT_EQ(result, GetParam().found != 0 ? GetParam().found : 0xDEADu);
    std::uint16_t headerDevice = 0;
    std::memcpy(&headerDevice, core::getSelectedDevicePCIHeader() + 2, 2);
    EXPECT_EQ(headerDevice, GetParam().selectedHeaderDevice);
    EXPECT_EQ(core::Core_FreeDeviceDescList(list), 1u);
}

INSTANTIATE_TEST_SUITE_P(Core, FindPciDevice, ::testing::ValuesIn(kFindCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST_F(CoreOnBench, FindsNothingWithoutAListAScanOrAResultPlace)
{
    void* list = nullptr;
    ASSERT_EQ(core::Core_CreateDeviceDescList(&list, 0x1234, 0), 1u);
    std::uint32_t result = 0;
    EXPECT_EQ(core::Core_FindPciDevice(list, &result), 0u) << "the location list is empty until a scan";
    ASSERT_EQ(core::scanPCIBus(core::DeviceLocations()), 1u);
    EXPECT_EQ(core::Core_FindPciDevice(nullptr, &result), 0u);
    EXPECT_EQ(core::Core_FindPciDevice(list, nullptr), 0u);
    EXPECT_EQ(core::Core_FindPciDevice(list, &result), 1u);
    EXPECT_EQ(core::Core_FreeDeviceDescList(list), 1u);
}

TEST_F(CoreOnBench, SearchListsAreBuiltAndFreedNodeByNode)
{
    EXPECT_EQ(core::Core_AddItemToDeviceDescList(nullptr, 1, 2), 0u);
    EXPECT_EQ(core::Core_FreeDeviceDescList(nullptr), 0u);
    EXPECT_EQ(core::Core_CreateDeviceDescList(nullptr, 1, 2), 0u);
    void* list = nullptr;
    ASSERT_EQ(core::Core_CreateDeviceDescList(&list, 1, 2), 1u);
    ASSERT_EQ(core::Core_AddItemToDeviceDescList(list, 3, 4), 1u);
    ASSERT_EQ(core::Core_AddItemToDeviceDescList(list, 5, 6), 1u);
    std::vector<std::pair<int, int>> nodes;
    for (auto* node = static_cast<PciDeviceDesc*>(list); node != nullptr; node = node->next)
        nodes.emplace_back(node->deviceId, node->secondId);
    EXPECT_EQ(nodes, (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(core::Core_FreeDeviceDescList(list), 1u);
}

TEST(CoreFault, AHeaderReadThatFailsMakesTheSearchFail)
{
    // [Host] with the fault: every function answers its identity and aborts
    // every other read.
    ScopedBench faulty = pcitest::PciBench().fault("pci_tree.header.unreadable").install();
    pcitest::CoreReleaser release;
    ASSERT_EQ(core::Core_Init(std::make_shared<PravikDriverWrapper>(), 0), 1u);
    ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
    std::uint32_t header[4] = {};
    EXPECT_EQ(core::getPCIHeader(0x15EB, header, 0, sizeof header), 0u);
    EXPECT_EQ(core::getSelectedPCIHeader(0x15EA), 0u);
    unsigned value = 0;
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, 0, &value), 1u) << "the identity still reads";
    EXPECT_EQ(core::Core_ReadPciConfig32(0, 2, 0, kCommandDword, &value), 0u);
}

} // namespace
