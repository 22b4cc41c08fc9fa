#include "BuskitTestSupport.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "buskit/DebugCapabilities.h"
#include "conformkit/log/Logger.h"
#include "SandboxHome.h"
#include "conformkit/log/TextOutputter.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kAppName = "BuskitTests";

std::vector<LogEntry>& Log()
{
    static std::vector<LogEntry> entries;
    return entries;
}

// Keeps every entry with its type and format instead of showing it.
class CapturingLogger : public ZelLogger {
public:
    void SendUpdate(bool, TextOutputter&) override {}
    CSafeString GetUiHelperLibName() override { return {}; }
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format) override
    {
        std::optional<CFormatInfo> kept;
        if (format != nullptr)
            kept = *format;
        Log().push_back({type, LogTypeStatus(type), std::string(text.view()), kept});
    }
};

class SilentOutputter : public TextOutputter {
public:
    void InitPalettes() override {}
    void WriteBufferedText(bool) override {}
    bool CanShowOutput() override { return false; }
};

// The settings store accepts an application only when it is registered as installed.
void RegisterInstalledApp()
{
    static const bool registered = [] {
        setenv("MP_EXPLICIT", "_T", 1);
        std::filesystem::create_directories(benchtest::SandboxHome() / "Documents");
        QCoreApplication::setOrganizationName("Norvane");
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", QString(kAppName) + "_T");
        settings.setValue(QString("Installed/") + kAppName, 1);
        settings.sync();
        return true;
    }();
    (void)registered;
}

} // namespace

class BuskitHarness {
public:
    BuskitHarness()
    {
        RegisterInstalledApp();
        parserImpl.m_Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parserImpl.m_Parser.addOption(QCommandLineOption("app", "application", "app"));
        parserImpl.m_Parser.addOption(QCommandLineOption("title", "title", "title"));
        parserImpl.m_Parser.parse({"buskit_tests", "-app", kAppName});
        const CCommandLineParser parser(parserImpl);
        auto state = std::make_unique<CAppState>(application, parser, &outputter, new CapturingLogger(), nullptr);
        CAppState::MakeCurrent(std::move(state));
        CAppState::UIType(AppUITypeCommandLine);
        CAppState::ZelLogVerbosityLevel(Normal);
        Log().clear();
    }
    ~BuskitHarness()
    {
        for (const auto& key : settings)
            CAppState::AppSettings()->RemoveSetting(key.c_str(), ScopeUserApplication);
        CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
        CAppState::CleanupAppState();
        Log().clear();
    }

    CCmdLineApplicationImpl impl;
    CCmdLineApplication application{impl};
    CCommandLineParserImpl parserImpl;
    SilentOutputter outputter;
    std::vector<std::string> settings;
};

BuskitTest::BuskitTest() : m_harness(std::make_unique<BuskitHarness>()) {}

BuskitTest::~BuskitTest() = default;

std::vector<LogEntry> BuskitTest::Entries() const
{
    std::vector<LogEntry> entries;
    for (const auto& entry : Log())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) == 0)
            entries.push_back(entry);
    return entries;
}

std::string BuskitTest::PrintedText() const
{
    std::string text;
    for (const auto& entry : Log()) {
        if ((entry.type & LOG_TYPE_PRINT_ONLY) == 0)
            continue;
        text += entry.text;
        if ((entry.type & LOG_TYPE_NO_NEWLINE) == 0)
            text += '\n';
    }
    return text;
}

void BuskitTest::ClearEntries() { Log().clear(); }

unsigned BuskitTest::RangeNotValidNotices() const
{
    unsigned count = 0;
    for (const auto& entry : Log())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) != 0 && entry.text.rfind("Descriptor Range is not valid.", 0) == 0)
            ++count;
    return count;
}

void BuskitTest::SetSetting(const char* name, const char* value)
{
    CAppState::AppSettings()->UpdateAppSetting(name, value, ScopeUserApplication);
    m_harness->settings.emplace_back(name);
}

void BuskitTest::SetVerbosity(ELogLevel level) { CAppState::ZelLogVerbosityLevel(level); }
