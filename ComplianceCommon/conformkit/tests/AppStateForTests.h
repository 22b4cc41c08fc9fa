#pragma once
// An application state with a prompt object, the prompt signal object and a Qt
// application, recording this thread as the main thread; logs at every level.
#include <memory>
#include <string>

#include "AppStateHarness.h"
#include "conformkit/input/UserInput.h"

class CCommandLineMgr;

class AppStateForTests
{
public:
    explicit AppStateForTests(std::unique_ptr<CUserInput> prompt = nullptr, QStringList extraArgs = {});
    ~AppStateForTests();
    AppStateForTests(const AppStateForTests&) = delete;
    AppStateForTests& operator=(const AppStateForTests&) = delete;

    // Whether some logged line contains the text.
    bool Logged(const std::string& text);
    std::string AllText() { return m_Harness.outputter.AllText(); }

private:
    conformtest::AppStateHarness m_Harness;
};

// Requests a user abort when asked and clears every abort flag when the test ends.
class ScopedAbortRequest
{
public:
    ScopedAbortRequest() = default;
    ~ScopedAbortRequest();
    ScopedAbortRequest(const ScopedAbortRequest&) = delete;
    ScopedAbortRequest& operator=(const ScopedAbortRequest&) = delete;
    void Request();
};

// The Qt application of the test process, made on first use on the main thread.
void EnsureQtApplication();

// A command-line manager for console prompt objects made by tests.
CCommandLineMgr& TestCommandLineMgr();
