// The lane initialisation script's findings as TD 4.005's verdicts: training
// sets with and without Lane Bonding Target, the state machines of phases 3
// to 5, and the port's answering write to its partner's LRD Tuning.
#include "fabrictests/logical/LaneInitialization.h"

#include "fabrictests/logical/LogicalLayer.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <vector>

namespace lane_init_trace {

// Lane bonding sets LBT in the training sets of the training that bonds the lanes.
constexpr auto REQ_LBT_SET_WHEN_BONDING = static_cast<EUSB4_Assertions>(416);
constexpr const char* kPassed = "Test passed";
constexpr const char* kRxLane0 = "State machine checks failed for Phase 5 RX lane 0.  State machine stopped at:  %s\n";
constexpr const char* kRxLane1 = "State machine checks failed for Phase 5 RX lane 1.  State machine stopped at:  %s\n";
constexpr const char* kRxLane2 = "State machine checks failed for Phase 5 RX lane 2.  State machine stopped at:  %s\n";
constexpr const char* kTxLane0 = "State machine checks failed for Phase 5 TX lane 0.  State machine stopped at:  %s\n";
constexpr const char* kTxLane1 = "State machine checks failed for Phase 5 TX lane 1.  State machine stopped at:  %s\n";
constexpr const char* kTxLane2 = "State machine checks failed for Phase 5 TX lane 2.  State machine stopped at:  %s\n";

struct PhaseState
{
    const char* variable;
    const char* failure;
};

int Count(TestAnalyzer& analyzer, const char* name)
{
    int value = 0;
    analyzer.getScriptVariable(name, value, ANALYZER_PRIMARY);
    return value;
}

void CheckState(TestAnalyzer& analyzer, const PhaseState& state)
{
    CSafeString text;
    analyzer.getScriptVariableString(state.variable, text, ANALYZER_PRIMARY);
    if (std::string_view(text.get()) != kPassed)
        Log().Fail(state.failure, text.get());
}

void CheckPhases3And4(TestAnalyzer& analyzer)
{
    CSafeString state;
    analyzer.getScriptVariableString("LLState", state, ANALYZER_PRIMARY);
    if (std::string_view(state.get()) != kPassed)
        Log().Write(TEST_STATUS_FAIL, "State machine checks for Phase 3 and Phase 4 failed.  Stopped at state: %s",
                    state.get());
}

void CheckTrainingSets(TestAnalyzer& analyzer, bool bothLanes)
{
    const int ts1Lbt0 = Count(analyzer, "CountTS1LBT0");
    const int ts1Lbt1 = Count(analyzer, "CountTS1LBT1");
    const int ts2Lbt0 = Count(analyzer, "CountTS2LBT0");
    const int ts2Lbt1 = Count(analyzer, "CountTS2LBT1");
    Log().Info("UUT TS1/TS2 packets found:\n\tTS1 (LBT=0):%d\n\tTS1 (LBT=1):%d\n\tTS2 (LBT=0):%d\n\tTS2 (LBT=1):%d\n",
               ts1Lbt0, ts1Lbt1, ts2Lbt0, ts2Lbt1);
    if (ts1Lbt0 == 0)
        Log().Write(TEST_STATUS_FAIL, "No TS1s found\n");
    if (ts2Lbt0 == 0)
        Log().Write(TEST_STATUS_FAIL, "No TS2s found\n");
    if (!bothLanes)
        return;
    if (ts1Lbt1 == 0) {
        Log().Write(TEST_STATUS_FAIL, "Trace did not contain TS1s with LBT=1\n");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_LBT_SET_WHEN_BONDING);
    }
    if (ts2Lbt1 == 0) {
        Log().Write(TEST_STATUS_FAIL, "Trace did not contain TS2s with LBT=1\n");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_LBT_SET_WHEN_BONDING);
    }
}

// Phase 5 per lane and direction; the third lane of an asymmetric Gen 4 link has variables of its own.
std::vector<PhaseState> Phase5States(const SetupAdapter::TargetLinkMode& mode)
{
    if (mode.speed != SetupAdapter::TARGET_SPEED_GEN4) {
        std::vector<PhaseState> states{{"RxAddrStateLane0", kRxLane0}, {"TxAddrStateLane0", kTxLane0}};
        if (mode.width == SetupAdapter::TARGET_WIDTH_X2) {
            states.push_back({"RxAddrStateLane1", kRxLane1});
            states.push_back({"TxAddrStateLane1", kTxLane1});
        }
        return states;
    }
    if (mode.asymmetry == SetupAdapter::TARGET_ASYMMETRIC_3TX)
        return {{"RxAddrStateLane0", kRxLane0},
                {"TxAddrStateLane0", kTxLane0},
                {"TxAddrStateLane1", kTxLane1},
                {"TxAddrStateLane2", kTxLane2}};
    if (mode.asymmetry == SetupAdapter::TARGET_ASYMMETRIC_3RX)
        return {{"RxAddrStateLane0", kRxLane0},
                {"RxAddrStateLane1", kRxLane1},
                {"RxAddrStateLane2", kRxLane2},
                {"TxAddrStateLane0", kTxLane0}};
    return {{"RxAddrStateLane0", kRxLane0},
            {"RxAddrStateLane1", kRxLane1},
            {"TxAddrStateLane0", kTxLane0},
            {"TxAddrStateLane1", kTxLane1}};
}

} // namespace lane_init_trace

void TD_4_5_VSE_checks(LogicalLayer& fixture, const SetupAdapter::TargetLinkMode& mode)
{
    using namespace lane_init_trace;
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    const bool gen23 = mode.speed == SetupAdapter::TARGET_SPEED_GEN2 || mode.speed == SetupAdapter::TARGET_SPEED_GEN3;
    if (gen23)
        CheckTrainingSets(analyzer, mode.width == SetupAdapter::TARGET_WIDTH_X2);
    if (gen23 || mode.speed == SetupAdapter::TARGET_SPEED_GEN4) {
        CheckPhases3And4(analyzer);
        for (const PhaseState& state : Phase5States(mode))
            CheckState(analyzer, state);
    }
    Router& rut = fixture.m_setup.getRouter(fixture.m_rutRole);
    // The major version is the low byte.
    if ((rut.readUSB4Version(true) & 0xFF) > 1) {
        int found = 0;
        analyzer.getScriptVar("foundLRDTuning", found, ANALYZER_PRIMARY);
        if (found == 0)
            Log().Write(TEST_STATUS_FAIL, "No Write Command from the PUT to the LRD Tuning SB register was found in the trace.");
        else
            Log().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS,
                        "Verified that PUT sent a Write Command to LRD Tuning in response to Link Partner's Write Command.");
    }
}
