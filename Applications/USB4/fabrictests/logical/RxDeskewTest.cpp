// TD 4.043: the router under test receives a dual-lane link whose lanes the exerciser skews,
// lane 0 ahead and then lane 1 ahead, five times each. On DFP set-ups the test enables DBE
// reporting, bonds the lanes and reads the Logical Layer Errors after the skew (a DBE fails
// 517); the DFP file set has no script, and the finish skips the validation (the test has
// judged the DFP itself), with a warning. On the UFP set-up the script's variables carry the
// product's LANE_ADP_CS_2, judged without a requirement.
#include "fabrictests/logical/ExerciserPort.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/UfpDeskewRead.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>

namespace td_4_043 {

// A De-skew Buffer Error reported for a skew the receiver must take out.
constexpr auto REQ_NO_DESKEW_ERROR = static_cast<EUSB4_Assertions>(517);
constexpr const char* kDbeEnable = "Logical Layer Errors Enable DBE";
constexpr const char* kErrors = "Logical Layer Errors";
constexpr linkfields::Field kErrorField{0x7F, 0};
constexpr linkfields::Field kDbeEnableBit = linkfields::FlagAt(20);
constexpr int kRepetitions = 5;
constexpr auto kSkewSettle = std::chrono::seconds(5);
constexpr unsigned kDeskewPauseTimeoutMs = 60000;
constexpr const char* kDeskewRule = "=========================================\n";
constexpr const char* kDfpUnscripted =
    "No verification script judges the DFP trace: the test judged the router's LANE_ADP_CS_2 itself.";

ExerciserFiles gDeskewDfpFiles{"", "TD 4.043", "TD.4.43\\TD.4.43 host.usb4g", "TD.4.43.rec", 0};
ExerciserFiles gDeskewUfpFiles{"TD.4.043.vse", "TD 4.043", "TD.4.43\\TD.4.43 dev.usb4g", "TD.4.43.rec", 0};

const ExerciserTestInfo kRxDeskewTest =
    LogicalLayerExerciserTest("TD 4.043 Gen 2/3 RX Deskew Test", "TD 4.043", TestSpeed::Gen3Max);

ZelLogger& DeskewLog() { return *CAppState::Log(); }

void LogLaneErrors(unsigned adapter, unsigned address, std::uint32_t value)
{
    DeskewLog().Info("Lane 0 Adapter %u Lane Capability Address 0x%X  Response Data = 0x%08X", adapter, address,
                     value);
}

// The enable bit's line: a failure without a requirement when it did not stick.
void CheckDbeEnabled(std::uint32_t value)
{
    if (kDbeEnableBit.get(value) != 0)
        LogPass("%s field set in read response.", kDbeEnable);
    else
        DeskewLog().Fail("%s field not set in read response.", kDbeEnable);
}

} // namespace td_4_043

UfpDeskewRead ReadUfpDeskew(Tests& fixture, std::uint32_t status)
{
    UfpDeskewRead read;
    read.status = status;
    if (status != 0)
        return read;
    const TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    analyzer.getScriptVariable("adapterNum", read.adapterNum, ANALYZER_PRIMARY);
    analyzer.getScriptVariable("laneCapAddress", read.laneCapAddress, ANALYZER_PRIMARY);
    analyzer.getScriptVariable("registerValue", read.registerValue, ANALYZER_PRIMARY);
    CSafeString step;
    analyzer.getScriptVariableString("testStep", step, ANALYZER_PRIMARY);
    read.testStep = step.std_string();
    return read;
}

bool JudgeUfpDeskew(const UfpDeskewRead& read)
{
    using namespace td_4_043;
    if (read.status != 0) {
        DeskewLog().Fail("Unable to verify trace data.");
        return false;
    }
    if (read.testStep != "Test Complete") {
        DeskewLog().Fail("Did not find read of ADP_CS_2 in trace after lane bonding.");
        return false;
    }
    LogLaneErrors(static_cast<unsigned>(read.adapterNum), static_cast<unsigned>(read.laneCapAddress + 2),
                  static_cast<std::uint32_t>(read.registerValue));
    const auto value = static_cast<std::uint32_t>(read.registerValue);
    CheckDbeEnabled(value);
    const std::uint32_t errors = kErrorField.get(value);
    if (errors != 0)
        DeskewLog().Fail("%s reported (0x%x)", kErrors, errors);
    else
        LogPass("%s field verified (0x%x)", kErrors, 0u);
    return kDbeEnableBit.get(value) != 0 && errors == 0;
}

void DFPDeskewError(LogicalLayer& fixture)
{
    using namespace td_4_043;
    const PortLanes port = FindPortLanes(fixture);
    const std::string route = port.route.std_string();
    const auto address = static_cast<std::uint16_t>(port.capability + linkfields::LANE_CS_2);
    const std::uint32_t before = linkfields::ReadPort(route, port.lane0, address);
    DeskewLog().Info("Enable field (%s) for Lane 0\n", kDbeEnable);
    linkfields::WritePortDword(route, port.lane0, address, kDbeEnableBit.put(before, 1));
    bondLanes(fixture.m_setup.m_setupType, route);
    DeskewLog().Info("Sleeping 5 seconds\n");
    FlushOutput(true);
    Clock::sleep_for(kSkewSettle);
    fixture.runExerciserPauseTagDFP(1, kDeskewPauseTimeoutMs);
    const std::uint32_t value = linkfields::ReadPort(route, port.lane0, address);
    LogLaneErrors(port.lane0, address, value);
    CheckDbeEnabled(value);
    const std::uint32_t errors = kErrorField.get(value);
    if (linkfields::kErrorDbe.get(value) != 0) {
        DeskewLog().Fail("%s reported (0x%x)", kErrors, errors);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_NO_DESKEW_ERROR);
    } else {
        LogPass("%s field verified (0x%x)", kErrors, errors);
    }
    linkfields::WritePortField(route, port.lane0, address, linkfields::kErrorEnables, 0);
    linkfields::ReadPort(route, port.lane0, address);
    fixture.runExerciserResumeDFP();
    FlushOutput(true);
}

extern "C" bool TD_4_43_RxDeskewTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                     std::uint64_t)
{
    using namespace td_4_043;
    return RunExerciserTest(kRxDeskewTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = !(test.setupType() == EX_HOST_DFP1 || test.setupType() == EX_HUB_DFP1);
        ExerciserFiles& files = ufp ? gDeskewUfpFiles : gDeskewDfpFiles;
        for (unsigned ahead = 0; ahead < 2; ++ahead) {
            DeskewLog().Info("\n\n%s", kDeskewRule);
            DeskewLog().Info("Iteration Lane %d skewed ahead of Lane %d\n", static_cast<int>(ahead),
                             static_cast<int>(1 - ahead));
            DeskewLog().Info("%s", kDeskewRule);
            test.exerciser.SetIterationLaneOnly(TD_4_43, static_cast<unsigned char>(ahead));
            for (int repetition = 1; repetition <= kRepetitions; ++repetition) {
                test.checkAbort("Test Aborted by user.");
                DeskewLog().Info("\n%s", kDeskewRule);
                DeskewLog().Info("Repetition %d of %d\n", repetition, kRepetitions);
                DeskewLog().Info("%s", kDeskewRule);
                files.m_runName =
                    ufp ? CFormattedString("TD 4.043 Lane %u skewed ahead UFP rep %d", ahead, repetition).Text()
                        : CFormattedString("TD 4.043 Lane %u skewed ahead DFP rep %d", ahead, repetition).Text();
                test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2),
                          MakeEnumParams({0, 0, 2, 0, 0, 0, 0, 1, 0}), RunOnLanes::Lane0, nullptr,
                          AbortExerciser::Yes, [&test, &files] {
                              DFPDeskewError(static_cast<LogicalLayer&>(test.fixture));
                              // The finish saves the trace and runs no script; the run ends in it.
                              DeskewLog().Warning("%s", kDfpUnscripted);
                              files.m_skipValidation = 1;
                          }});
                files.m_skipValidation = 0;
                if (ufp)
                    JudgeUfpDeskew(ReadUfpDeskew(test.fixture, test.ufpStatus()));
                test.endRun("TD 4.043");
            }
        }
    });
}
