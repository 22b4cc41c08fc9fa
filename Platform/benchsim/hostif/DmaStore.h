#pragma once
// The DMA memory the kestrel driver hands out for one host interface. Each
// block has a kernel address (what the I/O controls carry) and a physical
// address (what ring descriptors carry) at the same offset. Physical
// addresses are deliberately never page-aligned, nor 64-byte aligned, so the
// callers' alignment handling is exercised; blocks never touch, so an overrun
// is refused rather than landing in the next block.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace hostif {

class DmaStore
{
public:
    struct Block {
        std::uint64_t kernel = 0;
        std::uint64_t physical = 0;
        std::uint32_t size = 0;
    };

    // Every block starts this far past a 64-byte boundary.
    static constexpr std::uint64_t kMisalignment = 0x10;
    static constexpr std::uint32_t kMaxBlock = 64u << 20;
    static constexpr std::uint64_t kMaxTotal = 256u << 20;

    DmaStore(std::uint64_t kernelBase, std::uint64_t physicalBase);

    // Each returns 0 or an errno value: EINVAL for a size of 0 or an address
    // outside the blocks handed out, ENOMEM beyond the limits.
    int allocate(std::uint32_t size, Block& block);
    int release(std::uint64_t kernelAddress);
    int copyIn(std::uint64_t kernelAddress, const void* from, std::uint32_t length);
    int copyOut(std::uint64_t kernelAddress, void* to, std::uint32_t length) const;

    // By physical address, as the controller reaches memory; false outside the blocks.
    bool readPhysical(std::uint64_t physical, std::span<std::uint8_t> out) const;
    bool writePhysical(std::uint64_t physical, std::span<const std::uint8_t> in);

    std::vector<Block> blocks() const;

private:
    // The bytes [address, address + length) when they lie in one block, else null.
    const std::uint8_t* locate(std::uint64_t address, std::uint64_t base, std::uint64_t length) const;
    std::uint8_t* locate(std::uint64_t address, std::uint64_t base, std::uint64_t length)
    {
        return const_cast<std::uint8_t*>(static_cast<const DmaStore*>(this)->locate(address, base, length));
    }

    const std::uint64_t m_KernelBase;
    const std::uint64_t m_PhysicalBase;
    mutable std::mutex m_Mutex;
    struct Memory {
        std::uint64_t offset; // from the bases
        std::uint32_t size;
        // From calloc: zeroed, and a large block costs no memory until it is used.
        std::unique_ptr<std::uint8_t, void (*)(void*)> bytes;
    };
    // The block that may hold `offset`: the last that starts at or before it, else end().
    std::vector<Memory>::const_iterator find(std::uint64_t offset) const;

    std::vector<Memory> m_Blocks; // by offset; released ones have a size of 0 until compacted
    std::size_t m_Released = 0;
    // The indexes of the blocks locate() found last, the latest first; under the mutex, like the blocks.
    static constexpr std::size_t kNoBlock = SIZE_MAX;
    mutable std::array<std::size_t, 4> m_Recent{kNoBlock, kNoBlock, kNoBlock, kNoBlock};
    std::uint64_t m_Next = kMisalignment;
    std::uint64_t m_Total = 0;
};

} // namespace hostif
