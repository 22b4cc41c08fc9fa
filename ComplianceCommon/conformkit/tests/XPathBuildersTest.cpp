#include "conformkit/xml/XPathBuilders.h"

#include "groundwork/FormattedString.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

struct XPathBuildersJoinCase
{
    std::vector<const char*> parts;
    const char* path;
};

TEST(XPathBuilders, MakeXPathJoinsParts)
{
    const XPathBuildersJoinCase cases[] = {
        {{"x", "y", "z"}, "x/y/z"},
        {{"/", "x"}, "/x"},
        {{"//", "x"}, "//x"},
        {{"x", "//", "y"}, "x//y"},
        {{"x", "", "y"}, "x/y"},
        {{"x/", "y"}, "x//y"},
        {{"x", "/", "y"}, "x//y"},
        {{"x", "/y"}, "x//y"},
        {{"/", "vif:VIF", "vif:Component[2]"}, "/vif:VIF/vif:Component[2]"},
        {{}, ""},
        {{"", ""}, ""},
    };
    for (const XPathBuildersJoinCase& c : cases)
    {
        std::vector<basic_sv_wrapper<char>> parts(c.parts.begin(), c.parts.end());
        EXPECT_STREQ(MakeXPath(parts).get(), c.path) << c.path;
    }
}

TEST(XPathBuilders, StepsWithPredicates)
{
    EXPECT_STREQ(XPathIndex("vif:Component", 3).get(), "vif:Component[3]");
    EXPECT_STREQ(XPathIndex("vif:Component", 0).get(), "vif:Component[0]");
    EXPECT_STREQ(XPathCondition("vif:Usb4Router", "vif:USB4_Router_ID/@value='1'").get(),
                 "vif:Usb4Router[vif:USB4_Router_ID/@value='1']");
}

TEST(XPathBuilders, IndentedStepsSelectTheSameNodes)
{
    pugi::xml_document tree;
    ASSERT_TRUE(tree.load_string("<r><c/><c id='2'/></r>"));
    CIndentScope indent(2);
    const CSafeString step = XPathIndex("c", 2);
    EXPECT_STREQ(step.get(), "    c[2]");
    const CSafeString path = MakeXPath({"/", "r", step});
    EXPECT_STREQ(tree.select_node(path.get()).node().attribute("id").value(), "2");
}

} // namespace
