#include "benchsim/hostif/DmaStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace hostif {

namespace {
constexpr std::uint64_t kLine = 0x40;
} // namespace

DmaStore::DmaStore(std::uint64_t kernelBase, std::uint64_t physicalBase)
    : m_KernelBase(kernelBase), m_PhysicalBase(physicalBase)
{
}

int DmaStore::allocate(std::uint32_t size, Block& block)
{
    if (size == 0)
        return EINVAL;
    std::lock_guard lock(m_Mutex);
    if (size > kMaxBlock || m_Total + size > kMaxTotal)
        return ENOMEM;
    const std::uint64_t offset = m_Next;
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!bytes)
        return ENOMEM;
    // Offsets only grow: the list stays sorted.
    m_Blocks.push_back(Memory{offset, size, {bytes, &std::free}});
    m_Total += size;
    // The next block starts a line past this one's end, kMisalignment past a line boundary.
    m_Next = (offset + size + kLine - 1) / kLine * kLine + kLine + kMisalignment;
    block = Block{m_KernelBase + offset, m_PhysicalBase + offset, size};
    return 0;
}

int DmaStore::release(std::uint64_t kernelAddress)
{
    std::lock_guard lock(m_Mutex);
    const auto it = kernelAddress >= m_KernelBase ? find(kernelAddress - m_KernelBase) : m_Blocks.end();
    if (it == m_Blocks.end() || it->offset != kernelAddress - m_KernelBase || it->size == 0)
        return EINVAL;
    // The block is emptied where it stands (a size of 0 marks it released); the list is compacted only
    // once released blocks outnumber those in use, so a release does not move every later block.
    Memory& memory = m_Blocks[static_cast<std::size_t>(it - m_Blocks.begin())];
    m_Total -= memory.size;
    memory.size = 0;
    memory.bytes.reset();
    if (++m_Released > m_Blocks.size() / 2) {
        std::erase_if(m_Blocks, [](const Memory& block) { return block.size == 0; });
        m_Released = 0;
        m_Recent.fill(kNoBlock);
    }
    return 0;
}

std::vector<DmaStore::Memory>::const_iterator DmaStore::find(std::uint64_t offset) const
{
    auto it = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), offset,
                               [](std::uint64_t at, const Memory& memory) { return at < memory.offset; });
    return it == m_Blocks.begin() ? m_Blocks.end() : std::prev(it);
}

const std::uint8_t* DmaStore::locate(std::uint64_t address, std::uint64_t base, std::uint64_t length) const
{
    if (address < base || length == 0)
        return nullptr;
    const std::uint64_t offset = address - base;
    const auto within = [offset](const Memory& memory) {
        return offset >= memory.offset && offset - memory.offset < memory.size;
    };
    // Accesses come in runs on a few blocks (a ring, its buffers, a packet's): the blocks found last are
    // tried first, and the one found goes to the front.
    auto recent = std::find_if(m_Recent.begin(), m_Recent.end(), [&](std::size_t index) {
        return index < m_Blocks.size() && within(m_Blocks[index]);
    });
    if (recent == m_Recent.end()) {
        const auto it = find(offset);
        if (it == m_Blocks.end() || !within(*it))
            return nullptr;
        recent = std::prev(m_Recent.end());
        *recent = static_cast<std::size_t>(it - m_Blocks.begin());
    }
    std::rotate(m_Recent.begin(), recent, std::next(recent));
    const Memory& memory = m_Blocks[m_Recent.front()];
    const std::uint64_t inside = offset - memory.offset;
    if (length > memory.size - inside)
        return nullptr;
    return memory.bytes.get() + inside;
}

int DmaStore::copyIn(std::uint64_t kernelAddress, const void* from, std::uint32_t length)
{
    std::lock_guard lock(m_Mutex);
    std::uint8_t* to = locate(kernelAddress, m_KernelBase, length);
    if (!to)
        return EINVAL;
    std::memcpy(to, from, length);
    return 0;
}

int DmaStore::copyOut(std::uint64_t kernelAddress, void* to, std::uint32_t length) const
{
    std::lock_guard lock(m_Mutex);
    const std::uint8_t* from = locate(kernelAddress, m_KernelBase, length);
    if (!from)
        return EINVAL;
    std::memcpy(to, from, length);
    return 0;
}

bool DmaStore::readPhysical(std::uint64_t physical, std::span<std::uint8_t> out) const
{
    std::lock_guard lock(m_Mutex);
    const std::uint8_t* from = locate(physical, m_PhysicalBase, out.size());
    if (!from)
        return false;
    std::memcpy(out.data(), from, out.size());
    return true;
}

bool DmaStore::writePhysical(std::uint64_t physical, std::span<const std::uint8_t> in)
{
    std::lock_guard lock(m_Mutex);
    std::uint8_t* to = locate(physical, m_PhysicalBase, in.size());
    if (!to)
        return false;
    std::memcpy(to, in.data(), in.size());
    return true;
}

std::vector<DmaStore::Block> DmaStore::blocks() const
{
    std::lock_guard lock(m_Mutex);
    std::vector<Block> all;
    for (const Memory& memory : m_Blocks)
        if (memory.size != 0)
            all.push_back(Block{m_KernelBase + memory.offset, m_PhysicalBase + memory.offset, memory.size});
    return all;
}

} // namespace hostif
