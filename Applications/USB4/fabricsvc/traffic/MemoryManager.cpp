#include "fabricsvc/traffic/MemoryManager.h"

#include <cstdlib>

UserMemoryManager UserMemoryManager::memoryManager;

namespace {

void ClearResults(void** block, unsigned long* physicalAddress)
{
    *block = nullptr;
    if (physicalAddress != nullptr)
        *physicalAddress = 0;
}

} // namespace

int UserMemoryManager::allocUserMemory(void** block, unsigned int size, unsigned int, unsigned long* physicalAddress)
{
    ClearResults(block, physicalAddress);
    if (size == 0)
        return 0;
    *block = std::malloc(size);
    return *block != nullptr ? 1 : 0;
}

int UserMemoryManager::reAllocUserMemory(void** block, void* oldBlock, unsigned int size, unsigned int,
                                         unsigned long* physicalAddress)
{
    ClearResults(block, physicalAddress);
    if (size == 0)
        return 0;
    *block = std::realloc(oldBlock, size);
    return *block != nullptr ? 1 : 0;
}

int UserMemoryManager::freeUserMemory(void* block)
{
    std::free(block);
    return 1;
}

int UserMemoryManager::validUserMemory(void*, unsigned int, unsigned int) { return 1; }

IMemoryManager* MemoryManagerDispatcher::memoryManager() { return &UserMemoryManager::memoryManager; }
