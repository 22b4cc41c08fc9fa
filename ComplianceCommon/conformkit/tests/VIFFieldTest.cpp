#include "conformkit/vif/VIFField.h"

#include "groundwork/ZelException.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

pugi::xml_node Load(pugi::xml_document& tree, const char* text)
{
    EXPECT_TRUE(tree.load_string(text)) << text;
    return tree.first_child();
}

struct FieldCase
{
    const char* xml;
    bool numeric;
    const char* value;
    std::uint64_t number;
    bool isSet;
    const char* output;
};

TEST(VIFField, BuiltFromElements)
{
    const FieldCase cases[] = {
        {"<vif:F value=\"5\">Five</vif:F>", true, "5", 5, true, "vif:F=5"},
        {"<vif:F>abc</vif:F>", false, "abc", CVIFField::kNoNumber, true, "vif:F=\"abc\""},
        {"<vif:F><vif:Text>hello</vif:Text></vif:F>", false, "hello", CVIFField::kNoNumber, true, "vif:F=\"hello\""},
        {"<vif:F>own<vif:Text>child</vif:Text></vif:F>", false, "child", CVIFField::kNoNumber, true, "vif:F=\"child\""},
        {"<vif:F value=\"true\"/>", true, "true", 1, true, "vif:F=true"},
        {"<vif:F value=\"\"/>", true, "", 0, true, "vif:F="},
        {"<vif:F value=\"18446744073709551615\"/>", true, "18446744073709551615", CVIFField::kNoNumber, false,
         "vif:F=18446744073709551615"},
        {"<vif:F/>", false, "", CVIFField::kNoNumber, false, "vif:F=\"\""},
    };
    for (const FieldCase& c : cases)
    {
        pugi::xml_document tree;
        const CVIFField field(Load(tree, c.xml));
        EXPECT_STREQ(field.m_name.get(), "vif:F") << c.xml;
        EXPECT_EQ(field.m_isNumeric, c.numeric) << c.xml;
        EXPECT_STREQ(field.m_value.get(), c.value) << c.xml;
        EXPECT_EQ(field.m_numericValue, c.number) << c.xml;
        EXPECT_EQ(field.IsSet(), c.isSet) << c.xml;
        EXPECT_STREQ(field.MakeOutputString().get(), c.output) << c.xml;
    }
}

TEST(VIFField, NumbersOfValueTexts)
{
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"true", 1},  {"false", 0}, {"True", 0}, {"0x10", 0}, {"12ab", 12}, {"", 0}, {" 7", 0}, {"+7", 0},
        {"-7", 0},    {"007", 7},   {"18446744073709551615", CVIFField::kNoNumber}, {"18446744073709551616", 0},
    };
    for (const auto& [text, number] : rows)
        EXPECT_EQ(CVIFField::InitNumericValue(text, true), number) << text;
    EXPECT_EQ(CVIFField::InitNumericValue("5", false), CVIFField::kNoNumber);
}

TEST(VIFField, RefusedNodes)
{
    pugi::xml_document tree;
    const pugi::xml_node text = Load(tree, "<e>x</e>").first_child();
    const std::pair<pugi::xml_node, std::string> rows[] = {
        {pugi::xml_node(), "NULL VIF Field node"},
        {text, "Invalid VIF Field node: 3.  It should be an Element."},
    };
    for (const auto& [node, message] : rows)
    {
        try
        {
            CVIFField field(node);
            ADD_FAILURE() << message;
        }
        catch (const ZelRunTimeException& failure)
        {
            EXPECT_EQ(failure.what(), message);
            EXPECT_EQ(failure.Status(), 0x40000000u);
        }
    }
}

TEST(VIFField, TextFieldHasNoNumber)
{
    pugi::xml_document tree;
    const CVIFField field(Load(tree, "<vif:Port_Label>abc</vif:Port_Label>"));
    try
    {
        field.GetNumericValue();
        FAIL() << "no exception";
    }
    catch (const ZelRunTimeException& failure)
    {
        EXPECT_STREQ(failure.what(), "Field 'vif:Port_Label' is not Numeric.");
    }
}

TEST(VIFField, MatchIsWholeNameAndIgnoresCase)
{
    pugi::xml_document tree;
    const CVIFField field(Load(tree, "<vif:Port_Label>x</vif:Port_Label>"));
    const std::pair<const char*, bool> rows[] = {
        {"vif:port.*", true}, {"Port", false}, {"", true}, {nullptr, true}, {"VIF:PORT_LABEL", true}, {"vif:Port", false},
    };
    for (const auto& [pattern, matches] : rows)
        EXPECT_EQ(field.Match(pattern), matches) << (pattern != nullptr ? pattern : "<null>");
    EXPECT_THROW(field.Match("(("), std::regex_error);
}

TEST(VIFField, MoveAssignmentExchangesTexts)
{
    pugi::xml_document tree;
    ASSERT_TRUE(tree.load_string("<r><vif:A value=\"1\"/><vif:B>b</vif:B></r>"));
    CVIFField target(tree.first_child().child("vif:A"));
    CVIFField source(tree.first_child().child("vif:B"));

    target = std::move(source);
    EXPECT_STREQ(target.m_name.get(), "vif:B");
    EXPECT_STREQ(target.m_value.get(), "b");
    EXPECT_FALSE(target.m_isNumeric);
    EXPECT_EQ(target.m_numericValue, CVIFField::kNoNumber);
    EXPECT_STREQ(source.m_name.get(), "vif:A");
    EXPECT_STREQ(source.m_value.get(), "1");

    CVIFField& self = target;
    target = std::move(self);
    EXPECT_STREQ(target.m_name.get(), "vif:B");

    const CVIFField moved(std::move(target));
    EXPECT_STREQ(moved.m_value.get(), "b");
}

} // namespace
