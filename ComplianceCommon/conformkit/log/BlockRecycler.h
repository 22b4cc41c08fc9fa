#pragma once
// A memory manager for the XML parser library that keeps the large blocks a
// parsed document was built in and hands them to the next parse. Without it each
// parse gives those blocks back to the system and faults them in again, which
// costs more than the parse itself.

#include <xercesc/framework/MemoryManager.hpp>

#include <cstddef>
#include <map>
#include <mutex>

class CBlockRecycler : public xercesc::MemoryManager
{
public:
    // Blocks from this size on are kept, up to kMaxKeptBytes in all.
    static constexpr std::size_t kLargeBlock = 16 * 1024;
    static constexpr std::size_t kMaxKeptBytes = 16 * 1024 * 1024;

    CBlockRecycler() = default;
    ~CBlockRecycler() override;
    CBlockRecycler(const CBlockRecycler&) = delete;
    CBlockRecycler& operator=(const CBlockRecycler&) = delete;

    xercesc::MemoryManager* getExceptionMemoryManager() override;
    void* allocate(XMLSize_t size) override;
    void deallocate(void* block) override;

    std::size_t KeptBytes() const;
    // Gives every kept block back, for when no further parse is coming.
    void ReleaseKept();

private:
    std::mutex mutable m_Lock;
    std::multimap<std::size_t, void*> m_Kept; // by usable size
    std::size_t m_KeptBytes = 0;
};
