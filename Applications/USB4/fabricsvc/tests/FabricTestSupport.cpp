#include "FabricTestSupport.h"

#include "AppStateHarness.h"
#include "conformkit/log/LogTypes.h"

namespace {

std::vector<LoggedLine>& Captured()
{
    static std::vector<LoggedLine> lines;
    return lines;
}

// Keeps every counted entry instead of showing it.
class CapturingLogger : public ZelLogger
{
public:
    void SendUpdate(bool, TextOutputter&) override {}
    CSafeString GetUiHelperLibName() override { return {}; }
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const*) override
    {
        if ((type & LOG_TYPE_PRINT_ONLY) == 0)
            Captured().push_back({LogTypeStatus(type), std::string(text.view())});
    }
};

} // namespace

LoggingTest::LoggingTest()
    : m_harness(std::make_unique<conformtest::AppStateHarness>(QStringList{}, QStringList{},
                                                                std::make_unique<CapturingLogger>()))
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
