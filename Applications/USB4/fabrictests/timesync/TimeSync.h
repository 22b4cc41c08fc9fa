#pragma once
// The engine of the time-synchronisation (TMU) tests: one object per test on
// the test's set-up, which opens and closes its test cycles (reset,
// enumeration, the routers and ports taking part, admission, the initial time
// posting, TMU on every link), switches TMU modes link by link, posts times,
// drives the analyzer's handshake checks, and, in its static members, runs the
// external time calculation and judges its samples.
#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "groundwork/TestStatus.h"
#include "tracelink/common/AnalyzerTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TestAnalyzer;
class TimeSyncPort;
class TimeSyncRouter;
class VSEParamClass;
struct TMU_CAP_STATISTICS_REGISTERS;

// A router's USB4 version as it reads; major 0 is a Thunderbolt 3 router.
struct RouterUSB4Version
{
    std::uint8_t major;
    std::uint8_t minor;
};

class TimeSync
{
public:
    enum TMUMode : std::uint8_t
    {
        TMU_OFF = 0,
        UNI_LOWRES = 1,
        UNI_HIFI = 2,
        BI_HIFI = 3,
        ENHANCED_UNI_HIFI = 4,
    };
    enum DirectionMode : std::uint8_t
    {
        BI_DIRECTIONAL = 0,
        UNI_DIRECTIONAL = 1,
        ENHANCED_UNI_DIRECTIONAL = 2,
        UNDEFINED_DIRECTION = 3,
    };
    // The router's time-sync packet interval in microseconds.
    enum TSPacketIntervalMode : std::uint16_t
    {
        TS_INTERVAL_OFF = 0,
        TS_INTERVAL_ENHANCED_UNI = 1,
        TS_INTERVAL_HIFI = 16,
        TS_INTERVAL_LOWRES = 1000,
    };
    enum AdapterTSIntervalMode : std::uint16_t
    {
        ADAPTER_TS_INTERVAL_OFF = 0,
        ADAPTER_TS_INTERVAL_ENHANCED_UNI = 16,
    };
    // The downstream-facing port of a link belongs to the router nearer the time source.
    enum PortType : std::uint8_t
    {
        DFP = 0,
        DFP2 = 1,
        DFP3 = 2,
        UFP = 3,
        UFP2 = 4,
        UFP3 = 5,
        INTER_DOMAIN_RESPONDER = 6,
        INTER_DOMAIN_INITIATOR = 7,
    };
    enum CLxStatesMode : std::uint8_t
    {
        CLX_DISABLED = 0,
        CLX_ENABLED = 1,
        CLX_UNTOUCHED = 255,
    };
    enum Mode : std::uint8_t
    {
        DISABLE = 0,
        ENABLE = 1,
    };
    // Any other non-zero value: every link gets the mode derived from its routers' versions.
    enum NonUniform : std::uint8_t
    {
        UNIFORM = 0,
        NON_UNIFORM_REST_OF_TREE = 1,
    };
    enum AdjustTMUMode : std::uint8_t
    {
        KEEP_TMU_MODE = 0,
        ADJUST_TMU_MODE = 1,
    };
    // Any value but 1 posts the 15-day value.
    enum TimePostingMethod : std::uint8_t
    {
        POSTING_15_DAYS = 0,
        POSTING_1_HOUR = 1,
    };
    enum TimeCalculationCaptureMethod : std::uint8_t
    {
        CAPTURE_PA = 0,
        CAPTURE_PB = 1,
        CAPTURE_TDIFF = 2,
    };

    // One cycle's link mode and CLx states; the tests keep arrays of them, 3 bytes apart.
    struct TestConfiguration
    {
        SetupAdapter::TargetLinkSpeed targetLinkSpeed;
        SetupAdapter::TargetLinkWidth targetLinkWidth;
        CLxStatesMode clxStates;
    };

    // Texts by value; a value without a name gets (and keeps) an empty one.
    class Names
    {
    public:
        Names();
        std::map<std::uint8_t, CSafeString> m_clxStatesNames;
        std::map<std::uint8_t, CSafeString> m_portTypeNames;
        std::map<std::uint8_t, CSafeString> m_tmuModeNames;
    };

    // Throws CTestSuiteException for a TMU mode above 4. `required` (may be null) must outlive the engine.
    TimeSync(SETUP_TYPE type, TMUMode mode, AnalyzerUsageType usage, AdjustTMUMode adjust, NonUniform nonUniform,
             RouterUSB4Version* required);
    // Deletes the routers, ports and analyzer still held; touches no hardware.
    ~TimeSync();
    TimeSync(const TimeSync&) = delete;
    TimeSync& operator=(const TimeSync&) = delete;

    // Types, members and look-ups.
    TimeSyncRouter* getTSRouter(SETUP_ROUTER_ROLE role);
    TimeSyncPort* getTSPort(PortType type);
    bool isRouterRUT(TimeSyncRouter& router) const;
    bool isPortPUT(TimeSyncPort& port);
    void setMicrosecondDelayWithRead(TimeSyncRouter& router);
    static void extractTMUModeParameters(TMUMode mode, DirectionMode& direction, TSPacketIntervalMode& interval,
                                         AdapterTSIntervalMode& adapterInterval);
    void setTMUModeConfiguration(TMUMode mode);

    // TMU mode control.
    TEST_STATUS setMode(Mode mode, NonUniform nonUniform, TimeSyncPort* port);
    TEST_STATUS enable(TimeSyncRouter& upstream, TimeSyncRouter& downstream, TimeSyncPort& dfp, TimeSyncPort& ufp,
                       TMUMode* mode);
    TEST_STATUS disable(TimeSyncRouter& upstream, TimeSyncRouter& downstream, TimeSyncPort& dfp, TimeSyncPort& ufp);
    TEST_STATUS setParameters(TimeSyncRouter& router, TMUMode mode);
    void setEnhancedUniAdapterParameters(TimeSyncPort& port, TMUMode mode);
    TEST_STATUS changeTMUMode(TMUMode mode, bool apply);
    TEST_STATUS getActualDirectionMode(DirectionMode& direction, TimeSyncPort& first, TimeSyncPort& second);
    TEST_STATUS clearInterDomainBitsInSetup();
    TEST_STATUS checkTSNS(SETUP_ROUTER_ROLE role);

    // Time values and postings.
    static std::uint64_t convertLocalTimeToNano(double raw);
    static double convertTimeOffsetToValue(double raw);
    static double convertTimeOffsetToValueKeepFractional(double raw);
    static double convertFreqTimeOffsetToValue(double raw);
    void applyTimePostingMethod(TimePostingMethod method);
    TEST_STATUS validateImmediateTimePosting(TimeSyncRouter& router, TimePostingMethod method);
    TEST_STATUS validateFutureTimePosting(TimeSyncRouter& router, TimePostingMethod method);
    TEST_STATUS performInitialTimePosting(TimeSyncRouter& source, TimeSyncRouter& target);

    // Admission of a cycle.
    SetupAdapter::TargetLinkSpeed getTestSpeed();
    TEST_STATUS applyTestConfiguration();
    TEST_STATUS checkUSB4Version(SETUP_ROUTER_ROLE role, RouterUSB4Version* version, bool adjust);

    // Analyzer capture and handshake validation.
    TEST_STATUS initAnalyzer();
    TEST_STATUS applyRecordingOptions();
    TEST_STATUS startAnalyzerCapture();
    bool stopAnalyzerCapture(CSafeString traceName);
    TEST_STATUS getScriptVariable(CSafeString name, int& value);
    TEST_STATUS getScriptVariableString(CSafeString name, CSafeString& value);
    void closeAnalyzerScriptEngineOnly();
    TEST_STATUS closeAnalyzer();
    void runScript(VSEParamClass* params);
    TEST_STATUS validateHandshake(CSafeString traceName);
    void validateEnhancedHandshake(sv_wrapper traceName);

    // The checks of a router's TMU statistics (the series: 61 samples a second apart, offsets
    // converted) and of a port's time-sync counters; each logs its failures and returns 0 or 0x80000000.
    TEST_STATUS validateComputationTimestamp(TimeSyncRouter& router,
                                             std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples);
    TEST_STATUS validateLocalTimeConsistency(TimeSyncRouter& router);
    TEST_STATUS validateTimeOffset(TimeSyncRouter& router, std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples);
    TEST_STATUS validateFrequencyOffset(TimeSyncRouter& router,
                                        std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples);
    TEST_STATUS validateFreqTimeCorrelation(TimeSyncRouter& router,
                                            std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples);
    TEST_STATUS validatePropagationDelay(TimeSyncRouter& router,
                                         std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples);
    // Reads the series and runs the checks on it; the computation time stamp check's result.
    TEST_STATUS validateStatistics(TimeSyncRouter& router);
    TEST_STATUS validatePortStatistics(TimeSyncPort& port);

    // The test cycle.
    TEST_STATUS initTest(std::uint32_t index, std::uint64_t count, TestConfiguration* configuration);
    TEST_STATUS finishTest(bool moreCycles);
    TEST_STATUS cleanUpTest(sv_wrapper traceName);
    TEST_STATUS configureLinks();

    // The external time calculation.
    static const char* getCaptureModeString(TimeCalculationCaptureMethod method);
    static const char* getIntervalModeString(TSPacketIntervalMode interval);
    static void PromptToRunExternalProFPGAScripts(TimeCalculationCaptureMethod method, TSPacketIntervalMode interval);
    static TEST_STATUS validateTimeCalculation(TimeCalculationCaptureMethod method, TSPacketIntervalMode interval);
    static void runTimeCalcApp(sv_wrapper application, sv_wrapper arguments);
    static void loadTimeCalcData(char const* path, std::vector<std::uint64_t>& samples);
    static void validateTimeCalcTimestampConsistency(const std::vector<std::uint64_t>& samples,
                                                     TSPacketIntervalMode interval);
    static void validateTimeCalcSystemTimeDifference(const std::vector<std::uint64_t>& samples,
                                                     TSPacketIntervalMode interval);
    // The folder of the time calculation: the setting "TimeCalcFolder", else TIME_CALC_FILES_PATH;
    // it ends in "/" (added when the setting lacks it).
    static CSafeString timeCalcFolder();

    static const CFormatInfo FORMAT_PASS;
    static const CFormatInfo FORMAT_FAIL;
    static const CFormatInfo FORMAT_WARNING;
    static const CSafeString TIME_CALC_FILES_PATH;
    static const CSafeString TIME_CALC_APP_FILE;
    static const CSafeString TIME_CALC_DUMP_FILE;
    static const CSafeString TIME_CALC_REMOTE_SYSTEM_STR;

    Names m_names;
    std::uint64_t m_postLocalTimeLow;
    std::uint64_t m_postLocalTimeHigh;
    std::uint64_t m_postLocalTimeMid;
    std::uint64_t m_postLocalTimeTop;
    std::uint64_t m_postLocalTime;
    std::uint64_t m_expectedLocalTimePrefix;
    CSafeString m_analyzerPath;
    CSafeString m_recordingOptionsFile;
    CSafeString m_handshakeScript;
    std::unique_ptr<TestAnalyzer> m_analyzer;
    bool m_analyzerInitialized;
    bool m_captureRunning;
    Setup m_setup;
    // The first is the set-up's time source.
    std::vector<std::unique_ptr<TimeSyncRouter>> m_routers;
    // Pairs of (downstream-facing, upstream-facing) port, one pair a link.
    std::vector<std::unique_ptr<TimeSyncPort>> m_ports;
    TMUMode m_tmuMode;
    DirectionMode m_directionMode;
    TSPacketIntervalMode m_tsPacketInterval;
    AdapterTSIntervalMode m_adapterTSInterval;
    TestConfiguration* m_testConfiguration;
    bool m_linkConfigurationSupported;
    bool m_usb4VersionSupported;
    bool m_clxStatesSupported;
    // 0 when the router or port under test is the reason to skip (an information line), else abort.
    TEST_STATUS m_linkSkipStatus;
    TEST_STATUS m_versionSkipStatus;
    TEST_STATUS m_clxSkipStatus;
    AnalyzerUsageType m_analyzerUsage;
    AdjustTMUMode m_adjustTMUMode;
    NonUniform m_nonUniform;
    bool m_testInitialized;
    // One second less the measured time of one local-time read, in microseconds.
    std::uint32_t m_localTimeReadDelay;
    RouterUSB4Version* m_requiredUSB4Version;

private:
    void clearCycleObjects();
    TimeSyncRouter& addRouter(SETUP_ROUTER_ROLE role);
    void addPort(SETUP_ROUTER_ROLE role, PortType type, std::uint8_t adapter);
    // The per-set-up initialisation of a cycle.
    TEST_STATUS initSetup(SETUP_TYPE type);
    TEST_STATUS enumerateForVariant(SETUP_TYPE type);
};

extern "C" {
// TD 7 time calculation alone: 1 when it ran (also when it failed), 0 when the method is refused.
bool TD_7_TimeCalc(std::uint64_t method, std::uint64_t interval);
}
