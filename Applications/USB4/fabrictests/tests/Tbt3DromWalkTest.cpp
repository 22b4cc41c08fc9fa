// The TBT3 DROM walk on byte images of a flash: the sections, each entry kind
// in its list in DROM order, the fields of each kind, and the images that end
// the walk early (an unknown adapter entry, a generic entry of length 0, an
// entry whose successor would start past the flash's 64 KiB).
#include "fabrictests/tbt3/Tbt3DromEntries.h"

#include "ThrownText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A 64 KiB flash of erased bytes with a DROM at `at`: its sections, then the entries given.
class Tbt3Flash
{
public:
    explicit Tbt3Flash(std::uint16_t at, std::vector<std::uint8_t> entries, std::uint16_t length = 0) : m_at(at)
    {
        m_bytes.fill(0xFF);
        const std::uint8_t header[] = {0xA5, 1, 2, 3, 4, 5, 6, 7, 0x5A, 0, 0, 0, 0, 1};
        for (std::size_t i = 0; i < sizeof header; ++i)
            put(i, header[i]);
        const std::uint16_t dataLength = length != 0 ? length : static_cast<std::uint16_t>(9 + entries.size());
        put(TBT3_DROM_LENGTH, dataLength & 0xFF);
        put(TBT3_DROM_LENGTH + 1, (dataLength >> 8) | 0x30); // bits 15:12 are kept apart
        put(TBT3_DROM_VENDOR_ID, 0x34);
        put(TBT3_DROM_VENDOR_ID + 1, 0x12);
        put(TBT3_DROM_MODEL_ID, 0x53);
        put(TBT3_DROM_MODEL_ID + 1, 0x11);
        put(TBT3_DROM_REVISIONS, 7);
        put(TBT3_DROM_REVISIONS + 1, 9);
        for (std::size_t i = 0; i < entries.size(); ++i)
            put(TBT3_DROM_ENTRIES + i, entries[i]);
    }
    Tbt3DromImage walk(std::vector<std::string>* steps = nullptr)
    {
        Tbt3DromImage image;
        walkInto(image, steps);
        return image;
    }
    void walkInto(Tbt3DromImage& image, std::vector<std::string>* steps = nullptr)
    {
        ReadTbt3Drom([this](std::uint16_t address) { return word(address); }, m_at, image,
                     [steps](const std::string& step) {
                         if (steps)
                             steps->push_back(step);
                     });
    }
    unsigned reads = 0;

private:
    void put(std::size_t offset, unsigned value) { m_bytes[(m_at + offset) & 0xFFFF] = static_cast<std::uint8_t>(value); }
    std::uint16_t word(std::uint16_t address)
    {
        ++reads;
        return static_cast<std::uint16_t>(m_bytes[address] | (m_bytes[(address + 1) & 0xFFFF] << 8));
    }
    std::uint16_t m_at;
    std::array<std::uint8_t, 0x10000> m_bytes{};
};

TEST(Tbt3DromWalk, TheSectionsAreReadFromTheirOffsets)
{
    Tbt3Flash flash(0x200, {});
    std::vector<std::string> steps;
    const Tbt3DromImage image = flash.walk(&steps);
    EXPECT_EQ(image.crc8, 0xA5);
    EXPECT_EQ(image.uuid, 0x5A07060504030201u) << "bytes 1 to 8, little-endian";
    EXPECT_EQ(image.version, 1);
    EXPECT_EQ(image.length, 9) << "bits 11:0";
    EXPECT_EQ(image.lengthHigh, 3) << "bits 15:12";
    EXPECT_EQ(image.vendorId, 0x1234);
    EXPECT_EQ(image.modelId, 0x1153);
    EXPECT_EQ(image.modelRevision, 7);
    EXPECT_EQ(image.nvmRevision, 9);
    EXPECT_TRUE(image.unused.empty() && image.dp.empty() && image.lanes.empty() && image.pcieDownstream.empty() &&
                image.generic.empty())
        << "a length of 9 ends the DROM where the entries would start";
    EXPECT_EQ(steps, (std::vector<std::string>{"Using the Bit Banging Mechanism to Read DROM...",
                                               "Reading TBT3 Identification Section...",
                                               "Reading TBT3 Header Section..."}));
}

TEST(Tbt3DromWalk, EachKindLandsInItsListInDromOrderWithItsFields)
{
    Tbt3Flash flash(0x100, {
                               0x08, 0x81, 0x90, 0x02, 0x11, 0x22, 0x33, 0x44, // lane 1: L1A, DLC, secondary 2
                               0x02, 0x83,                                     // unused 3
                               0x05, 0x8B, 0xAA, 0xBB, 0x43,                   // DP 11: PA 3, PV 1
                               0x03, 0x89, 0x2D,                               // PCIe down 9: FN 5, device 0x9
                               0x0B, 0x88, 0x01, 1, 0, 2, 0, 3, 0, 4, 0,       // PCIe up 8: FN 1
                               0x05, 0x05, 0xC1, 0xC2, 0xC3,                   // generic 5, length 5
                               0x02, 0x84,                                     // unused 4
                           });
    std::vector<std::string> steps;
    const Tbt3DromImage image = flash.walk(&steps);
    ASSERT_EQ(image.lanes.size(), 1u);
    EXPECT_EQ(image.lanes[0].header.number, 1);
    EXPECT_TRUE(image.lanes[0].header.adapterEntry);
    EXPECT_TRUE(image.lanes[0].lane1Adapter);
    EXPECT_TRUE(image.lanes[0].dualLaneCapable);
    EXPECT_EQ(image.lanes[0].secondaryAdapter, 2);
    EXPECT_EQ(image.lanes[0].bytes4And5, 0x2211);
    EXPECT_EQ(image.lanes[0].bytes6And7, 0x4433);
    ASSERT_EQ(image.unused.size(), 2u);
    EXPECT_EQ(image.unused[0].header.number, 3);
    EXPECT_EQ(image.unused[1].header.number, 4);
    ASSERT_EQ(image.dp.size(), 1u);
    EXPECT_EQ(image.dp[0].header.number, 11);
    EXPECT_EQ(image.dp[0].bytes2And3, 0xBBAA);
    EXPECT_EQ(image.dp[0].preferredLane, 3);
    EXPECT_TRUE(image.dp[0].preferenceValid);
    ASSERT_EQ(image.pcieDownstream.size(), 1u);
    EXPECT_EQ(image.pcieDownstream[0].function.functionNumber, 5);
    EXPECT_EQ(image.pcieDownstream[0].function.deviceNumber(), 0x9u);
    EXPECT_EQ(image.pcieUpstream.header.number, 8);
    EXPECT_EQ(image.pcieUpstream.function.functionNumber, 1);
    EXPECT_EQ(image.pcieUpstream.words[3], 4);
    ASSERT_EQ(image.generic.size(), 1u);
    EXPECT_FALSE(image.generic[0].header.adapterEntry);
    EXPECT_EQ(image.generic[0].header.number, 5) << "a generic entry's identifier";
    EXPECT_EQ(image.generic[0].payload, (std::vector<std::uint8_t>{0xC1, 0xC2, 0xC3})) << "length 5 keeps 3 bytes";
    EXPECT_EQ(steps.back(), "Reading Unused Adapter Entry...");
}

TEST(Tbt3DromWalk, ASecondReadAppendsItsEntriesAgain)
{
    Tbt3Flash flash(0x100, {0x02, 0x83});
    Tbt3DromImage image;
    flash.walkInto(image);
    flash.walkInto(image);
    EXPECT_EQ(image.unused.size(), 2u) << "nothing is cleared before a read";
}

TEST(Tbt3DromWalk, ImagesThatEndTheWalkEarly)
{
    struct Case
    {
        const char* name;
        std::uint16_t at;
        std::vector<std::uint8_t> entries;
        std::uint16_t length; // 0: the entries' own
        const char* thrown;   // nullptr: the walk ends without throwing
        std::size_t unusedKept;
    };
    const Case cases[] = {
        {"an adapter entry of length 4", 0x100, {0x02, 0x83, 0x04, 0x85, 0, 0}, 0, "Unknown Adapter Entry", 1},
        {"an erased flash after the entries", 0x100, {0x02, 0x83}, 20, "Unknown Adapter Entry", 1},
        {"a generic entry of length 0", 0x100, {0x02, 0x83, 0x00, 0x01, 0x02, 0x84}, 0, nullptr, 1},
        {"an entry whose successor would start past 0xFFFF", 0xFFD0, {0x02, 0x83, 0x30, 0x01}, 200, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tbt3Flash flash(c.at, c.entries, c.length);
        std::vector<std::string> steps;
        Tbt3DromImage image;
        try {
            image = flash.walk(&steps);
            EXPECT_EQ(c.thrown, nullptr);
        } catch (const std::exception& error) {
            ASSERT_NE(c.thrown, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.thrown), std::string::npos) << error.what();
            continue;
        }
        EXPECT_EQ(image.unused.size(), c.unusedKept);
        EXPECT_LT(flash.reads, 100u) << "the walk does not repeat";
    }
}

TEST(Tbt3DromWalk, AGenericEntryOfLengthZeroIsNamedByItsFlashAddress)
{
    Tbt3Flash flash(0x100, {0x02, 0x83, 0x00, 0x01, 0x02, 0x84});
    std::vector<std::string> steps;
    flash.walk(&steps);
    bool named = false;
    for (const std::string& step : steps)
        named = named || step.find("0x118") != std::string::npos;
    EXPECT_TRUE(named) << "the entry after the unused one starts at 0x100 + 22 + 2";
}

} // namespace
