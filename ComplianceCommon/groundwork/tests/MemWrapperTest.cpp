#include "groundwork/MemWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MemWrapper, AllocationAndRelease)
{
    const struct {
        const char* name;
        unsigned long size;
        bool zero;
    } cases[] = {
        {"size zero gives null", 0, true},
        {"zero-filled block", 4096, true},
        {"uninitialised block", 64, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        void* block = CMemWrapper::AllocateMemory(row.size, row.zero);
        EXPECT_EQ(block == nullptr, row.size == 0);
        if (block && row.zero) {
            const auto* bytes = static_cast<const unsigned char*>(block);
            EXPECT_TRUE(std::all_of(bytes, bytes + row.size, [](unsigned char b) { return b == 0; }));
        }
        CMemWrapper::ReleaseMemory(block);
        EXPECT_EQ(block, nullptr);
        CMemWrapper::ReleaseMemory(block); // a null block is left alone
        EXPECT_EQ(block, nullptr);
    }
}

} // namespace
