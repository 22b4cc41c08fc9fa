#include "hostprobe/testdevice/HexRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HexRecords, ReadsFieldsAtTheirPlacesInEitherCase)
{
    const std::string text = ":0a1b3c00000102030405060708090aff\n:00000001FF\n";
    UlvarHexRecord record;
    const char* after = parseHexRecord(findNextHexRecStart(text.c_str(), ':'), record);
    EXPECT_EQ(record.byteCount, 10);
    EXPECT_EQ(record.loadAddress, 0x1B3C);
    EXPECT_EQ(record.recordType, 0);
    EXPECT_EQ(record.data[0], 0x00);
    EXPECT_EQ(record.data[9], 0x09);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::string(after, 2), "0a"); // the checksum is not read
    after = parseHexRecord(findNextHexRecStart(after, ':'), record);
    EXPECT_EQ(record.recordType, 1);
    EXPECT_EQ(findNextHexRecStart(after, ':'), nullptr);
}

TEST(HexRecords, ARecordCutShortStopsAtTheEndOfTheText)
{
    const std::string text = ":04001000AABB";
    UlvarHexRecord record;
    const char* start = findNextHexRecStart(text.c_str(), ':');
    const char* after = parseHexRecord(start, record);
    EXPECT_EQ(record.byteCount, 4);
    EXPECT_EQ(record.data[0], 0xAA);
    EXPECT_EQ(record.data[1], 0xBB);
    EXPECT_EQ(record.data[2], 0x00);
    EXPECT_EQ(after, text.c_str() + text.size());
}

TEST(HexRecords, ALongRecordKeepsSixteenBytesAndItsCount)
{
    std::string text = ":140000000102030405060708090A0B0C0D0E0F101112131400";
    UlvarHexRecord record;
    const char* after = parseHexRecord(findNextHexRecStart(text.c_str(), ':'), record);
    EXPECT_EQ(record.byteCount, 0x14);
    EXPECT_EQ(record.data[15], 0x10);
    EXPECT_EQ(after, text.c_str() + 1 + 8 + 2 * 0x14);
}

TEST(HexRecords, AFieldWithoutDigitsStaysZero)
{
    const std::string text = ":zz0010";
    UlvarHexRecord record;
    parseHexRecord(findNextHexRecStart(text.c_str(), ':'), record);
    EXPECT_EQ(record.byteCount, 0);
    EXPECT_EQ(record.loadAddress, 0x10);
}

} // namespace
