#include "AppStateHarness.h"

#include <cstdlib>
#include <filesystem>

#include <QCoreApplication>
#include <QSettings>

#include "conformkit/log/LoggerConsole.h"
#include "SandboxHome.h"

namespace conformtest {

void CapturingOutputter::WriteBufferedText(bool)
{
    COutputBuffer::DataTable* list = OutputBuffer()->GetText();
    if (list == nullptr)
        return;
    for (auto const& entry : *list)
        if (entry.m_pText)
            m_Written.push_back(*entry.m_pText);
    COutputBuffer::DeleteDataTable(list);
}

std::string CapturingOutputter::AllText()
{
    WriteBufferedText(false);
    std::string all;
    for (auto const& text : m_Written)
        all += text;
    return all;
}

std::vector<std::string> CapturingOutputter::Lines()
{
    WriteBufferedText(false);
    return m_Written;
}

void RegisterInstalledApp(char const* installedKey)
{
    // The settings suffix is read once per process: every test runs under the same one.
    setenv("MP_EXPLICIT", "_T", 1);
    std::filesystem::create_directories(benchtest::SandboxHome() / "Documents");
    QCoreApplication::setOrganizationName("Norvane");
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", QString(kAppName) + "_T");
    settings.setValue(QString("Installed/") + installedKey, 1);
    settings.sync();
}

void ParseCommandLine(CCommandLineParserImpl& impl, QStringList const& args, QStringList const& extraOptions)
{
    impl.m_Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    impl.m_Parser.addOption(QCommandLineOption("app", "The name of the application (Required).", "app"));
    impl.m_Parser.addOption(QCommandLineOption("title", "A custom window title for the application. (Optional)", "title"));
    for (QString const& option : extraOptions)
        impl.m_Parser.addOption(QCommandLineOption(option, option, option));
    impl.m_Parser.parse(args);
}

AppStateHarness::AppStateHarness(QStringList extraArgs, QStringList extraOptions, std::unique_ptr<ZelLogger> logger)
{
    RegisterInstalledApp();
    QStringList args{"unit", "-app", kAppName};
    args += extraArgs;
    ParseCommandLine(parserImpl, args, extraOptions);
    CCommandLineParser parser(parserImpl);
    if (!logger)
        logger = std::make_unique<ZelLoggerConsole>(commandLineMgr, nullptr);
    auto state = std::make_unique<CAppState>(application, parser, &outputter, logger.release(), nullptr);
    CAppState::MakeCurrent(std::move(state));
    CAppState::UIType(AppUITypeCommandLine);
}

AppStateHarness::~AppStateHarness() { CAppState::CleanupAppState(); }

} // namespace conformtest
