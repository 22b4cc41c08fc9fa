#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>

#include "KestrelTestSupport.h"
#include "WorkingDirectory.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/hostif/HostInterface.h"
#include "kestrellib/KestrelLib.h"

namespace {

using namespace std::chrono_literals;
using kestreltest::KestrelTest;
using kestreltest::RecordingDevice;
using kestreltest::SysfsTree;

// One controller in a temporary tree whose driver answers every I/O control
// with the error it is given: the driver's failures the bench never produces.
class FailingDriver : public SystemKestrelDevice
{
public:
    explicit FailingDriver(KestrelPaths paths) : SystemKestrelDevice(std::move(paths)) {}
    int Ioctl(int, unsigned long, void*) override
    {
        errno = m_Error;
        return -1;
    }
    int m_Error = EIO;
};

class WithOneController : public KestrelTest
{
protected:
    WithOneController()
    {
        m_Tree.AddPlatform("kestrel.0", "0");
        m_Tree.AddDeviceFile("kestrel_plat_0");
    }
    SysfsTree m_Tree;
    FailingDriver m_Driver{m_Tree.Paths()};
    RecordingDevice m_Device{m_Driver};
};

TEST_F(WithOneController, MapsEachErrnoToItsStatus)
{
    KestrelLib library(m_Device);
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    const std::pair<int, KESTREL_STATUS> cases[] = {
        {ENOMEM, KESTREL_STATUS_NONPAGED_ALLOCATION_FAILED},
        {EBUSY, KESTREL_STATUS_MAX_ACTIVE_RINGS},
        {EINVAL, KESTREL_STATUS_ILLEGAL_PARAMETER},
        {ENOTTY, KESTREL_STATUS_OPEN_DEVICE_ERROR},
        {ENOSYS, KESTREL_STATUS_OPEN_DEVICE_ERROR},
        {100, KESTREL_STATUS_TX_RING_EMPTINESS_TIMEOUT},
        {101, KESTREL_STATUS_TX_RING_EMPTINESS_TIMEOUT},
        {102, KESTREL_STATUS_TX_RING_EMPTINESS_TIMEOUT},
        {EALREADY, KESTREL_STATUS_RING_ALREADY_ACTIVE},
        {ETIMEDOUT, KESTREL_STATUS_INTERNAL_ERROR},
        {EPERM, KESTREL_STATUS_INTERNAL_ERROR},
    };
    for (const auto& [error, status] : cases) {
        m_Driver.m_Error = error;
        std::uint32_t value = 5;
        EXPECT_EQ(library.KESTRELDRV_ReadKernelDword(reinterpret_cast<void*>(0x1000), &value), status) << error;
        EXPECT_EQ(value, 5u) << "no output on failure";
    }
}

TEST_F(WithOneController, DescribesStatusesOnceInitialised)
{
    KestrelLib library(m_Device);
    // Before the first initialisation the texts are still empty, but for the system's.
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_ILLEGAL_PARAMETER), "");
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_SUCCESS), "No error");
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_ILLEGAL_PARAMETER), "Illegal parameter");
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_UNIMPLEMENTED_IOCTL), "Unimplemented IOCTL call");
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_RESERVED), "");
    EXPECT_EQ(library.KESTRELDRV_GetErrorDescription(static_cast<KESTREL_STATUS>(14)), nullptr);
    errno = EACCES;
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_INTERNAL_ERROR), std::strerror(EACCES));
}

TEST_F(WithOneController, ServesNothingBeforeInitAndOpensOnce)
{
    KestrelLib library(m_Device);
    std::uint64_t count = 0;
    std::uint32_t value = 0;
    void* pointer = nullptr;
    std::uint64_t physical = 0;
    std::uint8_t byte = 0;
    void* somewhere = &byte;
    const std::function<KESTREL_STATUS()> served[] = {
        [&] { return library.KESTRELDRV_EnableIntAck(); },
        [&] { return library.KESTRELDRV_DisableIntAck(); },
        [&] { return library.KESTRELDRV_GetTxRingINTCounter(0, &count); },
        [&] { return library.KESTRELDRV_ClearCounters(); },
        [&] { return library.KESTRELDRV_GetRxRingINTCounter(0, &count); },
        [&] { return library.KESTRELDRV_MapPhysAddr(0x1000, 4, &pointer); },
        [&] { return library.KESTRELDRV_UnMapPhysAddr(somewhere, 4); },
        [&] { return library.KESTRELDRV_MemCpyUserToKernel(somewhere, somewhere, 1); },
        [&] { return library.KESTRELDRV_MemCpyKernelToUser(somewhere, somewhere, 1); },
        [&] { return library.KESTRELDRV_AllocateNonPagedMemory(16, 16, &pointer, &physical); },
        [&] { return library.KESTRELDRV_ReleaseNonPagedMemory(somewhere); },
        [&] { return library.KESTRELDRV_WriteKernelDword(somewhere, 1, 1); },
        [&] { return library.KESTRELDRV_ReadKernelDword(somewhere, &value); },
        [&] { return library.KESTRELDRV_GetVirtualBaseAddr(&physical, &value); },
        [&] { return library.KESTRELDRV_Release(); },
        [&] { return library.KESTRELDRV_FreeResources(); },
    };
    for (const auto& call : served)
        EXPECT_EQ(call(), KESTREL_STATUS_NOT_INITIALIZED);
    EXPECT_TRUE(m_Device.m_Controls.empty());

    EXPECT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_ALREADY_INITIALIZED);
    EXPECT_EQ(m_Device.m_Opened.size(), 1u) << "the open file is kept";
    EXPECT_EQ(library.KESTRELDRV_FreeResources(), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(library.KESTRELDRV_Release(), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(library.KESTRELDRV_Release(), KESTREL_STATUS_NOT_INITIALIZED);
}

TEST_F(WithOneController, AnswersWhatTheDriverDoesNotServeAtOnceEvenBeforeInit)
{
    KestrelLib library(m_Device);
    std::uint64_t count = 7;
    std::uint8_t mode = 9;
    void* mapped = nullptr;
    const std::function<KESTREL_STATUS()> unserved[] = {
        [&] { return library.KESTRELDRV_GetInterruptMode(&mode); },
        [&] { return library.KESTRELDRV_GetTxRingPacketsCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetTxRingBytesCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetRxRingPacketsCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetRxRingBytesCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetRxRingCRCErrorsCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetRxRingBOErrorsCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetRxRingDDErrorsCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetRxRingNearlyEmptyCounter(0, &count); },
        [&] { return library.KESTRELDRV_GetTotalTxPacketsCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalTxBytesCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalTxINTCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalRxPacketsCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalRxBytesCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalRxINTCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalCRCErrorsCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalBOErrorsCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalDDErrorsCounter(&count); },
        [&] { return library.KESTRELDRV_GetTotalRxNearlyEmptyCounter(&count); },
        [&] { return library.KESTRELDRV_MapKernelAddr(&count, 8, &mapped); },
        [&] { return library.KESTRELDRV_UnmapKernelAddr(&count); },
    };
    for (const auto& call : unserved)
        EXPECT_EQ(call(), KESTREL_STATUS_UNIMPLEMENTED_IOCTL);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(mode, 9u);
    EXPECT_TRUE(m_Device.m_Controls.empty());
}

TEST_F(WithOneController, ChecksAllocationArgumentsBeforeAskingTheDriver)
{
    KestrelLib library(m_Device);
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    void* address = nullptr;
    std::uint64_t physical = 0;
    struct Case {
        std::uint32_t size;
        std::uint32_t alignment;
        bool outputs;
    };
    const Case cases[] = {
        {100, 24, true},           // not a power of two
        {100, 0, true},            //
        {0, 64, true},             //
        {100, 64, false},          // no outputs
        {0xFFFFFFF0, 0x20, true},  // size plus alignment wraps in 32 bits
        {0xFFFFFFFF, 1, true},     //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library.KESTRELDRV_AllocateNonPagedMemory(c.size, c.alignment, c.outputs ? &address : nullptr,
                                                             c.outputs ? &physical : nullptr),
                  KESTREL_STATUS_ILLEGAL_PARAMETER)
            << c.size << " " << c.alignment;
    }
    EXPECT_TRUE(m_Device.m_Controls.empty()) << "no request reached the driver";
    EXPECT_TRUE(library.Allocations().empty());
}

TEST_F(WithOneController, RefusesNullArgumentsBeforeAskingTheDriver)
{
    KestrelLib library(m_Device);
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    std::uint8_t byte = 0;
    const std::function<KESTREL_STATUS()> calls[] = {
        [&] { return library.KESTRELDRV_ReleaseNonPagedMemory(nullptr); },
        [&] { return library.KESTRELDRV_ReleaseNonPagedMemory(&byte); }, // never allocated
        [&] { return library.KESTRELDRV_MapPhysAddr(0x1000, 4, nullptr); },
        [&] { return library.KESTRELDRV_UnMapPhysAddr(nullptr, 4); },
        [&] { return library.KESTRELDRV_UnMapPhysAddr(&byte, 0); },
        [&] { return library.KESTRELDRV_MemCpyUserToKernel(nullptr, &byte, 1); },
        [&] { return library.KESTRELDRV_MemCpyKernelToUser(&byte, nullptr, 1); },
        [&] { return library.KESTRELDRV_MemCpyKernelToUser(&byte, &byte, 0); },
        [&] { return library.KESTRELDRV_ReadKernelDword(nullptr, reinterpret_cast<std::uint32_t*>(&byte)); },
        [&] { return library.KESTRELDRV_ReadKernelDword(&byte, nullptr); },
        [&] { return library.KESTRELDRV_WriteKernelDword(nullptr, 1, 1); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call(), KESTREL_STATUS_ILLEGAL_PARAMETER);
    EXPECT_TRUE(m_Device.m_Controls.empty());
}

class OnABench : public KestrelTest
{
protected:
    // Opens the bench's host interface and returns the kernel address of a register.
    static void* OpenAt(KestrelLib& library, std::uint32_t offset)
    {
        std::uint64_t base = 0;
        EXPECT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
        EXPECT_EQ(library.KESTRELDRV_GetVirtualBaseAddr(&base, nullptr), KESTREL_STATUS_SUCCESS);
        return reinterpret_cast<void*>(base + offset);
    }

    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
};

TEST_F(OnABench, ReleasingTwiceIsRefusedTheSecondTime)
{
    ScopedBench bench = BenchBuilder().host().install();
    KestrelLib library;
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    void* block = nullptr;
    std::uint64_t physical = 0;
    ASSERT_EQ(library.KESTRELDRV_AllocateNonPagedMemory(64, 16, &block, &physical), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(library.KESTRELDRV_ReleaseNonPagedMemory(block), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(library.KESTRELDRV_ReleaseNonPagedMemory(block), KESTREL_STATUS_ILLEGAL_PARAMETER);
    EXPECT_TRUE(bench->find<HostInterface>()->dma().blocks().empty());
}

struct ResetCase {
    const char* name;
    std::uint32_t offset;
    Clock::duration completion;
    const char* stuck;
};

const ResetCase kResets[] = {
    {"host interface", hostif::HOST_INTERFACE_RESET, hostif::kHostInterfaceResetTime, "host_interface.reset.stuck"},
    {"host router", hostif::HOST_ROUTER_RESET, hostif::kHostRouterResetTime, "host_interface.router_reset.stuck"},
};

TEST_F(OnABench, ResetBitsClearOnTheBenchClock)
{
    for (const ResetCase& c : kResets) {
        SCOPED_TRACE(c.name);
        ScopedBench bench = BenchBuilder().host().install();
        KestrelLib library;
        void* reset = OpenAt(library, c.offset);
        std::uint32_t value = 0;
        ASSERT_EQ(library.KESTRELDRV_WriteKernelDword(reset, 1, 1), KESTREL_STATUS_SUCCESS);
        ASSERT_EQ(library.KESTRELDRV_ReadKernelDword(reset, &value), KESTREL_STATUS_SUCCESS);
        EXPECT_EQ(value & 1, 1u) << "set while the reset runs";
        m_Clock.advance(c.completion);
        ASSERT_EQ(library.KESTRELDRV_ReadKernelDword(reset, &value), KESTREL_STATUS_SUCCESS);
        EXPECT_EQ(value & 1, 0u) << "cleared when it completed";
    }
}

TEST_F(OnABench, AStuckResetIsSeenThroughTheSeam)
{
    for (const ResetCase& c : kResets) {
        SCOPED_TRACE(c.stuck);
        ScopedBench bench = BenchBuilder().host().fault(c.stuck).install();
        KestrelLib library;
        void* reset = OpenAt(library, c.offset);
        std::uint32_t value = 0;
        ASSERT_EQ(library.KESTRELDRV_WriteKernelDword(reset, 1, 1), KESTREL_STATUS_SUCCESS);
        m_Clock.advance(100 * c.completion);
        ASSERT_EQ(library.KESTRELDRV_ReadKernelDword(reset, &value), KESTREL_STATUS_SUCCESS);
        EXPECT_EQ(value & 1, 1u);
    }
}

TEST_F(OnABench, InterruptsTheDriverNeverSeesAreNotCounted)
{
    // The same interrupts on a conforming bench and on one that loses them.
    for (const bool lost : {false, true}) {
        BenchBuilder builder;
        builder.host();
        if (lost)
            builder.fault("host_interface.interrupt.lost");
        ScopedBench bench = builder.install();
        KestrelLib library;
        (void)OpenAt(library, 0);
        HostInterface& hi = *bench->find<HostInterface>();
        hi.writeRegister(hostif::INTERRUPT_MASK, 0xFFFFFFFF);
        hi.raiseInterrupt(hostif::InterruptType::RxRing, 0);
        std::uint64_t count = 0;
        ASSERT_EQ(library.KESTRELDRV_GetRxRingINTCounter(0, &count), KESTREL_STATUS_SUCCESS);
        EXPECT_EQ(count, lost ? 0u : 1u) << (lost ? "lost" : "conforming");
    }
}

TEST_F(OnABench, DiscoverySeesTheBenchsHostInterfaces)
{
    HostInterfaceConfig platform;
    platform.busType = HostInterfaceBus::Platform;
    platform.platformId = 5;
    //   [Host] PCI host interface 0000:00:0d.2, platform host interface 5
    ScopedBench bench = BenchBuilder().host().hostInterface(platform).install();
    kestreltest::ScriptedChoice choice(0);
    KestrelLib library;
    EXPECT_EQ(choice.m_Asked, 1);
    ASSERT_EQ(choice.m_Items.size(), 2u);
    EXPECT_EQ(choice.m_Items[0], "Platform Device: Port-id = 5");
    EXPECT_EQ(choice.m_Items[1], "PCI Device: VendorID:DeviceID = 0x1234:0x5678, Domain:B:D:F = 0000:00:0d:2");
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    std::uint32_t length = 0;
    ASSERT_EQ(library.KESTRELDRV_GetVirtualBaseAddr(nullptr, &length), KESTREL_STATUS_SUCCESS);
    EXPECT_EQ(length, hostif::kMinWindowSize);
    // The operator chose the platform instance: its interrupt acknowledgement follows the library.
    ASSERT_EQ(library.KESTRELDRV_DisableIntAck(), KESTREL_STATUS_SUCCESS);
    EXPECT_FALSE(bench->models<HostInterface>()[1]->interruptAck());
    EXPECT_TRUE(bench->models<HostInterface>()[0]->interruptAck());
}

TEST_F(OnABench, ABenchFileNamedByZelBenchServesTheSeam)
{
    const ScratchFolder folder;
    const std::string file = (folder.Path() / "kestrel-seam-bench.json").string();
    std::ofstream(file) << R"({"host": {"hostInterfaces": [{"platform": 9}]}})";
    setenv("ZEL_BENCH", file.c_str(), 1);
    {
        KestrelLib library;
        EXPECT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
        ASSERT_NE(Bench::Current(), nullptr);
        EXPECT_EQ(Bench::Current()->source(), file);
    }
    unsetenv("ZEL_BENCH");
    (void)Bench::Install(nullptr);
}

TEST_F(OnABench, AnOpenFileOutlivesNoBench)
{
    auto bench = std::make_unique<ScopedBench>(BenchBuilder().host().buildUnique());
    KestrelLib library;
    ASSERT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_SUCCESS);
    bench.reset();
    std::uint64_t base = 0;
    EXPECT_EQ(library.KESTRELDRV_GetVirtualBaseAddr(&base, nullptr), KESTREL_STATUS_INTERNAL_ERROR)
        << "the device file went with its bench";
}

} // namespace
