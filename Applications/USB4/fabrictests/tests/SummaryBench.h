#pragma once
// The summaries' bench: the host with whatever routers a test draws below it,
// the operator's rules for the prompts, and the hand-over variable a suite
// shares between Summary and the test determination.
#include "TestsBench.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/operator/OperatorRule.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A device router of that USB4 version and number of ports.
fabric::RouterSpec SummaryDevice(unsigned version, unsigned ports = 1, bool tbt3NotSupported = true);

class SummaryOnBench : public TestsOnBench
{
protected:
    SummaryOnBench();
    ~SummaryOnBench() override;

    // The host (a USB4 2.0 router) and what `draw` adds; the rules answer the prompts.
    void Draw(const std::function<void(BenchBuilder&)>& draw, std::vector<OperatorRule> rules = {});
    // The prompts raised.
    std::vector<std::string> Prompts() const;
    // The logged lines that start with the text, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;

    static OperatorRule Choose(std::uint64_t index);
    static OperatorRule ChooseItem(const char* item);
    static OperatorRule Reply(const char* pattern, OperatorReply reply);

    // The suite variable of the hand-over; freed with the fixture.
    std::string* m_handOver = nullptr;

private:
    PollingClock m_Polling;
    ClockOverride m_PollingInstalled{m_Polling};
};
