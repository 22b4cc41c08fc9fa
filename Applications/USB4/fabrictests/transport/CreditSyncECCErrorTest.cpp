// TD 5.004: the port under test corrects credit sync packets with single-bit ECC errors and drops
// those with uncorrectable ones, counting each in ADP_CS_8: unchanged after the exerciser's
// correctable errors, ten more after its ten uncorrectable ones.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/transport/CreditEccErrors.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>

namespace td_5_004 {

constexpr auto REQ_SYNC_SINGLE_BIT_CORRECTED = static_cast<EUSB4_Assertions>(771);
constexpr auto REQ_SYNC_UNCORRECTABLE_DROPPED = static_cast<EUSB4_Assertions>(772);
constexpr auto REQ_ECC_ERRORS_COUNTED = static_cast<EUSB4_Assertions>(1296);

constexpr const char* kShortName = "TD 5.004";
// Has to equal the number of uncorrectable packets the exerciser's script sends, as part 2 expects
// the count to rise by exactly this much.
constexpr std::uint32_t kUncorrectablePackets = 10;
constexpr auto kPartWait = std::chrono::seconds(1);

ExerciserFiles gDfpFiles{"TD.5.004_DFP.vse", kShortName, "TD.5.004\\TD.5.004 host.usb4g", "TD.5.004.rec", 0};
ExerciserFiles gUfpFiles{"TD.5.004_UFP.vse", kShortName, "TD.5.004\\TD.5.004 dev.usb4g", "TD.5.004.rec", 0};

const ExerciserTestInfo kTest = CreditEccTestInfo("TD 5.004 Credit Sync ECC Error Test", kShortName);

// The host sends no traffic of its own in either part; this wait is the time in which the
// exerciser sends its damaged sync packets. The log is flushed first so that the message is
// visible during the wait.
void SleepOneSecond()
{
    ConfigLog().Info("Sleeping for 1 second");
    FlushOutput(true);
    Clock::sleep_for(kPartWait);
}

std::uint32_t ReadCountFlushed(const CreditEccPort& port)
{
    FlushOutput(true);
    return port.readCount();
}

// Both parts follow one pattern: resume the exerciser, wait, pause it at the next tag, then
// compare the count. Tags 1 to 3 must match the script, and reading while it is paused keeps
// further errors from moving the count.
void RunCreditSyncEccErrorParts(Tests& fixture)
{
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    RouteString route = rut.m_topologyId;
    linkfields::ReadRouter(route.ToHALFormatString().std_string(), linkfields::ROUTER_CS_1);
    CreditEccPort port(fixture);
    fixture.runExerciserPauseTagDFP(1, kEccPauseWaitMs);
    const std::uint32_t starting = port.readCount();
    ConfigLog().Info("Field %s = %u", kEccCountName, starting);
    fixture.runExerciserResumeDFP();

    CreditEccBanner("Part 1 - Correctable  Error \n");
    HALClearRxRing(1);
    SleepOneSecond();
    fixture.runExerciserPauseTagDFP(2, kEccPauseWaitMs);
    // Corrected errors must leave the count where it started, so the expected value is the
    // starting count with nothing added.
    CheckEccCount(ReadCountFlushed(port), starting, {REQ_SYNC_SINGLE_BIT_CORRECTED, REQ_ECC_ERRORS_COUNTED});
    fixture.runExerciserResumeDFP();

    CreditEccBanner("Part 2 - Uncorrectable  Error \n");
    SleepOneSecond();
    // Part 2 still measures from the count taken before part 1. With a start of 3, part 1 wants 3
    // and part 2 wants 13, so errors counted wrongly in part 1 upset this check as well.
    fixture.runExerciserPauseTagDFP(3, kEccPauseWaitMs);
    // Unsigned: a count near its largest wraps.
    CheckEccCount(ReadCountFlushed(port), starting + kUncorrectablePackets,
                  {REQ_SYNC_UNCORRECTABLE_DROPPED, REQ_ECC_ERRORS_COUNTED});
    fixture.runExerciserResumeDFP();

    ConfigLog().Info("");
    // The port is in use until the last count has been read, so the teardown comes after the third
    // pause and its resume.
    port.tearDown();
}

} // namespace td_5_004

extern "C" bool TD_5_004_CreditSyncECCErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType, std::uint64_t)
{
    using namespace td_5_004;
    // The final callback is empty because both parts are judged here from the register, leaving
    // nothing to add once the run has finished.
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        RunCreditEccTest(test, gDfpFiles, gUfpFiles, kShortName, [&test] { RunCreditSyncEccErrorParts(test.fixture); },
                         [] {});
    });
}
