#include "buskit/DescriptorBuffer.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(DescriptorBuffer, ReleaseOfNullIsHarmlessTwice)
{
    unsigned char* buffer = nullptr;
    ReleaseBuffer(buffer);
    ReleaseBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
}

TEST(DescriptorBuffer, SetCopiesAndReplaces)
{
    const std::array<unsigned char, 3> first = {1, 2, 3};
    const std::array<unsigned char, 2> second = {7, 8};
    unsigned char* buffer = nullptr;
    EXPECT_EQ(SetBuffer(buffer, first.data(), 3), buffer);
    EXPECT_EQ(buffer[2], 3);
    SetBuffer(buffer, second.data(), 2);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[1], 8);
    ReleaseBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
}

TEST(DescriptorBuffer, ZeroLengthGivesAnEmptyArrayNotNull)
{
    unsigned char* buffer = nullptr;
    SetBuffer(buffer, nullptr, 0);
    EXPECT_NE(buffer, nullptr);
    ReleaseBuffer(buffer);
}

TEST(DescriptorBuffer, SourceInsideTheOldCopyStaysReadable)
{
    const std::array<unsigned char, 4> bytes = {1, 2, 3, 4};
    unsigned char* buffer = nullptr;
    SetBuffer(buffer, bytes.data(), 4);
    SetBuffer(buffer, buffer + 2, 2);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
    ReleaseBuffer(buffer);
}

} // namespace
