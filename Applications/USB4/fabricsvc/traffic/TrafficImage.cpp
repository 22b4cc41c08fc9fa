#include "fabricsvc/traffic/TrafficImage.h"

#include "fabricsvc/traffic/MemoryManager.h"

TrafficImage::~TrafficImage() { Release(); }

void TrafficImage::Release() noexcept
{
    if (m_Bytes == nullptr)
        return;
    // A destructor must not throw, whatever the allocator does.
    try {
        MemoryManagerDispatcher::memoryManager()->freeUserMemory(m_Bytes);
    } catch (...) {
    }
    m_Bytes = nullptr;
    m_Allocated = 0;
}

bool TrafficImage::Allocate(unsigned int size)
{
    Release();
    void* block = nullptr;
    if (MemoryManagerDispatcher::memoryManager()->allocUserMemory(&block, size, 0, nullptr) == 0 || block == nullptr)
        return false;
    m_Bytes = static_cast<std::uint8_t*>(block);
    m_Allocated = size;
    return true;
}

bool TrafficImage::Resize(unsigned int size)
{
    if (m_Bytes == nullptr)
        return Allocate(size);
    void* block = nullptr;
    if (MemoryManagerDispatcher::memoryManager()->reAllocUserMemory(&block, m_Bytes, size, 0, nullptr) == 0
        || block == nullptr)
        return false;
    m_Bytes = static_cast<std::uint8_t*>(block);
    m_Allocated = size;
    return true;
}
