#pragma once
// What the chapter 8 tests share: the analyzer objects of a test that takes an
// analyzer usage, the set-up's preparation (reset, enumeration, the settle
// time and the link), the adapter under test, the part banners and the test's
// run, which reports what its body throws.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"

#include <utility>

#include <cstdint>

namespace routerops {

inline ZelLogger& OpsLog() { return *CAppState::Log(); }

// A requirement row of the table by its index.
constexpr EUSB4_Assertions Req(std::uint32_t row) { return static_cast<EUSB4_Assertions>(row); }

// What a test has the analyzer do before the reset.
enum class AnalyzerStart
{
    RecordOneLane,       // "Starting Analyzer." and a recording with the one-lane options
    LoadSnapshotOptions, // the snapshot options loaded; each part records on its own
};

// The analyzer and its clean-up object, in their order of construction.
class RouterOpsAnalyzer
{
public:
    RouterOpsAnalyzer(AnalyzerUsageType usage, const char* shortName,
                      AnalyzerStart startMode = AnalyzerStart::RecordOneLane);
    bool recording() const noexcept { return m_usage == USAGE_ANALYZER; }
    // Usage 0 only, as the start mode says.
    void start();
    // Usage 0: a recording with the snapshot options.
    void recordSnapshot();
    // The analyzer's speed when recording, otherwise any (Max Gen).
    SetupAdapter::TargetLinkSpeed linkSpeed();
    // Usage 0: the trace saved under the name and the background check run on it.
    void backgroundCheck(SETUP_TYPE type, const char* traceName);
    TestAnalyzer& analyzer() noexcept { return m_analyzer; }
    AnalyzerUsageType usage() const noexcept { return m_usage; }

private:
    AnalyzerUsageType m_usage;
    AnalyzerStart m_startMode;
    TestAnalyzer m_analyzer;
    CTestCleanerAnalyzer m_cleaner;
};

// The routes of the router under test and of its partner.
struct RouterOpsRoutes {
    CSafeString rut;
    CSafeString partner;
};

// Whether the operator is asked to set up the test before the analyzer starts.
enum class SetupPrompt
{
    None,
    Ask,
};

// testInit (with the PCI segment), the set-up prompt, the analyzer started, resetRUT, enumeration of both
// routers, the 600 ms settle time and the link at the analyzer's speed (or any) and width x2.
RouterOpsRoutes PrepareRouterOpsTest(SETUP_TYPE type, RouterOpsAnalyzer& analyzer, std::uint16_t segment = 0,
                                     SetupPrompt prompt = SetupPrompt::None);
// Bits 13:8 of the router's ROUTER_CS_1: its upstream adapter.
std::uint8_t UpstreamAdapterOf(const CSafeString& route);
// The RUT's upstream adapter when it is tested at its upstream-facing port (set-up types 7 and 13),
// otherwise its first connected lane adapter.
std::uint8_t AdapterUnderTest(SETUP_TYPE type, const CSafeString& rutRoute);

const CFormatInfo& BannerFormat();
void FlushBanner();
// A part's banner in bold, then a flush.
template <typename... Args>
void PartBanner(const char* format, const Args&... args)
{
    OpsLog().Write(TEST_STATUS_PASS, BannerFormat(), format, args...);
    FlushBanner();
}

// The verbose notice, the body, a thrown status (with `abortText`) or exception reported, and the verdict.
template <typename Body>
bool RunRouterOpsTest(const char* title, Body&& body, const char* abortText = "Test aborted due to error.")
{
    return hostinterface::RunHostInterfaceTest(title, std::forward<Body>(body), abortText);
}

// An entry that takes the set-up type and the analyzer usage (of which only the low byte counts).
using SetupAndUsageTest = void (*)(SETUP_TYPE type, AnalyzerUsageType usage);
bool RunRouterOpsTest(const char* title, std::uint64_t setupType, std::uint64_t usageWord, SetupAndUsageTest body);

} // namespace routerops
