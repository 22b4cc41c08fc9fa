#pragma once
// The steps the transfer tests (frame and raw mode) share around their transfer: the
// iteration's set-up up to the analyzer start, the data checks after it, and the trace.
#include "fabrictests/hostinterface/HostInterfaceFrame.h"

namespace hostinterface {

// "Verifying that all data ... is received back..." or the raw test's wording; true when data came.
bool CheckDataReceived(std::uint16_t rxRing, EUSB4_Assertions requirement);
// The trace of an iteration and its script with "flowControlEnabled" and one more parameter.
void VerifyTransferTrace(SETUP_TYPE type, HostInterfaceAnalyzer& analyzer, const CSafeString& traceName,
                         const char* script, const char* parameter, int value, bool e2e);

} // namespace hostinterface
