#include "conformkit/log/BlockRecycler.h"

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdlib>

namespace {

// Each block starts with its usable size, padded to keep the caller's part aligned.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t& SizeOf(void* raw)
{
    return *static_cast<std::size_t*>(raw);
}

void* UserPart(void* raw)
{
    return static_cast<char*>(raw) + kHeader;
}

void* RawPart(void* user)
{
    return static_cast<char*>(user) - kHeader;
}

} // namespace

CBlockRecycler::~CBlockRecycler()
{
    ReleaseKept();
}

void CBlockRecycler::ReleaseKept()
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& [size, raw] : m_Kept)
        std::free(raw);
    m_Kept.clear();
    m_KeptBytes = 0;
}

xercesc::MemoryManager* CBlockRecycler::getExceptionMemoryManager()
{
    return xercesc::XMLPlatformUtils::fgMemoryManager;
}

void* CBlockRecycler::allocate(XMLSize_t size)
{
    if (size >= kLargeBlock)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        // A kept block no more than twice the size asked for.
        const auto found = m_Kept.lower_bound(size);
        if (found != m_Kept.end() && found->first <= 2 * size)
        {
            void* raw = found->second;
            m_KeptBytes -= found->first;
            m_Kept.erase(found);
            return UserPart(raw);
        }
    }
    void* raw = std::malloc(kHeader + size);
    if (raw == nullptr)
        throw xercesc::OutOfMemoryException();
    SizeOf(raw) = size;
    return UserPart(raw);
}

void CBlockRecycler::deallocate(void* block)
{
    if (block == nullptr)
        return;
    void* raw = RawPart(block);
    const std::size_t size = SizeOf(raw);
    if (size >= kLargeBlock)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (m_KeptBytes + size <= kMaxKeptBytes)
        {
            m_Kept.emplace(size, raw);
            m_KeptBytes += size;
            return;
        }
    }
    std::free(raw);
}

std::size_t CBlockRecycler::KeptBytes() const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    return m_KeptBytes;
}
