#include "CapturedAppState.h"

#include "SandboxHome.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextOutputter.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

#include <QCoreApplication>
#include <QSettings>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

namespace benchtest {

namespace {

std::vector<CapturedEntry>& Log()
{
    static std::vector<CapturedEntry> entries;
    return entries;
}

std::function<void()>& ForcedRefresh()
{
    static std::function<void()> refreshed;
    return refreshed;
}

class CapturingLogger : public ZelLogger {
public:
    // As the console's logger: a forced update writes what is buffered.
    void SendUpdate(bool force, TextOutputter& outputter) override
    {
        if (force)
            outputter.WriteBufferedText(false);
    }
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
    void WriteBufferedText(bool) override
    {
        if (ForcedRefresh())
            ForcedRefresh()();
    }
    bool CanShowOutput() override { return shown; }
    std::atomic<bool> shown{false};
};

// The settings store accepts an application only when it is registered as installed.
void RegisterInstalledApp(const char* appName)
{
    setenv("MP_EXPLICIT", "_T", 1);
    std::filesystem::create_directories(SandboxHome() / "Documents");
    QCoreApplication::setOrganizationName("Norvane");
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", QString(appName) + "_T");
    settings.setValue(QString("Installed/") + appName, 1);
    settings.sync();
}

} // namespace

struct CapturedAppState::Harness {
    explicit Harness(const char* appName)
    {
        RegisterInstalledApp(appName);
        parserImpl.m_Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parserImpl.m_Parser.addOption(QCommandLineOption("app", "application", "app"));
        parserImpl.m_Parser.addOption(QCommandLineOption("title", "title", "title"));
        parserImpl.m_Parser.parse({"tests", "-app", appName});
        const CCommandLineParser parser(parserImpl);
        auto state = std::make_unique<CAppState>(application, parser, &outputter, new CapturingLogger(), nullptr);
        CAppState::MakeCurrent(std::move(state));
        CAppState::UIType(AppUITypeCommandLine);
        CAppState::ZelLogVerbosityLevel(Normal);
        Log().clear();
    }
    ~Harness()
    {
        for (const auto& key : settings)
            CAppState::AppSettings()->RemoveSetting(key.c_str(), ScopeUserApplication);
        for (const auto& key : absolute)
            CAppState::AppSettings()->RemoveSetting(key.c_str(), ScopeAbsolute);
        CAppState::CleanupAppState();
        Log().clear();
        ForcedRefresh() = nullptr;
    }

    CCmdLineApplicationImpl impl;
    CCmdLineApplication application{impl};
    CCommandLineParserImpl parserImpl;
    SilentOutputter outputter;
    std::vector<std::string> settings;
    std::vector<std::string> absolute;
};

CapturedAppState::CapturedAppState(const char* appName) : m_Harness(std::make_unique<Harness>(appName)) {}

CapturedAppState::~CapturedAppState() = default;

const std::vector<CapturedEntry>& CapturedAppState::All() const { return Log(); }

std::vector<CapturedEntry> CapturedAppState::Entries() const
{
    std::vector<CapturedEntry> entries;
    for (const auto& entry : Log())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) == 0)
            entries.push_back(entry);
    return entries;
}

std::optional<TEST_STATUS> CapturedAppState::StatusOf(const std::string& text) const
{
    for (const auto& entry : Log())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) == 0 && entry.text.find(text) != std::string::npos)
            return entry.status;
    return std::nullopt;
}

std::size_t CapturedAppState::Count(const std::string& text) const
{
    std::size_t count = 0;
    for (const auto& entry : Log())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) == 0 && entry.text.find(text) != std::string::npos)
            ++count;
    return count;
}

std::vector<std::string> CapturedAppState::Lines() const
{
    std::vector<std::string> lines;
    for (const auto& entry : Log())
        if ((entry.type & LOG_TYPE_PRINT_ONLY) == 0)
            lines.push_back(entry.text);
    return lines;
}

std::string CapturedAppState::PrintedText() const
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

void CapturedAppState::Clear() { Log().clear(); }

void CapturedAppState::SetSetting(const char* name, const char* value)
{
    CAppState::AppSettings()->UpdateAppSetting(name, value, ScopeUserApplication);
    m_Harness->settings.emplace_back(name);
}

void CapturedAppState::SetAbsoluteSetting(const char* path, const char* value)
{
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(path, value);
    m_Harness->absolute.emplace_back(path);
}

void CapturedAppState::SetVerbosity(ELogLevel level) { CAppState::ZelLogVerbosityLevel(level); }

void CapturedAppState::ShowOutput(bool shown) { m_Harness->outputter.shown = shown; }

void CapturedAppState::OnForcedRefresh(std::function<void()> refreshed) { ForcedRefresh() = std::move(refreshed); }

} // namespace benchtest
