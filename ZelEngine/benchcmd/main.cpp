// benchcmd: runs one test suite from a terminal.
#include "benchcmd/CommandLineScope.h"
#include "benchcmd/CommandLineUI.h"
#include "benchcmd/SuiteRun.h"
#include "benchcmd/TextOutputterConsole.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/startup/AppStartup.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/xml/DOMParser.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/LoggerConsole.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInputCmdLine.h"

#include "planreader/DOMDocTestSuite.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"

#include "termassist/CmdLineStatusArea.h"

#include "groundwork/ConsoleInput.h"
#include "groundwork/CustomUniquePtr.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/ZelException.h"
#include "groundwork/StandardFolders.h"
#include "groundwork/UserAbort.h"

#include <xercesc/util/OutOfMemoryException.hpp>

#include <QDir>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <malloc.h>

namespace {

// What the heap takes from the system beyond each need.
constexpr int kHeapGrowth = 4 * 1024 * 1024;
// Blocks below this come from the heap, not a mapping of their own; the heap keeps what it has.
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
constexpr int kNeverTrim = 1024 * 1024 * 1024;

struct OptionRow {
    std::array<const char*, 2> names; // second may be null
    const char* description;
    const char* valueName;
};

constexpr std::array<OptionRow, 4> kOptions{{
    {{"testsuite", "ts"}, "The test suite to run. (Optional)", "testsuite"},
    {{"vif", nullptr},
     "The Vendor Information File (VIF) to use with this test suite.  If testsuite isn't set, then this field is "
     "ignored. (Optional)",
     "vif"},
    {{"AnalyzerIP", "ip"},
     "IP Address of the remote Windows system connected to a Lecroy Analyzer. Required when using the remote server "
     "bundled with the Lecroy USB software. (default: 127.0.0.1) (Optional)",
     "AnalyzerIP"},
    {{"AnalyzerPort", "port"},
     "Port number of the remote system attached to a Lecroy Analyzer. Required when using the remote server bundled "
     "with the Lecroy USB software. (default: 5515) (Optional)",
     "AnalyzerPort"},
}};

std::vector<CommandLineOptionDesc> BuildOptions()
{
    std::vector<CommandLineOptionDesc> options;
    for (const OptionRow& row : kOptions) {
        QStringList names;
        for (const char* name : row.names)
            if (name != nullptr)
                names << name;
        options.push_back({names, row.description, row.valueName, ""});
    }
    return options;
}

CCmdLineStatusArea& StatusArea()
{
    static CCmdLineStatusArea area;
    return area;
}

// How the program ends after the framework is up.
struct Ending {
    int exitCode = 0;
    bool early = false; // no terminal-size line, final flush, newline or code-page restore
};

Ending EarlyEnd(int exitCode)
{
    return {exitCode, true};
}

// After a run: 0 once the suite's tests started, whatever their verdicts; 1 for a run that ended
// before its first test (refused by the execution lock, no report folder, a failed initialisation).
Ending RunEnd()
{
    const CTestSuiteLog* suiteLog = CAppState::TestSuiteLog();
    return {suiteLog != nullptr && suiteLog->RunProgress() == CTestSuiteLog::ERunProgress::Testing ? 0 : 1, false};
}

// Reads "testsuite", else "ts"; none when neither is set.
std::optional<CSafeString> SuiteSetting()
{
    CSafeString path;
    if (CAppState::AppSettings()->GetAppSetting("testsuite", path, ScopeUserApplication) ||
        CAppState::AppSettings()->GetAppSetting("ts", path, ScopeUserApplication))
        return path;
    return std::nullopt;
}

// The analyzer's port as given on the command line: a value no TCP port can have is refused at
// start-up, naming it, rather than failing every analyzer test of the run.
void CheckAnalyzerPort()
{
    for (const char* name : {"AnalyzerPort", "port"}) {
        CSafeString text;
        if (!CAppState::AppSettings()->GetAppSetting(name, text, ScopeRuntime))
            continue;
        const std::string value = text.std_string();
        const bool digits = !value.empty() && value.size() <= 5 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long port = digits ? std::stoul(value) : 0;
        if (port < 1 || port > 65535)
            DoThrow<ZelAppException>(TEST_STATUS_ABORT, "Invalid analyzer port \"%s\" (-%s): a port is a number from 1 to 65535",
                                     value.c_str(), name);
    }
}

int RunLibraryFunction(QCoreApplication& application, CLibWrapper& library, const char* libraryKey,
                       const char* functionKey)
{
    command_line_ui::PromptConnections binding(&application, Qt::AutoConnection, false);
    return static_cast<int>(RunLibFunction(library, *CAppState::AppSettings(), libraryKey, functionKey));
}

// Loads, runs and reports the suite; an early end when the program must end here.
Ending RunSuiteBlock(QCoreApplication& application, TextOutputterConsole& outputter)
{
    ZelLogger& log = *CAppState::Log();
    int runExitCode = 0;
    try {
        const std::optional<CSafeString> setting = SuiteSetting();
        if (!setting) {
            log.Write(TEST_STATUS_ABORT, "No test suite provided.  Exiting.");
            return EarlyEnd(1);
        }
        const QString path = QString::fromUtf8(setting->get());
        const QString absolutePath = QDir::current().absoluteFilePath(path);
        auto state = std::make_unique<TestSuiteState>(path, CDOMDocTestSuite::ShouldLoad(absolutePath));
        state->Initialize();
        if (!state->m_Valid || state->Document() == nullptr) {
            // What the parser found, with file, line and column, before the closing words; a file
            // that could not be opened was reported while loading.
            if (state->Document() != nullptr)
                state->OutputDocumentStatus();
            const CFormattedString message(
                "Could not initialize test suite %s\n\n.This is probably caused by a problem with the test script "
                "file--most likely malformed XML, or an XML Schema violation.\n\nExiting.",
                *setting);
            log.Write(TEST_STATUS_ABORT, "%s", RichText(ZelLogger::m_sBadFormat, message, true));
            return EarlyEnd(1);
        }
        // The root lives as long as the process (never deleted): the state does not own it, and the
        // engine's queued signals may still refer to it after the run.
        state->TestSuiteNode(new CTestSuiteNode(state->Document()->GetRootElement()));
        // The one suite of this process is loaded: what the parser kept for another serves the run.
        if (CDOMParser* parser = CAppState::Planreader())
            parser->ReleaseKeptMemory();
        runExitCode = RunTestSuite(application, *state, outputter);
    } catch (const ZelUserAbort&) {
        log.Write(TEST_STATUS_ABORT, "Test suite aborted by user.");
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        throw;
    } catch (const std::exception& error) {
        log.Write(TEST_STATUS_ABORT, "Unexpected failure: %s", error.what());
    } catch (...) {
        log.Write(TEST_STATUS_ABORT, "Unexpected failure.");
    }
    // A report that could not be written ends the program with 1 too.
    Ending end = RunEnd();
    end.exitCode = std::max(end.exitCode, runExitCode);
    return end;
}

// What the program keeps until it returns, in the order of creation; members
// end in reverse, the outputter last, after the application state it serves.
struct Program {
    custom_unique_ptr<TextOutputterConsole> outputter;
    // The framework's application object outlives the state that refers to it.
    std::optional<CCmdLineApplicationImpl> impl;
    std::optional<CCmdLineApplication> framework;
    std::optional<CommandLineScope> scope;
    std::optional<QCoreApplicationWithTimer> application;
};

// Start-up after the application object exists, the suite, and the clean-up
// function; the middle level of error handling.
Ending RunApplication(Program& program, int argc, char** argv)
{
    QCoreApplicationWithTimer& application = *program.application;
    CCommandLineMgr& manager = program.scope->Manager();
    std::unique_ptr<CLibWrapper> library;
    std::optional<std::vector<CommandLineOptionDesc>> options;
    try {
        program.impl.emplace();
        program.framework.emplace(*program.impl);
        options = BuildOptions();
        program.outputter = custom_unique_ptr<TextOutputterConsole>(new TextOutputterConsole,
                                                                    CustomDelete<TextOutputterConsole>);
        TextOutputterConsole* outputter = program.outputter.get();
        auto logger = std::make_unique<ZelLoggerConsole>(
            manager, AppendToPath(GetWorkFilesFolderPathName(), "ConsoleOut.txt").get());
        auto prompt = std::make_unique<CUserInputCmdLine>(manager, &StatusArea());
        InitializeRudOzovoduvorApplication(*program.framework, logger.release(), prompt.release(), outputter, 1, 0, 2, 0,
                                           AppUITypeCommandLine, argc, argv, *options);

        CheckAnalyzerPort();
        auto& consolePrompt = dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput());
        consolePrompt.StatusArea()->InitAnsiTerminal();
        ZelLogger& log = *CAppState::Log();
        // Output to a pipe or a file has no terminal whose size could be told.
        const bool terminal = OutputIsTerminal();
        if (terminal) {
            const auto [width, height] = consolePrompt.StatusArea()->GetTerminalSize();
            log.Write(TEST_STATUS_PASS, "Original terminal size: %d, %d", width, height);
        }

        library = std::make_unique<CLibWrapper>(CSafeString(), true);
        log.Write(TEST_STATUS_PASS, "Command line app initialized.");
        FlushOutput(true);

        if (const int result = RunLibraryFunction(application, *library, "InitFunctionLib", "InitFunctionName");
            result != 0) {
            outputter->WriteBufferedText(false);
            return EarlyEnd(result);
        }
        const Ending run = RunSuiteBlock(application, *outputter);
        if (run.early) {
            outputter->WriteBufferedText(false);
            return run;
        }
        if (const int result = RunLibraryFunction(application, *library, "CleanupFunctionLib", "CleanupFunctionName");
            result > 0) {
            outputter->WriteBufferedText(false);
            return EarlyEnd(result);
        }

        if (terminal) {
            const auto [exitWidth, exitHeight] = consolePrompt.StatusArea()->GetTerminalSize();
            if (exitWidth == -1 && exitHeight == -1)
                log.Write(TEST_STATUS_ERROR, Verbose, "Could not get terminal window size.");
            else
                log.Write(TEST_STATUS_PASS, Verbose, "Terminal window size at app exit: (%d, %d)", exitWidth,
                          exitHeight);
        }
        FlushOutput(true);
        return run;
    } catch (const ZelUserAbort&) {
        return {};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        throw;
    } catch (const std::exception& error) {
        library.reset();
        options.reset();
        std::fprintf(stderr, "Fatal error: %s\n", CFormattedString("Fatal Error\n\n%s", error.what()).Text());
    } catch (...) {
        library.reset();
        options.reset();
        std::fprintf(stderr, "Fatal error: %s\n", CFormattedString("Fatal Error\n\n%s", "Unknown fatal error.").Text());
    }
    return {1, false};
}

} // namespace

int main(int argc, char** argv)
{
    // One heap for the few threads of a run, grown in large steps: a long run's records would
    // otherwise grow a thread's heap a page at a time, at almost every test. The heap keeps what a
    // test freed for the next (a trace or event copy returned to the system is faulted in again
    // zeroed), and has no fast bins, whose merging at each large request cost more than they save.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, kHeapGrowth);
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kNeverTrim);
    mallopt(M_MXFAST, 0);
    // Asked for the options, the program says them and does nothing else: no application is needed.
    if (AsksForHelp(argc, argv, BuildOptions())) {
        std::fputs(CommandLineHelp("benchcmd", BuildOptions()).c_str(), stdout);
        return 0;
    }
    // Decided before the signal thread can ask.
    OutputIsTerminal();
    const program_end::ProgramEnd programEnd(PutTheTerminalBackAtOnce);
    // A closed standard output ends the output, not the run; the tools a run starts take a broken
    // pipe as they would from a shell.
    std::signal(SIGPIPE, SIG_IGN);
    command_line_ui::ReadKeysUnbuffered();
    const std::uint32_t codePage = oss_get_current_code_page();
    if (codePage != oss_utf8_code_page_number())
        oss_set_current_code_page(oss_utf8_code_page_number());
    int exitCode = 0;
    Program program;
    try {
        StatusArea();
        program.scope.emplace();
        CUserInput::MainThread(std::this_thread::get_id());
        program.application.emplace(argc, argv);
        Ending ending = RunApplication(program, argc, argv);
        program.application.reset();
        program.scope.reset();
        if (ending.early)
            return ending.exitCode;
        exitCode = ending.exitCode;
    } catch (const ZelUserAbort&) {
        program.application.reset();
        program.scope.reset();
        std::fputs("User aborted test suite: exiting application.\n", stderr);
    } catch (const std::exception& error) {
        program.application.reset();
        program.scope.reset();
        std::fprintf(stderr, "Unexpected fatal error: %s\n", error.what());
        exitCode = 1;
    } catch (...) {
        program.application.reset();
        program.scope.reset();
        std::fputs("Unexpected fatal error.\n", stderr);
        exitCode = 1;
    }
    std::fputs("\n", stdout);
    if (oss_get_current_code_page() != codePage)
        oss_set_current_code_page(codePage);
    return exitCode;
}
