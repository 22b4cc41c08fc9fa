#include "WindowFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>

#include "benchview/AppEntry.h"
#include "conformkit/startup/AppStartup.h"
#include "groundwork/Clock.h"
#include "conformkit/log/LoggerGUI.h"
#include "SandboxHome.h"
#include "benchview/TextOutputterGui.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/input/UserInputGUI.h"

namespace bvtest {

namespace {

QString SettingsName()
{
    return QString::fromLatin1(kAppName) + QStringLiteral("_T");
}

// Owns the process's QApplication and ends it when the tests end, before the exit handlers
// take Qt's own statics down under it.
class ApplicationHolder : public ::testing::Environment
{
public:
    static ApplicationHolder& Instance()
    {
        static ApplicationHolder* holder = [] {
            auto owned = std::make_unique<ApplicationHolder>();
            ApplicationHolder* raw = owned.get();
            ::testing::AddGlobalTestEnvironment(owned.release());
            return raw;
        }();
        return *holder;
    }

    void Create()
    {
        static int argc = 1;
        static char name[] = "benchview_tests";
        static char* argv[] = {name, nullptr};
        m_Application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override { m_Application.reset(); }

private:
    std::unique_ptr<QApplication> m_Application;
};

// Registered before the tests start, so its TearDown runs after the last one.
[[maybe_unused]] ApplicationHolder& g_holder = ApplicationHolder::Instance();

} // namespace

void EnsureApplication()
{
    // The settings suffix is read once per process: set it before anything reads it.
    setenv("MP_EXPLICIT", "_T", 1);
    std::filesystem::create_directories(benchtest::SandboxHome() / "Documents");
    if (QCoreApplication::instance() != nullptr)
        return;
    ApplicationHolder::Instance().Create();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", SettingsName());
    settings.setValue(QStringLiteral("Installed/") + QString::fromLatin1(kAppName), 1);
    settings.sync();
}

void SetSetting(QString const& key, QVariant const& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", SettingsName());
    settings.setValue(key, value);
    settings.sync();
}

void RemoveSetting(QString const& key)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", SettingsName());
    settings.remove(key);
    settings.sync();
}

bool WaitUntil(std::function<bool()> const& condition, std::chrono::milliseconds limit)
{
    Deadline const deadline(limit);
    while (!condition()) {
        if (deadline.expired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> action) : m_Action(std::move(action))
{
    m_Timer = std::make_unique<QTimer>();
    m_Timer->setInterval(20);
    QObject::connect(m_Timer.get(), &QTimer::timeout, m_Timer.get(), [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || m_Answering)
            return;
        m_Answering = true;
        ++m_Count;
        m_Action(modal);
        m_Answering = false;
    });
    m_Timer->start();
}

ModalAnswerer::~ModalAnswerer() = default;

void AcceptModal(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->accept();
}

SuiteFolder::SuiteFolder() : m_Previous(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "benchview-suites-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a suite folder");
    m_Path = pattern;
    std::filesystem::copy_file(std::filesystem::path(BENCH_BIN_DIR) / "DadUvuvIuiteSchema.xsd",
                               m_Path / "DadUvuvIuiteSchema.xsd");
    // Suites name their library; it is looked for in the working folder.
    std::filesystem::copy_file(std::filesystem::path(BENCH_BIN_DIR) / "libbenchdemo.so", m_Path / "libbenchdemo.so");
    std::filesystem::current_path(m_Path);
}

SuiteFolder::~SuiteFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(m_Previous, ignored);
    std::filesystem::remove_all(m_Path, ignored);
}

void SuiteFolder::Add(std::string const& fileName, std::string const& text) const
{
    std::ofstream(m_Path / fileName) << text;
}

void SuiteFolder::AddDemoSuite(std::string const& fileName) const
{
    std::filesystem::copy_file(std::filesystem::path(BENCH_BIN_DIR) / "DemoSuite.daduvuvi", m_Path / fileName);
}

void SuiteFolder::AddLibrary(std::filesystem::path const& library) const
{
    std::filesystem::copy_file(library, m_Path / library.filename());
}

std::string DemoSuite(std::string const& name, std::string const& body, std::string const& extraRoot)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"benchdemo\" name=\"" +
           name + "\"" + extraRoot +
           ">\n<x:Variables/>\n<x:InitGroup name=\"Bring-up\"><x:Function name=\"Demo_Init\" label=\"Init\"/>"
           "</x:InitGroup>\n" +
           body +
           "\n<x:ExitGroup name=\"Wind-down\"><x:Function name=\"Demo_Cleanup\" label=\"Cleanup\"/></x:ExitGroup>\n"
           "</x:TestSuite>\n";
}

GuiAppState::GuiAppState(std::unique_ptr<ZelLoggerGUI> logger)
{
    if (!logger)
        logger = std::make_unique<ZelLoggerGUI>();
    EnsureApplication();
    CUserInput::MainThread(std::this_thread::get_id());
    m_Impl = std::make_unique<BenchviewApplicationImpl>(*QCoreApplication::instance());
    m_Application = std::make_unique<CGuiApplication>(*m_Impl);
    m_Outputter = std::make_unique<TextOutputterGui>();
    char const* argv[] = {"benchview_tests", "-app", kAppName};
    InitializeRudOzovoduvorApplication(*m_Application, logger.release(),
                                       std::make_unique<CUserInputGUI>().release(), m_Outputter.get(), 5, 1, 2, 0,
                                       AppUITypeGUI, 3, argv, {});
    CAppState::ZelLogVerbosityLevel(Diagnostic);
}

GuiAppState::~GuiAppState()
{
    CAppState::CleanupAppState();
    m_Outputter.reset();
}

std::string FileText(std::filesystem::path const& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

QString OutputText(ZelApp& window)
{
    return Child<QTextEdit>(window, "testOutputRichTextEdit")->toPlainText();
}

} // namespace bvtest
