#include "BuskitTestSupport.h"
#include "NestedText.h"
#include "SandboxHome.h"
#include "groundwork/JsonNesting.h"
#include "groundwork/StandardFolders.h"
#include "buskit/VendorList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr RETURN_CODE kFailed = 0x80000000u;

// A vendor list in the sandboxed documents folder, run from a fresh working folder.
class VendorList : public BuskitTest {
protected:
    void SetUp() override
    {
        BuskitTest::SetUp();
        m_folder = GetNorvaneJsonFolderPathName().get();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_work = benchtest::SandboxHome() / "vendor-work";
        fs::remove_all(m_work);
        fs::create_directories(m_work);
        m_previous = fs::current_path();
        fs::current_path(m_work);
        std::memset(m_buffer, '#', sizeof m_buffer);
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
        BuskitTest::TearDown();
    }

    fs::path ListPath() const { return m_folder / "norvane.json"; }
    static void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    RETURN_CODE Lookup(int id, int size = 1000) { return GetVendorName(id, m_buffer, size); }
    bool BufferUntouched() const
    {
        for (char c : m_buffer)
            if (c != '#')
                return false;
        return true;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : Entries())
            texts.push_back(entry.text);
        return texts;
    }

    fs::path m_folder;
    fs::path m_work;
    fs::path m_previous;
    char m_buffer[1000];
};

std::string Element(const std::string& name, const std::string& vid)
{
    return R"({"name":")" + name + R"(","field_vid":")" + vid + R"("})";
}

TEST_F(VendorList, FindsNameByVendorId)
{
    WriteFile(ListPath(), "[" + Element("Other", "8") + "," + Element("Acme Devices", "7") + "]");
    EXPECT_EQ(Lookup(7), 0u);
    EXPECT_STREQ(m_buffer, "Acme Devices");
    EXPECT_EQ(m_buffer[999], '\0');
    EXPECT_TRUE(Entries().empty());
}

struct VidCase {
    const char* vid;
    bool valid;
};

TEST_F(VendorList, FieldVidFormsAndTheirReports)
{
    SetVerbosity(Diagnostic);
    const VidCase cases[] = {{"0007", true}, {"7", true},   {"+7", false},   {" 7", false},         {"7 ", false},
                             {"0x7", false}, {"7.0", false}, {"65536", false}, {"99999999999", false}, {"-7", false}};
    for (const auto& c : cases) {
        ClearEntries();
        std::memset(m_buffer, '#', sizeof m_buffer);
        WriteFile(ListPath(), "[" + Element("Candidate", c.vid) + "," + Element("Fallback", "7") + "]");
        EXPECT_EQ(Lookup(7), 0u) << c.vid;
        EXPECT_STREQ(m_buffer, c.valid ? "Candidate" : "Fallback") << c.vid;
        if (c.valid) {
            EXPECT_TRUE(Entries().empty()) << c.vid;
        } else {
            EXPECT_EQ(Texts(), std::vector<std::string>{"Invalid field_vid: " + std::string(c.vid) +
                                                         " for vendor Candidate."});
            EXPECT_EQ(Entries()[0].status, TEST_STATUS_WARNING);
        }
    }
}

TEST_F(VendorList, BrokenElementsAreReportedInOrderAtDiagnosticLevel)
{
    SetVerbosity(Diagnostic);
    WriteFile(ListPath(), R"([7, {}, {"name":3}, {"name":""}, {"name":"A"}, {"name":"B","field_vid":9},
                             {"name":"C","field_vid":""}])");
    EXPECT_EQ(Lookup(7), kFailed);
    EXPECT_TRUE(BufferUntouched());
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "JSON Array value is not an object.", "Couldn't find object member: name.",
                           "Member name is not a string.", "Member name is empty.",
                           "Couldn't find object member: field_vid for vendor A.",
                           "Member field_vid for vendor B is not a string.", "field_vid is empty for vendor C."}));
}

TEST_F(VendorList, ElementReportsAreHiddenBelowDiagnosticLevel)
{
    SetVerbosity(Detailed);
    WriteFile(ListPath(), R"([{"name":"A"}])");
    EXPECT_EQ(Lookup(7), kFailed);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(VendorList, IdsOutsideTheRangeNeverMatch)
{
    WriteFile(ListPath(), "[" + Element("Zero", "0") + "," + Element("Max", "65535") + "]");
    for (int id : {-1, 65536, 1 << 20}) {
        EXPECT_EQ(Lookup(id), kFailed) << id;
    }
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Lookup(65535), 0u);
    EXPECT_STREQ(m_buffer, "Max");
}

TEST_F(VendorList, NamesAreCutToTheBuffer)
{
    WriteFile(ListPath(), "[" + Element("Acme", "7") + "]");
    EXPECT_EQ(Lookup(7, 1), 0u);
    EXPECT_EQ(m_buffer[0], '\0');
    EXPECT_EQ(m_buffer[1], '#');
    EXPECT_EQ(Lookup(7, 3), 0u);
    EXPECT_STREQ(m_buffer, "Ac");
}

TEST_F(VendorList, MissingListWritesTheFindHint)
{
    EXPECT_EQ(Lookup(7), kFailed);
    EXPECT_TRUE(BufferUntouched());
    ASSERT_EQ(Entries().size(), 1u);
    const std::string hint = Entries()[0].text;
    EXPECT_EQ(hint.rfind("Couldn't find vendor name file: norvane.json\nOpen the link ", 0), 0u) << hint;
    EXPECT_NE(hint.find("copy full content of the page into the text file norvane.json, and place it in the "
                        "directory \"" + m_folder.string() + "\""),
              std::string::npos)
        << hint;
    EXPECT_EQ(Entries()[0].status, TEST_STATUS_WARNING);
}

TEST_F(VendorList, ListThatIsNoFileWritesTheOpenHint)
{
    fs::create_directory(ListPath());
    EXPECT_EQ(Lookup(7), kFailed);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text.rfind("Couldn't open vendor name file: norvane.json\n", 0), 0u);
}

TEST_F(VendorList, EmptyFileIsAParseError)
{
    WriteFile(ListPath(), "");
    EXPECT_EQ(Lookup(7), kFailed);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Couldn't parse vendor name file norvane.json.",
                                                 "JSON parse error: 1 (offset: 0)\n"}));
}

// The list comes from outside: nesting past the limit is refused with the file and the place, as a
// list that is no JSON is, and at the limit the list is read as any other. However deep, nothing
// crashes.
TEST_F(VendorList, NestingPastTheLimitIsRefusedNamingTheFileAndThePlace)
{
    for (const benchtest::SNesting& nesting : benchtest::NestingsAround(kMaxJsonNesting)) {
        SCOPED_TRACE(nesting.name);
        ClearEntries();
        std::memset(m_buffer, '#', sizeof m_buffer);
        // The list's own array holds the nested values, then a vendor.
        const std::string text =
            "[" + benchtest::NestedJson(nesting.levels - 1, nesting.arrays) + "," + Element("Acme", "7") + "]";
        WriteFile(ListPath(), text);
        if (nesting.levels <= kMaxJsonNesting) {
            EXPECT_EQ(Lookup(7), 0u);
            EXPECT_STREQ(m_buffer, "Acme");
            continue;
        }
        EXPECT_EQ(Lookup(7), kFailed);
        EXPECT_TRUE(BufferUntouched());
        EXPECT_EQ(Texts(), (std::vector<std::string>{
                               "Couldn't parse vendor name file norvane.json.",
                               ListPath().string() + ": objects and arrays nest deeper than 64 levels at " +
                                   benchtest::JsonLevelPlace(text, kMaxJsonNesting + 1) + "."}));
    }
}

TEST_F(VendorList, RootMustBeAnArray)
{
    WriteFile(ListPath(), R"({"name":"Acme","field_vid":"7"})");
    EXPECT_EQ(Lookup(7), kFailed);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Unexpected format: norvane.json should be a JSON array."});
}

TEST_F(VendorList, ListInTheWorkingFolderIsMovedOnce)
{
    WriteFile(m_work / "norvane.json", "[" + Element("Acme", "7") + "]");
    EXPECT_EQ(Lookup(7), 0u);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Moving norvane.json to new location: " + m_folder.string()});
    EXPECT_TRUE(fs::exists(ListPath()));
    EXPECT_FALSE(fs::exists(m_work / "norvane.json"));
    ClearEntries();
    EXPECT_EQ(Lookup(7), 0u);
    EXPECT_TRUE(Entries().empty());
}

} // namespace
