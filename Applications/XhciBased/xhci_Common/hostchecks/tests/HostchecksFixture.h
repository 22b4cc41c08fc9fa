#pragma once
// The fixture of the command services' tests: a real application state, a
// clock that passes every wait at once, and benches built with the builder,
// each drawn above its test. Prompts go to the bench's operator: a test gives
// the bench rules that answer them (a prompt no rule answers closes unanswered).
// A suite a test opened is closed before its bench goes.
#include "CapturedAppState.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/operator/OperatorRule.h"
#include "benchsim/xhci/XhciController.h"
#include "groundwork/Clock.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The stack the tests set up a suite on.
inline constexpr std::uint64_t kXhciStack = TS_STACK_XHCI;

class HostchecksTest : public ::testing::Test {
protected:
    HostchecksTest();
    ~HostchecksTest() override;

    // Installs the bench the builder makes, for the rest of the test.
    Bench& Install(const BenchBuilder& builder);
    Bench& TheBench() { return **m_Bench; }

    // Operator rules that answer the prompts whose text holds `pattern`.
    static OperatorRule Choose(const char* pattern, std::uint64_t item);
    static OperatorRule Answer(const char* pattern, OperatorReply reply);
    // The prompts raised on the bench, as the operator logged them.
    std::vector<std::string> Prompts();
    // How many prompts were raised (each also logs how it closed).
    std::size_t PromptsRaised();

    // Whether a line containing the text was logged, and with which status.
    bool Logged(const std::string& text) const { return StatusOf(text).has_value(); }
    std::optional<TEST_STATUS> StatusOf(const std::string& text) const { return m_State.StatusOf(text); }
    // Whether the USB 3 chapter 9 requirement of the index was logged under the fail status.
    bool Usb3Ch9Logged(unsigned index) const;
    // The logged lines (print-only ones left out), in order.
    std::vector<std::string> Lines() const { return m_State.Lines(); }

    benchtest::CapturedAppState m_State{"HostchecksTests"};
    ManualClock m_Clock;
    ClockOverride m_ClockOverride{m_Clock};
    std::optional<ScopedBench> m_Bench;
};
