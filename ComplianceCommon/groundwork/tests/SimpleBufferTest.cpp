#include "groundwork/SimpleBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SimpleBuffer, GrowsInKilobyteStepsAndNeverShrinks)
{
    struct Step { std::uint64_t request; std::uint64_t capacity; bool sameStorage; };
    const Step steps[] = {
        {1, 1024, false}, {1024, 1024, true}, {1025, 2048, false}, {100, 2048, true}, {5000, 5120, false},
    };
    CSimpleBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 0u);
    const char* previous = nullptr;
    for (const Step& step : steps) {
        char* storage = buffer.Get(step.request);
        if (step.sameStorage) {
            EXPECT_EQ(storage, previous) << step.request;
        }
        EXPECT_EQ(buffer.Capacity(), step.capacity) << step.request;
        std::memset(storage, 'k', buffer.Capacity());
        previous = storage;
    }
    EXPECT_EQ(buffer.Resize(10)[0], 'k') << "contents are kept while the storage is large enough";
}

TEST(SimpleBuffer, AssignmentKeepsLargerStorage)
{
    CSimpleBuffer small, large;
    std::memset(small.Get(1), 's', 1024);
    char* largeStorage = large.Get(4096);
    std::memset(largeStorage, 'L', 4096);
    large = small;
    EXPECT_EQ(large.Capacity(), 4096u);
    EXPECT_EQ(large.Data(), largeStorage);
    EXPECT_EQ(large.Data()[1023], 's');
    EXPECT_EQ(large.Data()[1024], 'L');

    CSimpleBuffer none;
    large = none;
    EXPECT_EQ(large.Capacity(), 0u);
    EXPECT_EQ(large.Data(), nullptr);
}

TEST(SimpleBuffer, EqualityNeedsStorage)
{
    CSimpleBuffer a, b;
    EXPECT_FALSE(a == b);
    std::memset(a.Get(1), 'x', 1024);
    const CSimpleBuffer copy(a);
    EXPECT_TRUE(copy == a);
    a.Data()[5] = 'y';
    EXPECT_FALSE(copy == a);
}

TEST(SimpleBuffer, ImpossibleSizeThrowsAndLeavesNoStorage)
{
    CSimpleBuffer buffer;
    buffer.Get(1);
    EXPECT_THROW(buffer.Get(~std::uint64_t{0}), std::bad_alloc);
    EXPECT_EQ(buffer.Capacity(), 0u);
}

} // namespace
