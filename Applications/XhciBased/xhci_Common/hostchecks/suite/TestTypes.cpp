#include "hostchecks/suite/TestTypes.h"

#include <array>
#include <map>

namespace {

struct TestTypeRow {
    std::uint8_t type;
    const char* name; // null: no name
    bool acronym;
};

constexpr std::array<TestTypeRow, 25> kTestTypes = {{
    {0, "USB 2", true},
    {1, "USB 2", true},
    {2, "HID", false},
    {4, "MSC/BOT", true},
    {5, "UVC", true},
    {6, "USB", true},
    {10, "MSC/UASP", true},
    {11, "Enhanced SuperSpeed", false},
    {12, "Enhanced SuperSpeed", false},
    {13, "", false},
    {14, "Enhanced SuperSpeed", false},
    {15, "UVC", true},
    {16, "", false},
    {17, "", false},
    {18, "USB", true},
    {19, "Billboard", false},
    {20, "", false},
    {21, "", false},
    {22, "Type-C\u2122 Bridge", false},
    {23, "Type-C\u2122 Auth Compliance Bridge", false},
    {24, "USB", true},
    {32, nullptr, false},
    {33, nullptr, false},
    {34, nullptr, false},
    {255, nullptr, false},
}};

// Built on first use.
const std::map<std::uint8_t, const TestTypeRow*>& Table()
{
    static const std::map<std::uint8_t, const TestTypeRow*> table = [] {
        std::map<std::uint8_t, const TestTypeRow*> rows;
        for (const TestTypeRow& row : kTestTypes)
            rows.emplace(row.type, &row);
        return rows;
    }();
    return table;
}

const TestTypeRow* Row(EZelTestTypes type)
{
    const auto found = Table().find(type);
    return found != Table().end() ? found->second : nullptr;
}

} // namespace

bool RequiredDeviceForTestIsAcronym(EZelTestTypes type)
{
    const TestTypeRow* row = Row(type);
    return row != nullptr && row->acronym;
}

std::string DeviceUnderTestLabel(EZelTestTypes type, bool trailingBlank)
{
    const TestTypeRow* row = Row(type);
    std::string label;
    if (row == nullptr || row->name == nullptr || *row->name == '\0')
        label = "Device";
    else if (type == TestTypeTypeCBridge || type == TestTypeTypeCAuthBridge)
        label = row->name;
    else
        label = std::string(row->name) +
                (type == TestTypeUsb2Hub || type == TestTypeEnhancedSuperSpeedHub ? " Hub" : " Device");
    if (trailingBlank && !label.empty())
        label += ' ';
    return label;
}
