#pragma once
// The logger the chapter 9 sources write through, and the line kinds they write.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/TestStatus.h"

inline ZelLogger& USB3Log() { return *CAppState::Log(); }

// A blank information line, which the chapter writes around its verdicts.
inline void USB3BlankLine() { USB3Log().Write(TEST_STATUS_PASS, ""); }

// A passed check, in the helper's pass format.
template <class... Args>
void USB3Pass(const char* format, const Args&... args)
{
    USB3Log().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, format, args...);
}

// A requirement the product broke; the test goes on.
inline void USB3Requirement(EUSB4_Assertions requirement)
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}
