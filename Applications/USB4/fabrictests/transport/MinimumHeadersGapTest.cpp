// TD 5.102: a host or hub router forwards the tunnelled packets the exerciser sends at the minimum
// gap between their headers. Once per link mode the exerciser, below the product's downstream
// facing port, sends 66 packets in 11 cases; single-hop paths bring them to receive ring 1, where
// each is judged by its place in the sequence (GapPacketCheck.h); then the count, then a read of
// the exerciser's router. On the hub's upstream facing port the verification script judges alone.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/transport/GapPacketCheck.h"
#include "fabrictests/transport/LinkModeIterations.h"
#include "fabrictests/transport/ReceivedPackets.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <vector>

namespace td_5_102 {

constexpr const char* kShortName = "TD 5.102";
constexpr unsigned kGapPauseWaitMs = 60000;
constexpr std::uint8_t kGapHopId = 8;
constexpr std::uint8_t kGapRing = 1;
constexpr std::uint8_t kGapPathCredits = 10;
constexpr auto kSettlingWait = std::chrono::milliseconds(50);
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr unsigned kIdlePolls = 10;
constexpr const char* kHostRoute = "0 0 0 0 0 0 0";

ExerciserFiles gUfpFiles{"TD.5.102_UFP.vse", kShortName, "TD.5.102\\TD.5.102 dev.usb4g", "TD.5.102.rec", 0};
ExerciserFiles gDfpFiles{"TD.5.102_DFP.vse", kShortName, "TD.5.102\\TD.5.102 host.usb4g", "TD.5.102.rec", 0};

ExerciserTestInfo MinimumGapInfo()
{
    ExerciserTestInfo info{"TD 5.102 Minimum Headers Gap Test (Host and Hubs Only)", kShortName, &MakeTestsFixture,
                           {EX_HUB_UFP2}};
    info.verboseNote = false;
    return info;
}

const ExerciserTestInfo kTest = MinimumGapInfo();

using LinkMode = SetupAdapter::TargetLinkMode;

std::vector<LinkMode> GapLinkModes(Tests& fixture, SetupAdapter::TargetLinkSpeed max)
{
    constexpr auto x2 = SetupAdapter::TARGET_WIDTH_X2;
    std::vector<LinkMode> modes{{SetupAdapter::TARGET_SPEED_GEN2, x2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC}};
    if (max > 11)
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN3, x2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
    if (max > 13) {
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN4, x2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
        AddAsymmetricGen4Modes(fixture, modes);
    }
    return modes;
}

void CheckExerciserAnswers(Tests& fixture)
{
    Router& exerciser = fixture.m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM);
    RouteString route = exerciser.m_topologyId;
    ConfigLog().Info("\nSending Read Request to Exerciser...");
    FlushOutput(true);
    EUSB4EventCode code = NO_ERROR;
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.ToHALFormatString().get(), 0, "DEVICE", 0, &value, &code, false);
    if (code == NO_ERROR)
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified that Read completed successfully.");
    else
        ConfigLog().Write(TEST_STATUS_FAIL, "Read did not complete successfully: %s ",
                          CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST).get());
}

void RunMinimumGapTraffic(Tests& fixture)
{
    fixture.runExerciserPauseTagDFP(1, kGapPauseWaitMs);
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    RouteString rutRoute = rut.m_topologyId;
    const CSafeString rutText = rutRoute.ToHALFormatString();
    const std::uint8_t facing = fixture.m_setup.getAdapterNumberForConnectedRouter(rut);
    const bool hub = fixture.m_setup.m_setupType == EX_HUB_DFP1;
    const std::uint8_t upstream = hub ? rut.getUpstreamAdapter() : 0;
    const std::uint8_t towardHub =
        hub ? ConnectionManager::getConnectedRouterPort(kHostRoute, false, 1, EXERCISER_NO_DELAY, nullptr) : 0;
    const std::uint8_t hostInterface = getHIAdapter(kHostRoute);
    CTestCleanerPathSingleHop rutPath{false, rutText, facing, kGapHopId, kGapRing, kGapRing};
    CTestCleanerPathSingleHop hostPath{false, CSafeString(kHostRoute), towardHub, kGapHopId, kGapRing, kGapRing};
    ConfigLog().Info("\nConfiguring Uni-directional Path from Exerciser to Host Rx Ring...");
    FlushOutput(true);
    if (hub) {
        ConnectionManager::setupPathSingleHopFull(rutText, facing, kGapHopId, upstream, kGapHopId, 1, 4, false, 0, true,
                                                  true, false, false, kGapPathCredits, true, true, false);
        ConnectionManager::setupPathSingleHopFull(CSafeString(kHostRoute), towardHub, kGapHopId, hostInterface,
                                                  kGapRing, 1, 4, false, 0, true, false, false, false, kGapPathCredits,
                                                  true, true, false);
        rutPath.m_active = true;
        hostPath.m_active = true;
    } else {
        ConnectionManager::setupPathSingleHopFull(rutText, facing, kGapHopId, hostInterface, kGapRing, 1, 4, false, 0,
                                                  true, false, false, false, kGapPathCredits, true, true, false);
        rutPath.m_active = true;
    }
    const RingID receive{RingID::RECEIVE, kGapRing};
    HALSetRingControl(receive, true, true, 1, false, static_cast<EUSB4ControlProtocol>(13),
                      static_cast<EUSB4ControlProtocol>(1));
    fixture.runExerciserResumeDFP();
    ConfigLog().Info("\nReceiving Packets from the Exerciser...");
    FlushOutput(true);
    Clock::sleep_for(kSettlingWait);

    GapPosition position;
    std::uint8_t received = 0;
    unsigned idle = 0;
    bool waiting = TunneledPacketWaits(kGapRing);
    while (idle < kIdlePolls) {
        if (waiting) {
            received = static_cast<std::uint8_t>(received + DrainGapPackets(position, kGapRing));
            idle = 0;
            waiting = TunneledPacketWaits(kGapRing);
        } else {
            Clock::sleep_for(kPollInterval);
            waiting = TunneledPacketWaits(kGapRing);
            ++idle;
        }
    }
    fixture.runExerciserPauseTagDFP(2, kGapPauseWaitMs);
    if (TunneledPacketWaits(kGapRing))
        received = static_cast<std::uint8_t>(received + DrainGapPackets(position, kGapRing));
    if (received == kGapPackets)
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified that all %u Packets were received.",
                          kGapPackets);
    else
        ConfigLog().Write(TEST_STATUS_FAIL, "Received %u Packets, while Exerciser sent a total of %u Packets.",
                          unsigned(received), kGapPackets);
    CheckExerciserAnswers(fixture);

    HALDisableRing(receive);
    ConnectionManager::tearDownPathSingleHop(rutText, facing, kGapHopId);
    rutPath.m_active = false;
    if (hub) {
        ConnectionManager::tearDownPathSingleHop(CSafeString(kHostRoute), towardHub, kGapHopId);
        hostPath.m_active = false;
    }
    fixture.runExerciserResumeDFP();
}

} // namespace td_5_102

extern "C" bool TD_5_102_MinimumHeadersGapTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                               std::uint64_t setupType, std::uint64_t)
{
    using namespace td_5_102;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        ExerciserFiles& files = test.ufp() ? gUfpFiles : gDfpFiles;
        for (const LinkMode& mode : GapLinkModes(test.fixture, test.speed)) {
            StartLinkModeIteration(test, files, kShortName, mode);
            const SETUP_TYPE type = test.setupType();
            if (type == EX_HOST_DFP1 || type == EX_HUB_DFP1) {
                if (!test.run({files, mode, MakeEnumParams({0, 0, 0, 0, 0, 0, 0, 1, 0}), RunOnLanes::BothLanes, nullptr,
                               AbortExerciser::Yes, [&test] { RunMinimumGapTraffic(test.fixture); }}))
                    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Exerciser failed to start.");
            } else {
                test.run({files, mode, {}, RunOnLanes::BothLanes});
            }
            test.endRun(kShortName);
        }
    });
}
