#include "ShellSignals.h"

#include "renderer/EventWait.h"
#include "renderer/ScreenshotNames.h"

#include "WorkingDirectory.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Renders every dialog under a private X server and checks that each picture
// was written and can be read back, in a folder of the test's own removed
// after it. No comparison with a reference image (prompt_screenshots <folder>
// under xvfb-run renders them for a look).
TEST(PromptScreenshots, EveryDialogRendersUnderXvfb)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    const ScratchFolder pictures;
    const QString folder = QString::fromStdString(pictures.Path().string());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess renderer;
    renderer.setProcessEnvironment(environment);
    renderer.setProcessChannelMode(QProcess::MergedChannels);
    benchtest::GiveAShellsSignals(renderer);
    renderer.start(xvfbRun, {"-a", "-s", "-screen 0 1280x1024x24", QStringLiteral(PROMPT_SCREENSHOT_RENDERER), folder});
    ASSERT_TRUE(prompttest::WaitFor([&] { return renderer.state() == QProcess::NotRunning; }, std::chrono::minutes(2)))
        << "the renderer did not finish";
    ASSERT_EQ(renderer.error(), QProcess::UnknownError) << renderer.errorString().toStdString();
    const std::string output = renderer.readAll().toStdString();
    ASSERT_EQ(renderer.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(renderer.exitCode(), 0) << output;

    for (const char* name : kScreenshotNames)
    {
        const QImage picture(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_GT(picture.width(), 100) << name;
        EXPECT_GT(picture.height(), 50) << name;
    }
}

} // namespace
