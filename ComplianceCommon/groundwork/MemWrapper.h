#pragma once

// Raw, untyped memory blocks from the system allocator, for descriptor and
// transfer buffers that cross library boundaries.
class CMemWrapper
{
public:
    // Size 0 gives null and allocates nothing; failure throws std::bad_alloc.
    static void* AllocateMemory(unsigned long size, bool zero);
    // Frees a non-null block and sets the caller's pointer to null.
    static void ReleaseMemory(void*& block);
};
