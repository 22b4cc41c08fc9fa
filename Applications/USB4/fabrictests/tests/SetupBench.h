#pragma once
// The fixture of the set-up, link and lane tests: an application state whose
// logger keeps every line, a USB4 helper, a manual clock (every wait passes at
// once), and a simulated bench drawn above each test with the HAL initialised
// on it. Prompts go to the bench's operator: a test gives rules that answer
// them, or acts out connecting and disconnecting the compliance device.
#include "LineCapturingLogger.h"
#include "ThrownText.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/operator/OperatorRule.h"
#include "groundwork/Clock.h"
#include "groundwork/TestStatus.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace conformtest {
struct AppStateHarness;
}

using CapturedLine = benchtest::LoggedLine;

class SetupBenchTest : public ::testing::Test
{
protected:
    SetupBenchTest();
    ~SetupBenchTest() override;

    // Builds the bench, lets its links train and initialises the HAL on it;
    // the routers wait to be enumerated.
    void Install(BenchBuilder& builder);
    // The same, with every router's topology ID written as enumeration leaves
    // it, for tests that reach past the host router or into adapters.
    void InstallEnumerated(BenchBuilder& builder);
    fabric::Fabric& TheFabric() const;
    // What the operator's hands do when a prompt's rule names the action.
    void Act(const std::string& action, const std::map<std::string, std::string>& arguments) const;

    const std::vector<CapturedLine>& Lines() const;
    void ClearLines();
    bool Logged(const std::string& text) const;
    // The status of the first line that holds the text; 0xFFFFFFFF when none does.
    TEST_STATUS StatusOf(const std::string& text) const;
    std::size_t Count(const std::string& text) const;
    // The prompts raised on the bench, as the operator logged them.
    std::vector<std::string> Prompts() const;
    // The texts of the bench's events of one kind, in order.
    std::vector<std::string> EventTexts(BenchEventKind kind) const;

    static OperatorRule Answer(const char* pattern, OperatorReply reply);

    PollingClock m_clock;
    ClockOverride m_installed{m_clock};

private:
    std::unique_ptr<conformtest::AppStateHarness> m_harness;
    std::optional<ScopedBench> m_bench;
    bool m_halUp = false;
};

