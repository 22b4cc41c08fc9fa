#pragma once
// The fixture of every DP tunnelling test of chapter 10. One object lives for
// one exported test: it owns the set-up topology, the test's analyzer wrapper
// and the DP tunnelling routers of the tested link, remembers which routers
// hold the DP IN and DP OUT adapters, keeps the flags of the path's life cycle
// and the DP compliance (CTS) test-number lists. Its operations are spread
// over one source file per concern (path, notifications, bandwidth, checks,
// prints, prompts, procedures); everything runs on the run thread.
#include "fabrictests/dptunnelling/DPTunnelingTypes.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/DPTunnelingAdapter.h"
#include "fabrictests/setup/DPTunnelingRouter.h"
#include "fabrictests/setup/Setup.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VSEParamClass;
struct DPCheckContext;

// An adapter the DP router's search chose, and its DP_LOCAL_CAP.
struct DPAvailableAdapter
{
    std::uint8_t number;
    std::uint32_t localCap;
};

class DPTunneling
{
public:
    using sv = sv_wrapper;
    using CtsList = std::vector<CSafeString>;

    // Throws what the set-up's construction throws for an unknown set-up type.
    explicit DPTunneling(SETUP_TYPE setupType);
    ~DPTunneling();
    DPTunneling(const DPTunneling&) = delete;
    DPTunneling& operator=(const DPTunneling&) = delete;

    bool getDPAdaptersClean() const { return m_dpAdaptersClean; }
    void setDPAdaptersClean(bool clean) { m_dpAdaptersClean = clean; }
    // Throws "Router %s role is not found in the setup".
    DPTunnelingRouter* getDPRouter(SETUP_ROUTER_ROLE role) const;
    // getDPRouter, its failure told with the caller's text ("Could not find DP IN Router.").
    DPTunnelingRouter& requireDPRouter(SETUP_ROUTER_ROLE role, const char* missing) const;

    // Analyzer and trace control, on the primary analyzer.
    void initAnalyzer();
    void applyRecordingOptions(RecordDPTrace kind);
    void startTrace(RecordDPTrace kind);
    bool stopTrace(sv traceName);
    void closeAnalyzer(sv traceName);
    bool runScript(sv scriptName, VSEParamClass* params);
    // 0 when the variable cannot be read.
    int getScriptVar(sv name);
    // Empty when the variable cannot be read.
    std::vector<int> getScriptArray(sv name);
    void stopTraceAndAnalyzeMFDP(sv traceName, bool dpIn);

    // Rate, lane and bandwidth arithmetic (Gbps).
    double getGranularityValue(Granularity granularity) const;
    double getLinkRateGbps(DPLinkRate rate) const;
    std::uint8_t getLaneCountInt(DPLaneCount lanes) const;
    void calculateDPBandwidth(DPLinkRate rate, DPLaneCount lanes);
    double getActualDPBandwidth(double gbps) const;
    DPLinkRate getBandwidthSpeed(double gbps) const;
    DPLaneCount getBandwidthLanes(double gbps) const;
    CSafeString getLinkRateString(DPLinkRate rate) const;
    CSafeString getLaneCountString(DPLaneCount lanes) const;
    // Texts of register field values (4-bit fields).
    CSafeString getLinkRateString(std::uint8_t fieldValue) const;
    CSafeString getLaneCountString(std::uint8_t fieldValue) const;
    CSafeString getProtocolAdapterVersionString(std::uint8_t fieldValue) const;
    CSafeString getMaximalDPCDRevString(std::uint8_t fieldValue) const;

    // DP notification handling.
    void clearAndAckPackets();
    void delayAndCheckForPackets(std::uint32_t ms);

    // DP path set-up and teardown.
    void setupDPPath(MST mst, DP_CM cm, DP_BW_Allocation_Mode mode, DPLinkRate rate, DPLaneCount lanes);
    void exchangeDPCapabilities(MST mst, DP_CM cm, DP_BW_Allocation_Mode mode, DPPathAdapterNumbers adapters,
                                DPLinkRate rate, DPLaneCount lanes);
    void configurePathAdapters(DPPathAdapterNumbers adapters, NumDPPathsUp path);
    void enablePathAdapters(DPPathAdapterNumbers adapters);
    void tearDownDPPath(DPPathAdapterNumbers adapters, NumDPPathsUp path);
    std::uint8_t GetDPINNumLanes(DPPathAdapterNumbers adapters);
    // What the exchange of the pair of these two adapters wrote into the DP IN adapter's
    // DP_REMOTE_CAP, while that pair's path may be up; none without such an exchange.
    std::optional<std::uint32_t> exchangedDPInRemoteCap(std::uint8_t dpIn, std::uint8_t dpOut) const;

    // The bandwidth allocation handshake driven step by step.
    std::uint32_t completeHandshakeForTest(DPPathAdapterNumbers adapters, AllocateBW allocate);
    std::vector<DPLinkRate> getSupportedDPINLinkRates();
    void finalizeHandshakeAndVerifyBW(sv traceName, double allocatedGbps, DPPathAdapterNumbers adapters,
                                      NumDPPathsUp path);

    // Support queries, register prints and plug prompts.
    bool isTBT3Compatible(bool dpIn);
    bool IsDPBWAllocationModeSupported();
    void printDPINLocalCap();
    void printDPINRemoteCap();
    void printDPINStatus();
    void printDPINCommonCap();
    void printDPOUTLocalCap();
    void printDPOUTRemoteCap();
    void printDPOUTStatusCtrl();
    void printDPOUTCommonCap();
    void printAllDPRegisters();
    void promptConnectMonitor();
    void promptDisconnectMonitor();
    void promptConnectReferenceSink();
    void promptDisconnectReferenceSink();
    void promptDisconnectDPAdapter();
    void promptConnectDPAdapter(bool withMonitor);

    // Register checks.
    void verifyAfterConnectDPOUT();
    void verifyAfterConnectDPIN();
    int verifyConfigurationBitsDPOUT(sv testName);
    int verifyConfigurationBitsDPIN(sv testName);
    void tearDownPathAfterUnplug();
    void verifyDisconnectTearDownTunnelUponSinkCountZero(sv testName);
    void initDPLocalCapLaneCount();
    void verifyDPLocalCapLaneCount();
    void verifyBeforeDPINWithNothingAttached(EUSB4_Assertions requirement);
    void verifyBeforeConnectDPOUT(EUSB4_Assertions requirement);

    // Test initialisation and finish.
    void initTest(bool stopPlugEventProcessing);
    void initSingleEndpointTest();
    void initDevice3rdHopTest();
    void configureUSB4Link();
    void setTMUModeForDPTunneling(EDPTunnelingTMUMode mode);
    void finishTest(sv traceName);

    // DP compliance (CTS) and HDCP procedures.
    bool waitForInputAndHandleDPPlugs(CtsList& tests, std::vector<unsigned>& failedIndices);
    void runDPCTSTest(CtsList& tests);
    void verifyDPCTSDeviceServicesTestProceduresDPIN(bool tunnelOnly);
    void verifyDPCTSDeviceLinkServicesTestProceduresDPIN(bool tunnelOnly);
    void verifyDPCTSSourceIsochronousTransportServicesTestProceduresDPIN(bool tunnelOnly);
    void verifyDPCTSSourceDevicesFECTestProceduresDPIN(bool tunnelOnly);
    void verifyDPCTSSourceDevicesDSCTestProceduresDPIN(bool tunnelOnly);
    void verifyDPCTSSourceLTTPRTestProceduresDPIN(bool tunnelOnly);
    void verifyDPCTSSourceDeviceServicesTestProceduresDPOUT();
    void verifyDPCTSSourceDeviceLinkServicesTestProceduresDPOUT();
    void verifyDPCTSSourceIsochronousTransportServicesTestProceduresDPOUT();
    void verifyDPCTSSourceDevicesFECTestProceduresDPOUT();
    void verifyDPCTSSourceDevicesDSCTestProceduresDPOUT();
    void verifyDPCTSSourceDeviceEmbeddedLTTPRTestProceduresDPOUT();
    void verifyDPCTSSinkDeviceServicesTestProceduresDPOUT(bool tunnelOnly);
    void verifyDPCTSSinkDeviceLinkServicesTestProceduresDPOUT(bool tunnelOnly);
    void verifyDPCTSSinkIsochronousTransportServicesTestProceduresDPOUT(bool tunnelOnly);
    void verifyDPCTSSinkDevicesFECTestProceduresDPOUT(bool tunnelOnly);
    void verifyDPCTSSinkDevicesDSCTestProceduresDPOUT(bool tunnelOnly);
    void verifyDPCTSSinkDeviceEmbeddedLTTPRTestProceduresDPOUT(bool tunnelOnly);
    void verifyDPCTSSourceDeviceHDCP1AReceiver();
    void verifyDPCTSSourceDeviceHDCP1BRepeater();
    void verifyDPCTSSourceDeviceHDCP2CTransmitter();
    void verifyDPCTSLTTPRTests(bool dpIn);
    void runHDCPTestForDPIN();
    void runHDCPTestForDPOUT();

    // Sink count, pairing, MFDP, MST, LTTPR and default-value procedures.
    void verifyConnectTearDownTunnelUponSinkCountZero(sv testName);
    void verifyPairUponMonitorConnectToDPDongle();
    void verifyPairUponMonitorConnectToDPDongleMFDP(bool dpIn);
    void verifyMST(sv part, sv linkConfiguration, sv monitors, bool dpIn);
    void verifyDisableMST(sv testName);
    void verifyLTTPRTBT3Compatible(sv testName);
    void verifyDefaultValuesDPIN();
    void verifyDefaultValuesDPOUT();

    // Bandwidth allocation mode procedures.
    void setupDPPathForDPBWAllocationModeTest(DPPathAdapterNumbers adapters, std::uint8_t groupId,
                                              double estimatedGbps, Granularity granularity, NumDPPathsUp path,
                                              double& requestedGbps, AllocateBW allocate);
    double verifySuccessfulSingleStreamFullBandwidth(sv testName);
    void verifySuccessfulSingleStream75PercentBandwidth(sv testName, double firstRequest);
    double verifyFailureSingleStream(sv testName);
    void verifyTwoStreamsDifferentGroups(sv testName, double firstRequest, double secondRequest);
    void verifyTwoStreamsSameGroup(sv testName, double firstRequest, double secondRequest);

    // Tunnel-specific DPCD registers and clock sync.
    std::vector<std::uint8_t> ParseDPCDRegisters();
    void verifyTunnelSpecificDPCDRegisters();
    void verifyDPClockSync(sv traceName);

    static CSafeString ANALYZER_FILES_PATH;
    static const CSafeString DP_ANALYZER_REC_OPTIONS_FILE_AUX;
    static const CSafeString DP_ANALYZER_REC_OPTIONS_FILE_MAIN;
    static const CSafeString DP_ANALYZER_REC_OPTIONS_FILE_ALL;
    static const CSafeString DP_ANALYZER_REC_OPTIONS_FILE_SWLI;
    static const CSafeString DP_ANALYZER_REC_OPTIONS_FILE_CLOCK_SYNC;
    static const CSafeString ANALYZER_SCRIPT_FILE;
    static const std::uint16_t DP_OUT_CMH_TIME_OUT_MS;
    static const std::uint16_t DP_IN_CAP_READ_DONE_TIME_OUT_MS;

    TestAnalyzer m_analyzer;
    bool m_analyzerInitialized;
    bool m_firstPathUp;
    bool m_secondPathUp;
    bool m_dpAdaptersClean;
    bool m_testInitialized;
    bool m_bwAllocationModeEnabled;
    bool m_continueOnReadDoneTimeout;
    double m_maxTunnelingBandwidth;
    double m_dpBandwidth;
    // What a pair's capability exchange wrote into its DP IN adapter's DP_REMOTE_CAP: the DP OUT
    // adapter's local capability, its link rate and lane count lowered to what the link carries.
    // Kept, by pair, from the exchange to the teardown of that pair's path, or until another
    // exchange writes the same DP IN adapter.
    struct DPExchangedCapability
    {
        std::uint8_t dpIn;
        std::uint8_t dpOut;
        std::uint32_t dpInRemoteCap;
    };
    std::array<std::optional<DPExchangedCapability>, 2> m_exchangedCaps;
    Setup m_setup;
    std::vector<std::unique_ptr<DPTunnelingRouter>> m_dpRouters;
    SETUP_ROUTER_ROLE m_dpInRouterRole;
    SETUP_ROUTER_ROLE m_dpOutRouterRole;
    SETUP_ROUTER_ROLE m_dfpRouterRole;
    SETUP_ROUTER_ROLE m_ufpRouterRole;

    CtsList m_ctsSourceDeviceServicesDPIN;
    CtsList m_ctsSourceDeviceServicesDPINTunnelOnly;
    CtsList m_ctsSourceDeviceServicesDPOUT;
    CtsList m_ctsSourceLinkServicesDPIN;
    CtsList m_ctsSourceLinkServicesDPINTunnelOnly;
    CtsList m_ctsSourceLinkServicesDPOUT;
    CtsList m_ctsSourceIsochronousDPIN;
    CtsList m_ctsSourceIsochronousDPINTunnelOnly;
    CtsList m_ctsSourceIsochronousDPOUT;
    CtsList m_ctsSourceFECDPIN;
    CtsList m_ctsSourceFECDPINTunnelOnly;
    CtsList m_ctsSourceFECDPOUT;
    CtsList m_ctsSourceDSCDPIN;
    CtsList m_ctsSourceDSCDPINTunnelOnly;
    CtsList m_ctsSourceDSCDPOUT;
    CtsList m_ctsSourceLTTPRDPIN;
    CtsList m_ctsSourceLTTPRDPINTunnelOnly;
    CtsList m_ctsSourceEmbeddedLTTPRDPOUT;
    CtsList m_ctsSinkDeviceServicesDPOUT;
    CtsList m_ctsSinkDeviceServicesDPOUTTunnelOnly;
    CtsList m_ctsSinkLinkServicesDPOUT;
    CtsList m_ctsSinkLinkServicesDPOUTTunnelOnly;
    CtsList m_ctsSinkIsochronousDPOUT;
    CtsList m_ctsSinkIsochronousDPOUTTunnelOnly;
    CtsList m_ctsSinkFECDPOUT;
    CtsList m_ctsSinkFECDPOUTTunnelOnly;
    CtsList m_ctsSinkDSCDPOUT;
    CtsList m_ctsSinkDSCDPOUTTunnelOnly;
    CtsList m_ctsSinkEmbeddedLTTPRDPOUT;
    CtsList m_ctsSinkEmbeddedLTTPRDPOUTTunnelOnly;
    CtsList m_ctsLTTPRDPIN;
    CtsList m_ctsLTTPRDPOUT;
    CtsList m_ctsHDCP1AReceiver;
    CtsList m_ctsHDCP1BRepeater;
    CtsList m_ctsHDCP2CTransmitter;

private:
    // One CTS procedure: heading, path, the list the answer chooses, verdict, teardown.
    void runCtsProcedure(const char* heading, unsigned separator, bool emptyLineAfter, bool flushAfterSetup,
                         const CtsList& list);
    // The lane adapter of a DP router on the tested link.
    std::uint8_t laneAdapterOf(DPTunnelingRouter& router);
    // What the register checks of one adapter need from the fixture.
    DPCheckContext checkContext(DPTunnelingRouter& router, std::uint8_t adapter, EUSB4_Assertions requirement,
                                bool dpIn);
    // Waits for the source's DP_BW notification, judges where it came from and completes the
    // handshake; returns ADP_DP_CS_8 as the handshake (or, without a notification, a read) found it.
    std::uint32_t awaitFirstBWRequestWith(DPTunnelingRouter& dpIn, DPPathAdapterNumbers adapters, std::uint8_t adapter,
                                          AllocateBW allocate);
    // The request check of the bandwidth procedures: DPME, DR, a request above 0 and within the estimate.
    void checkBWRequest(std::uint8_t adapter, std::uint32_t cs8, double estimateCompared, std::uint32_t estimateShown,
                        double estimateGbps, double granularityGbps, double* requestedGbps);
    // The DPCD registers of bandwidth allocation mode (0xE0020 on) in the operator's dump.
    void verifyBandwidthDPCD(const DPTunnelingAdapter& adapter, const std::vector<std::uint8_t>& dump, bool alpm);
    // The DP IN adapter of a pair for the handshake; another pair throws "%s: Invalid DP IN Adapter under test: %u".
    DPTunnelingAdapter& bwAdapterOf(DPTunnelingRouter& router, DPPathAdapterNumbers adapters,
                                    const char* operation) const;
    // Runs the script on the trace just saved and logs `verified` when it passes; without a trace
    // logs `notVerified` with the abort status.
    void verifyInTrace(bool traced, const char* announce, const char* script, VSEParamClass* params,
                       const char* verified, const char* notVerified);
    // Runs the sink count script on the trace just saved, or says why it cannot.
    void verifySinkCountZeroInTrace(bool traced);
    void tearDownBWPath(const char* text, DPPathAdapterNumbers adapters, NumDPPathsUp path);
    void runHDCPIterations(bool dpIn);
    // The router's search for an available DP IN or DP OUT adapter and that adapter's
    // DP_LOCAL_CAP; a DP IN adapter's resource is given back. Throws `missing` when none is found.
    DPAvailableAdapter lookAtAvailableAdapter(DPTunnelingRouter& router, bool dpIn, const char* missing);
    std::uint32_t availableAdapterLocalCap(bool dpIn);
};
