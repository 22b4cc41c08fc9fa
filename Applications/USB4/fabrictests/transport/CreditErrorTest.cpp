// TD 5.009: the product handles credit errors on a path with dedicated flow control, then on one
// with shared buffering; the exerciser provokes them and the verification script judges them.
// Below a downstream facing port the test sends packets into the product round a loopback path
// while the exerciser is paused; on a hub's upstream facing port the include file names the
// iteration, and the shared one is skipped where the script found no shared buffering.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/transport/CreditErrorIterations.h"
#include "fabrictests/transport/ExerciserLoopback.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>

namespace td_5_009 {

constexpr const char* kShortName = "TD 5.009";
constexpr unsigned short kRing = 1;
constexpr unsigned kPackets = 3;
constexpr unsigned short kPacketBytes = 8;
constexpr auto kBetweenPackets = std::chrono::seconds(1);
constexpr const char* kRule = "================================\n";

ExerciserFiles gUfpFiles{"TD.5.009.vse", kShortName, "TD.5.009\\TD.5.009 dev.usb4g", "TD.5.009.rec", 0};
ExerciserFiles gDfpFiles{"TD.5.009.vse", kShortName, "TD.5.009\\TD.5.009 host.usb4g", "TD.5.009.rec", 0};

ExerciserTestInfo CreditErrorInfo()
{
    ExerciserTestInfo info{"TD 5.009 Credit Error Test", kShortName, &MakeTestsFixture, {EX_HUB_UFP2}};
    info.verboseNote = false;
    return info;
}

const ExerciserTestInfo kTest = CreditErrorInfo();

// The DFP traffic phase; false when the port cannot take the iteration (no shared buffering).
bool RunCreditErrorTraffic(Tests& fixture, FLOW_CONTROL flowControl)
{
    ExerciserLoopback loopback(fixture);
    if (flowControl == FLOW_CONTROL_SHARED) {
        const std::uint32_t capable = linkfields::kSharedBufferingCapable.get(
            linkfields::ReadPort(loopback.route().std_string(), loopback.port(), linkfields::ADP_CS_3));
        if (capable == 0) {
            ConfigLog().Info(kSkipSharedFormat, 0u);
            return false;
        }
    }
    loopback.setUp(flowControl, FORCE_TEST_CREDITS_1);
    ConfigLog().Info("");
    ConfigLog().Info("Sending %d HI tunneled packets...", static_cast<int>(kPackets));
    ConfigLog().Info("");
    HALClearRxRing(kRing);
    for (unsigned packet = 1; packet <= kPackets; ++packet) {
        ConfigLog().Info("Packet %d...", static_cast<int>(packet));
        HALSendUSB4HostInterfaceTunneledPacket(kRing, kPacketBytes, INCREMENTAL_DOUBLEWORD, false, nullptr, false,
                                               static_cast<EUSB4ControlProtocol>(13),
                                               static_cast<EUSB4ControlProtocol>(1));
        if (packet == kPackets)
            break;
        ConfigLog().Info("Sleeping for 1 second");
        FlushOutput(true);
        Clock::sleep_for(kBetweenPackets);
        FlushOutput(true);
    }
    FlushOutput(true);
    fixture.runExerciserResumeDFP();
    ConfigLog().Info("");
    loopback.tearDown();
    return true;
}

} // namespace td_5_009

extern "C" bool TD_5_009_CreditErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                         std::uint64_t)
{
    using namespace td_5_009;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = test.ufp();
        ExerciserFiles& files = ufp ? gUfpFiles : gDfpFiles;
        SharedIterationGate gate;
        for (const FlowControlIteration& iteration : kFlowControlIterations) {
            test.announce(std::string("\n") + kRule,
                          CFormattedString("Flow control iteration:  %s\n", iteration.name).Text(), kRule);
            files.m_runName = CFormattedString("TD 5.009 %s %s", ufp ? "UFP" : "DFP", iteration.name).Text();
            VSEParamClass params;
            params.Add("flowControlParam", static_cast<int>(iteration.flowControl));
            const SETUP_TYPE type = test.setupType();
            if (type == EX_HUB_UFP2) {
                if (gate.skips(iteration))
                    continue;
                test.exerciser.SetIterationFlowControl(TD_5_009, iteration.ifc, iteration.efc, iteration.ise,
                                                       iteration.ese);
                test.run({files, {}, {}, RunOnLanes::BothLanes, &params});
                if (iteration.flowControl == FLOW_CONTROL_DEDICATED)
                    gate.judge(ReadSharedBufferingVariables(test.fixture.m_testAnalyzer));
                continue;
            }
            test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), MakeEnumParams({0, 0, 0, 0, 0, 0, 0, 1, 0}),
                      RunOnLanes::BothLanes, &params, AbortExerciser::Yes, [&test, &iteration] {
                          if (!RunCreditErrorTraffic(test.fixture, iteration.flowControl))
                              test.leaveRunUnfinished();
                      }});
        }
    });
}
