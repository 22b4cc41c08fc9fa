#include "BuskitTestSupport.h"

#include "buskit/DebugCapabilities.h"

BuskitTest::BuskitTest() : m_state("BuskitTests") {}

BuskitTest::~BuskitTest() { CUSBDebugCapabilities::CleanupUsbDebugCapabilities(); }

std::vector<LogEntry> BuskitTest::Entries() const { return m_state.Entries(); }

std::string BuskitTest::PrintedText() const { return m_state.PrintedText(); }

void BuskitTest::ClearEntries() { m_state.Clear(); }

unsigned BuskitTest::RangeNotValidNotices() const
{
    unsigned count = 0;
    for (const auto& entry : m_state.All())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) != 0 && entry.text.rfind("Descriptor Range is not valid.", 0) == 0)
            ++count;
    return count;
}

void BuskitTest::SetSetting(const char* name, const char* value) { m_state.SetSetting(name, value); }

void BuskitTest::SetVerbosity(ELogLevel level) { m_state.SetVerbosity(level); }
