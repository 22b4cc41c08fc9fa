// The interface class-code list, and what the helper says about an
// interface's class, subclass and protocol.
#include "HostchecksFixture.h"
#include "WorkingDirectory.h"

#include "hostchecks/checks/ClassCodeLookupTable.h"
#include "hostchecks/helper/XhciHelper.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ClassCodeList : public HostchecksTest {
protected:
    std::string Write(const std::string& text)
    {
        const fs::path file = m_Folder / "codes.cod";
        std::ofstream(file) << text;
        return file.string();
    }

    static std::string Pairs(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::to_string(i + 1) + " Class" + std::to_string(i + 1) + "\n";
        return text;
    }

    const ScratchFolder m_Scratch;
    const fs::path m_Folder = m_Scratch.Path();
};

TEST_F(ClassCodeList, ShipsBesideTheProgramsWithEveryBenchClass)
{
    // The tests run where the programs do.
    const CClassCodeLookupTable table(kInterfaceClassCodeList);
    ASSERT_TRUE(table.Valid());
    EXPECT_LT(table.Count(), CClassCodeLookupTable::kMaxEntries);
    for (const std::uint8_t used : {0x03, 0x08, 0x09, 0x0E, 0x11, 0xFF})
        EXPECT_NE(table.CheckClassCode(used), nullptr) << int(used);
    EXPECT_STREQ(table.CheckClassCode(9), "Hub");
    EXPECT_FALSE(Logged("class-code list"));
}

TEST_F(ClassCodeList, ReadsUpTo63PairsAndNoMore)
{
    const CClassCodeLookupTable full(Write(Pairs(63)).c_str());
    EXPECT_TRUE(full.Valid());
    EXPECT_EQ(full.Count(), 63u);
    EXPECT_STREQ(full.CheckClassCode(63), "Class63");
    const std::string path = Write(Pairs(64));
    const CClassCodeLookupTable over(path.c_str());
    EXPECT_FALSE(over.Valid());
    EXPECT_EQ(over.CheckClassCode(1), nullptr);
    EXPECT_EQ(StatusOf("Interface class-code list \"" + path + "\" holds 64 entries or more."), TEST_STATUS_WARNING);
}

TEST_F(ClassCodeList, TheFirstOfTwoEntriesWinsAndCodesKeepTheirLowByte)
{
    const CClassCodeLookupTable table(Write("7 Printer\n7 Other\n265 Wrapped\n").c_str());
    EXPECT_STREQ(table.CheckClassCode(7), "Printer");
    EXPECT_STREQ(table.CheckClassCode(9), "Wrapped");
}

TEST_F(ClassCodeList, AnEmptyListIsValidAndNamesNothing)
{
    const CClassCodeLookupTable table(Write("").c_str());
    EXPECT_TRUE(table.Valid());
    EXPECT_EQ(table.CheckClassCode(3), nullptr);
}

TEST_F(ClassCodeList, ALongNameIsCutAndTheRestSkipped)
{
    const CClassCodeLookupTable table(Write("3 " + std::string(200, 'H') + "\n9 Hub\n").c_str());
    ASSERT_TRUE(table.Valid());
    EXPECT_EQ(std::string(table.CheckClassCode(3)), std::string(131, 'H'));
    EXPECT_STREQ(table.CheckClassCode(9), "Hub");
}

TEST_F(ClassCodeList, AMalformedOrMissingListIsLoggedOnceWithItsPath)
{
    const std::string path = Write("3 HID\nnot a number\n");
    const CClassCodeLookupTable malformed(path.c_str());
    EXPECT_FALSE(malformed.Valid());
    EXPECT_EQ(StatusOf("Interface class-code list \"" + path + "\" is malformed at entry 2."), TEST_STATUS_WARNING);

    m_State.Clear();
    const std::string missing = (m_Folder / "none.cod").string();
    const CClassCodeLookupTable absent(missing.c_str());
    EXPECT_FALSE(absent.Valid());
    EXPECT_EQ(Lines(), std::vector<std::string>{"Interface class-code list \"" + missing + "\" could not be opened."});
}

ZEL_USB_INTERFACE_DESCRIPTOR Interface(std::uint8_t interfaceClass, std::uint8_t subClass, std::uint8_t protocol)
{
    return {9, 4, 0, 0, 1, interfaceClass, subClass, protocol, 0};
}

struct ClassRow {
    const char* name;
    ZEL_USB_INTERFACE_DESCRIPTOR interface;
    RETURN_CODE result;
    std::vector<std::string> lines;
};

void PrintTo(const ClassRow& row, std::ostream* out) { *out << row.name; }

class InterfaceClasses : public HostchecksTest, public ::testing::WithParamInterface<ClassRow> {};

TEST_P(InterfaceClasses, AreNamedAndCheckedAgainstTheList)
{
    const CXhciHelper helper(nullptr);
    const ZEL_USB_INTERFACE_DESCRIPTOR interface = GetParam().interface;
    EXPECT_EQ(helper.HandleInterfaceClassType(&interface), GetParam().result);
    EXPECT_EQ(Lines(), GetParam().lines);
}

const ClassRow kClasses[] = {
    {"HidWithoutTables", Interface(0x03, 0x01, 0x02), 0,
     {"Interface descriptor bInterfaceClass reserved for assignment by the Norvane : 0x03.",
      "Interface class code indicates [HID] Interface.", "Interface sub class : 1 <not defined>\n",
      "Interface protocol : 2 <not defined>\n", "Interface descriptor bInterfaceSubClass : 0x01.",
      "Interface descriptor bInterfaceProtocol assigned by the Norvane : 0x02."}},
    {"MiscellaneousWithAnUnknownProtocol", Interface(0xEF, 0x04, 0x08), 0,
     {"Interface descriptor bInterfaceClass reserved for assignment by the Norvane : 0xEF.",
      "Interface class code indicates [Miscellaneous] Interface.", "Interface sub class : 4 (Subclass 4)\n",
      "Interface protocol : 8 <not defined>\n",
      "(USB: 1.1.101) USB requirement 1.1.101.", "Interface descriptor bInterfaceSubClass : 0x04.",
      "Interface descriptor bInterfaceProtocol assigned by the Norvane : 0x08."}},
    {"ReservedClassWithASubclass", Interface(0x00, 0x01, 0x00), 0x80000000u,
     {"Interface descriptor bInterfaceClass 0x00 reserved for future standardization.",
      "Invalid interface subclass. Interface class : 0x00, bInterfaceSubClass : 0x01.",
      "(USB: 1.2.49) USB requirement 1.2.49.",
      "Device does not use a class-specific protocol on this interface."}},
    {"ReservedClassAlone", Interface(0x00, 0x00, 0x00), 0,
     {"Interface descriptor bInterfaceClass 0x00 reserved for future standardization.",
      "Interface descriptor bInterfaceSubClass : 0x00.",
      "Device does not use a class-specific protocol on this interface."}},
    {"VendorSpecific", Interface(0xFF, 0x00, 0xFF), 0,
     {"Interface descriptor bInterfaceClass 0xFF is vendor-specific.",
      "Interface descriptor bInterfaceSubClass : 0x00.",
      "Device uses a vendor-specific protocol 0xFF for this interface."}},
    {"ClassTheListLacks", Interface(0x33, 0x00, 0x00), 0x80000000u,
     {"Interface descriptor bInterfaceClass reserved for assignment by the Norvane : 0x33.",
      "(USB: 1.1.101) USB requirement 1.1.101.", "Interface descriptor bInterfaceSubClass : 0x00.",
      "Device does not use a class-specific protocol on this interface."}},
};

INSTANTIATE_TEST_SUITE_P(List, InterfaceClasses, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassCodeList, WithoutTheListTheClassIsNotJudged)
{
    const fs::path before = fs::current_path();
    fs::current_path(m_Folder);
    const CXhciHelper helper(nullptr);
    const ZEL_USB_INTERFACE_DESCRIPTOR interface = Interface(0x33, 0, 0);
    const RETURN_CODE result = helper.HandleInterfaceClassType(&interface);
    fs::current_path(before);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(Logged("(USB: 1.1.101)"));
    EXPECT_EQ(StatusOf("norvane-interfaceclasscodes.cod\" could not be opened."), TEST_STATUS_WARNING);
}

TEST(LinkStateAndNotificationNames, FallBackForUnknownValues)
{
    EXPECT_STREQ(CXhciHelper::GetLinkStateString(static_cast<ZELE_HUB_PORT_LINK_STATE>(16)), "Unknown");
    EXPECT_STREQ(CXhciHelper::GetLinkStateString(static_cast<ZELE_HUB_PORT_LINK_STATE>(12)), "Reserved(12)");
    EXPECT_STREQ(CXhciHelper::GetLinkStateString(LinkStateResume), "Resume");
    EXPECT_STREQ(CXhciHelper::GetNotificationTypeString(0), "Unknown type");
    EXPECT_STREQ(CXhciHelper::GetNotificationTypeString(6), "Unknown type");
    EXPECT_STREQ(CXhciHelper::GetNotificationTypeString(1), "Function Wake");
    EXPECT_STREQ(CXhciHelper::GetDevNotificationSubTypeString(6), "DEV NOTIFICATION");
    EXPECT_STREQ(CXhciHelper::GetDriverNotificationTypeString(static_cast<ZEL_ENotificationType>(2)),
                 "Unknown notification");
    EXPECT_STREQ(CXhciHelper::GetDeviceStateName(DeviceStateConfigured), "configured");
    EXPECT_STREQ(CXhciHelper::GetDeviceStateName(static_cast<EDeviceState>(4)), "<unknown state>");
}

} // namespace
