#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/DOMDoc.h"

#include "AppStateHarness.h"
#include "NestedText.h"
#include "SuiteLogRun.h"
#include "conformkit/state/AppState.h"
#include "XmlTestSupport.h"
#include "groundwork/ZelException.h"

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace xmltest;

namespace {

// The reader finds its schemas in the working directory.
class VendorInfoFileTest : public XmlTest
{
protected:
    std::string VifWithSpecification(const char* text)
    {
        return m_Scratch.Write("spec.xml", std::string(kVifRoot) + "<vif:VIF_Specification>" + text +
                                               "</vif:VIF_Specification></vif:VIF>");
    }

    WorkingDirectory m_InSchemas{BENCH_SCHEMA_DIR};
    XmlScratchFolder m_Scratch;
};

// Sample: a product with two routers (endpoints 2 and 1) and three components;
// the first component has 2 source PDOs, 1 sink PDO, SOP SVIDs with modes and
// VDOs and one cable SVID.
class SampleVif : public VendorInfoFileTest
{
protected:
    CVendorInfoFile m_Vif{DataFile("ConformingVif.xml")};

    std::string ValueOf(const pugi::xml_node& element, const char* field) const
    {
        return element.child(field).attribute("value").value();
    }
};

// A node set and the number of nodes it should hold.
struct SetRow
{
    const char* name;
    pugi::xpath_node_set nodes;
    std::size_t expected;
};

template <std::size_t N>
void ExpectSizes(const SetRow (&rows)[N])
{
    for (const SetRow& row : rows)
        EXPECT_EQ(row.nodes.size(), row.expected) << row.name;
}

TEST_F(VendorInfoFileTest, VersionOfTheFile)
{
    const std::pair<const char*, unsigned int> rows[] = {
        {"3.37", 0x30025}, {"4", 0x40000}, {".5", 0x5}, {"65537.1", 0x10001}, {"1.1", 0x10001}, {" 2. 3", 0x20003},
    };
    for (const auto& [text, version] : rows)
        EXPECT_EQ(CVendorInfoFile(VifWithSpecification(text)).VIFVersion(), version) << text;

    EXPECT_THROW(CVendorInfoFile(VifWithSpecification("x.1")).VIFVersion(), std::invalid_argument);
    EXPECT_THROW(CVendorInfoFile(VifWithSpecification("99999999999999999999999")).VIFVersion(), std::out_of_range);
    const std::string none = m_Scratch.Write("none.xml", std::string(kVifRoot) + "</vif:VIF>");
    EXPECT_EQ(CVendorInfoFile(none).VIFVersion(), 0u);
}

TEST_F(VendorInfoFileTest, VersionTexts)
{
    EXPECT_STREQ(CVendorInfoFile::VIFVersionString(0x30025).get(), "3.37");
    EXPECT_STREQ(CVendorInfoFile::VIFVersionString(0).get(), "0.0");
    EXPECT_STREQ(CVendorInfoFile::AppSupportedVIFVersionString().get(), "3.37");
}

TEST_F(VendorInfoFileTest, FilesThatAreNotValidVifs)
{
    const std::string missing = m_Scratch.Path() + "/missing.xml";
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { CVendorInfoFile vif(missing); }),
              "Couldn't open document file: " + missing + ". The file does not exist");

    const std::string notWellFormed = DataFile("NotWellFormedVif.xml");
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { CVendorInfoFile vif(notWellFormed); }),
              "Invalid VIF file '" + notWellFormed +
                  "'\n    1 error found.\n    expected end of tag 'vif:Component' (line 6, column 5)");

    const std::string invalid = DataFile("SchemaInvalidVif.xml");
    const std::string message = ThrownText<ZelDOMDocException>([&] { CVendorInfoFile vif(invalid); });
    EXPECT_EQ(message.rfind("Invalid VIF file '" + invalid + "'\n    4 errors found.\n    ", 0), 0u) << message;
    EXPECT_NE(message.find("(line 9, column 56)"), std::string::npos) << message;

    const std::string declared = m_Scratch.Write(
        "declared.xml", "<!DOCTYPE vif:VIF [<!ENTITY n \"Example\">]>\n" + std::string(kVifRoot) +
                            "<vif:Vendor_Name>&n;</vif:Vendor_Name></vif:VIF>");
    const std::string refused = ThrownText<ZelDOMDocException>([&] { CVendorInfoFile vif(declared); });
    EXPECT_EQ(refused.rfind("Invalid VIF file '" + declared + "'\n    1 error found.\n    The file has a document type "
                            "declaration", 0),
              0u)
        << refused;
    EXPECT_NE(refused.find("(line 1, column 1)"), std::string::npos) << refused;

    // Components in one another, each an error of the schema at its level: refused at once.
    const std::string component = "vif:Component";
    const std::string deep = m_Scratch.Write(
        "deep.xml", std::string(kVifRoot) + benchtest::NestedXml(benchtest::kVeryDeep, component) + "</vif:VIF>");
    const std::string column =
        std::to_string(std::string(kVifRoot).size() + 1 + (component.size() + 2) * (CDOMDoc::kMaxNesting - 1));
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { CVendorInfoFile vif(deep); }),
              "Invalid VIF file '" + deep + "'\n    1 error found.\n    This element is nested deeper than 10000 levels: "
              "suites and VIF files may nest their elements at most 10000 levels deep. (line 1, column " + column + ")");
}

// An operator may install the maker's own schemas: whatever namespace they use,
// the reader validates against them.
TEST_F(VendorInfoFileTest, ValidatesWithTheInstalledSchemasWhateverTheirNamespace)
{
    const auto rewrite = [&](const std::string& from, const char* name) {
        std::ifstream in(from);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at; (at = text.find("http://www.norvane.com/")) != std::string::npos;)
            text.replace(at, 23, "urn:maker:");
        return m_Scratch.Write(name, text);
    };
    rewrite(SchemaFile("VendorInfoFile.xsd"), "VendorInfoFile.xsd");
    rewrite(SchemaFile("VendorInfoFileOptionalContent.xsd"), "VendorInfoFileOptionalContent.xsd");
    const std::string makers = rewrite(DataFile("ConformingVif.xml"), "Makers.xml");
    const WorkingDirectory inScratch(m_Scratch.Path());

    const CVendorInfoFile vif(makers);
    EXPECT_EQ(vif.Usb4RouterCount(), 2u);
    EXPECT_EQ(ThrownText<ZelDOMDocException>([] { CVendorInfoFile(DataFile("ConformingVif.xml")); })
                  .rfind("Invalid VIF file", 0),
              0u);
}

TEST_F(VendorInfoFileTest, PathIsKeptAsGiven)
{
    const WorkingDirectory inData(CONFORMKIT_TEST_DATA);
    // The schemas were read before: later readers validate with the first parser,
    // but still read the schemas of the working directory.
    {
        const WorkingDirectory back(BENCH_SCHEMA_DIR);
        CVendorInfoFile first(DataFile("ConformingVif.xml"));
    }
    EXPECT_EQ(ThrownText<ZelDOMDocException>([&] { CVendorInfoFile vif("ConformingVif.xml"); }),
              std::string("Couldn't create parser for schema: ") + CONFORMKIT_TEST_DATA + "/VendorInfoFile.xsd. It was "
              "looked for as " + CONFORMKIT_TEST_DATA + "/VendorInfoFile.xsd: No such file or directory. The programs read "
              "their schemas from the working folder: start them in the folder that holds the schemas (build/bin, or the "
              "installed bin/).");

    m_Scratch.CopySchema("VendorInfoFile.xsd");
    m_Scratch.CopySchema("VendorInfoFileOptionalContent.xsd");
    std::filesystem::copy_file(DataFile("ConformingVif.xml"), m_Scratch.Path() + "/Relative.xml");
    const WorkingDirectory inScratch(m_Scratch.Path());
    const CVendorInfoFile vif("Relative.xml");
    const WorkingDirectory elsewhere(CONFORMKIT_TEST_DATA);
    EXPECT_STREQ(vif.FilePath().get(), "Relative.xml");
    EXPECT_EQ(vif.ComponentCount(), 3u);
}

TEST_F(SampleVif, ElementCounts)
{
    struct Row
    {
        const char* name;
        unsigned long count;
        unsigned long expected;
    };
    const Row rows[] = {
        {"components", m_Vif.ComponentCount(), 3},
        {"routers", m_Vif.Usb4RouterCount(), 2},
        {"endpoints of router 0", m_Vif.PcieEndpointIdsCount(0), 2},
        {"endpoints of router 1", m_Vif.PcieEndpointIdsCount(1), 1},
        {"endpoints of router 2", m_Vif.PcieEndpointIdsCount(2), 0},
        {"source PDOs", m_Vif.SrcPdoCount(1), 2},
        {"sink PDOs", m_Vif.SnkdoCount(1), 1},
        {"sink PDOs of component 2", m_Vif.SnkdoCount(2), 0},
        {"SOP SVIDs", m_Vif.SopSvidCount(1), 2},
        {"SOP SVIDs of component 0", m_Vif.SopSvidCount(0), 0},
        {"cable SVIDs", m_Vif.CableSvidCount(1), 1},
        {"SOP modes", m_Vif.SopSvidModeCount(1, 1), 2},
        {"SOP modes of SVID 2", m_Vif.SopSvidModeCount(1, 2), 0},
        {"cable modes", m_Vif.CableSvidModeCount(1, 1), 1},
        {"SOP VDOs", m_Vif.SopSvidModeVdoCount(1, 1, 1), 2},
        {"cable VDOs", m_Vif.CableSvidModeVdoCount(1, 1, 1), 1},
        {"fields", m_Vif.Count(), static_cast<unsigned long>(m_Vif.GetAllFieldNodes().size())},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.count, row.expected) << row.name;
}

TEST_F(SampleVif, ElementsByIndex)
{
    struct Row
    {
        const char* name;
        pugi::xml_node element;
        const char* field;
        const char* value;
    };
    const Row rows[] = {
        {"first router", m_Vif.GetRouter(0), "vif:USB4_Router_ID", "0"},
        {"second router", m_Vif.GetRouter(1), "vif:USB4_Router_ID", "1"},
        {"endpoint 1 of router 0", m_Vif.GetPcieEndpointId(0, 1), "vif:USB4_PCIe_Endpoint_Vendor_ID", "4318"},
        {"endpoint 1 of router 1", m_Vif.GetPcieEndpointId(1, 1), "vif:USB4_PCIe_Endpoint_Vendor_ID", "4523"},
        {"second source PDO", m_Vif.GetSrcPdo(1, 2), "vif:Src_PDO_Voltage", "400"},
        {"sink PDO", m_Vif.GetSnkPdo(1, 1), "vif:Snk_PDO_Op_Current", "300"},
        {"second SOP SVID", m_Vif.GetSopSvid(1, 2), "vif:SVID_SOP", "65281"},
        {"second SOP mode", m_Vif.GetSopSvidMode(1, 1, 2), "vif:SVID_Mode_Enter_SOP", "false"},
        {"second SOP VDO", m_Vif.GetSopSvidModeVdo(1, 1, 1, 2), "vif:SVID_Mode_VDO_SOP", "8192"},
        {"cable SVID", m_Vif.GetCableSvid(1, 1), "vif:SVID_Cable", "32903"},
        {"cable mode", m_Vif.GetCableSvidMode(1, 1, 1), "vif:SVID_Mode_Enter_Cable", "true"},
        {"cable VDO", m_Vif.GetCableSvidModeVdo(1, 1, 1, 1), "vif:SVID_Mode_VDO_Cable", "1"},
        {"last component", m_Vif.GetComponent(3), "vif:USB4_Num_Retimers", "0"},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(row.element) << row.name;
        EXPECT_EQ(ValueOf(row.element, row.field), row.value) << row.name;
    }
    EXPECT_STREQ(m_Vif.GetComponent(1).child("vif:Port_Label").text().get(), "Upstream");

    const std::pair<const char*, pugi::xml_node> missing[] = {
        {"component 0", m_Vif.GetComponent(0)},       {"component 4", m_Vif.GetComponent(4)},
        {"router 2", m_Vif.GetRouter(2)},             {"endpoint 0", m_Vif.GetPcieEndpointId(0, 0)},
        {"PDO 3", m_Vif.GetSrcPdo(1, 3)},             {"VDO 0", m_Vif.GetSopSvidModeVdo(1, 1, 1, 0)},
        {"mode of a component without", m_Vif.GetCableSvidMode(2, 1, 1)},
    };
    for (const auto& [name, element] : missing)
        EXPECT_FALSE(element) << name;
}

TEST_F(SampleVif, ListsWithConditions)
{
    const SetRow rows[] = {
        {"all routers", m_Vif.GetRouterList(""), 2},
        {"router 1", m_Vif.GetRouterList("vif:USB4_Router_ID/@value='1'"), 1},
        {"no router", m_Vif.GetRouterList("vif:USB4_Router_ID/@value='7'"), 0},
        {"components on router 0", m_Vif.GetComponentList("vif:USB4_Router_Index/@value='0'"), 2},
        {"all components", m_Vif.GetComponentList({}), 3},
        {"endpoints of a class", m_Vif.GetPcieEndpointIdsList(0, "vif:USB4_PCIe_Endpoint_Class_Code/@value='788528'"), 1},
        {"20 V PDOs", m_Vif.GetSrcPdoList(1, "vif:Src_PDO_Voltage/@value='400'"), 1},
        {"sink PDOs", m_Vif.GetSnkPdoList(1, ""), 1},
        {"SOP SVIDs", m_Vif.GetSopSvidList(1, ""), 2},
        {"entered SOP modes", m_Vif.GetSopSvidModeList(1, 1, "vif:SVID_Mode_Enter_SOP/@value='true'"), 1},
        {"SOP VDOs", m_Vif.GetSopSvidModeVdoList(1, 1, 1, ""), 2},
        {"cable SVIDs", m_Vif.GetCableSvidList(1, ""), 1},
        {"cable modes", m_Vif.GetCableSvidModeList(1, 1, ""), 1},
        {"cable VDOs", m_Vif.GetCableSvidModeVdoList(1, 1, 1, ""), 1},
    };
    ExpectSizes(rows);
}

TEST_F(SampleVif, DirectFieldsOfOneElement)
{
    const SetRow rows[] = {
        {"global", m_Vif.GetGlobalFieldNodes(), 4},
        {"product", m_Vif.GetProductLevelFieldNodes(), 1},
        {"component 1", m_Vif.GetComponentFieldNodes(1), 5},
        {"component 0", m_Vif.GetComponentFieldNodes(0), 0},
        {"router 1", m_Vif.GetRouterFieldNodes(1), 4},
        {"endpoint", m_Vif.GetPcieEndpointIdsFieldNodes(0, 2), 3},
        {"source PDO", m_Vif.GetSrcPdoFieldNodes(1, 1), 3},
        {"sink PDO", m_Vif.GetSnkPdoFieldNodes(1, 1), 3},
        {"SOP SVID", m_Vif.GetSopSvidFieldNodes(1, 1), 1},
        {"SOP mode", m_Vif.GetSopSvidModeFieldNodes(1, 1, 1), 2},
        {"SOP VDO", m_Vif.GetSopSvidModeVdoFieldNodes(1, 1, 1, 1), 2},
        {"cable SVID", m_Vif.GetCableSvidFieldNodes(1, 1), 1},
        {"cable mode", m_Vif.GetCableSvidModeFieldNodes(1, 1, 1), 1},
        {"cable VDO", m_Vif.GetCableSvidModeVdoFieldNodes(1, 1, 1, 1), 1},
    };
    ExpectSizes(rows);
}

TEST_F(SampleVif, EveryFieldIncludingOptionalContent)
{
    std::set<std::string> names;
    for (const pugi::xpath_node& node : m_Vif.GetFieldNodes(""))
        names.insert(node.node().name());
    for (const char* name : {"vif:VIF_Specification", "vif:Src_PDO_Voltage", "vif:SVID_Mode_VDO_Cable",
                             "opt:Router_Firmware_Build", "opt:Port_Color", "vif:Port_Label"})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const char* name : {"vif:Text", "opt:OptionalContent", "vif:Component", "vif:SrcPdoList", "vif:VIF"})
        EXPECT_EQ(names.count(name), 0u) << name;
}

TEST_F(SampleVif, FieldReadersByMatchCount)
{
    const pugi::xml_node component = m_Vif.GetComponent(1);
    const pugi::xml_node router = m_Vif.GetRouter(1);
    const char* twice = "vif:SrcPdoList/vif:SrcPDO/vif:Src_PDO_Voltage";

    // One match.
    EXPECT_EQ(m_Vif.DoGetNumericValue("vif:USB4_Router_ID", router), 1UL);
    EXPECT_EQ(m_Vif.DoGetNumericValue("vif:USB4_UFP_Supported", component), 1UL);
    EXPECT_EQ(m_Vif.DoGetNumericValue("vif:Port_Label", component), std::nullopt);
    EXPECT_EQ(m_Vif.GetStringValue("vif:Connector_Type", component), CSafeString("2"));
    EXPECT_EQ(m_Vif.GetStringValue("vif:Port_Label", component), std::nullopt);
    EXPECT_STREQ(m_Vif.GetSingleField("vif:Port_Label", component)->m_value.get(), "Upstream");
    EXPECT_STREQ(m_Vif.GetUniqueField("/vif:VIF/vif:Vendor_Name").m_value.get(), "Example Docks Ltd");
    EXPECT_STREQ(m_Vif.GetSingleField("vif:Vendor_Name")->m_value.get(), "Example Docks Ltd");

    // No match.
    EXPECT_EQ(m_Vif.DoGetNumericValue("vif:Nothing", component), std::nullopt);
    EXPECT_EQ(m_Vif.GetStringValue("vif:Nothing", component), std::nullopt);
    EXPECT_FALSE(m_Vif.GetSingleField("vif:Nothing", component).has_value());
    EXPECT_THROW(m_Vif.GetUniqueField("vif:Nothing", component), std::out_of_range);
    EXPECT_THROW(m_Vif.GetUniqueField("vif:Nothing"), std::out_of_range);

    // Two matches.
    EXPECT_EQ(m_Vif.DoGetNumericValue(twice, component), std::nullopt);
    EXPECT_EQ(m_Vif.GetStringValue(twice, component), std::nullopt);
    const std::string several = "2 fields in \"" + DataFile("ConformingVif.xml") + "\" matched with \"" + twice + "\".";
    EXPECT_EQ(ThrownText<ZelRunTimeException>([&] { m_Vif.GetSingleField(twice, component); }), several);
    EXPECT_EQ(ThrownText<ZelRunTimeException>([&] { m_Vif.GetUniqueField(twice, component); }), several);

    // An attribute is no field.
    EXPECT_EQ(ThrownText<ZelRunTimeException>([&] { m_Vif.GetSingleField("vif:Connector_Type/@value", component); }),
              "NULL VIF Field node");
    EXPECT_EQ(ThrownText<ZelRunTimeException>([&] { m_Vif.DoGetNumericValue("vif:Connector_Type/@value", component); }),
              "NULL VIF Field node");
}

TEST_F(SampleVif, SelectorsAndContexts)
{
    EXPECT_EQ(ThrownText<ZelRunTimeException>([&] { m_Vif.GetElement("vif:Port_Label", pugi::xml_node()); }),
              "Internal error: current node is NULL (XPath: \"vif:Port_Label\"");
    EXPECT_FALSE(m_Vif.GetElement("/vif:VIF/vif:Component", pugi::xml_node()));
    EXPECT_STREQ(m_Vif.GetElement("vif:Component/vif:Port_Label").text().get(), "Upstream");
    EXPECT_EQ(m_Vif.GetFieldNodes("vif:Port_Label", pugi::xml_node()).size(), 0u);
    EXPECT_EQ(m_Vif.Count("vif:Component"), 3u);
    EXPECT_EQ(m_Vif.Count("vif:Port_Label", m_Vif.GetComponent(2)), 1u);
    EXPECT_THROW(m_Vif.GetFieldNodes("vif:Component["), pugi::xpath_exception);
    EXPECT_THROW(m_Vif.GetElement("count(vif:Component)"), pugi::xpath_exception);
}

} // namespace

namespace {

// With an application state, the reader's look-ups are written to the log and
// the state keeps the VIF parser.
class VifWithAppState : public XmlTest
{
protected:
    VifWithAppState() { CAppState::ZelLogVerbosityLevel(Diagnostic); }

    WorkingDirectory m_InSchemas{BENCH_SCHEMA_DIR};
    conformtest::AppStateHarness m_Harness;
};

// A value that is not written as a number keeps the number it has always been read as, and the
// reader says so once for each such field, as a counted warning of the run's log, with the file,
// the line, the field and its text.
TEST_F(VifWithAppState, ValuesThatAreNoNumbersAreWarnedOfOncePerField)
{
    const struct {
        const char* value;
        const char* warning; // empty: none
    } rows[] = {
        {"5", ""},
        {"true", ""},
        {"false", ""},
        {"18446744073709551615", ""},
        {"fast", "has the value \"fast\", which is not a number: it is read as 0"},
        {"12abc", "has the value \"12abc\", which is not a number: it is read as 12"},
        {"0x10", "has the value \"0x10\", which is not a number: it is read as 0"},
        {"True", "has the value \"True\", which is not a number: it is read as 0"},
        {" 7", "has the value \" 7\", which is not a number: it is read as 0"},
        {"-1", "has the value \"-1\", which is not a number: it is read as 0"},
        {"", "has the value \"\", which is not a number: it is read as 0"},
        {"18446744073709551616", "has the value \"18446744073709551616\", which is beyond 64 bits: it is read as 0"},
    };
    XmlScratchFolder scratch;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string file = scratch.Write(
            "values.xml", std::string(kVifRoot) + "\n<vif:Vendor_Name>Example</vif:Vendor_Name>\n<vif:Component>\n"
                                                 "  <vif:USB4_Max_Speed value=\"" + row.value +
                              "\">Gen 3</vif:USB4_Max_Speed>\n</vif:Component>\n</vif:VIF>");
        conformtest::SuiteRun run;
        run.log->AddTestLog("Init", false, false);
        const std::size_t before = m_Harness.outputter.AllText().size();
        const CVendorInfoFile vif(file);
        const std::string expected = *row.warning == '\0' ? "" : file + "(4): the field USB4_Max_Speed " + row.warning;
        const std::vector<std::string> none;
        EXPECT_EQ(vif.ValueWarnings(), expected.empty() ? none : std::vector<std::string>{expected});
        const std::string log = m_Harness.outputter.AllText().substr(before);
        EXPECT_EQ(log.find(expected.empty() ? "which is" : expected) != std::string::npos, !expected.empty()) << log;
        EXPECT_EQ(run.Last().WarningCount(), expected.empty() ? 0u : 1u) << log;
        // Read by the tests as many times as they like: nothing more is said.
        const std::size_t read = m_Harness.outputter.AllText().size();
        EXPECT_EQ(vif.GetUniqueField("//vif:USB4_Max_Speed").GetNumericValue(),
                  CVIFField::InitNumericValue(row.value, true));
        EXPECT_EQ(m_Harness.outputter.AllText().substr(read).find("which is"), std::string::npos);
        EXPECT_EQ(run.Last().WarningCount(), expected.empty() ? 0u : 1u);
    }
}

// Each field that is no number is named on its own line; fields written well are not.
TEST_F(VifWithAppState, EveryFieldThatIsNoNumberIsNamedByItsLine)
{
    XmlScratchFolder scratch;
    const std::string file = scratch.Write(
        "two.xml", std::string(kVifRoot) + "\n<vif:Component>\n  <vif:USB4_Max_Speed value=\"fast\"/>\n"
                                          "  <vif:USB4_Num_Retimers value=\"2\"/>\n</vif:Component>\n<vif:Component>\n"
                                          "  <vif:USB4_Max_Speed value=\"fast\"/>\n  <vif:USB4_Dock value=\"yes\"/>\n"
                                          "</vif:Component>\n</vif:VIF>");
    const std::vector<std::string> expected{
        file + "(3): the field USB4_Max_Speed has the value \"fast\", which is not a number: it is read as 0",
        file + "(7): the field USB4_Max_Speed has the value \"fast\", which is not a number: it is read as 0",
        file + "(8): the field USB4_Dock has the value \"yes\", which is not a number: it is read as 0",
    };
    EXPECT_EQ(CVendorInfoFile(file).ValueWarnings(), expected);
}

TEST_F(VifWithAppState, LooksUpAreLogged)
{
    const CVendorInfoFile vif(DataFile("ConformingVif.xml"));
    EXPECT_NE(CAppState::VIFParser(), nullptr);

    EXPECT_EQ(vif.GetRouterList("vif:USB4_Router_ID/@value='7'").size(), 0u);
    EXPECT_EQ(vif.GetComponentList("").size(), 3u);
    EXPECT_EQ(vif.GetSopSvidList(1, "vif:SVID_SOP/@value='65281'").size(), 1u);
    vif.GetFieldNodes("");
    const std::string log = m_Harness.outputter.AllText();
    for (const char* line : {
             "XPath value: /vif:VIF/vif:Product/vif:USB4RouterList/vif:Usb4Router[vif:USB4_Router_ID/@value='7']",
             "XPATH selector: /vif:VIF/vif:Product/vif:USB4RouterList/vif:Usb4Router[vif:USB4_Router_ID/@value='7']",
             "0 nodes selected.",
             "3 nodes selected.",
             "1 node selected.",
             "XPATH selector: /vif:VIF/vif:Component[1]/vif:SOPSVIDList/vif:SOPSVID[vif:SVID_SOP/@value='65281']",
             "Default XPATH selector for fields (selects all fields in VIF):\n    //*[not(self::vif:Text)",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

} // namespace
