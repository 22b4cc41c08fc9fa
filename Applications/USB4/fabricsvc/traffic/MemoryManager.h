#pragma once
// The allocator every traffic object takes its image from. The DMA memory of
// the rings does not come from here.

class IMemoryManager
{
public:
    virtual ~IMemoryManager() = default;
    // Each returns non-zero on success. The block pointer is set to null and the
    // physical address (when asked for) to 0 before anything else.
    virtual int allocUserMemory(void** block, unsigned int size, unsigned int alignment,
                                unsigned long* physicalAddress) = 0;
    virtual int reAllocUserMemory(void** block, void* oldBlock, unsigned int size, unsigned int alignment,
                                  unsigned long* physicalAddress) = 0;
    virtual int freeUserMemory(void* block) = 0;
    virtual int validUserMemory(void* block, unsigned int size, unsigned int alignment) = 0;
};

// Ordinary heap memory: the alignment is ignored, the physical address is 0 and
// a size of 0 fails.
class UserMemoryManager : public IMemoryManager
{
public:
    int allocUserMemory(void** block, unsigned int size, unsigned int alignment,
                        unsigned long* physicalAddress) override;
    int reAllocUserMemory(void** block, void* oldBlock, unsigned int size, unsigned int alignment,
                          unsigned long* physicalAddress) override;
    int freeUserMemory(void* block) override;
    int validUserMemory(void* block, unsigned int size, unsigned int alignment) override;

    static UserMemoryManager memoryManager;
};

// The one way to the process-wide allocator.
class MemoryManagerDispatcher
{
public:
    MemoryManagerDispatcher() = delete;
    static IMemoryManager* memoryManager();
};
