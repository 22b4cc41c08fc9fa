// The real window started on a simulated bench says so on the terminal before anything else: a
// simulated verdict must never pass for a real one.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "WindowFixture.h"

using namespace bvtest;

namespace {

TEST(SimulatedBenchLine, TheWindowNamesTheBenchAtStartUp)
{
    EnsureApplication();
    const QString bench = QStringLiteral(BENCH_BIN_DIR "/benches/xhci-device-framework.json");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEL_BENCH"), bench);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QStringLiteral(BENCH_BIN_DIR));
    program.start(QStringLiteral(BENCHVIEW_EXE), {QStringLiteral("-app"), QString::fromLatin1(kAppName)});
    QString output;
    const QString line = QStringLiteral("Simulated bench: ") + bench;
    while (!output.contains(line) && program.waitForReadyRead(60000))
        output += QString::fromUtf8(program.readAllStandardOutput());
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(output.contains(line)) << output.toStdString() << program.readAllStandardError().toStdString();
}

} // namespace
