#include "groundwork/SimpleBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

CSimpleBuffer::CSimpleBuffer(const CSimpleBuffer& other)
{
    if (other.m_Capacity != 0) {
        Resize(other.m_Capacity);
        std::memcpy(m_Storage.get(), other.m_Storage.get(), other.m_Capacity);
    }
}

CSimpleBuffer::CSimpleBuffer(CSimpleBuffer&& other) noexcept
    : m_Storage(std::move(other.m_Storage)), m_Capacity(std::exchange(other.m_Capacity, 0))
{
}

CSimpleBuffer& CSimpleBuffer::operator=(const CSimpleBuffer& other)
{
    if (this == &other)
        return *this;
    if (other.m_Capacity == 0) {
        m_Storage.reset();
        m_Capacity = 0;
        return *this;
    }
    // Larger storage of our own is kept; only the source's capacity is overwritten.
    Resize(other.m_Capacity);
    std::memcpy(m_Storage.get(), other.m_Storage.get(), other.m_Capacity);
    return *this;
}

CSimpleBuffer& CSimpleBuffer::operator=(CSimpleBuffer&& other) noexcept
{
    if (this != &other) {
        m_Storage = std::move(other.m_Storage);
        m_Capacity = std::exchange(other.m_Capacity, 0);
    }
    return *this;
}

CSimpleBuffer::~CSimpleBuffer() = default;

char* CSimpleBuffer::Resize(std::uint64_t n)
{
    if (m_Storage && m_Capacity >= n)
        return m_Storage.get();
    // Old contents are not carried over; the storage is scratch space.
    m_Storage.reset();
    m_Capacity = 0;
    if (n > std::numeric_limits<std::uint64_t>::max() - kGranule)
        throw std::bad_alloc();
    const std::uint64_t wanted = std::max(n, kGranule);
    const std::uint64_t rounded = (wanted + kGranule - 1) / kGranule * kGranule;
    m_Storage = std::make_unique_for_overwrite<char[]>(rounded);
    m_Capacity = rounded;
    return m_Storage.get();
}

bool operator==(const CSimpleBuffer& a, const CSimpleBuffer& b) noexcept
{
    return a.m_Capacity != 0 && a.m_Capacity == b.m_Capacity &&
           std::memcmp(a.m_Storage.get(), b.m_Storage.get(), a.m_Capacity) == 0;
}
