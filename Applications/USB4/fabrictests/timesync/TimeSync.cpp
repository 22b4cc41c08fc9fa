/*
 * Sets up the time synchronisation engine's state, derives its settings from the TMU mode and
 * finds the routers and ports of the current setup. The constructor and later mode changes go
 * through the same table, so the mode, direction and both intervals stay in step. The lookups
 * search m_routers and m_ports, throw when nothing matches, and return pointers that stay owned by
 * those lists and end with clearCycleObjects(). The delay measurement times one local time read
 * and leaves the remainder of a second in m_localTimeReadDelay.
 */
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"
#include "internal/TmuCapabilityFields.h"

#include "conformkit/log/LogFormats.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>

namespace {

// What one TMU mode stands for. Rows are found by position, so their order must follow the TMUMode
// values.
struct TsModeParameters
{
    TimeSync::DirectionMode direction;
    TimeSync::TSPacketIntervalMode interval;
    TimeSync::AdapterTSIntervalMode adapterInterval;
};

// By TMUMode 0 to 4.
constexpr TsModeParameters kTsModeParameters[] = {
    {TimeSync::UNDEFINED_DIRECTION, TimeSync::TS_INTERVAL_OFF, TimeSync::ADAPTER_TS_INTERVAL_OFF},
    {TimeSync::UNI_DIRECTIONAL, TimeSync::TS_INTERVAL_LOWRES, TimeSync::ADAPTER_TS_INTERVAL_OFF},
    {TimeSync::UNI_DIRECTIONAL, TimeSync::TS_INTERVAL_HIFI, TimeSync::ADAPTER_TS_INTERVAL_OFF},
    {TimeSync::BI_DIRECTIONAL, TimeSync::TS_INTERVAL_HIFI, TimeSync::ADAPTER_TS_INTERVAL_OFF},
    {TimeSync::ENHANCED_UNI_DIRECTIONAL, TimeSync::TS_INTERVAL_ENHANCED_UNI,
     TimeSync::ADAPTER_TS_INTERVAL_ENHANCED_UNI},
};

// The 15-day posting value the engine starts with (Part of the posting table).
constexpr std::uint64_t kTsPostLocalTime15Days = 0x49AB483A10000;
// The one-second budget from which the duration of a local time read is subtracted.
constexpr std::uint64_t kTsMaxLocalTimeReadDelayUs = 1000000;
// A measured read is counted in steps of 100 us, rounded half down.
constexpr std::int64_t kTsReadStepNs = 100000;
constexpr std::int64_t kTsReadStepUs = 100;
// A remainder of exactly 50 us is not rounded up: 250 us counts as 200, 251 us as 300.
constexpr std::int64_t kTsRoundUpAboveUs = 50;

} // namespace

const CFormatInfo TimeSync::FORMAT_PASS = MakeFormat({ZelColor{0, 160, 0, 255}, kWhite, kNormalFontWeight, false, true, true});
const CFormatInfo TimeSync::FORMAT_FAIL = MakeFormat({ZelColor{255, 0, 0, 255}, kWhite, kBoldFontWeight, false, true, true});
const CFormatInfo TimeSync::FORMAT_WARNING =
    MakeFormat({ZelColor{255, 0, 0, 255}, kWhite, kNormalFontWeight, false, true, true});

// Display texts keyed by enum value. A new CLx state, port type or TMU mode needs an entry here to
// have a name.
TimeSync::Names::Names()
    : m_clxStatesNames{{CLX_DISABLED, "Disabled"}, {CLX_ENABLED, "Enabled"}, {CLX_UNTOUCHED, "Untouched"}},
      m_portTypeNames{{DFP, "DFP"},
                      {DFP2, "DFP2"},
                      {DFP3, "DFP3"},
                      {UFP, "UFP"},
                      {UFP2, "UFP2"},
                      {UFP3, "UFP3"},
                      {INTER_DOMAIN_RESPONDER, "Inter-Domain Responder"},
                      {INTER_DOMAIN_INITIATOR, "Inter-Domain Initiator"}},
      m_tmuModeNames{{TMU_OFF, "TMU OFF"},
                     {UNI_LOWRES, "Uni-Directional LowRes"},
                     {UNI_HIFI, "Uni-Directional HiFi"},
                     {BI_HIFI, "Bi-Directional HiFi"},
                     {ENHANCED_UNI_HIFI, "Enhanced Uni-Directional HiFi"}}
{
}

// The direction, interval and prefix values in the list are only placeholders; the two calls in
// the body replace them. A mode outside the table makes the constructor throw. The skip statuses
// start at abort.
TimeSync::TimeSync(SETUP_TYPE type, TMUMode mode, AnalyzerUsageType usage, AdjustTMUMode adjust,
                   NonUniform nonUniform, RouterUSB4Version* required)
    : m_postLocalTimeLow(0), m_postLocalTimeHigh(0), m_postLocalTimeMid(0), m_postLocalTimeTop(0),
      m_postLocalTime(kTsPostLocalTime15Days), m_expectedLocalTimePrefix(0), m_recordingOptionsFile("tmu.rec"),
      m_handshakeScript("validateTimeSyncHandshake.vse"), m_analyzer(nullptr), m_analyzerInitialized(false),
      m_captureRunning(false), m_setup(type), m_tmuMode(mode), m_directionMode(BI_DIRECTIONAL),
      m_tsPacketInterval(TS_INTERVAL_OFF), m_adapterTSInterval(ADAPTER_TS_INTERVAL_OFF),
      m_testConfiguration(nullptr), m_linkConfigurationSupported(true), m_usb4VersionSupported(true),
      m_clxStatesSupported(true), m_linkSkipStatus(TEST_STATUS_ABORT), m_versionSkipStatus(TEST_STATUS_ABORT),
      m_clxSkipStatus(TEST_STATUS_ABORT), m_analyzerUsage(usage), m_adjustTMUMode(adjust), m_nonUniform(nonUniform),
      m_testInitialized(false), m_localTimeReadDelay(kTsMaxLocalTimeReadDelayUs), m_requiredUSB4Version(required)
{
    applyTimePostingMethod(POSTING_15_DAYS);
    setTMUModeConfiguration(mode);
}

TimeSync::~TimeSync() { clearCycleObjects(); }

void TimeSync::clearCycleObjects()
{
    // Ports refer to their routers: they go first.
    m_ports.clear();
    // Ends every pointer handed out by getTSRouter() and getTSPort(), so callers must look them up
    // again afterwards.
    m_routers.clear();
}

// The mode is the index into the table, so the range check has to come before the first access. On
// a throw the three outputs are still untouched.
void TimeSync::extractTMUModeParameters(TMUMode mode, DirectionMode& direction, TSPacketIntervalMode& interval,
                                        AdapterTSIntervalMode& adapterInterval)
{
    if (mode >= std::size(kTsModeParameters))
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Internal error:  Unknown TMU mode (%d)", int(mode));
    direction = kTsModeParameters[mode].direction;
    interval = kTsModeParameters[mode].interval;
    adapterInterval = kTsModeParameters[mode].adapterInterval;
}

// The member m_tmuMode is set last. If the mode is unknown, the call above throws before anything
// is written, and the old mode and its parameters stay together.
void TimeSync::setTMUModeConfiguration(TMUMode mode)
{
    extractTMUModeParameters(mode, m_directionMode, m_tsPacketInterval, m_adapterTSInterval);
    m_tmuMode = mode;
}

// Returns the first router with the role and never null, because a missing one throws; callers can
// use the result without a check.
TimeSyncRouter* TimeSync::getTSRouter(SETUP_ROUTER_ROLE role)
{
    for (const auto& router : m_routers)
        if (router->m_router->m_role == role)
            return router.get();
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\nRouter with %s role is not found in the setup",
                                 Setup::RouterRoleString(role));
}

// Works like getTSRouter(), with the port type as the key.
TimeSyncPort* TimeSync::getTSPort(PortType type)
{
    for (const auto& port : m_ports)
        if (port->m_portType == type)
            return port.get();
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\nPort with portType %d is not found in the setup", int(type));
}

// Host, device and hub count when they have the UUT role; any other role is treated as a helper in
// the setup.
bool TimeSync::isRouterRUT(TimeSyncRouter& router) const
{
    const SETUP_ROUTER_ROLE role = router.m_router->m_role;
    return role == ROLE_HOST_UUT || role == ROLE_DEVICE_UUT || role == ROLE_HUB_UUT;
}

// A port is under test if its router is and it faces the way the setup asks. If the router's
// upstream adapter is 1, a UFP setup selects the port on adapter 1, and a DFP setup the ports on
// the other adapters. The router check comes first and spares other routers the register read.
bool TimeSync::isPortPUT(TimeSyncPort& port)
{
    if (!isRouterRUT(port.m_router))
        return false;
    unsigned int cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(port.m_router.m_routeText, tmuregs::kRouterAdapter, tmuregs::kRouterSpace,
                                           tmuregs::CS_1, &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    // The upstream adapter number comes from the router's own register, not from the port's type
    // in the setup.
    const bool upstream = port.m_adapterNumber == tmuregs::kUpstreamAdapter.Get(cs1);
    const SETUP_TYPE type = m_setup.m_setupType;
    return (isUFPSetupType(type) && upstream) || (isDFPSetupType(type) && !upstream);
}

// Times one local time read, rounds it to steps of 100 us and takes it off the one-second budget.
// A read of 370 us has 3 full steps and 70 us left over, so it counts as 400 us and leaves a delay
// of 999600 us.
void TimeSync::setMicrosecondDelayWithRead(TimeSyncRouter& router)
{
    const Clock::time_point start = Clock::now();
    double ignored = 0;
    router.readLocalTime(ignored);
    const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    std::int64_t steps = elapsed / kTsReadStepNs;
    // Compares whole microseconds, with the nanoseconds cut off, so 250.9 us still counts as 250
    // and is rounded down.
    if (elapsed / 1000 - kTsReadStepUs * steps > kTsRoundUpAboveUs)
        ++steps;
    const std::int64_t allowed = kTsReadStepUs * steps;
    // A read of over about a second would make the delay negative: none is left then.
    m_localTimeReadDelay = static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(kTsMaxLocalTimeReadDelayUs) - allowed));
    TmuLog().Info("Allowing %u microseconds for Quorren to read the Local Time registers.",
                  static_cast<unsigned>(allowed));
}
