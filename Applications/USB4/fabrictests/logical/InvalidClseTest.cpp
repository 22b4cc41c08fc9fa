// TD 4.027: a lane drops an LT transaction whose CLSE is not the bitwise complement of its LSE
// and takes no further action on it: while the exerciser, as link partner, sends such
// transactions on lane 1 and then lane 0, both lane adapters of the port stay in CL0.
#include "fabrictests/logical/ExerciserPort.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/Tests.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "procedures/internal/LinkFields.h"

namespace td_4_027 {

// A lane drops an LT transaction whose CLSE is not the complement of its LSE ...
constexpr auto REQ_INVALID_CLSE_DROPPED = static_cast<EUSB4_Assertions>(13);
// ... and takes no further action on it.
constexpr auto REQ_INVALID_CLSE_IGNORED = static_cast<EUSB4_Assertions>(14);

constexpr int kLane1PauseTag = 1;
constexpr int kLane0PauseTag = 2;
constexpr unsigned kPauseTimeoutMs = 60000;
constexpr const char* kRule = "=======================\n";

ExerciserFiles gDfpFiles{"TD.4.027.vse", "TD 4.027 DFP", "TD.4.27\\TD.4.27 host.usb4g", "TD.4.27.rec", 0};
ExerciserFiles gUfpFiles{"TD.4.027.vse", "TD 4.027 UFP", "TD.4.27\\TD.4.27 dev.usb4g", "TD.4.27.rec", 0};

const ExerciserTestInfo kInvalidClseTest =
    LogicalLayerExerciserTest("TD 4.027 Invalid CLSE Test", "TD 4.027", TestSpeed::MaxSupported);

void CheckLaneInCL0(const PortLanes& port, unsigned lane)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(port.route.get(), static_cast<std::uint8_t>(port.lane0 + lane), "PORT",
                                           static_cast<unsigned short>(port.capability + linkfields::LANE_CS_1), &value,
                                           static_cast<PASSIVE>(0), static_cast<ExerciserDelay>(0));
    const auto state = static_cast<EAdapterState>(linkfields::kAdapterState.get(value));
    ZelLogger& log = *CAppState::Log();
    if (state == ADAPTER_STATE_CL0) {
        log.Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified %s field for Lane %u to be %s.", "Adapter State",
                  lane, "CL0");
        return;
    }
    log.Fail("State for Lane %u adapter is %s.  Expected %s.\n", lane, CUSB4Helper::AdapterStateStr(state), "CL0");
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_INVALID_CLSE_DROPPED);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_INVALID_CLSE_IGNORED);
}

void CheckLanesAtPauseTags(ExerciserTest& test)
{
    test.announce(std::string("\n") + kRule, "Part 1 \u2013 Lane 1 Adapter\n", kRule);
    test.fixture.runExerciserPauseTagDFP(kLane1PauseTag, kPauseTimeoutMs);
    const PortLanes port = FindPortLanes(test.fixture);
    CAppState::Log()->Info("Check Lane 1 Adapter State\n");
    CheckLaneInCL0(port, 1);
    FlushOutput(true);
    test.fixture.runExerciserResumeDFP();

    test.announce(std::string("\n") + kRule, "Part 2 \u2013 Lane 0 Adapter\n", kRule);
    test.fixture.runExerciserPauseTagDFP(kLane0PauseTag, kPauseTimeoutMs);
    CAppState::Log()->Info("\nCheck Lane 0 Adapter State\n");
    CheckLaneInCL0(port, 0);
    test.fixture.runExerciserResumeDFP();
}

} // namespace td_4_027

extern "C" bool TD_4_27_InvalidCLSETest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                        std::uint64_t)
{
    using namespace td_4_027;
    return RunExerciserTest(kInvalidClseTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        ExerciserFiles& files = test.ufp() ? gUfpFiles : gDfpFiles;
        files.m_runName = test.ufp() ? "TD 4.027 UFP" : "TD 4.027 DFP";
        test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), RsFecOnlyParams(), RunOnLanes::EachLane, nullptr,
                  AbortExerciser::Yes, [&test] { CheckLanesAtPauseTags(test); }});
    });
}
