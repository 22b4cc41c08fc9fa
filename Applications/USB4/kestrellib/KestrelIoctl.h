#pragma once
// The kestrel driver's I/O controls: request numbers and argument records, as
// the driver serves them. Records are little-endian with natural alignment,
// which is this machine's own layout.

#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>

inline constexpr unsigned kKestrelIoctlType = 'p';

struct KESTREL_BAR_INFO {
    std::uint64_t baseAddress; // out: kernel address of the register window
    std::uint32_t length;      // out: window length in bytes
    std::uint32_t padding;
};

struct KESTREL_RING_COUNTER {
    std::uint32_t ring;  // in
    std::uint32_t count; // out: interrupts since the counters were last cleared
};

struct KESTREL_DMA_ALLOC {
    std::uint32_t byteCount;       // in: size plus alignment
    std::uint32_t processId;       // in
    std::uint64_t kernelAddress;   // out
    std::uint64_t physicalAddress; // out
};

struct KESTREL_DMA_FREE {
    std::uint64_t kernelAddress; // in: as the allocation returned it
    std::uint32_t alignmentOffset;
    std::uint8_t unused[12];
};

struct KESTREL_PHYS_MAP {
    std::uint64_t physicalAddress; // in
    std::uint32_t length;          // in
    std::uint32_t zero;
    std::uint64_t mappedAddress; // out
};

struct KESTREL_PHYS_UNMAP {
    std::uint64_t mappedAddress;
    std::uint32_t length;
    std::uint32_t padding;
};

struct KESTREL_MEM_COPY {
    std::uint64_t userAddress;   // destination of a copy to user space, source of one to the kernel
    std::uint64_t kernelAddress; // inside a DMA block
    std::uint32_t length;
    std::uint32_t padding;
};

struct KESTREL_DWORD_READ {
    std::uint64_t address;
    std::uint32_t value; // out
    std::uint32_t padding;
};

struct KESTREL_DWORD_WRITE {
    std::uint64_t address;
    std::uint32_t value;
    std::uint32_t mask; // only the bits set here take the new value
};

static_assert(sizeof(KESTREL_BAR_INFO) == 16 && sizeof(KESTREL_RING_COUNTER) == 8);
static_assert(sizeof(KESTREL_DMA_ALLOC) == 24 && offsetof(KESTREL_DMA_ALLOC, physicalAddress) == 16);
static_assert(sizeof(KESTREL_DMA_FREE) == 24 && offsetof(KESTREL_DMA_FREE, alignmentOffset) == 8);
static_assert(sizeof(KESTREL_PHYS_MAP) == 24 && offsetof(KESTREL_PHYS_MAP, mappedAddress) == 16);
static_assert(sizeof(KESTREL_PHYS_UNMAP) == 16 && sizeof(KESTREL_MEM_COPY) == 24);
static_assert(offsetof(KESTREL_MEM_COPY, length) == 16);
static_assert(sizeof(KESTREL_DWORD_READ) == 16 && sizeof(KESTREL_DWORD_WRITE) == 16);
static_assert(offsetof(KESTREL_DWORD_WRITE, mask) == 12);

inline constexpr unsigned long KESTREL_IOCTL_ENABLE_INT_ACK = _IO(kKestrelIoctlType, 0x81);
inline constexpr unsigned long KESTREL_IOCTL_DISABLE_INT_ACK = _IO(kKestrelIoctlType, 0x82);
inline constexpr unsigned long KESTREL_IOCTL_TX_RING_INT_COUNTER = _IOWR(kKestrelIoctlType, 0x85, KESTREL_RING_COUNTER);
inline constexpr unsigned long KESTREL_IOCTL_CLEAR_COUNTERS = _IO(kKestrelIoctlType, 0x89);
// The driver serves the receive counter under its bare number, without the
// direction and size its record would give it.
inline constexpr unsigned long KESTREL_IOCTL_RX_RING_INT_COUNTER = _IO(kKestrelIoctlType, 0x90);
inline constexpr unsigned long KESTREL_IOCTL_MAP_PHYS_ADDR = _IOWR(kKestrelIoctlType, 0xA0, KESTREL_PHYS_MAP);
inline constexpr unsigned long KESTREL_IOCTL_UNMAP_PHYS_ADDR = _IOWR(kKestrelIoctlType, 0xA1, KESTREL_PHYS_UNMAP);
inline constexpr unsigned long KESTREL_IOCTL_MEMCPY_USER_TO_KERNEL = _IOWR(kKestrelIoctlType, 0xA2, KESTREL_MEM_COPY);
inline constexpr unsigned long KESTREL_IOCTL_MEMCPY_KERNEL_TO_USER = _IOWR(kKestrelIoctlType, 0xA3, KESTREL_MEM_COPY);
inline constexpr unsigned long KESTREL_IOCTL_ALLOC_DMA = _IOWR(kKestrelIoctlType, 0xA4, KESTREL_DMA_ALLOC);
inline constexpr unsigned long KESTREL_IOCTL_FREE_DMA = _IOWR(kKestrelIoctlType, 0xA5, KESTREL_DMA_FREE);
inline constexpr unsigned long KESTREL_IOCTL_WRITE_DWORD = _IOWR(kKestrelIoctlType, 0xA9, KESTREL_DWORD_WRITE);
inline constexpr unsigned long KESTREL_IOCTL_READ_DWORD = _IOWR(kKestrelIoctlType, 0xAA, KESTREL_DWORD_READ);
inline constexpr unsigned long KESTREL_IOCTL_GET_BAR_INFO = _IOR(kKestrelIoctlType, 0xAB, KESTREL_BAR_INFO);
