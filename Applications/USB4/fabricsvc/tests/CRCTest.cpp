#include "fabricsvc/packets/CRCCalculator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

unsigned char const* Digits() { return reinterpret_cast<unsigned char const*>("123456789"); }

TEST(CRCTest, CheckValuesOfTheStandardPolynomials)
{
    EXPECT_EQ(CRCCalculator::calculateCRC32(Digits(), 9, 0x82F63B78), 0xE3069283u);
    EXPECT_EQ(CRCCalculator::calculateCRC32(Digits(), 9, 0xEDB88320), 0xCBF43926u);
    EXPECT_EQ(CRCCalculator::crc32cByTable(Digits(), 9), 0xE3069283u);
    EXPECT_EQ(CRCCalculator::crc32cByInstruction(Digits(), 9), 0xE3069283u);
}

TEST(CRCTest, NoDataGivesZeroWithoutReadingIt)
{
    EXPECT_EQ(CRCCalculator::calculateCRC32(nullptr, 0, 0x82F63B78), 0u);
    EXPECT_EQ(CRCCalculator::calculateCRC32(nullptr, 0, 0xEDB88320), 0u);
}

// The table and the instruction must give the bitwise definition's result at
// every length and alignment, tails included.
TEST(CRCTest, FastPathsAgreeWithTheBitwiseDefinition)
{
    std::mt19937 random(7);
    std::vector<unsigned char> data(300);
    for (auto& byte : data)
        byte = static_cast<unsigned char>(random());
    for (unsigned int start = 0; start < 9; ++start) {
        for (unsigned int length = 1; length + start <= data.size(); length += 13) {
            unsigned int crc = 0xFFFFFFFF;
            for (unsigned int i = 0; i < length; ++i) {
                crc ^= data[start + i];
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78 : crc >> 1;
            }
            crc = ~crc;
            ASSERT_EQ(CRCCalculator::crc32cByTable(&data[start], length), crc) << start << " " << length;
            ASSERT_EQ(CRCCalculator::crc32cByInstruction(&data[start], length), crc) << start << " " << length;
        }
    }
}

TEST(CRCTest, ReflectKeepsOnlyTheLowBits)
{
    EXPECT_EQ(CRCCalculator::reflect(1, 8), 0x80u);
    EXPECT_EQ(CRCCalculator::reflect(0x80000000, 32), 1u);
    EXPECT_EQ(CRCCalculator::reflect(0x1FF, 8), 0xFFu);
    EXPECT_EQ(CRCCalculator::reflect(0xF0, 0), 0u);
}

TEST(CRCTest, TableDrivenCrc8)
{
    CRCCalculator::crcInit(8, 0x07);
    EXPECT_EQ(CRCCalculator::crcFast(Digits(), 9, 8, 0, 0, false, false), 0xF4u);
    // No data: the initial remainder, reflected as asked, then the final XOR.
    EXPECT_EQ(CRCCalculator::crcFast(Digits(), 0, 8, 0x0F, 0x01, false, true), 0x8Fu);
    // Other widths give a table of zeros, so any data leaves the final XOR.
    CRCCalculator::crcInit(16, 0x07);
    EXPECT_EQ(CRCCalculator::crcFast(Digits(), 9, 8, 0x5A, 0, false, false), 0x5Au);
}

} // namespace
