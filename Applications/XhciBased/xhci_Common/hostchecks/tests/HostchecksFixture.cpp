#include "HostchecksFixture.h"

#include "conformkit/state/AppState.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

HostchecksTest::HostchecksTest() = default;

HostchecksTest::~HostchecksTest()
{
    // The suite's services free their device tree (slots, endpoints) while the bench is still there.
    if (XhciHelperCreated())
        ZelCommon_CloseTestSuite();
    CAppState::RemoveHelper();
    m_Bench.reset();
}

Bench& HostchecksTest::Install(const BenchBuilder& builder)
{
    m_Bench.reset();
    m_Bench.emplace(builder.buildUnique());
    return **m_Bench;
}

bool HostchecksTest::Logged(const std::string& text) const { return StatusOf(text).has_value(); }

std::optional<TEST_STATUS> HostchecksTest::StatusOf(const std::string& text) const
{
    for (const auto& entry : m_State.Entries())
        if (entry.text.find(text) != std::string::npos)
            return entry.status;
    return std::nullopt;
}

std::vector<std::string> HostchecksTest::Lines() const
{
    std::vector<std::string> lines;
    for (const auto& entry : m_State.Entries())
        lines.push_back(entry.text);
    return lines;
}
