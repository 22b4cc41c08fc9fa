#pragma once
// A real application state, a suite report, a scripted prompt object and the fixture library,
// with the working directory where the schema and the fixture library sit.

#include <QLibrary>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AppStateHarness.h"
#include "SuiteLogRun.h"
#include "planreader/TestSuiteNode.h"
#include "groundwork/UIEnums.h"
#include "WorkingDirectory.h"

namespace plantest
{

// Answers the prompts the engine raises, as a front end's slots would.
struct ScriptedPrompts {
    EUserInputState outcome = EUserInputState::ClosedUserAccepted;
    bool yes = true;
    std::uint64_t integer = 0;
    std::vector<std::string> shown;
    std::vector<std::uint32_t> timeouts;
    std::vector<EUIEmphasis> emphases;
};

class EngineHarness
{
public:
    explicit EngineHarness(ETestSuiteMode mode = TestSuiteModeNormal,
                           ETestSuiteExecutionType type = ExecutionTypeNormal);
    ~EngineHarness();

    // Builds a suite root from the text; the document stays with the harness.
    std::unique_ptr<CTestSuiteNode> Build(const std::string& xml);
    std::string Log() { return app.outputter.AllText(); }
    std::uint64_t Recorded(std::uint64_t index);
    std::uint64_t RecordedCount();
    std::uint64_t Calls();

    ScopedWorkingDirectory cwd{BENCH_BIN_DIR};
    conformtest::AppStateHarness app;
    std::unique_ptr<conformtest::SuiteRun> run;
    ScriptedPrompts prompts;
    pugi::xml_document document;
    QLibrary fixture;
};

// A suite around the given groups, calling the fixture library.
std::string Suite(const std::string& body, const std::string& variables = "");

} // namespace plantest
