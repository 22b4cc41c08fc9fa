#pragma once
// The frame of the chapter 13 tests: the start under the test's title with
// the verbose notice, the body run under the chapter's two handlers (a thrown
// status aborts "Test aborted due to error.", a standard exception is printed
// as it is; the body's objects are gone before either runs), and the verdict.
// The checks: a passed one writes one line in the passed-check format, a
// failed one an error line and the requirement; output is flushed after each.
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <functional>

// A part of a test, framed by lines of "=" and empty lines.
void LogTbt3PartHeading(const char* heading);

// True when the test's status holds neither the fail nor the abort bit.
bool RunTbt3Test(const char* title, const std::function<void()>& body);

template <typename... Args>
void Tbt3Passed(const char* format, const Args&... args)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, GoodCheckFormat(), format, args...);
    FlushOutput(true);
}

template <typename... Args>
void Tbt3Failed(EUSB4_Assertions requirement, const char* format, const Args&... args)
{
    CAppState::Log()->Write(TEST_STATUS_ERROR, format, args...);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
    FlushOutput(true);
}
