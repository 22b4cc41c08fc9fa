#include "FabricTestSupport.h"

#include "AppStateHarness.h"
#include "LineCapturingLogger.h"

namespace {

std::vector<LoggedLine>& Captured()
{
    static std::vector<LoggedLine> lines;
    return lines;
}

} // namespace

LoggingTest::LoggingTest()
    : m_harness(std::make_unique<conformtest::AppStateHarness>(QStringList{}, QStringList{},
                                                                benchtest::MakeLineCapturingLogger(Captured())))
{
    CAppState::ZelLogVerbosityLevel(Normal);
    Captured().clear();
}

LoggingTest::~LoggingTest()
{
    m_harness.reset();
    Captured().clear();
}

std::vector<LoggedLine> const& LoggingTest::Lines() const { return Captured(); }

void LoggingTest::ClearLines() { Captured().clear(); }
