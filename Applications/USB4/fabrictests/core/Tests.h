#pragma once
// The fixture a test builds before it touches hardware: its set-up, the VIF
// component under test with the capabilities read from it, its analyzer
// wrapper and the roles of the routers on both sides of the link under test;
// with the link-speed policy, the set-up preparation, the analyzer recordings
// and verification-script runs, and the exerciser procedures of a test.
// Chapter fixtures derive from it; tests reach its members directly.
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/RunOnLanes.h"
#include "fabrictests/core/SetupOptions.h"
#include "fabrictests/core/TestSpeed.h"
#include "fabrictests/procedures/ConfigSpeed.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

#include <pugixml.hpp>

#include <cstdint>

class CVendorInfoFile;
class VSEParamClass;

class Tests
{
public:
    // Fails for set-up types that Setup or SetRoles do not handle.
    Tests(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex);
    virtual ~Tests();

    // Roles and test direction from the set-up type; throws outside its table.
    void SetRoles();
    // Each reads its VIF fields into the members below; they need m_vif.
    void VIFGetNumberOfRetimers();
    void VIFGetUSB4MaxSpeed();
    void VIFGetTBTCompatibility();
    void VIFGetSleepStateSupport();
    void VIFGetTMUSupport();
    void VIFGetAsymmetricSupport();
    void VIFGetUSB4Version();
    // The capability summary of the component.
    void PrintVIFVars();
    // Bit 29 of the router under test's first router capability is clear.
    bool isTMUSupported();
    // One read of the exerciser router, so that the trace holds a read request.
    void ReadExerciserRouterCSToGenerateReadInTrace();
    // False at once for usage 3.
    bool initAnalyzer(AnalyzerUsageType usage);

    // The speed a test runs at under its policy, the VIF and the analyzer.
    SetupAdapter::TargetLinkSpeed getMaxLinkSpeedForTest(TestSpeed policy, AnalyzerUsageType usage);
    ConfigSpeed getConfigSpeed(SetupAdapter::TargetLinkSpeed speed);
    // Applies a link mode between the routers of two roles; an unsupported
    // mode gives 0x40000000 and leaves supported false.
    TEST_STATUS setTargetLinkMode(SETUP_ROUTER_ROLE dfpRole, SETUP_ROUTER_ROLE ufpRole,
                                  SetupAdapter::TargetLinkMode& mode, SetupAdapter::RSFECMode rsfec,
                                  bool& supported, ValidateLinkMode validate, ActiveAdapters active,
                                  EUSB4Version version, bool* asymmetric);
    // Brings the set-up into a known enumerated state; true, or throws.
    bool initSetup(SetupAdapter::TargetLinkMode mode, ActiveAdapters active, EnumDeviceRouter enumDevice,
                   EnumHostRouter enumHost, WaitForRouterReady waitReady, ExerciserInit exerciserInit,
                   EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync);

    // Warns when the trace holds fewer than 100 packets.
    void checkPacketCount();
    bool startAnalyzer(const CSafeString& recordingOptions);
    // 0 when nothing was applied.
    std::uint32_t applyRecordingOptions(const CSafeString& recordingOptions);
    bool stopAnalyzerAndInitTrace(CSafeString traceName);
    // The verdict goes to the log.
    void runVSEScript(CSafeString scriptPath, VSEParamClass* params, RunOnLanes lanes,
                      SetupAdapter::TargetLinkMode mode, SetupAdapter::RSFECMode rsfec);
    // 0, or 0x80000000 when no script could run; the verdict is in the log.
    TEST_STATUS stopAnalyzerAndRunScript(SetupAdapter::TargetLinkMode& mode, SetupAdapter::RSFECMode rsfec,
                                         CSafeString scriptName, CSafeString traceName, RunOnLanes lanes,
                                         VSEParamClass* params);

    void runExerciserPauseTagDFP(int expectedTag, unsigned int timeLimitMs);
    void runExerciserResumeDFP();
    // 0 when the script ran, 1 otherwise.
    std::uint32_t runExerciserFinishAndValidationScriptDFP(ExerciserFiles& files, AbortExerciser abort,
                                                          VSEParamClass* params, RunOnLanes lanes);
    std::uint32_t runExerciserAndValidationScriptUFPNoCM(ExerciserFiles& files, VSEParamClass* params,
                                                        RunOnLanes lanes);
    // True when the exerciser started.
    bool runExerciserDFPStart(SetupAdapter::TargetLinkMode& mode, ExerciserFiles& files,
                              ExerciserEnumParams params);

    Setup m_setup;
    // Empty without a VIF.
    pugi::xml_node m_vifComponent;
    // Not owned.
    CVendorInfoFile* m_vif;
    // All ones: no component (for the CLx query).
    std::uint64_t m_vifComponentIndex;
    std::uint32_t m_numRetimers;
    // 0 Gen 2, 1 Gen 3, 2 Gen 4.
    std::int32_t m_usb4MaxSpeed;
    std::uint32_t m_tbt3Compatible;
    std::uint32_t m_cl0sSupport;
    std::uint32_t m_cl1Support;
    std::uint32_t m_cl2Support;
    bool m_tmuSupported;
    bool m_asymTxSupported;
    bool m_asymRxSupported;
    // 1 USB4 2.0, any other value USB4 1.0.
    std::uint32_t m_usb4Version;
    bool m_cl0sKnown;
    bool m_cl1Known;
    bool m_cl2Known;
    TestAnalyzer m_testAnalyzer;
    SETUP_ROUTER_ROLE m_dfpRole;
    SETUP_ROUTER_ROLE m_ufpRole;
    SETUP_ROUTER_ROLE m_rutRole;
    // 2 for DFP set-up types, 3 otherwise; the scripts' "testDirParam".
    std::uint8_t m_testDirection;
    // A second link's routers, filled by chapter fixtures that test one.
    SETUP_ROUTER_ROLE m_secondDfpRole;
    SETUP_ROUTER_ROLE m_secondUfpRole;

    // Rewritten by every construction from the analyzer's data folder.
    static CSafeString ANALYZER_FILES_PATH;
    static CSafeString EXERCISER_DEVICE_PATH;
    static CSafeString EXERCISER_HOST_PATH;
    static CSafeString ANALYZER_REC_OPTIONS_FILE;
    static CSafeString SNAPSHOT_ANALYZER_REC_OPTIONS_FILE;
    // The primary analyzer is connected and the analyzer is in use.
    bool analyzerUsable() const;

    // The script variable that holds a verification script's failure count.
    static constexpr const char* VSE_LABEL_TestFailureCounter = "TestFailureCounter";
};
