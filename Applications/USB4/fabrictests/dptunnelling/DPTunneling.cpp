// The fixture's life, its routers by role and its analyzer and trace control.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPCtsLists.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerTypes.h"
#include "tracelink/manager/AnalyzersManager.h"

// Shared by all fixtures and filled by initAnalyzer, which must therefore run before a recording
// path is built.
CSafeString DPTunneling::ANALYZER_FILES_PATH;
const CSafeString DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_AUX("DPTunnelAuxOnly.rec");
const CSafeString DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_MAIN("DPTunnelMainOnly.rec");
const CSafeString DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_ALL("DPTunnelAll.rec");
const CSafeString DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_SWLI("DPTunnelSWLI.rec");
const CSafeString DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_CLOCK_SYNC("DPTunnelClockSync.rec");
const CSafeString DPTunneling::ANALYZER_SCRIPT_FILE("validateTimeSyncHandshake.vse");
const std::uint16_t DPTunneling::DP_OUT_CMH_TIME_OUT_MS = 50;
const std::uint16_t DPTunneling::DP_IN_CAP_READ_DONE_TIME_OUT_MS = 5000;

namespace {

// The recording-options file of a trace kind; 3 and anything above 5 name none.
const CSafeString* RecordingFileOf(RecordDPTrace kind)
{
    switch (kind) {
    case AuxOnly: return &DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_AUX;
    case MainOnly: return &DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_MAIN;
    case All: return &DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_ALL;
    case SWLI: return &DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_SWLI;
    case ClockSync: return &DPTunneling::DP_ANALYZER_REC_OPTIONS_FILE_CLOCK_SYNC;
    }
    return nullptr;
}

// Joins folder and file name as they are, adding no separator. An invalid kind throws with the
// caller's operation name in the text.
CSafeString RecordingPath(const char* operation, RecordDPTrace kind)
{
    const CSafeString* file = RecordingFileOf(kind);
    if (file == nullptr)
        DoThrow<ZelRunTimeException>("%s: Invalid Recording Configuration: %u", operation, unsigned(kind));
    return DPTunneling::ANALYZER_FILES_PATH + *file;
}

// Callback handed to the analyzer with each recording request. It captures nothing, so it does not
// depend on the fixture's lifetime.
std::function<void()> ClearRing()
{
    return [] { HALClearAndAckRxRing(); };
}

} // namespace

// The four roles start as ROLE_HOST_UUT only as placeholders; initTest replaces them from its
// table. No DP router exists until then, so a lookup by role throws.
DPTunneling::DPTunneling(SETUP_TYPE setupType)
    : m_analyzer(ANALYZER_LECROY), m_analyzerInitialized(false), m_firstPathUp(false), m_secondPathUp(false),
      m_dpAdaptersClean(true), m_testInitialized(false), m_bwAllocationModeEnabled(false),
      m_continueOnReadDoneTimeout(false), m_maxTunnelingBandwidth(0), m_dpBandwidth(0), m_setup(setupType),
      m_dpInRouterRole(ROLE_HOST_UUT), m_dpOutRouterRole(ROLE_HOST_UUT), m_dfpRouterRole(ROLE_HOST_UUT),
      m_ufpRouterRole(ROLE_HOST_UUT)
{
    BuildCtsLists(*this);
}

// The routers refer to routers of the set-up: they go first, as the members' order makes them.
DPTunneling::~DPTunneling() { m_dpRouters.clear(); }

// Never returns null: an absent role throws. The pointer stays owned by m_dpRouters and dangles
// once an initialiser or the destructor clears that list.
DPTunnelingRouter* DPTunneling::getDPRouter(SETUP_ROUTER_ROLE role) const
{
    for (const auto& router : m_dpRouters)
        if (router->m_role == role)
            return router.get();
    DoThrow<ZelRunTimeException>("Router %s role is not found in the setup", Setup::RouterRoleString(role));
}

DPTunnelingRouter& DPTunneling::requireDPRouter(SETUP_ROUTER_ROLE role, const char* missing) const
{
    for (const auto& router : m_dpRouters)
        if (router->m_role == role)
            return *router;
    DoThrow<ZelRunTimeException>("%s", missing);
}

void DPTunneling::initAnalyzer()
{
    // Refreshed on every call, even when the analyzer is already initialised and the rest is
    // skipped.
    ANALYZER_FILES_PATH = AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY);
    if (m_analyzerInitialized)
        return;
    m_analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE);
    // Set only after initialisation returns, so a throw leaves it false and finishTest does not
    // try to close the analyzer.
    m_analyzerInitialized = true;
}

// The path is built before the analyzer is called, so a kind without a file throws and leaves the
// recording options untouched.
void DPTunneling::applyRecordingOptions(RecordDPTrace kind)
{
    m_analyzer.applyRecordingOptions(RecordingPath("applyRecordingOptions", kind), ClearRing(), ANALYZER_PRIMARY);
}

void DPTunneling::startTrace(RecordDPTrace kind)
{
    m_analyzer.startAnalyzer(RecordingPath("startTrace", kind), ClearRing(), ANALYZER_PRIMARY);
}

// Saves the trace but keeps the analyzer and its script engine, so that scripts can run on the
// trace afterwards. The result is what verifyInTrace takes as traced.
bool DPTunneling::stopTrace(sv traceName)
{
    DPLog().Info("Stopping Analyzer and Saving Trace...");
    FlushOutput(true);
    return m_analyzer.stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY);
}

// Stops and saves first, then releases the script engine, then the analyzer it belongs to. The
// stop result is ignored, so the release goes ahead without a trace. No script can run after this
// until initAnalyzer is called again.
void DPTunneling::closeAnalyzer(sv traceName)
{
    m_analyzer.stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY);
    m_analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
    m_analyzer.releaseAnalyzer();
    m_analyzerInitialized = false;
}

bool DPTunneling::runScript(sv scriptName, VSEParamClass* params)
{
    return m_analyzer.runScriptForTest(m_setup.m_setupType, scriptName, params, ANALYZER_PRIMARY);
}

// A result of 0 can mean a variable that holds 0 or one that could not be read; callers cannot
// tell them apart.
int DPTunneling::getScriptVar(sv name)
{
    int value = 0;
    return m_analyzer.getScriptVar(name, value, ANALYZER_PRIMARY) ? value : 0;
}

std::vector<int> DPTunneling::getScriptArray(sv name)
{
    std::vector<int> values;
    m_analyzer.getScriptArray(name, values, ANALYZER_PRIMARY);
    return values;
}

void DPTunneling::verifyInTrace(bool traced, const char* announce, const char* script, VSEParamClass* params,
                                const char* verified, const char* notVerified)
{
    // Without a trace there is nothing for the script to judge, so the check ends with the abort
    // status instead of a pass.
    if (!traced) {
        DPLog().Write(TEST_STATUS_ABORT, "%s", notVerified);
        FlushOutput(true);
        return;
    }
    DPLog().Info("%s", announce);
    FlushOutput(true);
    // Only a pass is logged here. When the script returns false this method adds no message and,
    // returning void, does not tell its caller.
    if (runScript(script, params))
        DPPass("%s", verified);
    FlushOutput(true);
}

// Stops the trace itself, so it must be called while recording and not after stopTrace. The
// analyzer stays open for the script and for finishTest.
void DPTunneling::stopTraceAndAnalyzeMFDP(sv traceName, bool dpIn)
{
    if (!m_analyzer.stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY)) {
        DPLog().Write(TEST_STATUS_ABORT, "Failed to get trace from analyzer. MFDP Enable was not verified.");
        FlushOutput(true);
        return;
    }
    // The expected bit depends on the sending side: dpIn true expects 0 from the DP IN adapter,
    // false expects 1 from DP OUT. The same value goes into the messages and to the script.
    const unsigned enable = dpIn ? 0 : 1;
    const char* side = dpIn ? "DP IN" : "DP OUT";
    DPLog().Info("Verifying that %s Adapter sent a SET_CONFIG Packet of Type SET_MFDP with MFDP Enable set to %ub...",
                 side, enable);
    FlushOutput(true);
    VSEParamClass params;
    // The name has to match the one the script reads, and params must outlive runScript because
    // only its address is passed.
    params.Add("requiredEnableBit", static_cast<int>(enable));
    if (runScript("DPTunnelMFDP.vse", &params))
        DPPass("Verified that %s Adapter send a SET_CONFIG Packet of Type SET_MFDP with MFDP Enable set to %ub.", side,
               enable);
    FlushOutput(true);
}
