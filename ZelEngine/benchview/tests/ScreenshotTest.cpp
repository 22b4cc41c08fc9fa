// The real program under Xvfb: it starts on the demo suite and its initialisation library
// photographs the window before and after a run. The pictures are checked to be written, not
// compared; they go in a folder of the test's own, removed after it.
#include <filesystem>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "ShellSignals.h"
#include "WindowFixture.h"
#include "WorkingDirectory.h"

using namespace bvtest;

namespace {

char const* const kShots[] = {"benchview-before-run.png", "benchview-after-run.png"};

TEST(Screenshot, RealProgramBeforeAndAfterADemoRun)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    EnsureApplication();
    SuiteFolder folder;
    folder.AddDemoSuite();
    std::filesystem::path const driver(SCREENSHOT_DRIVER);
    std::filesystem::copy_file(driver, folder.Path() / driver.filename());
    SetSetting("InitFunctionLib", "benchview_screenshot_driver");
    SetSetting("InitFunctionName", "ScreenshotInit");
    ScratchFolder const shots;
    std::filesystem::path const& shotDir = shots.Path();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("BENCHVIEW_SHOT_DIR"), QString::fromStdString(shotDir.string()));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
    benchtest::GiveAShellsSignals(program);
    program.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"),
                                              QStringLiteral("-screen 0 1280x1024x24"), QStringLiteral(BENCHVIEW_EXE),
                                              QStringLiteral("-app"), QString::fromLatin1(kAppName)});
    bool const ended =
        WaitUntil([&program] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(150));
    RemoveSetting("InitFunctionLib");
    RemoveSetting("InitFunctionName");
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    for (char const* shot : kShots) {
        EXPECT_TRUE(std::filesystem::exists(shotDir / shot)) << shot;
        if (std::filesystem::exists(shotDir / shot)) {
            EXPECT_GT(std::filesystem::file_size(shotDir / shot), 0u) << shot;
        }
    }
}

} // namespace
