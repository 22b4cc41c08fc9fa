#include "fabrictests/core/VSEResultMap.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>

namespace {

// The result names the verification scripts report, in the order they were
// collected. Each is the section number of one requirement with its levels
// joined by "_"; the map gives the row of that number in the requirement table.
constexpr const char* kResultNames[] = {
    // Chapter 5
    "5_1_2_1_1", "5_1_2_2", "5_1_2_1_1_1", "5_1_2_1_1_2", "5_1_2_1_1_3", "5_1_2_2_1", "5_1_3_3_2_1", "5_1_3_3_2_2",
    "5_1_2_3_1", "5_1_2_3_2", "5_1_3_3_3_1", "5_1_3_3_4_1", "5_1_5_2", "5_1_5_4", "5_3_2_1_2", "5_3_2_2_2",
    "5_3_2_1_2_6", "5_3_2_1_2_8", "5_3_2_1_2_11", "5_3_2_1_3_1", "5_3_2_1_3_3", "5_3_2_1_3_6", "5_3_2_1_3_7",
    "5_3_2_1_3_8", "5_3_2_2_2_2", "5_3_2_2_2_3", "5_3_2_2_2_4", "5_3_2_2_3", "5_3_2_3_3", "5_3_2_3_4", "5_4_1_1",
    "5_4_1_2", "5_4_2_7",
    // Chapter 6
    "6_4_2_2_3", "6_4_2_2_4", "6_4_2_2_5", "6_4_2_2_6", "6_4_2_2_7", "6_4_2_2_8", "6_4_2_2_9", "6_4_2_4_8",
    "6_4_2_6_7", "6_4_2_9_2", "6_4_3_2_1", "6_4_4_2", "6_4_4_3", "6_4_4_4", "6_9_1", "6_9_2", "6_10_5",
    // Chapter 7
    "7_3_1_1_2", "7_3_1_1_3", "7_3_1_1_4", "7_3_1_1_6", "7_3_1_2_2", "7_3_1_2_3", "7_3_3_2_2",
    // Chapter 8
    "8_2_2_6_1_11", "8_2_2_6_2_9", "8_3_2_3_2_2", "8_3_2_3_2_3",
    // Chapter 10
    "10_4_3_5_3", "10_4_5_1_1", "10_4_5_1_2", "10_4_6_3_2", "10_4_8_2",
    // Chapter 11
    "11_1", "11_3", "11_5", "11_2_1", "11_2_1_1", "11_2_1_2_1", "11_2_1_2_2", "11_1_1_1", "11_1_1_2", "11_1_1_3",
    "11_1_1_4", "11_1_1_5", "11_1_1_6", "11_1_1_7", "11_1_1_8", "11_1_1_1_1", "11_1_1_1_1_2", "11_1_1_1_2_1",
    "11_1_1_1_3_1", "11_1_1_2_1_1", "11_1_1_2_1_2", "11_1_1_2_1_3", "11_1_1_2_1_4", "11_1_1_2_2_1", "11_1_1_2_2_2",
    "11_1_1_3_1", "11_1_1_3_2", "11_1_1_4_1_2", "11_1_1_4_3_1", "11_1_1_4_3_2", "11_1_1_4_4_1", "11_1_1_4_5_1",
    "11_1_2_1", "11_1_2_2", "11_3_2_1", "11_2_1_3_1", "11_2_3_1", "11_2_3_2", "11_2_3_3", "11_2_3_4", "11_2_3_5",
    "11_2_4_1", "11_2_4_1_1", "11_2_4_2_2", "11_2_4_2_4",
    // Chapter 12
    "12_1_3_3", "12_1_3_4", "12_1_3_6", "12_1_3_7", "12_1_3_10", "12_1_3_11", "12_2_1_1_1", "12_2_1_1_2",
    "12_2_1_1_3", "12_2_1_1_4", "12_2_1_2_1", "12_2_1_2_2", "12_2_1_2_3", "12_2_2_3_4", "12_2_2_3_5", "12_2_2_4_2",
    "12_2_2_4_5", "12_2_2_4_6", "12_2_2_4_7", "12_3_1_11", "12_3_2_1_6", "12_3_2_1_7", "12_3_2_1_9", "12_3_2_1_11",
    "12_3_2_1_12", "12_3_2_1_13", "12_3_2_1_19", "12_3_2_2_3",
    // Chapter 13
    "13_8_1_1_3",
};

// A row's number as the result names write it: its levels joined by "_".
std::string ResultNameOfRow(const ZelAssertionNumbers& number)
{
    std::string name;
    for (std::size_t level = 1; level < std::size(number.m_Parts) && number.m_Parts[level] != nullptr; ++level) {
        if (!name.empty())
            name += '_';
        name += number.m_Parts[level];
    }
    return name;
}

VSEResultMap BuildResultMap()
{
    std::unordered_map<std::string, EUSB4_Assertions> rows;
    for (std::uint32_t row = 0; row < USB4_ASSERTION_COUNT; ++row)
        rows.emplace(ResultNameOfRow(USB4_ASSERTION_NUMBERS[row]), static_cast<EUSB4_Assertions>(row));

    VSEResultMap map;
    for (const char* name : kResultNames) {
        const auto row = rows.find(name);
        if (row != rows.end())
            map.emplace(CSafeString(name), row->second);
    }
    return map;
}

} // namespace

const VSEResultMap& VerificationResultMap()
{
    static const VSEResultMap map = BuildResultMap();
    return map;
}

// Built while the library loads, before the engine calls any entry point.
[[maybe_unused]] static const VSEResultMap& sBuiltAtLoad = VerificationResultMap();
