#include "groundwork/MemWrapper.h"

#include <cstdlib>
#include <new>

void* CMemWrapper::AllocateMemory(unsigned long size, bool zero)
{
    if (size == 0)
        return nullptr;
    void* block = zero ? std::calloc(size, 1) : std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void CMemWrapper::ReleaseMemory(void*& block)
{
    if (!block)
        return;
    std::free(block);
    block = nullptr;
}
