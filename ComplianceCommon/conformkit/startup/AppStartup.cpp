#include "conformkit/startup/AppStartup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/state/DUTInfo.h"
#include "conformkit/state/CustomConfiguration.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/StandardFolders.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/startup/SimulatedBench.h"
#include "groundwork/TimeScale.h"
#include "groundwork/UtfConvert.h"
#include "groundwork/WriteRefusal.h"

namespace
{
constexpr const char* kOrganisation = "Norvane";
constexpr EApplicationFamily kFamily = ApplicationFamilyNorvane;

struct BuiltInOption
{
    const char* name;
    const char* description;
};

constexpr BuiltInOption kBuiltInOptions[] = {
    {"app", "The name of the application (Required)."},
    {"title", "A custom window title for the application. (Optional)"},
};

constexpr const char* kHelpNames[] = {"-h", "-help", "--help"};

// An option as the help lists it: its names, the name of its value and what it is for.
struct HelpRow {
    std::vector<std::string> names;
    std::string value;
    std::string description;
};

std::vector<HelpRow> HelpRows(const std::vector<CommandLineOptionDesc>& options)
{
    std::vector<HelpRow> rows;
    for (const BuiltInOption& option : kBuiltInOptions)
        rows.push_back({{option.name}, option.name, option.description});
    for (const auto& [names, description, valueName, defaultValue] : options) {
        HelpRow& row = rows.emplace_back(HelpRow{{}, valueName.toStdString(), description.toStdString()});
        for (const QString& name : names)
            row.names.push_back(name.toStdString());
    }
    return rows;
}

// The option an argument names in either of the parser's forms ("-ts", "--ts"), if any.
const HelpRow* OptionNamed(const std::vector<HelpRow>& rows, std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-')
        return nullptr;
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    for (const HelpRow& row : rows)
        if (std::find(row.names.begin(), row.names.end(), argument) != row.names.end())
            return &row;
    return nullptr;
}

void ShowToOperator(const CSafeString& text)
{
    CAppState::UserInput()->ShowInfo(EUIMode::Modal, 0xFFFFFFFF, basic_sv_wrapper<char>(text), true, "",
                                    EUIEmphasis::None, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
}

std::string Text(const CSafeString& text)
{
    return std::string(text.get(), text.size());
}

// Both folders with every missing parent; an existing one is left alone. A folder the system
// refuses (a read-only documents folder) is named by its full path with the system's reason.
void MakeCommonFolders()
{
    for (const CSafeString& folder : {GetNorvaneJsonFolderPathName(), GetWorkFilesFolderPathName()}) {
        // Below the working folder where there is no documents folder: named from the root too.
        const std::filesystem::path given(Text(folder));
        std::error_code unknown;
        const std::filesystem::path absolute = std::filesystem::absolute(given, unknown);
        const std::filesystem::path& path = unknown ? given : absolute;
        if (const std::optional<FolderRefusal> refusal = MakeFolder(path))
            throw std::filesystem::filesystem_error(refusal->What(), refusal->reason);
        if (!std::filesystem::is_directory(path))
            DoThrow<ZelAppException>(TEST_STATUS_ABORT, "Cannot access common files.  Exiting.");
    }
}

void InitializeXml()
{
    if (CAppState::m_XmlInitialized)
        return;
    try {
        xercesc::XMLPlatformUtils::Initialize();
    } catch (const xercesc::XMLException& error) {
        DoThrow<ZelException>(TEST_STATUS_ABORT, "Couldn't initialize Xerces: %s",
                              CSafeString(u16sv_wrapper(reinterpret_cast<const char16_t*>(error.getMessage()))));
    }
    CAppState::m_XmlInitialized = true;
}

void ReadLoggingSettings()
{
    CAppSettings& settings = *CAppState::AppSettings();
    std::uint64_t verbosity = 0;
    if (settings.DoGetAppSettingInt("ZelLogVerbosity", verbosity, ScopeUserApplication, 10))
        CAppState::ZelLogVerbosityLevel(static_cast<ELogLevel>(verbosity & 0xFF));

    bool indexVerbose = false;
    const bool present = settings.GetAppSetting("IndexVerbose", indexVerbose, ScopeUserApplication);
    CAppState::IndexVerbose(present && indexVerbose);
    if (CAppState::IndexVerbose())
        CAppState::Log()->Info("Enabling consumer/producer output for RX ring.");
    else
        CAppState::Log()->Write(TEST_STATUS_PASS, Detailed, "RX consumer/producer for RX output not enabled.");
}
} // namespace

void CAppState::InitAppState(CCoreApplication& application, CCommandLineParser const& parser, ZelLogger* logger,
                             CUserInput* userInput, TextOutputter* outputter, EApplicationFamily family,
                             EAppUIType uiType)
{
    // Ownership passes here; a state that already exists keeps its own objects.
    std::unique_ptr<ZelLogger> ownedLogger(logger);
    std::unique_ptr<CUserInput> ownedUserInput(userInput);

    if (!HasQtSignaler())
        InstallSignaler(std::make_unique<CQtSignaler>());
    MakeCommonFolders();
    InitializeXml();

    if (!AppStateSet()) {
        auto state = std::make_unique<CAppState>(application, parser, outputter, ownedLogger.release(),
                                                 ownedUserInput.release());
        MakeCurrent(std::move(state));
        UIType(uiType);
    } else {
        if (ownedLogger.get() == Log())
            (void)ownedLogger.release();
        if (UserInputEnabled() && ownedUserInput.get() == UserInput())
            (void)ownedUserInput.release();
    }
    m_AppFamily = family;

    ReadLoggingSettings();
    DUTInfo(std::make_unique<CDUTInfo>(true));
}

bool AsksForHelp(int argc, const char* const* argv, const std::vector<CommandLineOptionDesc>& options)
{
    const std::vector<HelpRow> rows = HelpRows(options);
    for (int index = 1; index < argc && argv != nullptr && argv[index] != nullptr; ++index) {
        const std::string_view argument = argv[index];
        if (std::find(std::begin(kHelpNames), std::end(kHelpNames), argument) != std::end(kHelpNames))
            return true;
        // Every option takes a value: the argument after one is its value, whatever it reads.
        if (OptionNamed(rows, argument) != nullptr)
            ++index;
    }
    return false;
}

std::string CommandLineHelp(const std::string& program, const std::vector<CommandLineOptionDesc>& options)
{
    std::vector<std::pair<std::string, std::string>> lines; // the option as typed, what it is for
    for (const HelpRow& row : HelpRows(options)) {
        std::string typed;
        for (const std::string& name : row.names)
            typed += (typed.empty() ? "-" : ", -") + name;
        lines.emplace_back(typed + " <" + row.value + ">", row.description);
    }
    std::string help;
    for (const char* name : kHelpNames)
        help += (help.empty() ? "" : ", ") + std::string(name);
    lines.emplace_back(help, "Shows these options and ends.");
    std::size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.first.size());
    std::string text = "Usage: " + program + " -app <app> [options]\n\nOptions:\n";
    for (const auto& [typed, description] : lines)
        text += "  " + typed + std::string(width - typed.size() + 2, ' ') + description + "\n";
    return text;
}

void InitializeRudOzovoduvorApplication(CCoreApplication& application, ZelLogger* logger, CUserInput* userInput,
                                        TextOutputter* outputter, std::uint32_t major, std::uint32_t minor,
                                        std::uint32_t patch, std::uint32_t tweak, EAppUIType uiType, int argc,
                                        const char* const* argv, const std::vector<CommandLineOptionDesc>& options)
{
    // The process clock runs at its scale before anything waits.
    const TimeScaleSetting timeScale = ReadTimeScale();
    if (!timeScale.error.empty())
        DoThrow<ZelAppException>(TEST_STATUS_ABORT, "%s", timeScale.error.c_str());
    if (timeScale.factor != 0)
        InstallTimeScale(timeScale.factor);

    CCommandLineParserImpl parsed;
    QCommandLineParser& parser = parsed.m_Parser;
    // "-app name" is one long option, never the letters a, p, p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const BuiltInOption& option : kBuiltInOptions)
        parser.addOption(QCommandLineOption(QString::fromUtf8(option.name), QString::fromUtf8(option.description),
                                            QString::fromUtf8(option.name)));
    for (const auto& [names, description, valueName, defaultValue] : options) {
        QCommandLineOption option(names, description, valueName, defaultValue);
        parser.addOption(option);
    }

    QStringList arguments;
    for (int index = 0; index < argc && argv; ++index)
        arguments << QString::fromUtf8(argv[index] ? argv[index] : "");
    // Faults in the options surface when the settings store reads them.
    (void)parser.parse(arguments);

    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganisation));

    const CCommandLineParser view(parsed);
    CAppState::InitAppState(application, view, logger, userInput, outputter, kFamily, uiType);
    CAppState::SetExecutableVersion(major, minor, patch, tweak);
    // A selected bench is made now: before the first seam reaches for it and
    // before any analyzer connection, whose server must already listen.
    SimulatedBench::Start();
}

bool GetLibNameFromSettings(const CAppSettings& settings, const basic_sv_wrapper<char>& key, CSafeString& value)
{
    CSafeString read;
    if (!settings.GetAppSetting(key, read, ScopeUserApplication) || read.empty())
        return false;
    value = std::move(read);
    return true;
}

std::uint32_t RunLibFunction(CLibWrapper& library, CAppSettings& settings, const basic_sv_wrapper<char>& libraryKey,
                             const basic_sv_wrapper<char>& functionKey)
{
    ZelLogger& log = *CAppState::Log();
    CSafeString libraryName;
    CSafeString functionName;
    try {
        if (!GetLibNameFromSettings(settings, libraryKey, libraryName))
            return 0;
        library.SetName(basic_sv_wrapper<char>(libraryName), true);
        if (!library.OpenLibrary())
            DoThrow<ZelException>(TEST_STATUS_ABORT, "Couldn't load library for function: name=%s (%s), error = '%s'",
                                  libraryName, library.GetName(), library.GetDiagnostic());

        if (!settings.GetAppSetting(functionKey, functionName, ScopeUserApplication))
            return 0;
        const auto function =
            reinterpret_cast<LibEntryFunction>(library.GetFunction(basic_sv_wrapper<char>(functionName)));
        if (!function)
            DoThrow<ZelException>(TEST_STATUS_ABORT, "Couldn't resolve function in library: %s\n", library.GetDiagnostic());

        CSafeString message;
        ZelCustomConfiguration* configuration = CAppState::CustomConfiguration();
        const std::uint32_t result = function(&settings, &message, &configuration);
        if (!message.empty()) {
            // The message is plain text: it is indented, never used as a format.
            const CSafeString indented = CSafeString(CFormattedString("%s", Text(message)).Text());
            log.Info("Function failed: %s", indented);
            ShowToOperator(indented);
        }
        CAppState::CustomConfiguration(configuration);
        return result;
    } catch (const ZelAppExitException&) {
        ShowToOperator(CSafeString(
            CFormattedString("INTERNAL ERROR: library=%s, function=%s.", libraryName, functionName).Text()));
        return 1;
    }
}
