/*
 * Prepares the surroundings of a test, takes them down again and reads back what was logged or
 * asked. Rules made by Choose and Answer go into a builder, Install turns that into the current
 * bench, and the prompt queries read its events. Install and the destructor both close an open
 * suite before dropping the bench.
 */
#include "HostchecksFixture.h"

#include "OperatorAnsweredPrompts.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/requirements/RequirementTables.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <iostream>

HostchecksTest::HostchecksTest()
{
    benchtest::InstallOperatorAnsweredPrompts();
}

OperatorRule HostchecksTest::Choose(const char* pattern, std::uint64_t item)
{
    return OperatorRule{.pattern = pattern, .value = item};
}

OperatorRule HostchecksTest::Answer(const char* pattern, OperatorReply reply)
{
    return OperatorRule{.pattern = pattern, .reply = reply};
}

bool HostchecksTest::Usb3Ch9Logged(unsigned index) const
{
    // Rejects an index past the table before it is used to read from it.
    if (index >= kUsb3Chapter9Rows)
        return false;
    for (const std::string& line : Lines())
        if (line.find(USB3_CH9_ASSERTION_STRINGS[index]) != std::string::npos && StatusOf(line) == TEST_STATUS_FAIL)
            return true;
    return false;
}

// Needs an installed bench, as TheBench dereferences m_Bench unchecked.
std::vector<std::string> HostchecksTest::Prompts()
{
    std::vector<std::string> prompts;
    for (const BenchEvent& event :
         TheBench().events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt; }))
        prompts.push_back(event.text);
    return prompts;
}

std::size_t HostchecksTest::PromptsRaised()
{
    // Counts only events with value 0, which leaves out the closing entry that Prompts also
    // returns.
    return TheBench()
        .events()
        .select([](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt && e.value == 0; })
        .size();
}

HostchecksTest::~HostchecksTest()
{
    // A failed test shows what was logged.
    if (HasFailure())
        for (const std::string& line : Lines())
            std::cout << "  log: " << line << '\n';
    // The suite's services free their device tree (slots, endpoints) while the bench is still there.
    if (XhciHelperCreated())
        ZelCommon_CloseTestSuite();
    CAppState::RemoveHelper();
    m_Bench.reset();
}

Bench& HostchecksTest::Install(const BenchBuilder& builder)
{
    // A suite left open on the bench before is closed with it.
    if (XhciHelperCreated())
        ZelCommon_CloseTestSuite();
    // Removes the old bench before the builder makes the new one, so the two never exist together.
    m_Bench.reset();
    m_Bench.emplace(builder.buildUnique());
    return **m_Bench;
}
