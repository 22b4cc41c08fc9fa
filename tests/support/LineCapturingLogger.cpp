#include "LineCapturingLogger.h"

#include "conformkit/log/LogTypes.h"
#include "conformkit/log/Logger.h"

namespace benchtest {

namespace {

class LineCapturingLogger : public ZelLogger {
public:
    explicit LineCapturingLogger(std::vector<LoggedLine>& into) : m_Lines(into) {}
    void SendUpdate(bool, TextOutputter&) override {}
    CSafeString GetUiHelperLibName() override { return {}; }
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const*) override
    {
        if ((type & LOG_TYPE_PRINT_ONLY) == 0)
            m_Lines.push_back({LogTypeStatus(type), std::string(text.view())});
    }

private:
    std::vector<LoggedLine>& m_Lines;
};

} // namespace

std::unique_ptr<ZelLogger> MakeLineCapturingLogger(std::vector<LoggedLine>& into)
{
    return std::make_unique<LineCapturingLogger>(into);
}

} // namespace benchtest
