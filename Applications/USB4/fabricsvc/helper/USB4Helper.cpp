#include "fabricsvc/helper/USB4Helper.h"

#include "buskit/LogAssert.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "groundwork/Clock.h"
#include "groundwork/CustomUniquePtr.h"
#include "groundwork/DoThrow.h"
#include "groundwork/TimeString.h"
#include "hostprobe/services/XhciTestServices.h"

#include <chrono>

namespace {

constexpr std::uint64_t kCertifiedTransitionToCL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0;

CFormatInfo Foreground(std::uint32_t red, std::uint32_t green, std::uint32_t blue, bool italic = false,
                       std::uint16_t weight = kNormalFontWeight)
{
    CFormatInfo format;
    format.m_Color = ZelColor{red, green, blue, 255};
    format.m_Italic = italic;
    format.m_FontWeight = weight;
    return format;
}

} // namespace

CUSB4Helper::DebugTimer CUSB4Helper::debugTimer;
const CFormatInfo CUSB4Helper::FORMAT_DEBUG = Foreground(161, 66, 245);
const CFormatInfo CUSB4Helper::FORMAT_PASS = Foreground(0, 160, 0);
const CFormatInfo CUSB4Helper::FORMAT_FAIL = Foreground(255, 0, 0);

CUSB4Helper::CUSB4Helper(UsbZelPointers* pointers, RunningTest running) : CXhciHelper(pointers)
{
    CheckAnalyzerVerbosity();
    GetRegistrySettings(running);
}

CUSB4Helper::~CUSB4Helper()
{
    // The helper owns the suite's record and the test services it names.
    if (UsbZelPointers* pointers = Pointers()) {
        delete pointers->m_pTestServices;
        delete pointers;
    }
}

void CUSB4Helper::USB4LogAssert(TEST_STATUS status, EUSB4_Assertions index) const
{
    DoLogAssert(status, index, USB4_ASSERTION_NUMBERS.data(), USB4_ASSERTION_STRINGS.data());
}

void CUSB4Helper::CheckAnalyzerVerbosity()
{
    bool verbose = false;
    CAppState::AppSettings()->GetAppSetting("ZelAnalyzerVerbose", verbose, ScopeUserApplication);
    m_AnalyzerVerbose = verbose;
}

void CUSB4Helper::PrintAnalyzerVerbosity()
{
    if (m_AnalyzerVerbose)
        CAppState::Log()->Write(TEST_STATUS_WARNING, "Verbose analyzer output enabled.\n");
}

void CUSB4Helper::GetRegistrySettings(RunningTest running)
{
    std::uint64_t value = 0;
    if (!CAppState::AppSettings()->DoGetAppSettingInt("CL0TransitionTimer", value, ScopeUserApplication, 10))
        return;
    const auto milliseconds = static_cast<std::uint32_t>(value);
    ConnectionManager::TRANSITION_TO_CL0 = milliseconds;
    if (milliseconds == kCertifiedTransitionToCL0)
        return;
    ZelLogger& log = *CAppState::Log();
    const bool aboveCertified = milliseconds > kCertifiedTransitionToCL0;
    if (running == RUNNING_TEST_SUITE_INIT) {
        log.Write(TEST_STATUS_PASS, Verbose, "Using user-configured value of %ums for transition to CL0 timer.",
                  milliseconds);
        if (aboveCertified)
            log.Write(TEST_STATUS_FAIL, Normal, "Transition to CL0 timer is larger than certification requirement of %lums.",
                      static_cast<unsigned long>(kCertifiedTransitionToCL0));
    } else if (aboveCertified) {
        log.Write(TEST_STATUS_PASS, Verbose, "Transition to CL0 timer is larger than certification requirement of %lums.",
                  static_cast<unsigned long>(kCertifiedTransitionToCL0));
    }
}

CSafeString CUSB4Helper::makeCurrentTimeString() { return MakeCurrentTimeString("- %H:%M:%S"); }

std::int64_t CUSB4Helper::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void CUSB4Helper::PrintDebugTimer(const char* message)
{
    if (!debugTimer.active || debugTimer.startTimeMs == 0)
        return;
    const auto elapsed = static_cast<unsigned int>(NowMs() - debugTimer.startTimeMs);
    ZelLogger& log = *CAppState::Log();
    const ELogLevel level = ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_PASS);
    if (message != nullptr)
        log.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), level, FORMAT_DEBUG, "Debug:  %s (%ums).", message, elapsed);
    else
        log.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), level, FORMAT_DEBUG, "Debug:  %ums elapsed time.", elapsed);
}

void CUSB4Helper::CheckForAbortAndThrowException()
{
    if (CUIUpdate::GetUIUpdate()->AbortFunction())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "User aborted test");
}

void InitUsb4Helper(UsbZelPointers* pointers, RunningTest running)
{
    CAppState::Helper(
        custom_unique_ptr<ZelHelper, ZelHelper>(new CUSB4Helper(pointers, running), &CustomDelete<ZelHelper>));
}

bool Usb4HelperCreated()
{
    return CAppState::HelperCreated() && dynamic_cast<CUSB4Helper*>(CAppState::Helper()) != nullptr;
}

CUSB4Helper* Usb4Helper()
{
    CAppState::Log();
    if (auto* helper = dynamic_cast<CUSB4Helper*>(CAppState::Helper()))
        return helper;
    ThrowHelperMissing("USB4");
}

ELogLevel VerboseDebugLogLevel() { return Verbose; }

ELogLevel DiagnosticDebugLogLevel() { return Diagnostic; }

const CFormatInfo& GoodCheckFormat()
{
    static const CFormatInfo format = Foreground(0, 123, 0);
    return format;
}

const CFormatInfo& TestPartFormat()
{
    static const CFormatInfo format = Foreground(0, 0, 63, true, kBoldFontWeight);
    return format;
}

const CFormatInfo& AdapterFormat()
{
    static const CFormatInfo format = Foreground(0, 0, 63, true, kNormalFontWeight);
    return format;
}
