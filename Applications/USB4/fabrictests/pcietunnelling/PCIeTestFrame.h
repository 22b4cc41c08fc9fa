#pragma once
// The frame of the chapter 11 entries: the start of a test with its verbose
// notice, and the run of its body that reports a thrown status or standard
// exception as the test's abort instead of letting it out. The user-abort
// signal and the application-exit exception pass through.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <exception>

class CVendorInfoFile;

// The run's logger, as every chapter 11 source writes to it.
inline ZelLogger& PcieLog()
{
    return *CAppState::Log();
}

// Starts the test under its title and logs the verbose notice.
void StartPCIeTest(const char* title);
// The VIF the suite passed; throws "No VIF given." (0x40000000) for none.
CVendorInfoFile& GivenVif(CVendorInfoFile* vif);

// `abortText` goes with a thrown status.
template <typename Body>
void RunReportingFailures(const char* abortText, Body&& body)
{
    try {
        body();
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, abortText, true);
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, true);
    }
}
