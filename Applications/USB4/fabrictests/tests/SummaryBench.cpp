#include "SummaryBench.h"

#include "benchsim/EventLog.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

using namespace analyzerbench;

SummaryOnBench::SummaryOnBench()
{
    // Waits poll without sleeping: the clock moves on at every reading.
    m_Polling.advance(m_Clock.now().time_since_epoch());
    m_Polling.m_Ticking = true;
}

SummaryOnBench::~SummaryOnBench()
{
    delete m_handOver;
}

void SummaryOnBench::Draw(const std::function<void(BenchBuilder&)>& draw, std::vector<OperatorRule> rules)
{
    BenchBuilder builder;
    // The host's USB3 downstream adapter, which every enumeration marks valid.
    builder.host().withUsb3Down(6);
    draw(builder);
    builder.operatorRules(rules);
    Bench(kGen3Unit, AnalyzerComputer(), std::move(builder));
    // A new test's status, as the engine starts each function.
    CAppState::Log()->BeginFunction();
}

std::vector<std::string> SummaryOnBench::Prompts() const
{
    std::vector<std::string> prompts;
    for (const BenchEvent& event :
         TheBench().events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt; }))
        if (event.text.find(" raised") != std::string::npos)
            prompts.push_back(event.text);
    return prompts;
}

std::vector<std::string> SummaryOnBench::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : Lines())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

OperatorRule SummaryOnBench::Choose(std::uint64_t index)
{
    return OperatorRule{.pattern = "Select Router for Summary", .value = index};
}

OperatorRule SummaryOnBench::ChooseItem(const char* item)
{
    return OperatorRule{.pattern = "Select Router for Summary", .item = item};
}

OperatorRule SummaryOnBench::Reply(const char* pattern, OperatorReply reply)
{
    return OperatorRule{.pattern = pattern, .reply = reply};
}

fabric::RouterSpec SummaryDevice(unsigned version, unsigned ports, bool tbt3NotSupported)
{
    fabric::RouterSpec spec;
    spec.version = version;
    spec.usb4Ports = ports;
    spec.tbt3NotSupported = tbt3NotSupported;
    return spec;
}
