// The four requirement tables and how a requirement reaches the log.
#include "HostchecksFixture.h"

#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/requirements/RequirementTables.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Table {
    const char* name;
    const ZelAssertionNumbers* numbers;
    const char* const* texts;
    std::size_t rows;
    const char* tag;
    std::size_t minParts;
    std::size_t maxParts;
    // Rows the services name: index and number.
    std::vector<std::pair<std::size_t, const char*>> named;
};

std::vector<int> Parts(const ZelAssertionNumbers& row)
{
    std::vector<int> parts;
    for (std::size_t k = 1; k < 10 && row.m_Parts[k] != nullptr; ++k)
        parts.push_back(std::stoi(row.m_Parts[k]));
    return parts;
}

std::string Number(const ZelAssertionNumbers& row)
{
    std::string number;
    for (int part : Parts(row))
        number += (number.empty() ? "" : ".") + std::to_string(part);
    return number;
}

const std::vector<Table>& Tables()
{
    static const std::vector<Table> tables = {
        {"USB 2 chapter 9", USB2_CH9_ASSERTION_NUMBERS, USB2_CH9_ASSERTION_STRINGS, 415, "USB", 3, 5,
         {{0, "1.1.1"}, {1, "1.1.2"}, {15, "1.1.101"}, {52, "1.2.49"}, {131, "9.2.6.7.1"}, {250, "9.6.2.1.11"},
          {251, "9.6.2.1.12"}, {414, "9.6.8.7"}}},
        {"USB 2 hub", USB2_HUB_ASSERTION_NUMBERS, USB2_HUB_ASSERTION_STRINGS, 38, "Hub", 3, 3,
         {{0, "2.1.1"}, {30, "2.3.1"}, {37, "2.3.20"}}},
        {"USB 3 chapter 9", USB3_CH9_ASSERTION_NUMBERS, USB3_CH9_ASSERTION_STRINGS, 379, "USB3", 2, 5,
         {{0, "4.4.7.1.1"}, {9, "8.5.6.7.6"}, {14, "9.1.1.1"}, {16, "9.1.1.3.1"}, {28, "9.1.1.6.3"},
          {37, "9.2.5.2.1"}, {52, "9.3.1"}, {54, "9.4.2"}, {64, "9.4.3.1"}, {69, "9.4.3.6"}, {71, "9.4.3.9"},
          {103, "9.4.5.25"}, {111, "9.4.5.33"}, {145, "9.4.9.14"}, {160, "9.6.1.8"}, {165, "9.6.2.1"},
          {170, "9.6.2.7"}, {171, "9.6.2.1.1"}, {175, "9.6.2.1.5"}, {192, "9.6.2.2.17"}, {204, "9.6.2.5.1"},
          {219, "9.6.2.5.16"}, {232, "9.6.2.7.10"}, {263, "9.6.4.3"}, {373, "9.6.9.4"}, {376, "9.6.9.7"},
          {378, "10.2"}}},
        {"USB 3 hub", USB3_HUB_ASSERTION_NUMBERS, USB3_HUB_ASSERTION_STRINGS, 655, "HUB3", 3, 6,
         {{0, "8.4.2.2"}, {654, "11.4.3.1"}}},
    };
    return tables;
}

TEST(RequirementTables, HaveTheirSizesTagsAndNamedRows)
{
    EXPECT_EQ(kUsb2Chapter9Rows, 415u);
    EXPECT_EQ(kUsb2HubRows, 38u);
    EXPECT_EQ(kUsb3Chapter9Rows, 379u);
    EXPECT_EQ(kUsb3HubRows, 655u);
    for (const Table& table : Tables()) {
        SCOPED_TRACE(table.name);
        std::size_t fewest = 9, most = 0;
        for (std::size_t i = 0; i < table.rows; ++i) {
            EXPECT_STREQ(table.numbers[i].m_Parts[0], table.tag) << i;
            const std::size_t parts = Parts(table.numbers[i]).size();
            fewest = std::min(fewest, parts);
            most = std::max(most, parts);
            ASSERT_NE(table.texts[i], nullptr) << i;
            EXPECT_GT(std::strlen(table.texts[i]), 0u) << i;
            EXPECT_LE(std::strlen(table.texts[i]), 435u) << i;
            EXPECT_EQ(std::strchr(table.texts[i], '\n'), nullptr) << i;
        }
        EXPECT_EQ(fewest, table.minParts);
        EXPECT_EQ(most, table.maxParts);
        for (const auto& [index, number] : table.named)
            EXPECT_EQ(Number(table.numbers[index]), number) << index;
    }
}

// The rows whose sentence the services quote carry it exactly; every other
// row says only its number, and sits between the named rows around it.
TEST(RequirementTables, QuotedRowsCarryTheirSentenceAndTheOthersOnlyTheirNumber)
{
    const std::pair<std::size_t, const char*> usb3[] = {
        {14, "Devices must have a corresponding configuration value for a valid configuration index."},
        {15, "Devices must support being set to Addressed/Configured state."},
        {52, "In response to a read control transfer, devices must return up to the length of data as specified in "
             "the wLength field of the Setup request"},
        {54, "Device shall not set the Halt feature on the Control pipe upon receipt of an unsupported or invalid "
             "request"},
        {65, "Devices must support a valid GetDescriptor(Device) request."},
        {68, "Devices must support a valid GetDescriptor(String) request."},
        {69, "Devices must support a valid GetDescriptor(Configuration) request."},
        {103, "Devices must support a GetStatus() Standard Request."},
        {223, "A Configuration Summary Descriptor shall not be present unless the device has more than one "
              "configuration."},
        {263, "The Interface Association descriptor returned in response to a GetDescriptor(Configuration) request "
              "must return the number of contiguous interfaces that are associated with this function in the "
              "bInterfaceCount field."},
        {266, "The Interface Association descriptor returned in response to a GetDescriptor(Configuration) request "
              "must return the value of 0x08 in the bLength field"},
        {373, "bLength of a UNICODE string descriptor is 2 + length in bytes of the string."},
        {375, "The bDescriptorType of all string descriptors must be 3."},
        {376, "String descriptor Zero for all languages returns a string descriptor that contains an array of 2-byte "
              "LANGID codes supported by the device."},
    };
    for (const auto& [index, text] : usb3)
        EXPECT_STREQ(USB3_CH9_ASSERTION_STRINGS[index], text) << index;
    EXPECT_STREQ(USB2_CH9_ASSERTION_STRINGS[0],
                 "Devices must have a corresponding configuration value for a valid configuration index.");
    EXPECT_STREQ(USB2_CH9_ASSERTION_STRINGS[131],
                 "After a successful port suspend, a hub/host port's status must show 'suspended'.");

    for (const Table& table : Tables()) {
        SCOPED_TRACE(table.name);
        std::size_t quoted = 0;
        for (std::size_t i = 0; i < table.rows; ++i) {
            const std::string free = std::string(table.tag) + " requirement " + Number(table.numbers[i]) + ".";
            quoted += table.texts[i] != free ? 1 : 0;
            // Rows ascend by number, but where the named rows themselves step
            // back (USB 3 chapter 9 row 171 follows 9.6.2.7 with 9.6.2.1.1).
            const bool namedStepBack = table.numbers == USB3_CH9_ASSERTION_NUMBERS && i == USB3_9_6_2_1_1;
            if (i > 0 && !namedStepBack) {
                EXPECT_GT(Parts(table.numbers[i]), Parts(table.numbers[i - 1])) << "row " << i;
            }
        }
        const std::size_t expectedQuoted = table.numbers == USB3_CH9_ASSERTION_NUMBERS   ? 21
                                           : table.numbers == USB2_CH9_ASSERTION_NUMBERS ? 3
                                                                                        : 0;
        EXPECT_EQ(quoted, expectedQuoted);
    }
}

using RequirementLogging = HostchecksTest;

TEST_F(RequirementLogging, WritesTheNumberAndSentenceUnderTheStatusRules)
{
    const CXhciHelper helper(nullptr);
    struct Row {
        std::function<void()> log;
        const char* line;
        TEST_STATUS status;
    };
    const Row rows[] = {
        {[&] { helper.LogAssertUsb3Ch9(USB3_9_4_5_25); }, "(USB3: 9.4.5.25) Devices must support a GetStatus() Standard Request.",
         TEST_STATUS_FAIL},
        {[&] { helper.LogAssertUsb3Ch9(TEST_STATUS_WARNING, USB3_9_4_5_25); },
         "(USB3: 9.4.5.25) Devices must support a GetStatus() Standard Request.", TEST_STATUS_WARNING},
        {[&] { helper.LogAssertUsb3Ch9(TEST_STATUS_PASS, USB3_10_2); }, "(USB3: 10.2) USB3 requirement 10.2.",
         TEST_STATUS_FAIL},
        {[&] { helper.LogAssertUsb3Ch9(TEST_STATUS_ERROR, USB3_4_4_7_1_1); },
         "(USB3: 4.4.7.1.1) USB3 requirement 4.4.7.1.1.", TEST_STATUS_FAIL},
        {[&] { helper.LogAssertUsb2Ch9(TEST_STATUS_ABORT | TEST_STATUS_ERROR, USB2_1_1_2); },
         "(USB: 1.1.2) Devices must support being set to Addressed/Configured state.", TEST_STATUS_ABORT},
        {[&] { helper.LogAssertUsb2Hub(USB2_HUB_2_3_20); }, "(Hub: 2.3.20) Hub requirement 2.3.20.", TEST_STATUS_FAIL},
        {[&] { helper.LogAssertUsb3Hub(TEST_STATUS_WARNING, USB3_HUB_11_4_3_1); },
         "(HUB3: 11.4.3.1) HUB3 requirement 11.4.3.1.", TEST_STATUS_WARNING},
        {[&] { helper.LogAssertUsb2Ch9(USB2_9_2_6_7_1); },
         "(USB: 9.2.6.7.1) After a successful port suspend, a hub/host port's status must show 'suspended'.",
         TEST_STATUS_FAIL},
    };
    for (const Row& row : rows) {
        m_State.Clear();
        row.log();
        ASSERT_EQ(Lines(), std::vector<std::string>{row.line});
        EXPECT_EQ(StatusOf(row.line), row.status) << row.line;
    }
}

} // namespace
