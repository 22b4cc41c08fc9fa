#include <cerrno>

#include "KestrelTestSupport.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/hostif/HostInterface.h"
#include "fabricsvc/hostif/KestrelDriver.h"

namespace {

using kestreltest::KestrelTest;
using kestreltest::ScriptedChoice;

std::string LastError()
{
    return KestrelDriver::GetLastErrorDescription().std_string();
}

// Taken when the binary loads, before any wrapper can have failed.
const std::string kTextAtLoad = KestrelDriver::GetLastErrorDescription().std_string();

TEST(KestrelDriverText, IsNoErrorUntilTheFirstFailure)
{
    EXPECT_EQ(kTextAtLoad, "No error");
}

class KestrelDriverOnABench : public KestrelTest
{
protected:
    //   [Host] host interface 0000:00:0d.2
    ScopedBench m_Bench = BenchBuilder().host().install();
    HostInterface& m_Hi = *m_Bench->find<HostInterface>();
};

TEST_F(KestrelDriverOnABench, KeepsAFailuresTextPastLaterSuccesses)
{
    KestrelDriver driver;
    ASSERT_EQ(driver.Init(), 0u);
    std::uint64_t count = 0;
    EXPECT_EQ(driver.GetTxRingINTCounter(12, &count), 1u) << "the host interface has 12 rings";
    EXPECT_EQ(LastError(), "Illegal parameter");
    EXPECT_EQ(driver.GetTxRingINTCounter(11, &count), 0u);
    EXPECT_EQ(LastError(), "Illegal parameter");
}

TEST_F(KestrelDriverOnABench, ForwardsEachOperationToTheLibrary)
{
    KestrelDriver driver;
    ASSERT_EQ(driver.Init(), 0u);
    std::uint64_t base = 0;
    std::uint32_t length = 0;
    ASSERT_EQ(driver.GetVirtualBaseAddr(&base, &length), 0u);
    EXPECT_EQ(base, m_Hi.windowBase());
    std::uint32_t capabilities = 0;
    ASSERT_EQ(driver.ReadKernelDword(reinterpret_cast<void*>(base + hostif::CAPABILITIES), &capabilities), 0u);
    EXPECT_EQ(capabilities & hostif::CAPABILITIES_TOTAL_PATHS_MASK, 12u);
    ASSERT_EQ(driver.DisableIntAck(), 0u);
    EXPECT_FALSE(m_Hi.interruptAck());

    void* block = nullptr;
    std::uint64_t physical = 0;
    ASSERT_EQ(driver.AllocateNonPagedMemory(64, 64, &block, &physical), 0u);
    std::uint32_t word = 0xCAFEF00D, back = 0;
    ASSERT_EQ(driver.MemCpyUserToKernel(block, &word, 4), 0u);
    ASSERT_EQ(driver.MemCpyKernelToUser(&back, block, 4), 0u);
    EXPECT_EQ(back, word);
    EXPECT_EQ(driver.ReleaseNonPagedMemory(block), 0u);
    EXPECT_EQ(driver.ReleaseNonPagedMemory(block), 1u);
    EXPECT_EQ(LastError(), "Illegal parameter");
}

TEST_F(KestrelDriverOnABench, AnUnservedOperationFailsWithItsText)
{
    KestrelDriver driver;
    ASSERT_EQ(driver.Init(), 0u);
    std::uint8_t mode = 0;
    EXPECT_EQ(driver.GetInterruptMode(&mode), 1u);
    EXPECT_EQ(LastError(), "Unimplemented IOCTL call");
    std::uint64_t count = 0;
    EXPECT_EQ(driver.GetTotalRxPacketsCounter(&count), 1u);
    EXPECT_EQ(LastError(), "Unimplemented IOCTL call");
}

TEST_F(KestrelDriverOnABench, AnOperationBeforeInitFailsRatherThanCrashes)
{
    KestrelDriver driver;
    std::uint64_t count = 0;
    EXPECT_EQ(driver.GetTxRingINTCounter(0, &count), 1u);
    EXPECT_EQ(LastError(), "Not initialized");
}

TEST(KestrelDriverUninitialised, ReleaseAndFreeResourcesLeaveTheTextAlone)
{
    KestrelDriver driver;
    const std::string before = LastError();
    EXPECT_EQ(driver.Release(), 1u);
    EXPECT_EQ(driver.FreeResources(), 1u);
    EXPECT_EQ(LastError(), before);
}

TEST_F(KestrelDriverOnABench, ServesNothingAfterRelease)
{
    std::uint64_t base = 0;
    {
        KestrelDriver driver;
        ASSERT_EQ(driver.Init(), 0u);
        EXPECT_EQ(driver.Release(), 0u);
        EXPECT_EQ(driver.GetVirtualBaseAddr(&base, nullptr), 1u);
        EXPECT_EQ(LastError(), "Not initialized");
    }
}

TEST_F(KestrelDriverOnABench, WithNoControllerInitFailsToOpen)
{
    ScopedBench empty = BenchBuilder().install();
    KestrelDriver driver;
    EXPECT_EQ(driver.Init(), 1u);
    EXPECT_EQ(LastError(), "Open device error");
}

TEST_F(KestrelDriverOnABench, EachInitDiscoversAndAsksAnew)
{
    HostInterfaceConfig second;
    second.pci.function = 3;
    //   [Host] host interfaces 0000:00:0d.2 and 0000:00:0d.3
    ScopedBench two = BenchBuilder().host().hostInterface(second).install();
    ScriptedChoice choice(1);
    KestrelDriver driver;
    ASSERT_EQ(driver.Init(), 0u);
    ASSERT_EQ(driver.Init(), 0u);
    EXPECT_EQ(choice.m_Asked, 2);
}

TEST(KestrelDriverModes, AreNamedAndAnyOtherIsMsix)
{
    EXPECT_STREQ(KestrelDriver::GetInterruptModeDescription(DRIVER_INTERRUPTS_MODE_INT), "INT_MODE");
    EXPECT_STREQ(KestrelDriver::GetInterruptModeDescription(DRIVER_INTERRUPTS_MODE_MSI), "MSI_MODE");
    EXPECT_STREQ(KestrelDriver::GetInterruptModeDescription(DRIVER_INTERRUPTS_MODE_MSIX), "MSIX_MODE");
    EXPECT_STREQ(KestrelDriver::GetInterruptModeDescription(static_cast<DRIVER_INTERRUPTS_MODE>(7)), "MSIX_MODE");
}

} // namespace
