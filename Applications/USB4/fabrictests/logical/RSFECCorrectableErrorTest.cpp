// TD 4.039: a router corrects RS-FEC blocks with correctable errors without reporting an RS-FEC
// decoder error: after the exerciser has sent such blocks, the RDE bit of the Logical Layer
// Errors of its lane adapter towards the exerciser is 0.
#include "fabrictests/logical/ExerciserPort.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/Tests.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "procedures/internal/LinkFields.h"

namespace td_4_039 {

// Blocks with correctable errors are corrected, not reported as decoder errors.
constexpr auto REQ_RSFEC_CORRECTED = static_cast<EUSB4_Assertions>(462);
constexpr const char* kRde = "Logical Layer Errors RDE";
constexpr linkfields::Field kRdeBit = linkfields::FlagAt(5);

ExerciserFiles gRsFecDfpFiles{"TD.4.039_DFP.vse", "TD 4.039 DFP ", "TD.4.39\\TD.4.39 host.usb4g", "TD.4.39.rec", 0};
ExerciserFiles gRsFecUfpFiles{"TD.4.039_UFP.vse", "TD 4.039 UFP", "TD.4.39\\TD.4.39 dev.usb4g", "TD.4.39.rec", 0};

const ExerciserTestInfo kRsFecTest =
    LogicalLayerExerciserTest("TD 4.039 Gen 2/3 RS-FEC Correctable Error Test", "TD 4.039", TestSpeed::Gen3Max);

void CheckNoDecoderError(Tests& fixture)
{
    const PortLanes port = FindPortLanes(fixture);
    const auto address = static_cast<std::uint16_t>(port.capability + linkfields::LANE_CS_2);
    const std::uint32_t value = linkfields::ReadPort(port.route.std_string(), port.lane0, address);
    ZelLogger& log = *CAppState::Log();
    log.Info("Lane 0 adapter %d address 0x%x response data = 0x%08x", static_cast<int>(port.lane0),
             static_cast<unsigned>(address), value);
    if (kRdeBit.get(value) == 0) {
        log.Info("Verified that %s field is 0.\n", kRde);
        return;
    }
    log.Fail("%s is not 0.  \n", kRde);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_RSFEC_CORRECTED);
}

} // namespace td_4_039

extern "C" bool TD_4_39_RSFECCorrectableErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                  std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_039;
    return RunExerciserTest(kRsFecTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        test.run({test.ufp() ? gRsFecUfpFiles : gRsFecDfpFiles, test.mode(SetupAdapter::TARGET_WIDTH_X2),
                  RsFecOnlyParams(), RunOnLanes::Lane0, nullptr, AbortExerciser::Yes,
                  [&test] { CheckNoDecoderError(test.fixture); }});
    });
}
