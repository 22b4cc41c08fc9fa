#include "TracelinkHarness.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>
#include <mutex>

#include "conformkit/log/Logger.h"
#include "conformkit/log/TextOutputter.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/state/AppState.h"
#include "SandboxHome.h"

namespace tracelinktest {
namespace {

constexpr const char* kAppName = "TracelinkTests";

class KeepingLogger : public ZelLogger
{
public:
    explicit KeepingLogger(bool keep) : m_keep(keep) {}
    void SendUpdate(bool, TextOutputter&) override {}
    CSafeString GetUiHelperLibName() override { return {}; }
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format) override
    {
        if (!m_keep || (type & LOG_TYPE_PRINT_ONLY) != 0)
            return;
        std::optional<CFormatInfo> kept;
        if (format != nullptr)
            kept = *format;
        std::lock_guard lock(m_mutex);
        m_entries.push_back({LogTypeStatus(type), std::string(text.view()), kept});
    }
    std::vector<LoggedEntry> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    void Forget()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    bool m_keep;
    std::mutex m_mutex;
    std::vector<LoggedEntry> m_entries;
};

class SilentOutputter : public TextOutputter
{
public:
    void InitPalettes() override {}
    void WriteBufferedText(bool) override {}
    bool CanShowOutput() override { return false; }
};

// The settings store accepts an application only when it is registered as installed.
void RegisterInstalledApp()
{
    static const bool registered = [] {
        // Never the real home: a test main has made the sandbox already, other programs get it here.
        benchtest::SandboxHome();
        setenv("MP_EXPLICIT", "_T", 1);
        QCoreApplication::setOrganizationName("Norvane");
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", QString(kAppName) + "_T");
        settings.setValue(QString("Installed/") + kAppName, 1);
        settings.sync();
        return true;
    }();
    (void)registered;
}

} // namespace

struct TracelinkHarness::State {
    CCmdLineApplicationImpl impl;
    CCmdLineApplication application{impl};
    CCommandLineParserImpl parserImpl;
    SilentOutputter outputter;
    KeepingLogger* logger = nullptr;
};

TracelinkHarness::TracelinkHarness(ELogLevel verbosity, bool keepEntries) : m_state(std::make_unique<State>())
{
    RegisterInstalledApp();
    auto& parser = m_state->parserImpl.m_Parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption("app", "application", "app"));
    parser.addOption(QCommandLineOption("title", "title", "title"));
    parser.parse({"tracelink_tests", "-app", kAppName});
    m_state->logger = new KeepingLogger(keepEntries);
    auto state = std::make_unique<CAppState>(m_state->application, CCommandLineParser(m_state->parserImpl),
                                             &m_state->outputter, m_state->logger, nullptr);
    CAppState::MakeCurrent(std::move(state));
    CAppState::UIType(AppUITypeCommandLine);
    CAppState::ZelLogVerbosityLevel(verbosity);
}

TracelinkHarness::~TracelinkHarness() { CAppState::CleanupAppState(); }

std::vector<LoggedEntry> TracelinkHarness::Entries() const { return m_state->logger->Entries(); }

bool TracelinkHarness::Logged(const std::string& text) const { return Find(text).has_value(); }

std::optional<LoggedEntry> TracelinkHarness::Find(const std::string& text) const
{
    for (const auto& entry : Entries())
        if (entry.text.find(text) != std::string::npos)
            return entry;
    return std::nullopt;
}

bool TracelinkHarness::Logged(TEST_STATUS status, const std::string& text) const
{
    for (const auto& entry : Entries())
        if (entry.status == status && entry.text.find(text) != std::string::npos)
            return true;
    return false;
}

void TracelinkHarness::Clear() { m_state->logger->Forget(); }

} // namespace tracelinktest
