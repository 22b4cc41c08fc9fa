#include "HostInterfaceBench.h"

#include "fabricsvc/hostif/RegisterMap.h"

#include <functional>

namespace {

class KestrelMngTest : public HostInterfaceTest
{
protected:
    KestrelMngTest() { Open(); }
};

const std::string kUnimplemented = "Kestrel.sys Error:  Unimplemented IOCTL call";

TEST_F(KestrelMngTest, ReadsTheRingCountOnce)
{
    EXPECT_EQ(m_mng.TotalRings(), 12u);
}

// Every operation that takes a ring number, with its own wording of the refusal.
TEST_F(KestrelMngTest, ARingBeyondTheReportedCountIsRefused)
{
    struct Case
    {
        const char* refusal; // for ring 12
        std::function<void(std::uint32_t)> call;
        bool servedForRing11;
    };
    const Case cases[] = {
        {"HI Mng error ringNum(12) >= MaxRingNum(12)",
         [&](std::uint32_t r) { m_mng.GetIMRegisterOffset(USB4_INTERRUPT_RX_RING, r); }, true},
        {"Invalid ringNum (12) MaxRingNum=12",
         [&](std::uint32_t r) { m_mng.GetIMRegisterBitIndex(USB4_INTERRUPT_RX_RING, r); }, true},
        {"Invalid ringNum (12) MaxRingNum=12",
         [&](std::uint32_t r) { m_mng.ReadInterruptMaskingValue(USB4_INTERRUPT_TX_RING, r); }, true},
        {"Invalid ringNum (12) MaxRingNum=12",
         [&](std::uint32_t r) { m_mng.WriteInterruptMaskingValue(USB4_INTERRUPT_TX_RING, r, true); }, true},
        {"Invalid ringNum (12) MaxRingNum=12",
         [&](std::uint32_t r) { m_mng.GetInterruptsCounter(USB4_INTERRUPT_TX_RING, r); }, true},
        {"Invalid ringNum (12) MaxRingNum=12", [&](std::uint32_t r) { m_mng.GetPacketsCounter(USB4_RING_TX, r); },
         false},
        {"Invalid ringNum (12) MaxRingNum=12", [&](std::uint32_t r) { m_mng.GetBytesCounter(USB4_RING_RX, r); },
         false},
        {"Invalid rxRingNum (12) MaxRingNum=12", [&](std::uint32_t r) { m_mng.GetRxCRCCounter(r); }, false},
        {"Invalid rxRingNum (12) MaxRingNum=12", [&](std::uint32_t r) { m_mng.GetRxBOCounter(r); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(ThrownText([&] { c.call(12); }), c.refusal);
        EXPECT_EQ(ThrownText([&] { c.call(11); }), c.servedForRing11 ? "" : kUnimplemented);
    }
}

TEST_F(KestrelMngTest, InterruptMaskBitsFollowEachOtherByTypeAndRing)
{
    // R = 12: the receive interrupt of ring 3 is bit 15 of the first mask
    // register, the nearly-empty interrupt of ring 11 bit 3 of the second.
    EXPECT_EQ(m_mng.GetIMRegisterOffset(USB4_INTERRUPT_RX_RING, 3), hi_regs::INTERRUPT_MASK);
    EXPECT_EQ(m_mng.GetIMRegisterBitIndex(USB4_INTERRUPT_RX_RING, 3), 15u);
    EXPECT_EQ(m_mng.GetIMRegisterOffset(USB4_INTERRUPT_RX_RING_NEARLY_EMPTY, 11), hi_regs::INTERRUPT_MASK + 4);
    EXPECT_EQ(m_mng.GetIMRegisterBitIndex(USB4_INTERRUPT_RX_RING_NEARLY_EMPTY, 11), 3u);

    m_hi.writeRegister(hi_regs::INTERRUPT_MASK, 0x00000101);
    m_mng.WriteInterruptMaskingValue(USB4_INTERRUPT_RX_RING, 3, true);
    m_mng.WriteInterruptMaskingValue(USB4_INTERRUPT_RX_RING_NEARLY_EMPTY, 11, true);
    EXPECT_EQ(m_hi.peekRegister(hi_regs::INTERRUPT_MASK), 0x00008101u) << "the other bits stay";
    EXPECT_EQ(m_hi.peekRegister(hi_regs::INTERRUPT_MASK + 4), 0x00000008u);
    EXPECT_TRUE(m_mng.ReadInterruptMaskingValue(USB4_INTERRUPT_RX_RING, 3));
    EXPECT_FALSE(m_mng.ReadInterruptMaskingValue(USB4_INTERRUPT_TX_RING, 3));
    m_mng.WriteInterruptMaskingValue(USB4_INTERRUPT_RX_RING, 3, false);
    EXPECT_EQ(m_hi.peekRegister(hi_regs::INTERRUPT_MASK), 0x00000101u);
}

TEST_F(KestrelMngTest, InterruptTypesBeyondTwoAreRefused)
{
    const auto bad = static_cast<EUsb4InterruptType>(3);
    EXPECT_EQ(ThrownText([&] { m_mng.GetIMRegisterOffset(bad, 0); }), "Invalid interrupt type (3)");
    EXPECT_EQ(ThrownText([&] { m_mng.GetIMRegisterBitIndex(bad, 0); }), "Invalid interruptType 3");
    EXPECT_EQ(ThrownText([&] { m_mng.GetInterruptsCounter(bad, 0); }), "Invalid interruptType 3");
    EXPECT_EQ(ThrownText([&] { m_mng.GetInterruptsTotalCounter(bad); }), "Invalid interruptType 3");
    EXPECT_EQ(ThrownText([&] { m_mng.ReadInterruptStatusRegister(static_cast<EUsb4InterruptStatusRegisters>(3)); }),
              "Invalid ISR 3");
    EXPECT_EQ(ThrownText([&] { m_mng.GetPacketsCounter(static_cast<EUsb4RingType>(2), 0); }), "Invalid ringType 2");
    EXPECT_EQ(ThrownText([&] { m_mng.GetBytesTotalCounter(static_cast<EUsb4RingType>(2)); }), "Invalid ringType 2");
}

TEST_F(KestrelMngTest, CountsTheInterruptsTheDriverAcknowledged)
{
    m_mng.ClearInterruptsCounters();
    m_mng.WriteInterruptMaskingValue(USB4_INTERRUPT_TX_RING, 2, true);
    m_mng.WriteInterruptMaskingValue(USB4_INTERRUPT_RX_RING, 2, true);
    m_hi.raiseInterrupt(hostif::InterruptType::TxRing, 2);
    m_hi.raiseInterrupt(hostif::InterruptType::TxRing, 2);
    m_hi.raiseInterrupt(hostif::InterruptType::RxRing, 2);
    EXPECT_EQ(m_mng.GetInterruptsCounter(USB4_INTERRUPT_TX_RING, 2), 2u);
    EXPECT_EQ(m_mng.GetInterruptsCounter(USB4_INTERRUPT_RX_RING, 2), 1u);

    // Without acknowledgement the interrupt stays pending in its status register.
    m_mng.DisableInterruptsAck();
    m_hi.raiseInterrupt(hostif::InterruptType::RxRing, 2);
    EXPECT_EQ(m_mng.GetInterruptsCounter(USB4_INTERRUPT_RX_RING, 2), 1u);
    EXPECT_EQ(m_mng.ReadInterruptStatusRegister(USB4_INTERRUPT_STATUS_REGISTER_0), 1u << (2 + 12));
    EXPECT_EQ(m_mng.ReadInterruptStatusRegister(USB4_INTERRUPT_STATUS_REGISTER_0), 0u) << "cleared by the read";
    m_mng.EnableInterruptsAck();
    EXPECT_TRUE(m_hi.interruptAck());

    m_mng.ClearInterruptsCounters();
    EXPECT_EQ(m_mng.GetInterruptsCounter(USB4_INTERRUPT_TX_RING, 2), 0u);
}

TEST_F(KestrelMngTest, CountersTheDriverDoesNotServeFailWithItsText)
{
    const std::function<void()> calls[] = {
        [&] { m_mng.GetInterruptsCounter(USB4_INTERRUPT_RX_RING_NEARLY_EMPTY, 0); },
        [&] { m_mng.GetInterruptsTotalCounter(USB4_INTERRUPT_TX_RING); },
        [&] { m_mng.GetInterruptsTotalCounter(USB4_INTERRUPT_RX_RING_NEARLY_EMPTY); },
        [&] { m_mng.GetPacketsCounter(USB4_RING_TX, 0); },
        [&] { m_mng.GetBytesCounter(USB4_RING_RX, 0); },
        [&] { m_mng.GetPacketsTotalCounter(USB4_RING_RX); },
        [&] { m_mng.GetBytesTotalCounter(USB4_RING_TX); },
        [&] { m_mng.GetRxCRCCounter(0); },
        [&] { m_mng.GetRxBOCounter(0); },
        [&] { m_mng.GetRxCRCTotalCounter(); },
        [&] { m_mng.GetRxBOTotalCounter(); },
        [&] { m_mng.GetInterruptModeNumeric(); },
        [&] { m_mng.GetInterruptMode(); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(ThrownText(calls[i]), kUnimplemented) << "call " << i;
}

TEST_F(KestrelMngTest, CopiesToAndFromDmaMemory)
{
    void* block = nullptr;
    std::uint64_t physical = 0;
    m_mng.AllocateNonPagedMemory(256, 64, &physical, &block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(physical % 64, 0u);
    // An odd length, as a received packet may have.
    std::uint8_t out[7] = {1, 2, 3, 4, 5, 6, 7};
    std::uint8_t back[7] = {};
    m_mng.MemCpyUserToKernel(block, out, sizeof out);
    m_mng.MemCpyKernelToUser(back, block, sizeof back);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 7), std::vector<std::uint8_t>(out, out + 7));
    m_mng.ReleaseNonPagedMemory(block);
    EXPECT_EQ(ThrownText([&] { m_mng.ReleaseNonPagedMemory(block); }), "Kestrel.sys Error:  Illegal parameter");
    EXPECT_EQ(ThrownText([&] { m_mng.MemCpyKernelToUser(back, block, 4); }), "Kestrel.sys Error:  Illegal parameter");
}

TEST_F(KestrelMngTest, ArgumentChecksThrowWithTheLastErrorText)
{
    std::uint32_t value = 0;
    void* block = nullptr;
    std::uint64_t physical = 0;
    const std::string expected = "Kestrel.sys Error:  " + LastError();
    const std::uint64_t mark = m_bench->events().mark();
    EXPECT_EQ(ThrownText([&] { m_mng.WriteRegister(nullptr, 1, 1); }), expected);
    EXPECT_EQ(ThrownText([&] { m_mng.ReadRegister(nullptr, &value); }), expected);
    EXPECT_EQ(ThrownText([&] { m_mng.AllocateNonPagedMemory(0, 64, &physical, &block); }), expected);
    EXPECT_EQ(ThrownText([&] { m_mng.AllocateNonPagedMemory(64, 64, &physical, nullptr); }), expected);
    EXPECT_EQ(ThrownText([&] { m_mng.ReleaseNonPagedMemory(nullptr); }), expected);
    EXPECT_EQ(ThrownText([&] { m_mng.MemCpyUserToKernel(nullptr, &value, 4); }), expected);
    EXPECT_EQ(ThrownText([&] { m_mng.MemCpyKernelToUser(&value, nullptr, 4); }), expected);
    EXPECT_EQ(WritesSince(mark), 0u);
}

TEST_F(KestrelMngTest, RecognisingLeavesAnOpenDriverOpen)
{
    EXPECT_EQ(m_mng.IsKestrelDriverRecognized(), 1u);
    EXPECT_EQ(m_access.readRegister(hi_regs::CAPABILITIES) & 0x7FF, 12u) << "still open";
}

TEST_F(KestrelMngTest, AfterReleaseTheNextUseOpensTheDriverAgain)
{
    m_mng.Release();
    EXPECT_EQ(m_access.readRegister(hi_regs::CAPABILITIES) & 0x7FF, 12u);
    m_mng.FreeResources();
}

using KestrelMngUnopened = HostInterfaceTest;

TEST_F(KestrelMngUnopened, RecognisingOpensAndClosesAgain)
{
    EXPECT_EQ(m_mng.IsKestrelDriverRecognized(), 1u);
    std::uint64_t base = 0;
    EXPECT_EQ(m_driver.GetVirtualBaseAddr(&base, nullptr), 1u) << "released again";
    EXPECT_EQ(LastError(), "Not initialized");
}

} // namespace
