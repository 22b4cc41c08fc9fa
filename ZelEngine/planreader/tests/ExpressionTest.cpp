/*
 * Checks how the numeric and boolean elements of a test script are built and evaluated. The
 * fixture's tests wrap an XML fragment in a group, have the harness build a whole suite around it
 * and evaluate the resulting node, while the operator functions and MakeNode() are also called
 * directly. Failures appear in three forms: an operator function throws ZelRunTimeException, an
 * expression turns that into an empty optional plus a log entry, and a malformed tree is refused
 * with CTestSuiteException during the build. The fixture holds one current tree, so a node pointer
 * is valid only until the next fragment is built.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeinfo>

#include "planreader/BoolPopupNode.h"
#include "planreader/BooleanNodes.h"
#include "EngineHarness.h"
#include "planreader/FunctionNode.h"
#include "planreader/GroupNode.h"
#include "planreader/GroupRecursiveNode.h"
#include "planreader/MakeNode.h"
#include "planreader/NumericExpressionNode.h"
#include "planreader/NumericValueNode.h"
#include "planreader/PromptNodes.h"
#include "planreader/SetNode.h"
#include "groundwork/ZelException.h"

namespace
{

using plantest::EngineHarness;

class ExpressionTest : public ::testing::Test
{
protected:
    // Builds a root holding the fragment as its only child element.
    CNode* Node(const std::string& fragment, const std::string& variables = "")
    {
        // Drops the old tree first. The assignment alone would destroy it only after Build() had
        // returned, so two trees would exist at the same time.
        root.reset();
        root = engine.Build(plantest::Suite("<x:Group>" + fragment + "</x:Group>", variables));
        // Child 1 of the root is the group written here, since child 0 is the suite's init group.
        // The returned pointer is owned by root, so callers must not delete it or keep it across
        // another call.
        return root->GetChild(1)->GetChild(0);
    }
    std::optional<std::uint64_t> Number(const std::string& fragment, const std::string& variables = "")
    {
        // Casting to a reference makes a node of the wrong kind throw std::bad_cast instead of
        // yielding a null pointer.
        return dynamic_cast<CNumericBaseNode&>(*Node(fragment, variables)).Calculate();
    }
    std::optional<bool> Truth(const std::string& fragment)
    {
        return dynamic_cast<CBooleanBaseNode&>(*Node(fragment)).Calculate();
    }

    // Declared before root so that it is destroyed after it: members are destroyed in reverse
    // order, and the tree must not outlive the engine that built it.
    EngineHarness engine;
    std::unique_ptr<CTestSuiteNode> root;
};

// The text goes into the attribute unescaped, so it must not contain quotes, ampersands or angle
// brackets.
std::string Value(const std::string& value)
{
    return "<x:Value value=\"" + value + "\"/>";
}

// The terms are elements that are already serialised, which lets calls be nested:
// Expression("sub", Value("10") + Expression(...)) makes one expression a term of another.
std::string Expression(const char* op, const std::string& terms)
{
    return std::string("<x:Expression operator=\"") + op + "\">" + terms + "</x:Expression>";
}

// An empty result means that the operation has to throw, and error then holds the complete
// exception text. With a result present, error is nullptr and is not read.
struct SOperatorCase {
    const char* name;
    std::uint64_t (*operation)(std::uint64_t, std::uint64_t);
    std::uint64_t lhs;
    std::uint64_t rhs;
    std::optional<std::uint64_t> result;
    const char* error;
};

// The overflow rows sit right at the 64-bit limit: 18446744073709551615 + 1 and 4294967296 *
// 4294967296 (2^32 squared) both come to 2^64, one more than fits. The rows 5 - 5 and 0 *
// 18446744073709551615 make sure that the range checks do not refuse valid results of 0.
const SOperatorCase kOperators[] = {
    {"add", CNumericExpressionNode::Add, 2, 3, 5, nullptr},
    {"add overflow", CNumericExpressionNode::Add, 18446744073709551615ull, 1, std::nullopt,
     "DADUVUVI Overflow (addition). (lhs = 18446744073709551615, rhs = 1)"},
    {"sub", CNumericExpressionNode::Subtract, 5, 5, 0, nullptr},
    {"sub underflow", CNumericExpressionNode::Subtract, 3, 5, std::nullopt,
     "DADUVUVI Underflow:  subtraction would result in a negative number. (lhs = 3, rhs = 5"},
    {"mul", CNumericExpressionNode::Multiply, 0, 18446744073709551615ull, 0, nullptr},
    {"mul overflow", CNumericExpressionNode::Multiply, 4294967296ull, 4294967296ull, std::nullopt,
     "DADUVUVI Overflow (multiplication). (lhs = 4294967296, rhs = 4294967296)"},
    {"div", CNumericExpressionNode::Divide, 7, 2, 3, nullptr},
    {"div by zero", CNumericExpressionNode::Divide, 7, 0, std::nullopt, "DADUVUVI Divide by zero"},
    {"mod", CNumericExpressionNode::Modulus, 7, 2, 1, nullptr},
    {"mod by zero", CNumericExpressionNode::Modulus, 7, 0, std::nullopt,
     "DADUVUVI Divide by zero: mod 0 is not defined."},
};

TEST(NumericOperators, ResultsAndExactFailureTexts)
{
    for (const SOperatorCase& c : kOperators) {
        SCOPED_TRACE(c.name);
        if (c.result) {
            EXPECT_EQ(c.operation(c.lhs, c.rhs), *c.result);
            continue;
        }
        try {
            // The return value is dropped because returning at all is the failure here.
            // ADD_FAILURE() does not end the test, so the remaining rows still run.
            c.operation(c.lhs, c.rhs);
            ADD_FAILURE() << "no failure";
        } catch (const ZelRunTimeException& e) {
            EXPECT_STREQ(e.what(), c.error);
            EXPECT_EQ(e.Status(), TEST_STATUS_ABORT);
        }
    }
}

TEST_F(ExpressionTest, ValueTexts)
{
    // Leading zeros do not mean octal: "010" is 10, not 8. The hex prefix works in either case but
    // needs at least one digit after it. 18446744073709551616 is 2^64 and therefore refused, as
    // are a trailing space and a minus sign.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0x1F", 31}, {"0X1F", 31}, {"007", 7}, {"010", 10}, {"18446744073709551615", 18446744073709551615ull},
        {"TRUE", 1},  {"Null", 0},  {"18446744073709551616", std::nullopt}, {"0x", std::nullopt},
        {"0x1G", std::nullopt}, {"1 ", std::nullopt}, {"-1", std::nullopt}, {"maybe", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        if (expected) {
            EXPECT_EQ(Number(Value(text)), expected);
        } else {
            // A bare value lets the exception out to the caller. For "maybe" it comes from
            // Calculate() and not from the build, because the truth table below builds a tree with
            // the same text and gets an empty result from it.
            EXPECT_THROW(Number(Value(text)), CTestSuiteException);
        }
    }
    EXPECT_EQ(Number(Value("$count"), "<x:Local type=\"LONG\" name=\"$count\" value=\"12\"/>"), 12u);
}

TEST_F(ExpressionTest, ExpressionsFoldFromTheLeftAndFailWithoutValue)
{
    // Folding from the left gives (10 - 3) - 2 = 5, while folding from the right would give 10 -
    // (3 - 2) = 9. The nested form on the next line is computed first as one term: 10 - (2 + 3) =
    // 5.
    EXPECT_EQ(Number(Expression("sub", Value("10") + Value("3") + Value("2"))), 5u);
    EXPECT_EQ(Number(Expression("sub", Value("10") + Expression("add", Value("2") + Value("3")))), 5u);
    EXPECT_EQ(Number(Expression("add", Value("18446744073709551615") + Value("1"))), std::nullopt);
    // The operator's exception does not reach the caller. Its text is found in the log behind a
    // prefix, and the caller sees just the empty optional.
    EXPECT_NE(engine.Log().find("Unexpected failure in numeric calculation: DADUVUVI Overflow (addition). (lhs = "
                                "18446744073709551615, rhs = 1)"),
              std::string::npos);
    // Too few terms do not stop the tree from being built. The count is checked when the
    // expression is calculated, unlike for x:Comparison, which is refused during the build.
    EXPECT_EQ(Number(Expression("add", Value("1"))), std::nullopt);
    EXPECT_NE(engine.Log().find("must have at least two terms."), std::string::npos);
    // The inner 1 / 0 has no value, so the outer sum has none either: a missing term is not
    // treated as 0.
    EXPECT_EQ(Number(Expression("add", Expression("div", Value("1") + Value("0")) + Value("1"))), std::nullopt);
    EXPECT_NE(engine.Log().find("Calculation failed on first element in expression failed."), std::string::npos);
}

std::string Comparison(const char* op, const char* lhs, const char* rhs)
{
    return std::string("<x:Comparison operator=\"") + op + "\">" + Value(lhs) + Value(rhs) + "</x:Comparison>";
}

// Ready-made boolean terms, true as 1 == 1 and false as 1 != 1. They are built when the program
// starts, before the tests run.
const std::string kTrue = Comparison("eq", "1", "1");
const std::string kFalse = Comparison("ne", "1", "1");

TEST_F(ExpressionTest, TruthTable)
{
    // An empty optional stands for "no answer" and differs from false. An x:And with one term has
    // no answer, and an x:Or whose first term cannot be read has none even though its second term
    // is true. The "gt" row needs an unsigned comparison: read as signed, 18446744073709551615
    // would be -1 and 0 would be greater.
    const std::pair<std::string, std::optional<bool>> cases[] = {
        {"<x:And>" + kTrue + kFalse + kTrue + "</x:And>", false},
        {"<x:And>" + kTrue + kTrue + "</x:And>", true},
        {"<x:Or>" + kFalse + kFalse + "</x:Or>", false},
        {"<x:Or>" + kFalse + kTrue + "</x:Or>", true},
        {"<x:Not>" + kTrue + "</x:Not>", false},
        {"<x:Not>" + kFalse + "</x:Not>", true},
        {Comparison("gt", "0", "18446744073709551615"), false},
        {Comparison("lte", "5", "5"), true},
        {Comparison("lt", "4", "5"), true},
        {Comparison("gte", "4", "5"), false},
        {"<x:And>" + kTrue + "</x:And>", std::nullopt},
        {"<x:Or>" + Comparison("eq", "1", "maybe") + kTrue + "</x:Or>", std::nullopt},
    };
    for (const auto& [fragment, expected] : cases) {
        SCOPED_TRACE(fragment);
        EXPECT_EQ(Truth(fragment), expected);
    }
}

TEST_F(ExpressionTest, MalformedTermsAreRefusedWhenTheTreeIsBuilt)
{
    // Operator names are case-sensitive, so "GT" and "ADD" are refused although "gt" and "add"
    // exist. A term of the wrong kind is reported by its element name, and a missing one by the
    // number needed and the number found.
    const std::pair<std::string, const char*> cases[] = {
        {"<x:And>" + Value("1") + kTrue + "</x:And>",
         "Test script error: x:And takes only boolean terms, not x:Value."},
        {"<x:Comparison operator=\"eq\">" + Value("1") + "</x:Comparison>",
         "Test script error: x:Comparison needs at least 2 numeric term(s), it has 1."},
        {"<x:Comparison operator=\"eq\">" + Value("1") + kTrue + "</x:Comparison>",
         "Test script error: x:Comparison takes only numeric terms, not x:Comparison."},
        {"<x:Not/>", "Test script error: x:Not needs at least 1 boolean term(s), it has 0."},
        {Comparison("GT", "1", "2"), "Test script error: x:Comparison has no operator \"GT\"."},
        {Expression("ADD", Value("1") + Value("2")), "Test script error: x:Expression has no operator \"ADD\"."},
        {"<x:Set variable=\"v\"/>", "Test script error: x:Set needs at least 1 numeric term(s), it has 0."},
    };
    for (const auto& [fragment, message] : cases) {
        SCOPED_TRACE(fragment);
        try {
            // Calculate() is not called, so the exception can only come from building the tree.
            Node(fragment);
            ADD_FAILURE() << "the tree was built";
        } catch (const CTestSuiteException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// A null kind means that MakeNode() must return no node for the element.
struct SFactoryCase {
    const char* element;
    const std::type_info* kind;
};

TEST(NodeFactory, ElementNamesSelectTheirNodeKinds)
{
    EngineHarness engine;
    // Both x:InitGroup and x:ExitGroup give a CGroupNode, while x:Group gives a
    // CGroupRecursiveNode. The x:Expression row has no terms and still yields a node.
    const SFactoryCase cases[] = {
        {"<x:Or><x:Not><x:Comparison operator=\"eq\"><x:Value value=\"1\"/><x:Value value=\"1\"/></x:Comparison></x:Not>"
         "<x:Not><x:Comparison operator=\"eq\"><x:Value value=\"1\"/><x:Value value=\"1\"/></x:Comparison></x:Not></x:Or>",
         &typeid(CBooleanCalcBinaryNode)},
        {"<x:Not><x:Comparison operator=\"eq\"><x:Value value=\"1\"/><x:Value value=\"1\"/></x:Comparison></x:Not>",
         &typeid(CBooleanCalcUnaryNode)},
        {"<x:Comparison operator=\"ne\"><x:Value value=\"1\"/><x:Value value=\"1\"/></x:Comparison>",
         &typeid(CBooleanOperatorNode)},
        {"<x:Function name=\"Fixture_Noop\"/>", &typeid(CFunctionNode)},
        {"<x:BooleanPopup variable=\"v\"/>", &typeid(CBoolPopupNode)},
        {"<x:InitGroup><x:Value value=\"1\"/></x:InitGroup>", &typeid(CGroupNode)},
        {"<x:ExitGroup><x:Value value=\"1\"/></x:ExitGroup>", &typeid(CGroupNode)},
        {"<x:Group/>", &typeid(CGroupRecursiveNode)},
        {"<x:Expression operator=\"add\"/>", &typeid(CNumericExpressionNode)},
        {"<x:Value value=\"1\"/>", &typeid(CNumericValueNode)},
        {"<x:NextIteration><x:Value value=\"1\"/></x:NextIteration>", &typeid(CNumericCalcNode)},
        {"<x:Set><x:Value value=\"1\"/></x:Set>", &typeid(CSetNode)},
        {"<x:InfoPopup/>", &typeid(CInfoPopupNode)},
        {"<x:SetPopup/>", &typeid(CSetPopupNode)},
        {"<x:Variables/>", nullptr},
        {"<x:Parameter/>", nullptr},
        {"<x:Unknown/>", nullptr},
    };
    for (const SFactoryCase& c : cases) {
        SCOPED_TRACE(c.element);
        pugi::xml_document document;
        document.load_string(c.element);
        const std::unique_ptr<CNode> node = MakeNode(document.document_element(), nullptr, 0);
        if (c.kind == nullptr) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        // A null node must end the test here, because the lines below dereference it.
        ASSERT_NE(node, nullptr);
        // Through a reference to a polymorphic class, typeid reports the object's actual class, so
        // a node of a derived class does not pass for its base.
        const CNode& made = *node;
        EXPECT_EQ(typeid(made), *c.kind);
        EXPECT_EQ(node->Depth(), 1u);
    }
    // An empty XML handle gives no node and does not throw.
    EXPECT_EQ(MakeNode(pugi::xml_node(), nullptr, 0), nullptr);
}

} // namespace
