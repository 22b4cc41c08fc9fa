#include "SetupBench.h"

#include "BenchTopologyIds.h"

#include "AppStateHarness.h"
#include "LineCapturingLogger.h"
#include "OperatorAnsweredPrompts.h"
#include "benchsim/EventLog.h"
#include "benchsim/operator/OperatorActions.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <chrono>
#include <iostream>

using namespace std::chrono_literals;

namespace {

std::vector<CapturedLine>& SetupBenchCaptured()
{
    static std::vector<CapturedLine> lines;
    return lines;
}

} // namespace

SetupBenchTest::SetupBenchTest()
    : m_harness(std::make_unique<conformtest::AppStateHarness>(QStringList{}, QStringList{},
                                                                benchtest::MakeLineCapturingLogger(SetupBenchCaptured())))
{
    CAppState::ZelLogVerbosityLevel(Normal);
    SetupBenchCaptured().clear();
    benchtest::InstallOperatorAnsweredPrompts();
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
}

SetupBenchTest::~SetupBenchTest()
{
    if (HasFailure())
        for (const CapturedLine& line : Lines())
            std::cout << "  log: " << line.text << '\n';
    if (m_halUp) {
        SetRingManagerDefaultTimeout();
        HALRelease();
    }
    m_bench.reset();
    CAppState::RemoveHelper();
    m_harness.reset();
    SetupBenchCaptured().clear();
}

void SetupBenchTest::Install(BenchBuilder& builder)
{
    if (m_halUp) {
        SetRingManagerDefaultTimeout();
        HALRelease();
        m_halUp = false;
    }
    m_bench.reset();
    m_bench.emplace(builder.buildUnique());
    m_clock.advance(1s);
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    m_halUp = true;
    ClearLines();
}

void SetupBenchTest::InstallEnumerated(BenchBuilder& builder)
{
    Install(builder);
    benchtest::WriteTopologyIds(TheFabric());
    ClearLines();
}

fabric::Fabric& SetupBenchTest::TheFabric() const { return *(*m_bench)->find<fabric::Fabric>(); }

void SetupBenchTest::Act(const std::string& action, const std::map<std::string, std::string>& arguments) const
{
    const std::vector<std::string> captures;
    (*m_bench)->attachment<OperatorActions>().run(OperatorActionCall{action, action, arguments, captures});
}

const std::vector<CapturedLine>& SetupBenchTest::Lines() const { return SetupBenchCaptured(); }

void SetupBenchTest::ClearLines() { SetupBenchCaptured().clear(); }

bool SetupBenchTest::Logged(const std::string& text) const { return StatusOf(text) != 0xFFFFFFFF; }

TEST_STATUS SetupBenchTest::StatusOf(const std::string& text) const
{
    for (const CapturedLine& line : Lines())
        if (line.text.find(text) != std::string::npos)
            return line.status;
    return 0xFFFFFFFF;
}

std::size_t SetupBenchTest::Count(const std::string& text) const
{
    std::size_t count = 0;
    for (const CapturedLine& line : Lines())
        count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::vector<std::string> SetupBenchTest::Prompts() const { return EventTexts(BenchEventKind::Prompt); }

std::vector<std::string> SetupBenchTest::EventTexts(BenchEventKind kind) const
{
    std::vector<std::string> texts;
    if (!m_bench)
        return texts;
    for (const BenchEvent& event : (*m_bench)->events().select([kind](const BenchEvent& e) { return e.kind == kind; }))
        texts.push_back(event.text);
    return texts;
}

OperatorRule SetupBenchTest::Answer(const char* pattern, OperatorReply reply)
{
    return OperatorRule{.pattern = pattern, .reply = reply};
}
