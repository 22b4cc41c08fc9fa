// The test-suite schema admits only what the engine can run: boolean terms where
// it expects truth values, numeric terms under comparisons and expressions, and
// the enumerated operators, parameter types and passing modes.

#include "conformkit/xml/DOMParser.h"

#include "XmlTestSupport.h"

#include <string>

using namespace xmltest;

namespace {

std::string Suite(const std::string& groupContent)
{
    return std::string("<x:TestSuite xmlns:x=\"") + kSuiteNamespace + "\" library=\"lib\" name=\"S\">" +
           "<x:InitGroup><x:Function name=\"Init\"/></x:InitGroup>" + "<x:Group name=\"G\">" + groupContent +
           "</x:Group><x:ExitGroup><x:Function name=\"Exit\"/></x:ExitGroup></x:TestSuite>";
}

std::string Parameters(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<x:Parameter type=\"LONG\" passed=\"byVal\" value=\"1\"/>";
    return "<x:Function name=\"F\">" + text + "</x:Function>";
}

const std::string kOne = "<x:Value value=\"1\"/>";
const std::string kTrue = "<x:Comparison operator=\"eq\">" + kOne + kOne + "</x:Comparison>";

struct SuiteCase
{
    const char* name;
    std::string groupContent;
    bool valid;
};

class SuiteSchema : public XmlTest
{
protected:
    XmlScratchFolder m_Scratch;
};

TEST_F(SuiteSchema, AdmitsOnlyWhatTheEngineRuns)
{
    CDOMParser parser(SchemaFile("DadUvuvIuiteSchema.xsd"));
    const SuiteCase cases[] = {
        {"function", "<x:Function name=\"F\" type=\"PassFailTest\" label=\"L\"/>", true},
        {"twenty parameters", Parameters(20), true},
        {"twenty-one parameters", Parameters(21), false},
        {"by-reference parameter", "<x:Function name=\"F\"><x:Parameter type=\"BOOL\" passed=\"byRef\" value=\"v\"/></x:Function>", true},
        {"unknown parameter type", "<x:Function name=\"F\"><x:Parameter type=\"INT\" passed=\"byVal\" value=\"1\"/></x:Function>", false},
        {"unknown passing mode", "<x:Function name=\"F\"><x:Parameter type=\"LONG\" passed=\"byName\" value=\"1\"/></x:Function>", false},
        {"function without name", "<x:Function/>", false},
        {"condition with comparison", "<x:Condition>" + kTrue + "</x:Condition><x:Function name=\"F\"/>", true},
        {"condition with a number", "<x:Condition>" + kOne + "</x:Condition><x:Function name=\"F\"/>", false},
        {"condition with two terms", "<x:Condition>" + kTrue + kTrue + "</x:Condition><x:Function name=\"F\"/>", false},
        {"and of two", "<x:And>" + kTrue + kTrue + "</x:And>", true},
        {"and of one", "<x:And>" + kTrue + "</x:And>", false},
        {"not of a number", "<x:Not>" + kOne + "</x:Not>", false},
        {"comparison of one term", "<x:Comparison operator=\"eq\">" + kOne + "</x:Comparison>", false},
        {"comparison of a boolean", "<x:Comparison operator=\"eq\">" + kOne + kTrue + "</x:Comparison>", false},
        {"unknown comparison", "<x:Comparison operator=\"approx\">" + kOne + kOne + "</x:Comparison>", false},
        {"expression", "<x:Set variable=\"v\"><x:Expression operator=\"mod\">" + kOne + kOne + "</x:Expression></x:Set>", true},
        {"unknown arithmetic", "<x:Set variable=\"v\"><x:Expression operator=\"pow\">" + kOne + kOne + "</x:Expression></x:Set>", false},
        {"expression of one term", "<x:Set variable=\"v\"><x:Expression operator=\"add\">" + kOne + "</x:Expression></x:Set>", false},
        {"value without value", "<x:Set variable=\"v\"><x:Value/></x:Set>", false},
        {"set without term", "<x:Set variable=\"v\"/>", false},
        {"loop", "<x:LoopTerminate>" + kTrue + "</x:LoopTerminate><x:NextIteration>" + kOne + "</x:NextIteration><x:Function name=\"F\"/>", true},
        {"loop terminate with a number", "<x:LoopTerminate>" + kOne + "</x:LoopTerminate><x:Function name=\"F\"/>", false},
        {"prompts", "<x:BooleanPopup variable=\"b\"/><x:InfoPopup text=\"t\"/><x:SetPopup variable=\"v\" hex=\"true\"/>", true},
        {"prompt without variable", "<x:BooleanPopup text=\"t\"/>", false},
        {"unknown element", "<x:Call name=\"F\"/>", false},
        {"empty group", "", false},
    };
    for (const SuiteCase& c : cases)
    {
        const std::string file = m_Scratch.Write("suite.daduvuvi", Suite(c.groupContent));
        EXPECT_EQ(parser.Parse(file.c_str()) != nullptr, c.valid) << c.name;
    }
}

TEST_F(SuiteSchema, RootVocabulary)
{
    CDOMParser parser(SchemaFile("DadUvuvIuiteSchema.xsd"));
    const std::string head = std::string("<x:TestSuite xmlns:x=\"") + kSuiteNamespace + "\" ";
    const SuiteCase cases[] = {
        {"all root attributes", head + "dll=\"d\" name=\"n\" alwaysload=\"yes\" products=\"A;B\" configurations=\"c\">"
                                "<x:DllLoadError>e</x:DllLoadError><x:Tooltip>t</x:Tooltip>"
                                "<x:Variables><x:Define type=\"LONG\" name=\"a\" value=\"1\" Zelconfig=\"DEBUG_MODE\"/>"
                                "<x:Local type=\"PVOID\" name=\"p\"/></x:Variables></x:TestSuite>", true},
        {"unknown root attribute", head + "colour=\"red\"></x:TestSuite>", false},
        {"unknown variable type", head + "><x:Variables><x:Local type=\"INT\" name=\"a\"/></x:Variables></x:TestSuite>", false},
        {"unknown variable element", head + "><x:Variables><x:Var type=\"LONG\" name=\"a\"/></x:Variables></x:TestSuite>", false},
        {"exit before init", head + "><x:ExitGroup><x:Function name=\"E\"/></x:ExitGroup>"
                                    "<x:InitGroup><x:Function name=\"I\"/></x:InitGroup></x:TestSuite>", false},
        {"other namespace", "<x:TestSuite xmlns:x=\"http://example.com/other\"/>", false},
    };
    for (const SuiteCase& c : cases)
    {
        const std::string file = m_Scratch.Write("root.daduvuvi", c.groupContent);
        EXPECT_EQ(parser.Parse(file.c_str()) != nullptr, c.valid) << c.name;
    }
}

} // namespace
