#include "AppStateForTests.h"

#include <QCoreApplication>

#include <thread>

#include "conformkit/startup/CommandLine.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UserAbort.h"

void EnsureQtApplication()
{
    static int argc = 1;
    static char name[] = "conformkit_tests";
    static char* argv[] = {name, nullptr};
    // Another test may have made and ended its own application meanwhile. Ours is
    // never destroyed at exit, when Qt's own statics may already be gone.
    static QCoreApplication* application = nullptr;
    if (!QCoreApplication::instance()) {
        delete application;
        application = new QCoreApplication(argc, argv);
    }
    if (CUserInput::MainThread() == std::thread::id())
        CUserInput::MainThread(std::this_thread::get_id());
}

CCommandLineMgr& TestCommandLineMgr()
{
    static CCommandLineMgr manager;
    return manager;
}

namespace
{
QStringList PrepareQt(QStringList extraArgs)
{
    EnsureQtApplication();
    return extraArgs;
}
} // namespace

AppStateForTests::AppStateForTests(std::unique_ptr<CUserInput> prompt, QStringList extraArgs)
    : m_Harness(PrepareQt(std::move(extraArgs)))
{
    if (!CAppState::HasQtSignaler())
        CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
    if (prompt)
        CAppState::UserInput(prompt.release());
    CAppState::ZelLogVerbosityLevel(Diagnostic);
}

AppStateForTests::~AppStateForTests() = default;

bool AppStateForTests::Logged(const std::string& text)
{
    return AllText().find(text) != std::string::npos;
}

void ScopedAbortRequest::Request()
{
    ZelUserAbort::EnableUserAbort(true);
    ZelUserAbort::RequestUserAbort();
}

ScopedAbortRequest::~ScopedAbortRequest()
{
    ZelUserAbort::UserAbortReset();
    ZelUserAbort::EnableUserAbort(false);
}
