// Suites that pass the schema but that the engine cannot build or run are refused when they
// are loaded, with the reason among the document's errors.
#include <gtest/gtest.h>

#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "EngineHarness.h"
#include "NestedText.h"
#include "SandboxHome.h"
#include "conformkit/xml/DOMDoc.h"
#include "internal/SuiteShape.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"

namespace
{

using plantest::EngineHarness;
using plantest::Suite;

constexpr const char* kNamespace = "http://www.norvane.com/DadUvuvIuiteSchema.xsd";
const std::string kNoop = "<x:Function name=\"Fixture_Noop\" type=\"PassFailTest\"/>";

// A suite whose deepest element, a function inside nested groups, lies `depth` levels down
// (the root is level 1).
std::string NestedSuite(std::uint64_t depth)
{
    std::string open;
    std::string close;
    for (std::uint64_t level = 2; level < depth; ++level) {
        open += "<x:Group>";
        close += "</x:Group>";
    }
    return Suite(open + kNoop + close);
}

// The same suite written with another prefix, or none.
std::string Prefixed(const std::string& prefix)
{
    const std::string declared = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    const std::string open = prefix.empty() ? "<" : "<" + prefix + ":";
    const std::string close = prefix.empty() ? "</" : "</" + prefix + ":";
    return open + "TestSuite " + declared + "=\"" + kNamespace + "\" library=\"planfixture\">" + open + "InitGroup>" +
           open + "Function name=\"Fixture_Noop\"/>" + close + "InitGroup>" + open + "ExitGroup>" + open +
           "Function name=\"Fixture_Noop\"/>" + close + "ExitGroup>" + close + "TestSuite>";
}

std::string WriteSuite(const std::string& name, const std::string& text)
{
    const std::string path = (benchtest::SandboxHome() / name).string();
    std::ofstream(path) << text;
    return path;
}

struct SShapeCase {
    const char* name;
    std::string text;
    std::string refusal; // part of the error's message; empty for a suite that loads
    std::uint64_t line = 0; // of the element named, where checked
};

const SShapeCase kShapes[] = {
    {"plain suite", Suite(kNoop), ""},
    {"nested to the limit", NestedSuite(kMaxSuiteDepth), ""},
    {"nested one level too deep", NestedSuite(kMaxSuiteDepth + 1),
     "the suite's elements are nested 1001 levels deep; at most 1000 are accepted."},
    {"nested as deep as a file may", NestedSuite(CDOMDoc::kMaxNesting),
     "the suite's elements are nested 10000 levels deep; at most 1000 are accepted."},
    {"default namespace", Prefixed(""),
     "the suite's elements are written without a prefix, in the default namespace (element TestSuite); this "
     "application reads only elements written with the prefix \"x:\" for the namespace " +
         std::string(kNamespace) + "."},
    {"another prefix", Prefixed("ts"), "written with the prefix \"ts:\" (element ts:TestSuite)"},
    {"another prefix below the root",
     Suite("\n<x:Group>\n<y:Group xmlns:y=\"" + std::string(kNamespace) + "\">" + kNoop + "</y:Group></x:Group>"),
     "written with the prefix \"y:\" (element y:Group)", 3},
    {"no init group",
     "<x:TestSuite xmlns:x=\"" + std::string(kNamespace) + "\" library=\"planfixture\"><x:Group>" + kNoop +
         "</x:Group><x:ExitGroup>" + kNoop + "</x:ExitGroup></x:TestSuite>",
     "the test suite has no x:InitGroup element; a suite needs an x:InitGroup and an x:ExitGroup."},
    {"no exit group",
     "<x:TestSuite xmlns:x=\"" + std::string(kNamespace) + "\" library=\"planfixture\"><x:InitGroup>" + kNoop +
         "</x:InitGroup><x:Group>" + kNoop + "</x:Group></x:TestSuite>",
     "the test suite has no x:ExitGroup element"},
};

TEST(SuiteShape, RefusedRightAfterValidationWithTheReason)
{
    EngineHarness engine;
    for (const SShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteSuite("shape.daduvuvi", c.text);
        TestSuiteState state(QString::fromStdString(path), eTestSuiteIncluded);
        state.Initialize();
        ASSERT_NE(state.Document(), nullptr);
        if (c.refusal.empty()) {
            EXPECT_TRUE(state.m_Valid);
            EXPECT_FALSE(state.Document()->HasErrors());
            continue;
        }
        EXPECT_FALSE(state.m_Valid);
        ASSERT_EQ(state.Document()->ErrorCount(), 1u);
        const CDOMError& error = state.Document()->Error(0);
        const std::string message = error.Message().std_string();
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        if (c.line != 0) {
            EXPECT_EQ(error.Line(), c.line);
        }

        // Listed like a schema error, with the file, line and column.
        state.OutputDocumentStatus();
        const std::string log = engine.Log();
        EXPECT_NE(log.find("Invalid test suite!"), std::string::npos);
        EXPECT_NE(log.find(c.refusal), std::string::npos);
        EXPECT_NE(log.find("Schema URI: " + path), std::string::npos);
    }
}

// Deeper than any file may nest its elements, a suite is refused before it is validated, with the
// place of the first element past that limit, and listed as any other refused suite. Nothing
// crashes, however deep.
TEST(SuiteShape, NestedPastTheFilesLimitRefusedBeforeValidation)
{
    EngineHarness engine;
    const std::string text = NestedSuite(benchtest::kVeryDeep);
    const std::string path = WriteSuite("deep.daduvuvi", text);
    TestSuiteState state(QString::fromStdString(path), eTestSuiteIncluded);
    state.Initialize();
    EXPECT_FALSE(state.m_Valid);
    ASSERT_NE(state.Document(), nullptr);
    ASSERT_EQ(state.Document()->ErrorCount(), 1u);
    const CDOMError& error = state.Document()->Error(0);
    const std::string refusal = "This element is nested deeper than 10000 levels: suites and VIF files may nest their "
                                "elements at most 10000 levels deep.";
    EXPECT_EQ(error.Message().std_string(), refusal);
    EXPECT_EQ(error.Uri().std_string(), path);
    // The root, then groups: the first group past the limit.
    const std::string group = "<x:Group>";
    EXPECT_EQ(error.Line(), 1u);
    EXPECT_EQ(error.Column(), text.find(group) + group.size() * (CDOMDoc::kMaxNesting - 1) + 1);

    state.OutputDocumentStatus();
    const std::string log = engine.Log();
    EXPECT_NE(log.find("Invalid test suite!"), std::string::npos);
    EXPECT_NE(log.find(refusal), std::string::npos);
    EXPECT_NE(log.find("Schema URI: " + path), std::string::npos);
}

// Building, running, selecting and deleting the tree recurse once per level: a suite at the
// limit runs on the threads that run suites (benchcmd's own thread, benchview's pool thread).
TEST(SuiteShape, SuiteAtTheLimitRunsOnTheRunThreads)
{
    EngineHarness engine;
    TestSuiteState state(QString::fromStdString(WriteSuite("deep.daduvuvi", NestedSuite(kMaxSuiteDepth))),
                         eTestSuiteIncluded);
    state.Initialize();
    ASSERT_TRUE(state.m_Valid);
    auto root = std::make_unique<CTestSuiteNode>(state.Document()->GetRootElement());
    state.TestSuiteNode(root.get());

    bool ownThread = false;
    std::thread([&] { ownThread = state.RunTestSuite(false); }).join();
    EXPECT_TRUE(ownThread);

    // The pool's own hand-over is invisible to ThreadSanitizer (Qt is not instrumented); the
    // mutex makes it visible.
    std::mutex handOver;
    bool poolThread = false;
    QThreadPool pool;
    pool.start([&] {
        const std::lock_guard lock(handOver);
        poolThread = state.RunTestSuite(false);
    });
    pool.waitForDone();
    const std::lock_guard lock(handOver);
    EXPECT_TRUE(poolThread);
    EXPECT_EQ(engine.Calls(), 6u); // init, test and exit, twice

    root->SetSelected(false, SelectOptionDefault);
    EXPECT_EQ(root->CheckedDescendentsCount(), 0u);
    root->SetSelected(true, SelectOptionDefault);
    EXPECT_TRUE(root->AllDescendantsChecked());
    root.reset();
}

} // namespace
