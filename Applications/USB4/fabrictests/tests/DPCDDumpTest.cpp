// The DPCD dump reader: small files of each format, what each yields or how it
// is refused.
#include "fabrictests/dptunnelling/DPCDDump.h"
#include "groundwork/ZelException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DumpRead
{
    std::vector<std::uint8_t> bytes;
    std::string error;
};

DumpRead ReadDumpText(const std::string& text, const char* extension)
{
    std::istringstream file(text);
    DumpRead read;
    try {
        read.bytes = ReadDPCDDump(file, extension);
    } catch (const ZelRunTimeException& e) {
        read.error = e.what();
    }
    return read;
}

// n lines of 16 bytes counting up from first, in the hex dump's layout.
std::string HexLines(unsigned n, unsigned first = 0)
{
    std::string text;
    for (unsigned line = 0; line < n; ++line) {
        for (unsigned i = 0; i < 16; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X ", (first + line * 16 + i) & 0xFF);
            text += byte;
        }
        text += "\n";
    }
    return text;
}

// One "[0xE00xx] 0xvv" line per register from 0xE0000, leaving out `missing`.
std::string TxtLines(unsigned count, unsigned missing = ~0u)
{
    std::string text = "auxr 0 e0000 144\r\n";
    for (unsigned i = 0; i < count; ++i) {
        if (i == missing)
            continue;
        char line[40];
        std::snprintf(line, sizeof line, "[0x%05X] 0x%02X\r\n", 0xE0000 + i, (i * 3) & 0xFF);
        text += line;
    }
    return text;
}

TEST(DPCDDumpReader, HexDumpsAreTakenAfterTheirAddressLine)
{
    const DumpRead whole = ReadDumpText("0x000E0000:\n" + HexLines(9), ".hex");
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.bytes.size(), kDPCDTunnelBytes);
    EXPECT_EQ(whole.bytes[0x11], 0x11);
    EXPECT_EQ(whole.bytes[0x8F], 0x8F);

    // Data on the address line itself is not taken; blank lines are skipped.
    const DumpRead onAddress = ReadDumpText("0x000E0000: 01 02 03\n\n" + HexLines(1), ".hex");
    EXPECT_EQ(onAddress.bytes.size(), 16u);
    EXPECT_EQ(onAddress.bytes[0], 0x00);

    // Another address starts nothing: its data lines are refused.
    const DumpRead elsewhere = ReadDumpText("0x000D0000:\n" + HexLines(1), ".hex");
    EXPECT_EQ(elsewhere.error, "DPCD Data file line 2: data before the address line of 0xE0000.");

    // A line bringing the count from 136 to 152 is taken whole, and the reading ends.
    const DumpRead past = ReadDumpText("0x000E0000:\n" + HexLines(8) + "00 01 02 03 04 05 06 07\n" + HexLines(2), ".hex");
    EXPECT_EQ(past.bytes.size(), 152u);
    const DumpRead over = ReadDumpText("0x000E0000:\n" + HexLines(8) + HexLines(1) + "AA\n", ".hex");
    EXPECT_EQ(over.bytes.size(), kDPCDTunnelBytes);
}

TEST(DPCDDumpReader, CsvRowsGiveTheBytesAfterATunnelAddress)
{
    struct Row
    {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"917504,0,1,2\n", {0, 1, 2}},
        {"Address,Value\n917504,7\n", {7}},
        // 0xD0000 lacks a bit of 0xE0000.
        {"851968,9,9\n", {}},
        // The first character that is no digit must be a comma.
        {"917504;1;2\n 917504,3\n", {}},
        {"917520,300\n", {44}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const DumpRead read = ReadDumpText(row.text, ".csv");
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.bytes, row.bytes);
    }
}

TEST(DPCDDumpReader, TxtLinesAreTakenInAddressOrder)
{
    const DumpRead whole = ReadDumpText(TxtLines(144), ".txt");
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.bytes.size(), kDPCDTunnelBytes);
    EXPECT_EQ(whole.bytes[2], 6);
    // One missing line leaves the rest of the file unused.
    EXPECT_EQ(ReadDumpText(TxtLines(144, 0x10), ".txt").bytes.size(), 16u);
    EXPECT_EQ(ReadDumpText("[0xE0000] nothing\n", ".txt").error, "DPCD Data file line 1: no value for register 0xE0000.");
}

TEST(DPCDDumpReader, BadNumbersAndFormatsAreRefusedNamingTheLine)
{
    struct Row
    {
        const char* text;
        const char* extension;
        const char* error;
    };
    const Row rows[] = {
        {"0x000E0000:\nzz 01\n", ".hex", "DPCD Data file line 2: \"zz\" holds no number."},
        {"0x000E0000:\nFFFFFFFFFF\n", ".hex", "DPCD Data file line 2: \"FFFFFFFFFF\" is out of range."},
        {"0xq:\n", ".hex", "DPCD Data file line 1: \"q:\" holds no number."},
        {"99999999999,1\n", ".csv", "DPCD Data file line 1: \"99999999999\" is out of range."},
        {"[0x]\n", ".txt", "DPCD Data file line 1: \"]\" holds no number."},
        {"0x000E0000:\n", ".HEX", "File is of an unexpected format: .HEX. Unable to Extract Data."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReadDumpText(row.text, row.extension).error, row.error);
    }
    // Without a line there is nothing to refuse; the caller reports the count.
    const DumpRead empty = ReadDumpText("", ".bin");
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(DPCDDumpReader, TooLongALineEndsTheReading)
{
    const std::string longLine(kDPCDDumpLineLimit + 1, '0');
    const DumpRead read = ReadDumpText("0x000E0000:\n" + HexLines(1) + longLine + "\n" + HexLines(8), ".hex");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.bytes.size(), 16u);
}

} // namespace
