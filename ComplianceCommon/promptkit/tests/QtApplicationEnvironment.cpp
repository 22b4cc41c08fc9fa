#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

QtMessageHandler gDefaultHandler = nullptr;

// The offscreen platform cannot pass fixed sizes on to a window system and says
// so for every fixed-size dialog; that notice carries nothing for these tests.
void QuietOffscreenNotices(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    gDefaultHandler(type, context, message);
}

// One widget application for the whole test binary, on the offscreen platform
// unless the caller chose another.
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gDefaultHandler = qInstallMessageHandler(QuietOffscreenNotices);
        m_App = std::make_unique<QApplication>(m_Argc, m_Argv);
    }

    void TearDown() override { m_App.reset(); }

private:
    int m_Argc = 1;
    char m_Name[16] = "promptkit_tests";
    char* m_Argv[2] = {m_Name, nullptr};
    std::unique_ptr<QApplication> m_App;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
