// Register and DMA accesses through the device-control seam against the
// simulated host interface, beside what the real driver path costs at the
// least: one ioctl system call per register access (FIONREAD on a pipe), and
// memcpy for a DMA copy.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/hostif/HostInterfaceRegisters.h"
#include "kestrellib/KestrelLib.h"

namespace {

constexpr int kRegisterAccesses = 100000;
constexpr int kDmaCopies = 10000;
constexpr std::uint32_t kDmaSize = 4096;

template <typename Body>
double NanosecondsPerCall(int count, Body body)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        body(i);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / count;
}

void* At(std::uint64_t address)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

bool Check(KESTREL_STATUS status, const char* what)
{
    if (status == KESTREL_STATUS_SUCCESS)
        return true;
    std::fprintf(stderr, "kestrel_bench: %s failed with status %d\n", what, status);
    return false;
}

} // namespace

int main()
{
    //   [Host] host interface 0000:00:0d.2
    ScopedBench bench = BenchBuilder().host().install();
    KestrelLib library;
    std::uint64_t base = 0;
    void* block = nullptr;
    std::uint64_t physical = 0;
    if (!Check(library.KESTRELDRV_Init(), "opening the host interface") ||
        !Check(library.KESTRELDRV_GetVirtualBaseAddr(&base, nullptr), "reading the window") ||
        !Check(library.KESTRELDRV_AllocateNonPagedMemory(kDmaSize, 64, &block, &physical), "allocating DMA memory"))
        return 1;

    void* readAt = At(base + hostif::CAPABILITIES);
    void* writeAt = At(base + hostif::RX_RING_PDF_MASKS);
    bool failed = false;
    std::uint32_t value = 0;
    const double seamRead = NanosecondsPerCall(kRegisterAccesses, [&](int) {
        failed |= library.KESTRELDRV_ReadKernelDword(readAt, &value) != KESTREL_STATUS_SUCCESS;
    });
    const double seamWrite = NanosecondsPerCall(kRegisterAccesses, [&](int i) {
        failed |= library.KESTRELDRV_WriteKernelDword(writeAt, static_cast<std::uint32_t>(i), 0xFFFFFFFF) !=
                  KESTREL_STATUS_SUCCESS;
    });

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 1;
    int pending = 0;
    const double systemCall = NanosecondsPerCall(kRegisterAccesses, [&](int) {
        failed |= ioctl(pipeEnds[0], FIONREAD, &pending) != 0;
    });
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    std::vector<std::uint8_t> user(kDmaSize, 0x5A), back(kDmaSize);
    const double seamToKernel = NanosecondsPerCall(kDmaCopies, [&](int) {
        failed |= library.KESTRELDRV_MemCpyUserToKernel(block, user.data(), kDmaSize) != KESTREL_STATUS_SUCCESS;
    });
    const double seamToUser = NanosecondsPerCall(kDmaCopies, [&](int) {
        failed |= library.KESTRELDRV_MemCpyKernelToUser(back.data(), block, kDmaSize) != KESTREL_STATUS_SUCCESS;
    });
    // The same two copies by hand, through a block allocated as the bench allocates DMA memory.
    std::uint8_t* scratch = static_cast<std::uint8_t*>(std::calloc(kDmaSize, 1));
    const double plainToScratch = NanosecondsPerCall(kDmaCopies, [&](int) {
        std::memcpy(scratch, user.data(), kDmaSize);
        // Keeps the copy from being left out or merged.
        asm volatile("" : : "r"(scratch) : "memory");
    });
    const double plainToUser = NanosecondsPerCall(kDmaCopies, [&](int) {
        std::memcpy(back.data(), scratch, kDmaSize);
        asm volatile("" : : "r"(back.data()) : "memory");
    });
    std::free(scratch);
    const double plainCopy = (plainToScratch + plainToUser) / 2;
    if (failed) {
        std::fprintf(stderr, "kestrel_bench: an access failed\n");
        return 1;
    }

    const double seamRegister = (seamRead + seamWrite) / 2;
    const double seamDma = (seamToKernel + seamToUser) / 2;
    std::printf("register read through the seam: %.1f ns (%d reads)\n", seamRead, kRegisterAccesses);
    std::printf("register write through the seam: %.1f ns (%d writes)\n", seamWrite, kRegisterAccesses);
    std::printf("ioctl FIONREAD on a pipe: %.1f ns (%d calls)\n", systemCall, kRegisterAccesses);
    std::printf("4 KB DMA copy to the kernel through the seam: %.1f ns (%d copies)\n", seamToKernel, kDmaCopies);
    std::printf("4 KB DMA copy to user space through the seam: %.1f ns (%d copies)\n", seamToUser, kDmaCopies);
    std::printf("4 KB memcpy, both ways: %.1f ns (%d copies)\n", plainCopy, kDmaCopies);
    std::printf("register ratio: %.2f (target <= 1)\n", seamRegister / systemCall);
    std::printf("dma ratio: %.2f (target <= 3)\n", seamDma / plainCopy);
    return 0;
}
