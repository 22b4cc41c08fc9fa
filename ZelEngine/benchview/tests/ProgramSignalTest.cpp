// The real program ended by SIGINT or SIGTERM while a run waits for the operator: the run's
// temporary folder and the execution lock file go with it, and the exit code names the signal.
#include <csignal>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "SandboxHome.h"
#include "WindowFixture.h"

using namespace bvtest;

namespace {

namespace fs = std::filesystem;

// The run's block files, in "temp" below the report folder.
bool HasBlockFile(fs::path const& reports, char const* name = nullptr)
{
    std::error_code ignored;
    for (auto const& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.path().parent_path().filename() == "temp" && (name == nullptr || entry.path().filename() == name))
            return true;
    return false;
}

TEST(ProgramSignal, RunsFilesGoWithTheProgram)
{
    EnsureApplication();
    fs::path const lock =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/benchviewExecuteLock.txt";
    for (int const signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        SuiteFolder folder;
        folder.Add("Waiting.daduvuvi",
                   DemoSuite("Waiting", "<x:InfoPopup text=\"Waiting for the operator.\" button=\"Done\" label=\"Wait\"/>"));
        fs::path const driver(SCREENSHOT_DRIVER);
        fs::copy_file(driver, folder.Path() / driver.filename());
        fs::path const reports = benchtest::SandboxHome() / ("signal-reports-" + std::to_string(signal));
        SetSetting("InitFunctionLib", "benchview_screenshot_driver");
        SetSetting("InitFunctionName", "StartRunInit");
        SetSetting("LogOutputFolder", QString::fromStdString(reports.string()));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
        program.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
        // The init function's block follows the lock: the run holds it and waits at the prompt.
        bool const waiting =
            WaitUntil([&] { return HasBlockFile(reports, "Block.2.html") && fs::exists(lock); }, std::chrono::seconds(60));
        if (waiting)
            kill(static_cast<pid_t>(program.processId()), signal);
        bool const ended = program.waitForFinished(60000);
        for (char const* key : {"InitFunctionLib", "InitFunctionName", "LogOutputFolder"})
            RemoveSetting(QString::fromLatin1(key));
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        ASSERT_TRUE(waiting) << program.readAllStandardError().toStdString();
        ASSERT_TRUE(ended);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 128 + signal);
        EXPECT_FALSE(fs::exists(lock));
        EXPECT_FALSE(HasBlockFile(reports));
    }
}

} // namespace
