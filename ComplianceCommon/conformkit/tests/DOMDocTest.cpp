#include "conformkit/xml/DOMDoc.h"

#include "conformkit/xml/DOMParser.h"
#include "NestedText.h"
#include "XmlTestSupport.h"
#include "groundwork/ZelException.h"

#include <QDir>

#include <cstdint>
#include <string>
#include <vector>

using namespace xmltest;

namespace {

constexpr const char* kVifNamespace = "http://www.norvane.com/VendorInfoFile.xsd";

class DOMDocTest : public XmlTest
{
protected:
    DOMDocTest()
        : m_Parser(std::vector<std::string>{SchemaFile("VendorInfoFile.xsd"),
                                            SchemaFile("VendorInfoFileOptionalContent.xsd")})
    {
    }

    std::unique_ptr<CDOMDoc> Open(const std::string& file)
    {
        return std::make_unique<CDOMDoc>(m_Parser, kVifNamespace, QString::fromStdString(file));
    }

    CDOMParser m_Parser;
    XmlScratchFolder m_Scratch;
};

TEST_F(DOMDocTest, FilesThatCannotBeOpened)
{
    const std::string missing = m_Scratch.Path() + "/missing.xml";
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { Open(""); }), "Couldn't open document file: <null>.");
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { Open(missing); }), "Couldn't open document file: " + missing + ". The file does not exist");
}

TEST_F(DOMDocTest, FolderIsNoDocument)
{
    const auto document = Open(m_Scratch.Path());
    EXPECT_FALSE(document->IsLoaded());
    ASSERT_TRUE(document->HasErrors());
    EXPECT_EQ(document->Error(0).Severity(), 3);
}

TEST_F(DOMDocTest, ValidFileIsLoadedAndParsed)
{
    const auto document = Open(DataFile("ConformingVif.xml"));
    EXPECT_TRUE(document->IsLoaded());
    EXPECT_FALSE(document->IsReset());
    EXPECT_FALSE(document->HasErrors());
    EXPECT_TRUE(document->ParseDoc());
    EXPECT_TRUE(document->IsParsed());
    EXPECT_STREQ(document->GetRootElement().name(), "vif:VIF");
    EXPECT_EQ(document->DocumentName(), "ConformingVif");
    EXPECT_EQ(document->NamespaceUri(), kVifNamespace);
}

TEST_F(DOMDocTest, InvalidFileIsNotLoaded)
{
    for (const char* file : {"SchemaInvalidVif.xml", "NotWellFormedVif.xml"})
    {
        m_Parser.Parse(DataFile(file).c_str());
        const std::size_t recorded = m_Parser.ErrorCount();

        const auto document = Open(DataFile(file));
        EXPECT_FALSE(document->IsLoaded()) << file;
        EXPECT_TRUE(document->IsReset()) << file;
        EXPECT_EQ(document->ErrorCount(), recorded) << file;
        EXPECT_FALSE(document->ParseDoc()) << file;
        EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { document->GetRootElement(); }), "Couldn't get Root Element.") << file;

        // Entries are never cleared: a reload appends the same ones again.
        document->LoadDoc();
        EXPECT_EQ(document->ErrorCount(), 2 * recorded) << file;
    }
}

// UTF-16 little-endian with its byte-order mark, from ASCII text.
std::string Utf16(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

// The validating parser would expand a declared entity that the tree read afterwards keeps
// unexpanded: a file with a document type declaration is refused before it is validated.
TEST_F(DOMDocTest, DocumentTypeDeclarationIsRefused)
{
    const std::string vif = std::string(kVifRoot) + "<vif:Vendor_Name>&n;</vif:Vendor_Name></vif:VIF>";
    const std::string entity = "<!DOCTYPE vif:VIF [<!ENTITY n \"Example\">]>\n";
    const struct {
        const char* name;
        std::string text;
        std::uint64_t line, column; // of the refused declaration; 0 when the file loads
    } rows[] = {
        {"entity after declaration and comment", "<?xml version=\"1.0\"?>\n<!-- about -->\n  " + entity + vif, 3, 3},
        {"attribute warnings only",
         "<!DOCTYPE vif:VIF [<!ATTLIST vif:VIF foo CDATA #IMPLIED><!ATTLIST vif:VIF foo CDATA #IMPLIED>]>" +
             std::string(kVifRoot) + "</vif:VIF>",
         1, 1},
        {"UTF-16", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + entity + vif), 2, 1},
        {"declaration text inside a comment", "<!-- <!DOCTYPE vif:VIF> -->" + std::string(kVifRoot) + "</vif:VIF>", 0, 0},
        {"no prolog", std::string(kVifRoot) + "</vif:VIF>", 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string file = m_Scratch.Write("doctype.xml", row.text);
        const auto document = Open(file);
        if (row.line == 0)
        {
            EXPECT_TRUE(document->IsLoaded());
            EXPECT_FALSE(document->HasErrors());
            continue;
        }
        EXPECT_FALSE(document->IsLoaded());
        ASSERT_EQ(document->ErrorCount(), 1u);
        const CDOMError& error = document->Error(0);
        EXPECT_EQ(error.Severity(), 3);
        EXPECT_NE(std::string(error.Message().get()).find("document type declaration"), std::string::npos);
        EXPECT_EQ(std::string(error.Uri().get()), file);
        EXPECT_EQ(error.Line(), row.line);
        EXPECT_EQ(error.Column(), row.column);
    }
}

// The parser reports an error at each level of a file nested too deep, in a time that grows with
// the square of its depth: nesting past the limit is refused before it is validated, with the
// place of the first element past the limit. At the limit the schema judges the file. Markup that
// holds no element does not count, wherever it stands.
TEST_F(DOMDocTest, ElementsNestedPastTheLimitAreRefusedBeforeValidation)
{
    const std::uint64_t limit = CDOMDoc::kMaxNesting;
    const std::string noElements = "<!-- <a> --><?note <a>?><![CDATA[<a>]]>";
    // Empty elements, on the level where they stand, over three lines.
    const std::string emptyElements = "<a x='>' y=\"/>\"/>\n<b\n/>";
    // The root, then empty elements and unknown ones in one another, the innermost empty: `levels` deep.
    const auto deep = [&](std::uint64_t levels) {
        return std::string(kVifRoot) + noElements + emptyElements +
               benchtest::NestedXml(levels - 2, "a", noElements + "<c/>") + "</vif:VIF>";
    };
    // The nested elements start on the third line, at its third column.
    const std::uint64_t pastTheLimit = 3 + 3 * (limit - 1);
    const struct {
        const char* name;
        std::string text;
        std::uint64_t line, column; // of the element past the limit; 0 when the schema judges the file
    } rows[] = {
        {"at the limit", deep(limit), 0, 0},
        {"an empty element one past the limit", deep(limit + 1), 3, pastTheLimit + noElements.size()},
        {"very deep", deep(benchtest::kVeryDeep), 3, pastTheLimit},
        {"very deep, in UTF-16", Utf16(deep(benchtest::kVeryDeep)), 3, pastTheLimit},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string file = m_Scratch.Write("deep.xml", row.text);
        const auto document = Open(file);
        EXPECT_FALSE(document->IsLoaded());
        ASSERT_TRUE(document->HasErrors());
        const CDOMError& error = document->Error(0);
        const std::string message = error.Message().get();
        if (row.line == 0)
        {
            EXPECT_EQ(message.find("nested deeper"), std::string::npos) << message;
            continue;
        }
        ASSERT_EQ(document->ErrorCount(), 1u);
        EXPECT_EQ(error.Severity(), 3);
        EXPECT_EQ(message, "This element is nested deeper than 10000 levels: suites and VIF files may nest their elements "
                           "at most 10000 levels deep.");
        EXPECT_EQ(std::string(error.Uri().get()), file);
        EXPECT_EQ(error.Line(), row.line);
        EXPECT_EQ(error.Column(), row.column);
    }
}

TEST_F(DOMDocTest, ErrorIndexOutOfRange)
{
    const auto valid = Open(DataFile("ConformingVif.xml"));
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { valid->Error(0); }), "Invalid Error index: 0.  (Max value: 0))");

    const auto invalid = Open(DataFile("NotWellFormedVif.xml"));
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { invalid->Error(1); }), "Invalid Error index: 1.  (Max value: 1))");
}

TEST_F(DOMDocTest, ParseFailureIsKeptAsAFatalEntry)
{
    const auto document = Open(DataFile("ConformingVif.xml"));
    document->RecordParseFailure("Invalid variable type: INT.");
    ASSERT_EQ(document->ErrorCount(), 1u);
    EXPECT_EQ(document->Error(0).Severity(), 3);
    EXPECT_STREQ(document->Error(0).Message().get(), "Invalid variable type: INT.");
    EXPECT_EQ(std::string(document->Error(0).Uri().get()), DataFile("ConformingVif.xml"));
}

TEST_F(DOMDocTest, StateFlags)
{
    const auto document = Open(DataFile("ConformingVif.xml"));
    struct Step
    {
        const char* name;
        void (CDOMDoc::*set)(bool);
        bool value;
        bool loaded, parsed, reset;
    };
    const Step steps[] = {
        {"parsed", &CDOMDoc::SetParsed, true, true, true, false},
        {"not parsed", &CDOMDoc::SetParsed, false, true, false, false},
        {"reset", &CDOMDoc::SetReset, true, false, false, true},
        {"parsed while not loaded", &CDOMDoc::SetParsed, true, false, false, true},
        {"loaded", &CDOMDoc::SetLoaded, true, true, false, false},
        {"not loaded", &CDOMDoc::SetLoaded, false, false, false, false},
        {"not reset", &CDOMDoc::SetReset, false, false, false, false},
    };
    for (const Step& step : steps)
    {
        ((*document).*step.set)(step.value);
        EXPECT_EQ(document->IsLoaded(), step.loaded) << step.name;
        EXPECT_EQ(document->IsParsed(), step.parsed) << step.name;
        EXPECT_EQ(document->IsReset(), step.reset) << step.name;
    }
}

TEST_F(DOMDocTest, QueriesOnTheTree)
{
    const auto document = Open(DataFile("ConformingVif.xml"));
    // From the document node a relative query starts with the root's name.
    EXPECT_EQ(document->RunQuery("vif:VIF/vif:Component").size(), 3u);
    EXPECT_EQ(document->RunQuery("vif:Component").size(), 0u);
    EXPECT_EQ(document->RunQuery(document->GetRootElement(), "vif:Component").size(), 3u);
    EXPECT_EQ(document->RunQuery("//vif:SrcPDO").size(), 2u);
    EXPECT_THROW(document->RunQuery("vif:VIF["), pugi::xpath_exception);
    EXPECT_THROW(document->RunQuery("1 + 1"), pugi::xpath_exception);

    document->Reset();
    EXPECT_EQ(document->RunQuery("//vif:SrcPDO").size(), 0u);
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { document->GetRootElement(); }), "Couldn't get Root Element.");
}

TEST_F(DOMDocTest, DocumentName)
{
    const std::pair<const char*, const char*> rows[] = {
        {"Basic.daduvuvi", "Basic"}, {"a.b.xml", "a.b"}, {".hidden", ".hidden"}, {"plain", "plain"}};
    const std::string text = std::string(kVifRoot) + "</vif:VIF>";
    for (const auto& [file, name] : rows)
        EXPECT_EQ(Open(m_Scratch.Write(file, text))->DocumentName(), name) << file;
}

TEST(DOMDocHelpers, BoolAttribute)
{
    pugi::xml_document tree;
    pugi::xml_node node = tree.append_child("e");
    const std::pair<const char*, bool> rows[] = {
        {"true", true}, {"True", true}, {"yes", true}, {"Y", true}, {"1", true}, {"10", true},
        {"false", false}, {"0", false}, {"no", false}, {"on", false}, {"", false},
    };
    for (const auto& [value, truth] : rows)
    {
        node.remove_attributes();
        node.append_attribute("flag") = value;
        EXPECT_EQ(CDOMDoc::GetBoolAttribute(node, "flag"), truth) << value;
        EXPECT_EQ(CDOMDoc::GetBoolAttribute(node.attribute("flag")), truth) << value;
    }
    EXPECT_FALSE(CDOMDoc::GetBoolAttribute(node, "missing"));
    EXPECT_FALSE(CDOMDoc::GetBoolAttribute(pugi::xml_attribute()));
}

TEST(DOMDocHelpers, AttributesAndNames)
{
    pugi::xml_document tree;
    ASSERT_TRUE(tree.load_string("<x:E b=\"2\" a=\"1\" empty=\"\" a=\"3\">t<![CDATA[c]]><x:C/> </x:E>"));
    const pugi::xml_node node = tree.first_child();

    EXPECT_EQ(CDOMDoc::GetAttribute(node, "a"), "1");
    EXPECT_EQ(CDOMDoc::GetAttribute(node, "empty"), "");
    EXPECT_EQ(CDOMDoc::GetAttribute(node, "missing"), "");
    EXPECT_EQ(CDOMDoc::GetAttribute(pugi::xml_node(), "a"), "");
    EXPECT_EQ(CDOMDoc::GetAttribute(pugi::xml_attribute()), "");
    EXPECT_EQ(CDOMDoc::GetNodeName(node), "x:E");
    EXPECT_EQ(CDOMDoc::GetNodeName(node.attribute("b")), "b");
    EXPECT_EQ(CDOMDoc::GetNodeName(pugi::xml_node()), "");
    EXPECT_EQ(CDOMDoc::GetNodeName(pugi::xml_attribute()), "");

    const std::map<QString, QString> expected{{"a", "3"}, {"b", "2"}, {"empty", ""}};
    EXPECT_EQ(CDOMDoc::GetAllAttributes(node), expected);
    EXPECT_TRUE(CDOMDoc::GetAllAttributes(pugi::xml_node()).empty());

    EXPECT_TRUE(CDOMDoc::ConfirmElementName(node, "x:E"));
    EXPECT_FALSE(CDOMDoc::ConfirmElementName(node, "x:e"));
    EXPECT_FALSE(CDOMDoc::ConfirmElementName(node, "E"));
    EXPECT_TRUE(CDOMDoc::ConfirmElementName(pugi::xml_node(), ""));
    EXPECT_FALSE(CDOMDoc::ConfirmElementName(pugi::xml_node(), "x:E"));

    // Text and CDATA count; white space between elements is not kept.
    EXPECT_EQ(ChildCount(node), 3u);
    EXPECT_EQ(ChildCount(pugi::xml_node()), 0u);
}

TEST(DOMDocHelpers, FullSchemaPath)
{
    const QString initial = QDir::currentPath();
    EXPECT_EQ(CDOMDoc::MakeFullSchemaPath("Schema.xsd"), initial + "/Schema.xsd");
    EXPECT_EQ(CDOMDoc::MakeFullSchemaPath("/opt/schemas/Schema.xsd"), "/opt/schemas/Schema.xsd");
}

} // namespace
