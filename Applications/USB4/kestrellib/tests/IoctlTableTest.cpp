// Each I/O control through the device-control seam against a bench: its
// request number, the record bytes the driver receives, its result and status.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "KestrelTestSupport.h"
#include "benchsim/BenchBuilder.h"
#include "groundwork/ByteOrder.h"
#include "benchsim/hostif/HostInterface.h"
#include "kestrellib/KestrelLib.h"

namespace {

using namespace hostif;
using kestreltest::KestrelTest;
using kestreltest::RecordingDevice;

// A record as the driver's interface lays it out, built field by field.
class Record
{
public:
    Record& u32(std::uint32_t value)
    {
        std::uint8_t bytes[4];
        byteorder::PutLe(bytes, value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
        return *this;
    }
    Record& u64(std::uint64_t value)
    {
        std::uint8_t bytes[8];
        byteorder::PutLe(bytes, value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 8);
        return *this;
    }
    Record& zeros(std::size_t count)
    {
        m_Bytes.insert(m_Bytes.end(), count, 0);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return m_Bytes; }

private:
    std::vector<std::uint8_t> m_Bytes;
};

std::uint64_t Address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

void* Pointer(std::uint64_t address)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

// Members are public: the table's calls reach them.
class IoctlsOnABench : public KestrelTest
{
public:
    IoctlsOnABench()
        : m_Bench(BenchBuilder().host().install()), m_Hi(*m_Bench->find<HostInterface>()),
          m_Device(KestrelDevice::ForProcess()), m_Library(m_Device)
    {
        EXPECT_EQ(m_Library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
        EXPECT_EQ(m_Library.KESTRELDRV_AllocateNonPagedMemory(256, 64, &m_Block, &m_Physical), KESTREL_STATUS_SUCCESS);
        m_Device.m_Controls.clear();
    }

    // One past the last byte of the block the driver allocated for m_Block.
    std::uint64_t BlockEnd() const
    {
        const hostif::DmaStore::Block block = m_Hi.dma().blocks().front();
        return block.kernel + block.size;
    }

    ScopedBench m_Bench;
    HostInterface& m_Hi;
    RecordingDevice m_Device;
    KestrelLib m_Library;
    void* m_Block = nullptr;
    std::uint64_t m_Physical = 0;
    std::uint8_t m_Buffer[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
};

struct ControlCase {
    const char* name;
    std::function<KESTREL_STATUS(IoctlsOnABench&)> call;
    unsigned long request;
    std::function<Record(IoctlsOnABench&)> record; // the bytes the driver receives
    KESTREL_STATUS status;
    std::function<void(IoctlsOnABench&)> check; // what the call changed
};

// The record of a request without one.
Record None()
{
    return Record();
}

TEST_F(IoctlsOnABench, EachControlCarriesItsNumberAndRecord)
{
    std::uint64_t count = 99;
    void* mapped = Pointer(1);
    std::uint32_t value = 0;
    std::uint64_t base = 0;
    std::uint32_t length = 0;
    void* allocated = nullptr;
    std::uint64_t physical = 0;
    const std::uint64_t window = m_Hi.windowBase();
    const ControlCase cases[] = {
        {"enable interrupt acknowledgement",
         [](IoctlsOnABench& t) { t.m_Hi.setInterruptAck(false); return t.m_Library.KESTRELDRV_EnableIntAck(); },
         0x7081, [](IoctlsOnABench&) { return None(); }, KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) { EXPECT_TRUE(t.m_Hi.interruptAck()); }},
        {"disable interrupt acknowledgement", [](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_DisableIntAck(); },
         0x7082, [](IoctlsOnABench&) { return None(); }, KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) { EXPECT_FALSE(t.m_Hi.interruptAck()); }},
        {"transmit ring counter",
         [&](IoctlsOnABench& t) {
             t.m_Hi.setInterruptAck(true);
             t.m_Hi.writeRegister(INTERRUPT_MASK, 0xFFFFFFFF);
             t.m_Hi.raiseInterrupt(InterruptType::TxRing, 2);
             return t.m_Library.KESTRELDRV_GetTxRingINTCounter(2, &count);
         },
         0xC0087085, [](IoctlsOnABench&) { return Record().u32(2).u32(0); }, KESTREL_STATUS_SUCCESS,
         [&](IoctlsOnABench&) { EXPECT_EQ(count, 1u); }},
        {"receive ring counter", [&](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_GetRxRingINTCounter(3, &count); },
         0x7090, [](IoctlsOnABench&) { return Record().u32(3).u32(0); }, KESTREL_STATUS_SUCCESS,
         [&](IoctlsOnABench&) { EXPECT_EQ(count, 0u); }},
        {"counter of a ring the host interface lacks",
         [&](IoctlsOnABench& t) { count = 99; return t.m_Library.KESTRELDRV_GetTxRingINTCounter(12, &count); },
         0xC0087085, [](IoctlsOnABench&) { return Record().u32(12).u32(0); }, KESTREL_STATUS_ILLEGAL_PARAMETER,
         [&](IoctlsOnABench&) { EXPECT_EQ(count, 99u) << "no output on failure"; }},
        {"clear counters",
         [](IoctlsOnABench& t) {
             t.m_Hi.writeRegister(INTERRUPT_MASK, 0xFFFFFFFF);
             t.m_Hi.raiseInterrupt(InterruptType::TxRing, 0);
             return t.m_Library.KESTRELDRV_ClearCounters();
         },
         0x7089, [](IoctlsOnABench&) { return None(); }, KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) { EXPECT_EQ(t.m_Hi.interruptCount(RingDirection::Tx, 0), 0u); }},
        {"map a physical address, accepted with no effect",
         [&](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_MapPhysAddr(0x12345000, 0x1000, &mapped); },
         0xC01870A0, [](IoctlsOnABench&) { return Record().u64(0x12345000).u32(0x1000).u32(0).u64(0); },
         KESTREL_STATUS_SUCCESS, [&](IoctlsOnABench&) { EXPECT_EQ(mapped, nullptr); }},
        {"unmap, accepted with no effect",
         [](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_UnMapPhysAddr(Pointer(0x7000), 0x1000); },
         0xC01070A1, [](IoctlsOnABench&) { return Record().u64(0x7000).u32(0x1000).u32(0); }, KESTREL_STATUS_SUCCESS,
         nullptr},
        {"copy user to kernel",
         [](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_MemCpyUserToKernel(t.m_Block, t.m_Buffer, 16); },
         0xC01870A2, [](IoctlsOnABench& t) { return Record().u64(Address(t.m_Buffer)).u64(Address(t.m_Block)).u32(16).u32(0); },
         KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) {
             std::uint8_t seen[16];
             ASSERT_TRUE(t.m_Hi.dma().readPhysical(t.m_Physical, seen));
             EXPECT_EQ(std::memcmp(seen, t.m_Buffer, 16), 0);
         }},
        {"copy kernel to user",
         [](IoctlsOnABench& t) {
             const std::uint8_t bytes[3] = {0xA, 0xB, 0xC};
             t.m_Hi.dma().writePhysical(t.m_Physical + 5, bytes);
             return t.m_Library.KESTRELDRV_MemCpyKernelToUser(t.m_Buffer, static_cast<char*>(t.m_Block) + 5, 3);
         },
         0xC01870A3,
         [](IoctlsOnABench& t) { return Record().u64(Address(t.m_Buffer)).u64(Address(t.m_Block) + 5).u32(3).u32(0); },
         KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) {
             EXPECT_EQ(t.m_Buffer[0], 0xA);
             EXPECT_EQ(t.m_Buffer[2], 0xC);
             EXPECT_EQ(t.m_Buffer[3], 4) << "no byte more";
         }},
        {"copy past the block the driver handed out",
         [](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_MemCpyKernelToUser(t.m_Buffer, Pointer(t.BlockEnd() - 8), 16); },
         0xC01870A3,
         [](IoctlsOnABench& t) { return Record().u64(Address(t.m_Buffer)).u64(t.BlockEnd() - 8).u32(16).u32(0); },
         KESTREL_STATUS_ILLEGAL_PARAMETER, nullptr},
        {"allocate",
         [&](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_AllocateNonPagedMemory(100, 32, &allocated, &physical); },
         0xC01870A4, [](IoctlsOnABench&) { return Record().u32(132).u32(static_cast<std::uint32_t>(getpid())).u64(0).u64(0); },
         KESTREL_STATUS_SUCCESS,
         [&](IoctlsOnABench&) {
             EXPECT_EQ(physical % 32, 0u);
             EXPECT_NE(allocated, nullptr);
         }},
        {"release",
         [](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_ReleaseNonPagedMemory(t.m_Block); },
         0xC01870A5,
         [](IoctlsOnABench& t) {
             const DmaAllocationRecord& first = t.m_Library.Allocations().front();
             return Record().u64(Address(t.m_Block) - first.alignmentOffset).u32(first.alignmentOffset).zeros(12);
         },
         KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) {
             for (const DmaAllocationRecord& record : t.m_Library.Allocations())
                 EXPECT_NE(record.alignedAddress, Address(t.m_Block));
         }},
        {"write a dword under a mask",
         [&](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_WriteKernelDword(Pointer(window + RX_RING_PDF_MASKS), 0x12345678, 0xFFFF0000); },
         0xC01070A9, [&](IoctlsOnABench&) { return Record().u64(window + RX_RING_PDF_MASKS).u32(0x12345678).u32(0xFFFF0000); },
         KESTREL_STATUS_SUCCESS,
         [](IoctlsOnABench& t) { EXPECT_EQ(t.m_Hi.peekRegister(RX_RING_PDF_MASKS), 0x12340000u); }},
        {"read a dword",
         [&](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_ReadKernelDword(Pointer(window + CAPABILITIES), &value); },
         0xC01070AA, [&](IoctlsOnABench&) { return Record().u64(window + CAPABILITIES).u32(0).u32(0); },
         KESTREL_STATUS_SUCCESS, [&](IoctlsOnABench&) { EXPECT_EQ(value & CAPABILITIES_TOTAL_PATHS_MASK, 12u); }},
        {"register window",
         [&](IoctlsOnABench& t) { return t.m_Library.KESTRELDRV_GetVirtualBaseAddr(&base, &length); },
         0x801070AB, [](IoctlsOnABench&) { return Record().u64(0).u32(0).u32(0); }, KESTREL_STATUS_SUCCESS,
         [&](IoctlsOnABench& t) {
             EXPECT_EQ(base, t.m_Hi.windowBase());
             EXPECT_EQ(length, kMinWindowSize);
         }},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Device.m_Controls.clear();
        // The record is read before the call: a release's record names the allocation it removes.
        const Record expected = c.record(*this);
        EXPECT_EQ(c.call(*this), c.status);
        ASSERT_EQ(m_Device.m_Controls.size(), 1u);
        EXPECT_EQ(m_Device.m_Controls[0].request, c.request);
        EXPECT_EQ(m_Device.m_Controls[0].recordIn, expected.bytes());
        if (c.check)
            c.check(*this);
    }
}

TEST_F(IoctlsOnABench, TheRegisterWindowEndsAtItsLastDword)
{
    std::uint64_t base = 0;
    std::uint32_t length = 0;
    ASSERT_EQ(m_Library.KESTRELDRV_GetVirtualBaseAddr(&base, &length), KESTREL_STATUS_SUCCESS);
    std::uint32_t value = 0;
    EXPECT_EQ(m_Library.KESTRELDRV_ReadKernelDword(Pointer(base + length - 4), &value), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(m_Library.KESTRELDRV_WriteKernelDword(Pointer(base + length - 4), 1, 1), KESTREL_STATUS_SUCCESS);
    value = 7;
    EXPECT_EQ(m_Library.KESTRELDRV_ReadKernelDword(Pointer(base + length), &value), KESTREL_STATUS_ILLEGAL_PARAMETER);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(m_Library.KESTRELDRV_WriteKernelDword(Pointer(base + length), 1, 1), KESTREL_STATUS_ILLEGAL_PARAMETER);
    EXPECT_EQ(m_Library.KESTRELDRV_ReadKernelDword(Pointer(base - 4), &value), KESTREL_STATUS_ILLEGAL_PARAMETER);
}

TEST_F(IoctlsOnABench, DmaCopiesOfOddSizesGoBothWays)
{
    void* block = nullptr;
    std::uint64_t physical = 0;
    ASSERT_EQ(m_Library.KESTRELDRV_AllocateNonPagedMemory(5000, 64, &block, &physical), KESTREL_STATUS_SUCCESS);
    for (const std::uint32_t size : {1u, 3u, 13u, 4095u, 4097u, 5000u}) {
        std::vector<std::uint8_t> out(size), in(size, 0);
        for (std::uint32_t i = 0; i < size; ++i)
            out[i] = static_cast<std::uint8_t>(i * 7 + size);
        void* at = static_cast<char*>(block) + (5000 - size);
        ASSERT_EQ(m_Library.KESTRELDRV_MemCpyUserToKernel(at, out.data(), size), KESTREL_STATUS_SUCCESS) << size;
        ASSERT_EQ(m_Library.KESTRELDRV_MemCpyKernelToUser(in.data(), at, size), KESTREL_STATUS_SUCCESS) << size;
        EXPECT_EQ(in, out) << size;
    }
    std::uint8_t byte = 0;
    const hostif::DmaStore::Block driven = m_Hi.dma().blocks().back();
    EXPECT_EQ(m_Library.KESTRELDRV_MemCpyKernelToUser(&byte, Pointer(driven.kernel + driven.size - 1), 1),
              KESTREL_STATUS_SUCCESS)
        << "the block's last byte";
    EXPECT_EQ(m_Library.KESTRELDRV_MemCpyKernelToUser(&byte, Pointer(driven.kernel + driven.size), 1),
              KESTREL_STATUS_ILLEGAL_PARAMETER)
        << "one byte past the block";
    EXPECT_EQ(m_Library.KESTRELDRV_MemCpyKernelToUser(&byte, Pointer(0xFFFF800000000000ULL), 1),
              KESTREL_STATUS_ILLEGAL_PARAMETER)
        << "no block at all";
}

TEST_F(IoctlsOnABench, AlignmentMovesBothAddressesByTheSameOffset)
{
    // The bench's blocks start 0x10 past a 64-byte boundary: alignment 64 needs 0x30 more.
    void* block = nullptr;
    std::uint64_t physical = 0;
    ASSERT_EQ(m_Library.KESTRELDRV_AllocateNonPagedMemory(100, 64, &block, &physical), KESTREL_STATUS_SUCCESS);
    const hostif::DmaStore::Block driven = m_Hi.dma().blocks().back();
    EXPECT_EQ(physical, driven.physical + 0x30);
    EXPECT_EQ(Address(block), driven.kernel + 0x30);
    EXPECT_EQ(m_Library.Allocations().back().alignmentOffset, 0x30u);
    // The aligned kernel address and physical address denote the same byte.
    const std::uint8_t marker = 0x5A;
    ASSERT_EQ(m_Library.KESTRELDRV_MemCpyUserToKernel(block, const_cast<std::uint8_t*>(&marker), 1), KESTREL_STATUS_SUCCESS);
    std::uint8_t seen = 0;
    ASSERT_TRUE(m_Hi.dma().readPhysical(physical, std::span<std::uint8_t>(&seen, 1)));
    EXPECT_EQ(seen, marker);
}

TEST_F(IoctlsOnABench, InterruptCountersFollowAcknowledgementAndClear)
{
    m_Hi.writeRegister(INTERRUPT_MASK, 0xFFFFFFFF);
    std::uint64_t tx = 0, rx = 0;
    m_Hi.raiseInterrupt(InterruptType::TxRing, 1);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 1);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 1);
    ASSERT_EQ(m_Library.KESTRELDRV_GetTxRingINTCounter(1, &tx), KESTREL_STATUS_SUCCESS);
    ASSERT_EQ(m_Library.KESTRELDRV_GetRxRingINTCounter(1, &rx), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(tx, 1u);
    EXPECT_EQ(rx, 2u);

    ASSERT_EQ(m_Library.KESTRELDRV_DisableIntAck(), KESTREL_STATUS_SUCCESS);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 1);
    ASSERT_EQ(m_Library.KESTRELDRV_GetRxRingINTCounter(1, &rx), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(rx, 2u) << "not acknowledged, not counted";

    ASSERT_EQ(m_Library.KESTRELDRV_EnableIntAck(), KESTREL_STATUS_SUCCESS);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 1);
    ASSERT_EQ(m_Library.KESTRELDRV_GetRxRingINTCounter(1, &rx), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(rx, 3u);

    ASSERT_EQ(m_Library.KESTRELDRV_ClearCounters(), KESTREL_STATUS_SUCCESS);
    ASSERT_EQ(m_Library.KESTRELDRV_GetTxRingINTCounter(1, &tx), KESTREL_STATUS_SUCCESS);
    ASSERT_EQ(m_Library.KESTRELDRV_GetRxRingINTCounter(1, &rx), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 0u);
}

} // namespace
