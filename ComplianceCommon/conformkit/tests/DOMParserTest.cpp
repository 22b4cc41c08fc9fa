#include "conformkit/xml/DOMParser.h"

#include "XmlTestSupport.h"
#include "groundwork/ZelException.h"

#include <xercesc/util/XMLUni.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include <string>
#include <vector>

using namespace xmltest;

namespace {

class DOMParserTest : public XmlTest
{
protected:
    CDOMParser& VifParser()
    {
        if (!m_Parser)
            m_Parser = std::make_unique<CDOMParser>(std::vector<std::string>{
                SchemaFile("VendorInfoFile.xsd"), SchemaFile("VendorInfoFileOptionalContent.xsd")});
        return *m_Parser;
    }

    XmlScratchFolder m_Scratch;

private:
    std::unique_ptr<CDOMParser> m_Parser;
};

struct ExpectedEntry
{
    std::int32_t severity;
    std::uint64_t line;
    std::uint64_t column;
};

struct ParseCase
{
    const char* name;
    const char* file;
    bool givesDocument;
    std::vector<ExpectedEntry> entries;
};

class DOMParserFiles : public DOMParserTest, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(DOMParserFiles, RecordsEveryProblemWithItsPlace)
{
    const ParseCase& c = GetParam();
    const CDOMParser::DocumentPtr document = VifParser().Parse(DataFile(c.file).c_str());

    EXPECT_EQ(document != nullptr, c.givesDocument);
    ASSERT_EQ(VifParser().ErrorCount(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i)
    {
        const CDOMError& entry = VifParser().Error(i);
        EXPECT_EQ(entry.Severity(), c.entries[i].severity) << i;
        EXPECT_EQ(entry.Line(), c.entries[i].line) << i;
        EXPECT_EQ(entry.Column(), c.entries[i].column) << i;
        EXPECT_FALSE(entry.Message().empty()) << i;
        EXPECT_NE(std::string(entry.Uri().get()).find(c.file), std::string::npos) << entry.Uri().get();
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleVifs, DOMParserFiles,
    ::testing::Values(ParseCase{"Conforming", "ConformingVif.xml", true, {}},
                      // An unknown field (three entries) and an attribute no field has.
                      ParseCase{"SchemaInvalid", "SchemaInvalidVif.xml", false,
                                {{2, 6, 39}, {2, 6, 39}, {2, 7, 19}, {2, 9, 56}}},
                      // The parse stops at the first fatal error.
                      ParseCase{"NotWellFormed", "NotWellFormedVif.xml", false, {{3, 6, 5}}},
                      ParseCase{"EntityExpansionBomb", "EntityExpansionBomb.xml", false, {{3, 12, 23}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST_F(DOMParserTest, ErrorListIsClearedBetweenParses)
{
    VifParser().Parse(DataFile("SchemaInvalidVif.xml").c_str());
    ASSERT_TRUE(VifParser().HasErrors());

    EXPECT_NE(VifParser().Parse(DataFile("ConformingVif.xml").c_str()), nullptr);
    EXPECT_EQ(VifParser().ErrorCount(), 0u);
}

TEST_F(DOMParserTest, EntityBombIsStoppedByTheExpansionLimit)
{
    VifParser().Parse(DataFile("EntityExpansionBomb.xml").c_str());
    ASSERT_EQ(VifParser().ErrorCount(), 1u);
    EXPECT_NE(std::string(VifParser().Error(0).Message().get()).find("entity expansions"), std::string::npos)
        << VifParser().Error(0).Message().get();
}

// A named pipe that tells whether anyone opened it for reading before Settle():
// a writer waits on it, and anyone who opens it meets that writer at once.
class FifoWitness
{
public:
    explicit FifoWitness(std::string path) : m_Path(std::move(path))
    {
        EXPECT_EQ(mkfifo(m_Path.c_str(), 0600), 0);
        m_Writer = std::thread([this] {
            const int fd = open(m_Path.c_str(), O_WRONLY);
            m_OpenedEarly = !m_Settling.load();
            if (fd >= 0)
            {
                EXPECT_GT(write(fd, "SECRET-CONTENT", 14), 0);
                close(fd);
            }
        });
    }
    ~FifoWitness() { Settle(); }
    FifoWitness(const FifoWitness&) = delete;
    FifoWitness& operator=(const FifoWitness&) = delete;

    const std::string& Path() const { return m_Path; }

    // Meets the writer itself when nobody else did; true when somebody had.
    bool Settle()
    {
        if (m_Writer.joinable())
        {
            m_Settling = true;
            const int fd = open(m_Path.c_str(), O_RDONLY | O_NONBLOCK);
            m_Writer.join();
            if (fd >= 0)
                close(fd);
        }
        return m_OpenedEarly;
    }

private:
    std::string m_Path;
    std::atomic<bool> m_Settling{false};
    bool m_OpenedEarly = false;
    std::thread m_Writer;
};

// A VIF whose vendor name is the entity s.
std::string VendorNameOfEntity()
{
    return std::string(kVifRoot) + "<vif:Vendor_Name>&s;</vif:Vendor_Name></vif:VIF>";
}

// Outside files a document names are never opened: the references fail instead.
TEST_F(DOMParserTest, OutsideResourcesAreRefused)
{
    using MakeText = std::string (*)(const std::string& secret);
    struct Case
    {
        const char* name;
        MakeText make;
        const char* message;
    };
    const Case cases[] = {
        {"external entity",
         [](const std::string& secret) {
             return "<!DOCTYPE vif:VIF [<!ENTITY s SYSTEM \"file://" + secret + "\">]>" + VendorNameOfEntity();
         },
         "external entity"},
        {"external parameter entity",
         [](const std::string& secret) {
             return "<!DOCTYPE vif:VIF [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p; <!ENTITY s \"x\">]>" +
                    VendorNameOfEntity();
         },
         "external entity"},
        {"external DTD",
         [](const std::string& secret) {
             return "<!DOCTYPE vif:VIF SYSTEM \"file://" + secret + "\">" + std::string(kVifRoot) + "</vif:VIF>";
         },
         "DTD"},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        FifoWitness secret(m_Scratch.Path() + "/secret" + std::to_string(++round));
        const std::string text = c.make(secret.Path());
        const std::string file = m_Scratch.Write("hostile.xml", text);
        EXPECT_EQ(VifParser().Parse(file.c_str()), nullptr) << c.name;
        EXPECT_FALSE(secret.Settle()) << c.name << ": the file was opened";
        ASSERT_EQ(VifParser().ErrorCount(), 1u) << c.name;
        const std::string message = VifParser().Error(0).Message().get();
        EXPECT_EQ(VifParser().Error(0).Severity(), 3) << c.name;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }

    // A schema location named in the document is not fetched: the element that
    // only the named schema would allow stays undeclared.
    FifoWitness schema(m_Scratch.Path() + "/named.xsd");
    const std::string named = m_Scratch.Write(
        "named.xml", "<vif:VIF xmlns:vif=\"http://www.norvane.com/VendorInfoFile.xsd\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xsi:schemaLocation=\"http://www.norvane.com/VendorInfoFile.xsd file://" +
                         schema.Path() + "\"><vif:Vendor_Name>x</vif:Vendor_Name><vif:Unknown/></vif:VIF>");
    EXPECT_EQ(VifParser().Parse(named.c_str()), nullptr);
    EXPECT_FALSE(schema.Settle());
    EXPECT_TRUE(VifParser().HasErrors());
}

TEST_F(DOMParserTest, SchemaLocationPropertyFetchesNothing)
{
    const std::string location = "http://www.norvane.com/VendorInfoFile.xsd file://" + m_Scratch.Path() + "/none.xsd";
    const std::u16string text(location.begin(), location.end());
    VifParser().SetParserProperty(xercesc::XMLUni::fgDOMSchemaLocation, text.c_str());
    EXPECT_NE(VifParser().Parse(DataFile("ConformingVif.xml").c_str()), nullptr);
    EXPECT_EQ(VifParser().ErrorCount(), 0u);
}

TEST_F(DOMParserTest, WarningsAloneStillGiveADocument)
{
    const std::string file = m_Scratch.Write(
        "warned.xml", "<!DOCTYPE vif:VIF [<!ATTLIST vif:VIF foo CDATA #IMPLIED>"
                      "<!ATTLIST vif:VIF foo CDATA #IMPLIED>]>" +
                          std::string(kVifRoot) + "</vif:VIF>");
    EXPECT_NE(VifParser().Parse(file.c_str()), nullptr);
    ASSERT_TRUE(VifParser().HasErrors());
    for (std::size_t i = 0; i < VifParser().ErrorCount(); ++i)
        EXPECT_EQ(VifParser().Error(i).Severity(), 1);
}

TEST_F(DOMParserTest, ErrorIndexBeyondTheListThrows)
{
    VifParser().Parse(DataFile("NotWellFormedVif.xml").c_str());
    try
    {
        VifParser().Error(1);
        FAIL() << "no exception";
    }
    catch (const ZelDOMDocException& failure)
    {
        EXPECT_STREQ(failure.what(), "Invalid Error index: 1.  (Max value: 1))");
        EXPECT_EQ(failure.Status(), 0x40000000u);
    }
}

// A schema that does not load is named with where it was looked for and why it did not load; one
// looked for in the working folder says that the programs start where their schemas are.
TEST_F(DOMParserTest, ConstructionFailures)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> schemas;
        std::string message;
        bool inTheWorkingFolder = false;
    };
    const std::string kWorkingFolderHint =
        " The programs read their schemas from the working folder: start them in the folder that holds the schemas "
        "(build/bin, or the installed bin/).";
    const std::string missing = m_Scratch.Path() + "/Missing.xsd";
    const std::string broken = m_Scratch.Write("Broken.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">");
    const Case cases[] = {
        {"no names", {}, "No Schema names provided."},
        {"second missing", {SchemaFile("VendorInfoFile.xsd"), missing},
         "Couldn't create parser for schema: " + missing + ". It was looked for as " + missing +
             ": No such file or directory."},
        {"not well formed", {broken},
         "Couldn't create parser for schema: " + broken + ". It was looked for as " + broken +
             ": it does not load as a schema: input ended before all started tags were ended; last tag started is "
             "'xs:schema' (line 1, column 56)."},
        {"a folder", {m_Scratch.Path()},
         "Couldn't create parser for schema: " + m_Scratch.Path() + ". It was looked for as " + m_Scratch.Path() +
             ": Is a directory."},
        {"named without a folder, missing from the working folder", {"Missing.xsd"},
         "Couldn't create parser for schema: Missing.xsd. It was looked for as " + missing +
             ": No such file or directory." + kWorkingFolderHint, true},
    };
    for (const Case& c : cases)
    {
        std::optional<WorkingDirectory> inScratch;
        if (c.inTheWorkingFolder)
            inScratch.emplace(m_Scratch.Path());
        try
        {
            CDOMParser parser(c.schemas);
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const ZelDOMDocException& failure)
        {
            EXPECT_EQ(failure.what(), c.message) << c.name;
            EXPECT_EQ(failure.Status(), 0x40000000u) << c.name;
        }
    }
}

TEST_F(DOMParserTest, SchemaNamespacesInLoadOrder)
{
    EXPECT_EQ(VifParser().SchemaNamespaces(),
              (std::vector<std::string>{"http://www.norvane.com/VendorInfoFile.xsd",
                                        "http://www.norvane.com/VendorInfoFileOptionalContent.xsd"}));
}

TEST_F(DOMParserTest, SuiteSchemaAcceptsTheSampleSuite)
{
    CDOMParser parser(SchemaFile("DadUvuvIuiteSchema.xsd"));
    EXPECT_NE(parser.Parse(DataFile("SampleSuite.daduvuvi").c_str()), nullptr);
    EXPECT_EQ(parser.ErrorCount(), 0u);
}

TEST(DOMError, SeverityNames)
{
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "No error"}, {1, "Warning"}, {2, "Error"}, {3, "Fatal Error"}, {7, "<Unknown error>"}, {-1, "<Unknown error>"},
    };
    for (const auto& [severity, name] : rows)
        EXPECT_STREQ(CDOMError(severity, "m", "u", 1, 2).ErrorSeverityStr().get(), name) << severity;
}

} // namespace
