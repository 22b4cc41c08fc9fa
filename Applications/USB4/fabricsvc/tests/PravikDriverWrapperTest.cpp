// PravikDriverWrapper through the PCI-access seam against the bench's PCI tree.

#include "PciTestBench.h"

#include "benchsim/Bench.h"
#include "benchsim/pci/PciTree.h"
#include "fabricsvc/pci/PravikDriverWrapper.h"

#include <gtest/gtest.h>

namespace {

using pcitest::AccessCounts;

constexpr std::uint32_t kAllSegments = 0xFFFFFFFF;
constexpr std::uint32_t kCommand = 0x04;

class WrapperOnBench : public ::testing::Test
{
protected:
    std::uint32_t ReadDword(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset,
                            std::uint32_t& value)
    {
        return wrapper.Pravik_ReadPCI(bus, device, function, offset, sizeof value, &value);
    }

    ScopedBench bench = pcitest::PciBench().install();
    std::shared_ptr<AccessCounts> counts = std::make_shared<AccessCounts>();
    PravikDriverWrapper wrapper{pcitest::CountingFactory(counts)};
};

TEST_F(WrapperOnBench, KnowsNoDeviceBeforeTheFirstRescan)
{
    std::uint32_t dword0 = 0;
    EXPECT_EQ(ReadDword(0, 2, 0, 0, dword0), PravikDriverWrapper::kNoSuchFunction);
    EXPECT_EQ(wrapper.Pravik_WritePCI(0, 2, 0, kCommand, 0), PravikDriverWrapper::kNoSuchFunction);
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(ReadDword(0, 2, 0, 0, dword0), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(dword0, 0x12348086u);
}

TEST_F(WrapperOnBench, ReadsAndWritesConfigurationSpaceThroughTheSeam)
{
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    std::uint32_t header[4] = {};
    ASSERT_EQ(wrapper.Pravik_ReadPCI(0, 0x0d, 2, 0, sizeof header, header), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(header[0], 0x56781234u) << "the host interface's identity";
    EXPECT_EQ(header[2] >> 8, 0x0C0340u);

    ASSERT_EQ(wrapper.Pravik_WritePCI(0, 0x0d, 2, kCommand, 0x0006), PravikDriverWrapper::kSuccess);
    std::uint32_t command = 0;
    ASSERT_EQ(ReadDword(0, 0x0d, 2, kCommand, command), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(command & 0xFFFF, 0x0006u);
    const auto writes = bench->events().select([](const BenchEvent& e) {
        return e.kind == BenchEventKind::RegisterWrite && e.source == std::string("PCI tree");
    });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, (0x0du << 15) | (2u << 12) | kCommand);
}

TEST_F(WrapperOnBench, RefusesBadArgumentsBeforeTheAccessObjectIsAsked)
{
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    std::uint8_t buffer[16] = {};
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t length;
        void* buffer;
    };
    const Case reads[] = {
        {"no buffer", 0, 4, nullptr},
        {"offset off a dword", 0x102, 4, buffer},
        {"bytes past the space", 0xFFC, 8, buffer},
        {"offset past the space", 0x1000, 4, buffer},
        {"offset and length wrapping in 32 bits", 0xFFFFFFFC, 8, buffer},
        {"length wrapping in 32 bits", 4, 0xFFFFFFFC, buffer},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wrapper.Pravik_ReadPCI(0, 2, 0, c.offset, c.length, c.buffer), PravikDriverWrapper::kInvalidArgument);
    }
    for (std::uint32_t offset : {0x102u, 0x1000u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(wrapper.Pravik_WritePCI(0, 2, 0, offset, 0), PravikDriverWrapper::kInvalidArgument);
    }
    EXPECT_EQ(counts->reads, 0);
    EXPECT_EQ(counts->writes, 0);

    // The last dword of the space is in it.
    EXPECT_EQ(wrapper.Pravik_ReadPCI(0, 2, 0, 0xFFC, 4, buffer), PravikDriverWrapper::kSuccess);
}

TEST_F(WrapperOnBench, ReadsOnlyFunctionsOfTheSelectedSegment)
{
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    struct Case {
        std::uint32_t segment;
        std::uint32_t device;
        std::uint32_t status;
        std::uint32_t dword0;
    };
    const Case cases[] = {
        {kAllSegments, 0, PravikDriverWrapper::kSuccess, 0x00018086},
        {kAllSegments, 2, PravikDriverWrapper::kSuccess, 0x12348086}, // segment 0 comes first
        {0, 2, PravikDriverWrapper::kSuccess, 0x12348086},
        {1, 2, PravikDriverWrapper::kSuccess, 0x20028086},
        {1, 0, PravikDriverWrapper::kNoSuchFunction, 0},
        {2, 2, PravikDriverWrapper::kNoSuchFunction, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "segment " << c.segment << ", device " << c.device);
        ASSERT_EQ(wrapper.Pravik_SetPCIESegmentNum(c.segment), PravikDriverWrapper::kSuccess);
        std::uint32_t dword0 = 0;
        EXPECT_EQ(ReadDword(0, c.device, 0, 0, dword0), c.status);
        if (c.status == PravikDriverWrapper::kSuccess) {
            EXPECT_EQ(dword0, c.dword0);
        }
    }
}

TEST_F(WrapperOnBench, AnswersFourAfterFreeingItsAccessObjectUntilARescan)
{
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(wrapper.Pravik_FreeResources(), PravikDriverWrapper::kSuccess);
    std::uint32_t dword0 = 0;
    EXPECT_EQ(ReadDword(0, 2, 0, 0, dword0), PravikDriverWrapper::kAccessFailed);
    EXPECT_EQ(wrapper.Pravik_WritePCI(0, 2, 0, kCommand, 0), PravikDriverWrapper::kAccessFailed);
    EXPECT_EQ(wrapper.Pravik_SetPCIESegmentNum(0), PravikDriverWrapper::kSuccess) << "the record stays initialised";
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(ReadDword(0, 2, 0, 0, dword0), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(counts->opened, 3) << "one at construction, one per rescan";
}

//   00:07.0 root port --link-- 01:00.0 endpoint 8086:15eb
TEST_F(WrapperOnBench, SeesALinkGoDownAsAllOnesAndTheFunctionGoneAfterTheNextRescan)
{
    PciTree& tree = *bench->find<PciTree>();
    const PciAddress port = PciAddress::Parse("0000:00:07.0").value();
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    std::uint32_t dword0 = 0;
    ASSERT_EQ(ReadDword(1, 0, 0, 0, dword0), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(dword0, 0x15EB8086u);

    tree.setLinkUp(port, false);
    ASSERT_EQ(ReadDword(1, 0, 0, 0, dword0), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(dword0, 0xFFFFFFFFu);
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(ReadDword(1, 0, 0, 0, dword0), PravikDriverWrapper::kNoSuchFunction);

    tree.setLinkUp(port, true);
    EXPECT_EQ(ReadDword(1, 0, 0, 0, dword0), PravikDriverWrapper::kNoSuchFunction);
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(ReadDword(1, 0, 0, 0, dword0), PravikDriverWrapper::kSuccess);
}

TEST(WrapperSeam, FailsItsAccessesOnceItsBenchIsGone)
{
    auto counts = std::make_shared<AccessCounts>();
    std::unique_ptr<PravikDriverWrapper> wrapper;
    {
        ScopedBench bench = pcitest::PciBench().install();
        wrapper = std::make_unique<PravikDriverWrapper>(pcitest::CountingFactory(counts));
        ASSERT_EQ(wrapper->Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    }
    std::uint32_t dword0 = 0;
    EXPECT_EQ(wrapper->Pravik_ReadPCI(0, 2, 0, 0, 4, &dword0), PravikDriverWrapper::kAccessFailed);
    EXPECT_EQ(wrapper->Pravik_RescanPciBus(), PravikDriverWrapper::kAccessFailed);
}

TEST(WrapperSeam, TheDefaultPathIsTheBenchWhileOneServesTheProcess)
{
    ScopedBench bench = pcitest::PciBench().install();
    PravikDriverWrapper wrapper;
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);
    std::uint32_t dword0 = 0;
    ASSERT_EQ(wrapper.Pravik_ReadPCI(0, 0x0d, 2, 0, 4, &dword0), PravikDriverWrapper::kSuccess);
    EXPECT_EQ(dword0, 0x56781234u);
}

} // namespace
