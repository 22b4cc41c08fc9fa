#include "benchview/AppEntry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QStyleHints>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "conformkit/state/AppSettings.h"
#include "conformkit/startup/AppStartup.h"
#include "benchview/DisplayLoss.h"
#include "benchview/FatalContext.h"
#include "groundwork/FormattedString.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/LoggerGUI.h"
#include "promptkit/PopupBase.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/ProgramEnd.h"
#include "benchview/TextOutputterGui.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInputGUI.h"
#include "benchview/ZelApp.h"
#include "groundwork/ZelException.h"

extern "C" {
unsigned int GetVersionMajor();
unsigned int GetVersionMinor();
unsigned int GetVersionPatch();
unsigned int GetVersionTweak();
}

void BenchviewApplicationImpl::ConnectUISignals(UIHelperBase* prompt)
{
    auto* application = qobject_cast<QApplication*>(&Application());
    auto* dialog = dynamic_cast<ZelPopupBase*>(prompt);
    if (application == nullptr || dialog == nullptr)
        return;
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, dialog, &ZelPopupBase::on_primaryScreenChanged);
    QObject::connect(application, &QGuiApplication::screenAdded, dialog, &ZelPopupBase::on_screenAdded);
    QObject::connect(application, &QGuiApplication::screenRemoved, dialog, &ZelPopupBase::on_screenRemoved);
}

CPromptConnections::CPromptConnections(QObject* receiver)
{
    CQtSignaler* signaler = CAppState::QtSignaler();
    m_connections = {
        QObject::connect(signaler, &CQtSignaler::BooleanChoice, receiver, &ZelApp::CreateBooleanChoicePopup),
        QObject::connect(signaler, &CQtSignaler::GetInteger, receiver, &ZelApp::CreateGetIntegerPopup),
        QObject::connect(signaler, &CQtSignaler::SelectItem, receiver, &ZelApp::CreateSelectItemPopup),
        QObject::connect(signaler, &CQtSignaler::SelectMultipleItems, receiver,
                         &ZelApp::CreateSelectMultipleItemsPopup),
        QObject::connect(signaler, &CQtSignaler::ShowInfo, receiver, &ZelApp::CreateShowInfoPopup),
        QObject::connect(signaler, &CQtSignaler::CloseUserInput, receiver, qOverload<bool>(&ZelApp::ClosePopup)),
    };
}

CPromptConnections::~CPromptConnections()
{
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
}

namespace {

void SayOnStandardError(QString const& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Also on standard error, as the console prints its fatal errors: the window may never be seen
// (no display, or a run from a script).
void ShowCritical(QString const& title, QString const& text)
{
    SayOnStandardError(text);
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setDefaultButton(static_cast<QPushButton*>(nullptr));
    box.exec();
}

QString FatalText(char const* text)
{
    return QString::fromUtf8(CFormattedString("Fatal Error: %s", text).Text());
}

CSafeString OuterFailureText(char const* text)
{
    return CSafeString(
        CFormattedString("An unexpected error has occured.  Tarnwick will shut down immediately.\n\n    %s", text)
            .Text());
}

// What follows the window: the clean-up function the settings name, with the prompts served on
// the working window as around the init call; its positive result is the exit code.
int RunCleanup(std::unique_ptr<CLibWrapper>& library, CAppSettings& settings, int exitCode)
{
    std::int32_t cleanup = 0;
    {
        CPromptConnections const prompts(ZelApp::WorkingWindow());
        cleanup = static_cast<std::int32_t>(
            RunLibFunction(*library, settings, "CleanupFunctionLib", "CleanupFunctionName"));
    }
    library.reset();
    if (cleanup > 0)
        return cleanup;
    CAppState::Log()->Write(TEST_STATUS_PASS, Normal, "Exiting %s...", settings.AppName());
    return exitCode;
}

// The display has gone under the window, whose thread must not go back to the event loop: the
// program ends from here as the entry ends it after a hang-up, clean-up function included. A
// failure of that is said where no box can show it.
[[noreturn]] void EndWithoutDisplay(ZelApp& window, CAppSettings& settings, std::unique_ptr<CLibWrapper>& library)
{
    int exitCode = window.StopForLostDisplay();
    program_end::EndIsSettled();
    try {
        exitCode = RunCleanup(library, settings, exitCode);
    } catch (std::exception const& failure) {
        SayOnStandardError(QString::fromUtf8(OuterFailureText(failure.what()).get()));
        exitCode = 1;
    } catch (...) {
        SayOnStandardError(QString::fromUtf8(OuterFailureText(FatalContext()).get()));
        exitCode = 1;
    }
    // What the bench keeps goes with the static objects.
    std::exit(exitCode);
}

// Builds, shows and runs the main window; a failure here is fatal but the clean-up still runs.
int RunMainWindow(QApplication& application, CAppSettings& settings, std::unique_ptr<CLibWrapper>& library)
{
    std::uint64_t showInvalid = 0;
    std::uint64_t showUnrelated = 1;
    settings.DoGetAppSettingInt("ShowInvalidTestSuites", showInvalid, ScopeUserApplication, 10);
    settings.DoGetAppSettingInt("ShowUnrelatedTestSuites", showUnrelated, ScopeUserApplication, 10);
    std::unique_ptr<ZelApp> window;
    try {
        SetFatalContext("Fatal error creating main window.");
        window = std::make_unique<ZelApp>(static_cast<std::uint32_t>(showInvalid),
                                          static_cast<std::uint32_t>(showUnrelated));
        ZelApp* raw = window.get();
        QObject::connect(&application, &QGuiApplication::screenAdded, raw, &ZelApp::on_screenAdded);
        QObject::connect(&application, &QGuiApplication::screenRemoved, raw, &ZelApp::on_screenRemoved);
        QObject::connect(&application, &QGuiApplication::primaryScreenChanged, raw, &ZelApp::on_primaryScreenChanged);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, raw,
                         &ZelApp::on_colorSchemeChanged);
#endif
        SetFatalContext("Fatal error.");
        window->setWindowTitle(QString::fromStdString(CAppState::AppTitle()));
        window->show();
        int result = 0;
        {
            // While the window runs, a signal is answered on its thread: a run ends with its report.
            program_end::StopOnFirstSignal const stop([raw](int signal) {
                ZelApp::SSignalMoment const at = raw->SignalMoment(signal);
                QMetaObject::invokeMethod(raw, [raw, at] { raw->StopForSignal(at); }, Qt::QueuedConnection);
                return ZelApp::SignalDecidesExit(at);
            });
            DisplayLossWatch const displayLoss(
                [raw, &settings, &library] { EndWithoutDisplay(*raw, settings, library); });
            result = application.exec();
            // The window has closed: from here the first signal changes nothing, a second ends it at once.
            program_end::EndIsSettled();
        }
        window.reset();
        return result;
    } catch (std::bad_alloc const&) {
        window.reset();
        CAppState::MainWindow(nullptr);
        throw;
    } catch (xercesc::OutOfMemoryException const&) {
        window.reset();
        CAppState::MainWindow(nullptr);
        throw;
    } catch (ZelUserAbort const&) {
        window.reset();
        ShowCritical(QStringLiteral("Unexpected Exit"), FatalText("The user has aborted the test suite."));
        CAppState::MainWindow(nullptr);
    } catch (std::exception const& failure) {
        window.reset();
        ShowCritical(QStringLiteral("Unexpected Exit"), FatalText(failure.what()));
        CAppState::MainWindow(nullptr);
    } catch (...) {
        window.reset();
        CAppState::MainWindow(nullptr);
        ShowCritical(QStringLiteral("Fatal Error"), QString::fromUtf8(FatalContext()));
    }
    // A fatal end of the window is not a success.
    return 1;
}

} // namespace

int BenchviewMain(int argc, char** argv)
{
    CUserInput::MainThread(std::this_thread::get_id());
    auto application = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    BenchviewApplicationImpl impl(*application);
    CGuiApplication framework(impl);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/benchview/app.ico")));

    int exitCode = 0;
    CSafeString failureText("");
    auto outputter = custom_unique_ptr<TextOutputterGui>(new TextOutputterGui(), CustomDelete<TextOutputterGui>);
    std::unique_ptr<CLibWrapper> library;
    std::optional<CPromptConnections> prompts;
    bool showBox = false;
    try {
        unsigned const major = GetVersionMajor();
        unsigned const minor = GetVersionMinor();
        unsigned const patch = GetVersionPatch();
        unsigned const tweak = GetVersionTweak();
        auto userInput = std::make_unique<CUserInputGUI>();
        auto logger = std::make_unique<ZelLoggerGUI>();
        InitializeRudOzovoduvorApplication(framework, logger.release(), userInput.release(), outputter.get(), major,
                                           minor, patch, tweak, AppUITypeGUI, argc, argv, {});
        CAppSettings& settings = *CAppState::AppSettings();
        ZelLogger& log = *CAppState::Log();
        log.Write(TEST_STATUS_PASS, Normal, "Starting Tarnwick application: %s", settings.AppName());
        library = std::make_unique<CLibWrapper>(CSafeString(""), true);
        prompts.emplace(ZelApp::WorkingWindow());
        bool pause = false;
        if (settings.GetAppSetting("DebugPause", pause, ScopeUserApplication) && pause)
            CAppState::UserInput()->ShowInfo(
                EUIMode::Modal, 0xFFFFFFFFu,
                "The application has paused in order to allow you to start debugging.  Press OK to continue.", true,
                "", EUIEmphasis::None, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        std::uint32_t const initResult = RunLibFunction(*library, settings, "InitFunctionLib", "InitFunctionName");
        prompts.reset();
        if (initResult != 0) {
            library.reset();
            exitCode = static_cast<int>(initResult);
        } else {
            exitCode = RunCleanup(library, settings, RunMainWindow(*application, settings, library));
        }
    } catch (std::exception const& failure) {
        failureText = OuterFailureText(failure.what());
        exitCode = 1;
        showBox = true;
    } catch (...) {
        failureText = OuterFailureText(FatalContext());
        exitCode = 1;
        showBox = true;
    }
    prompts.reset();
    library.reset();
    // The inner ring has shown its failure already.
    if (showBox && !failureText.empty())
        ShowCritical(QStringLiteral("Unexpected Exit"), QString::fromUtf8(failureText.get()));
    application.reset();
    outputter.reset();
    CAppState::CleanupAppState();
    return exitCode;
}
