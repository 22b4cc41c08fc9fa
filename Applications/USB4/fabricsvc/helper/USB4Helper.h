#pragma once
// CUSB4Helper: the service helper of USB4 suites. The suite's initialisation
// registers it as the application's helper; tests and services reach it
// through Usb4Helper(). Beside the xHCI helper's services it logs failed USB4
// requirements by their row in the requirement table, reads the analyzer
// verbosity and CL0 transition settings once when it is made, and offers the
// USB4 texts and register dumps as its own members.

#include "conformkit/log/LogTypes.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"
#include "hostchecks/helper/XhciHelper.h"

#include <cstdint>

// Who makes the helper: only how the CL0 transition setting is reported differs.
enum RunningTest : std::uint32_t
{
    RUNNING_TEST_SUITE_INIT = 0,    // suite initialisation, test determination, minimal init
    RUNNING_TEST_SUITE_CLEANUP = 1, // a clean-up that found no helper
};

class CUSB4Helper : public CXhciHelper, public CUSB4Texts
{
public:
    // Milliseconds of the process clock when a long operation began; the
    // timer prints only while active is set, which nothing in the system does.
    struct DebugTimer
    {
        std::int64_t startTimeMs = 0;
        bool active = false;
    };
    static DebugTimer debugTimer;

    static const CFormatInfo FORMAT_DEBUG;
    static const CFormatInfo FORMAT_PASS;
    static const CFormatInfo FORMAT_FAIL;

    // Takes ownership of the pointer record (null allowed) and its test services.
    CUSB4Helper(UsbZelPointers* pointers, RunningTest running);
    ~CUSB4Helper() override;

    // "(USB4: n.n...) text" at the status's level; a status without fail, abort
    // or warning is logged as a fail.
    void USB4LogAssert(TEST_STATUS status, EUSB4_Assertions index) const;

    void CheckAnalyzerVerbosity();
    // A warning line when the analyzer verbosity setting is on; once per test.
    void PrintAnalyzerVerbosity();
    // Reads "CL0TransitionTimer" into ConnectionManager::TRANSITION_TO_CL0.
    void GetRegistrySettings(RunningTest running);
    CSafeString makeCurrentTimeString();
    // message may be null.
    void PrintDebugTimer(const char* message);
    // Throws "User aborted test" when the running function is to be aborted.
    void CheckForAbortAndThrowException();

    // Milliseconds of the process clock, as debugTimer.startTimeMs holds them.
    static std::int64_t NowMs();

    bool m_AnalyzerVerbose = false;
};

// Makes a new USB4 helper the application's helper (the one before is destroyed);
// it is freed by this library's code. The record may be null.
void InitUsb4Helper(UsbZelPointers* pointers, RunningTest running);
bool Usb4HelperCreated();
// Never null: throws when no helper is registered or it is of another kind.
CUSB4Helper* Usb4Helper();

ELogLevel VerboseDebugLogLevel();
ELogLevel DiagnosticDebugLogLevel();
// Formats the tests pass for passed checks, test-part headings and adapter lines.
const CFormatInfo& GoodCheckFormat();
const CFormatInfo& TestPartFormat();
const CFormatInfo& AdapterFormat();
