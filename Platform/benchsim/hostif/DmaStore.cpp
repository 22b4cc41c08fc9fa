#include "benchsim/hostif/DmaStore.h"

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
    m_Blocks.emplace(offset, Memory{size, {bytes, &std::free}});
    m_Total += size;
    // The next block starts a line past this one's end, kMisalignment past a line boundary.
    m_Next = (offset + size + kLine - 1) / kLine * kLine + kLine + kMisalignment;
    block = Block{m_KernelBase + offset, m_PhysicalBase + offset, size};
    return 0;
}

int DmaStore::release(std::uint64_t kernelAddress)
{
    std::lock_guard lock(m_Mutex);
    const auto it = kernelAddress >= m_KernelBase ? m_Blocks.find(kernelAddress - m_KernelBase) : m_Blocks.end();
    if (it == m_Blocks.end())
        return EINVAL;
    m_Total -= it->second.size;
    if (m_Last == &*it)
        m_Last = nullptr;
    m_Blocks.erase(it);
    return 0;
}

const std::uint8_t* DmaStore::locate(std::uint64_t address, std::uint64_t base, std::uint64_t length) const
{
    if (address < base || length == 0)
        return nullptr;
    const std::uint64_t offset = address - base;
    // Accesses come in runs on one block (a ring, its buffers): the last block found is tried first.
    if (m_Last == nullptr || offset < m_Last->first || offset - m_Last->first >= m_Last->second.size) {
        auto it = m_Blocks.upper_bound(offset);
        if (it == m_Blocks.begin())
            return nullptr;
        m_Last = &*std::prev(it);
    }
    const std::uint64_t inside = offset - m_Last->first;
    if (inside >= m_Last->second.size || length > m_Last->second.size - inside)
        return nullptr;
    return m_Last->second.bytes.get() + inside;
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
    for (const auto& [offset, memory] : m_Blocks)
        all.push_back(Block{m_KernelBase + offset, m_PhysicalBase + offset, memory.size});
    return all;
}

} // namespace hostif
