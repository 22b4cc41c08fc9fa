// TD 5.104: a version 2.0 host or hub router sends its next tunnelled packet soon after its link
// partner grants credits. Once per link mode the exerciser below a downstream facing port holds
// off while the test queues ten packets round a loopback path through it, then grants; the
// packets must all come back whole, and the verification script times the delay. On the hub's
// upstream facing port the script judges alone.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/transport/CreditGrantPackets.h"
#include "fabrictests/transport/ExerciserLoopback.h"
#include "fabrictests/transport/LinkModeIterations.h"
#include "fabrictests/transport/ReceivedPackets.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace td_5_104 {

constexpr const char* kShortName = "TD 5.104";
constexpr unsigned kPauseWaitMs = 60000;
constexpr unsigned short kRing = 1;
constexpr auto kQueuedWait = std::chrono::seconds(1);
constexpr auto kAfterResumeWait = std::chrono::milliseconds(100);
constexpr auto kReceivePollInterval = std::chrono::milliseconds(10);
constexpr const char* kVersionNote =
    "UUT is a Version %u.%u Router. Test is only run if Router supports Version 2.0 of the USB4 Specification.";

ExerciserFiles gDfpFiles{"TD.5.104.vse", kShortName, "TD.5.104\\TD.5.104 host.usb4g", "TD.5.104.rec", 0};
ExerciserFiles gUfpFiles{"TD.5.104.vse", kShortName, "TD.5.104\\TD.5.104 dev.usb4g", "TD.5.104.rec", 0};

// Built in a function because verboseNote has to be changed after construction, while kTest itself
// is const.
ExerciserTestInfo CreditGrantDelayInfo()
{
    ExerciserTestInfo info{"TD 5.104 Credit Grant to Packet Delay Test (Host and Hubs Only)", kShortName,
                           &MakeTestsFixture, {EX_HUB_UFP2}};
    info.verboseNote = false;
    return info;
}

const ExerciserTestInfo kTest = CreditGrantDelayInfo();

using LinkMode = SetupAdapter::TargetLinkMode;

// Picks the link modes to iterate over from the fastest speed allowed. The limits are tested in
// rising order: 11 gives Gen 2 alone, 12 or 13 gives Gen 3 alone, and 14 or more gives Gen 3 and
// then Gen 4, followed by whatever asymmetric modes AddAsymmetricGen4Modes appends for this
// fixture.
std::vector<LinkMode> CreditGrantLinkModes(Tests& fixture, SetupAdapter::TargetLinkSpeed max)
{
    constexpr auto x2 = SetupAdapter::TARGET_WIDTH_X2;
    constexpr auto symmetric = SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC;
    const auto speed = static_cast<std::uint8_t>(max);
    if (speed <= 11)
        return {{SetupAdapter::TARGET_SPEED_GEN2, x2, symmetric}};
    if (speed <= 13)
        return {{SetupAdapter::TARGET_SPEED_GEN3, x2, symmetric}};
    std::vector<LinkMode> modes{{SetupAdapter::TARGET_SPEED_GEN3, x2, symmetric},
                                {SetupAdapter::TARGET_SPEED_GEN4, x2, symmetric}};
    AddAsymmetricGen4Modes(fixture, modes);
    return modes;
}

// The DFP traffic phase; false when the router under test is older than version 2.0.
bool RunCreditGrantTraffic(Tests& fixture)
{
    const std::uint16_t version =
        fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest()).readUSB4Version(true);
    // The major version is in the low byte and the minor in the high byte, so 0x0002 reads as 2.0
    // and 0x0102 as 2.1.
    const unsigned major = version & 0xFFu;
    const unsigned minor = version >> 8;
    // Leaves before the loopback object exists and before the first pause, so the caller has no
    // path to tear down and no paused exerciser to resume on this route.
    if (major <= 1) {
        ConfigLog().Info(kVersionNote, major, minor);
        return false;
    }
    ExerciserLoopback loopback(fixture);
    // The exerciser must be held before the path is set up and the packets are queued; if it ran
    // on, packets could leave before the grant whose delay is to be timed.
    fixture.runExerciserPauseTagDFP(1, kPauseWaitMs);
    ConfigLog().Info("\nConfiguring Loopback Path...");
    FlushOutput(true);
    loopback.setUp(FLOW_CONTROL_DEDICATED, FORCE_TEST_CREDITS_2);
    ConfigLog().Info("");
    // All ten are sent without waiting for any to return. The order matters, as the receiver
    // matches the nth arrival against the length of packet n.
    for (unsigned packet = 1; packet <= kCreditGrantPackets; ++packet) {
        const std::uint16_t length = CreditGrantPacketLength(packet);
        ConfigLog().Info("Sending Host Interface Packet %u with %u Byte Payload...", packet, unsigned(length));
        FlushOutput(true);
        // The byte-wise incrementing pattern is what CheckCreditGrantPacket compares against, so
        // the two have to change together.
        HALSendUSB4HostInterfaceTunneledPacket(kRing, length, INCREMENTAL_BYTE, false, nullptr, false,
                                               static_cast<EUSB4ControlProtocol>(13),
                                               static_cast<EUSB4ControlProtocol>(1));
    }
    ConfigLog().Info("\nWaiting 1 second...");
    FlushOutput(true);
    // Gives the packets time to be queued while the exerciser is still held. Resuming sooner could
    // let the grant come before there is a packet waiting for it.
    Clock::sleep_for(kQueuedWait);
    fixture.runExerciserResumeDFP();
    Clock::sleep_for(kAfterResumeWait);

    // Fresh for each link mode, so packet numbering starts again at 1 and errors do not carry
    // over.
    CreditGrantCounts counts;
    ConfigLog().Info("Receiving Packets on the Loopback Path...");
    FlushOutput(true);
    // Ends the first time nothing is waiting, not after ten packets. The pause after each drain
    // gives later packets 10 ms to arrive; if nothing is there at the first look, the report shows
    // 0 packets received.
    while (TunneledPacketWaits(kRing)) {
        CheckReceivedLoopbackPackets(counts, kRing);
        Clock::sleep_for(kReceivePollInterval);
    }
    ReportCreditGrantCounts(counts);
    ConfigLog().Info("");
    // Reached whatever the packets looked like, because the checks above only log their verdicts
    // and do not leave the function.
    loopback.tearDown();
    return true;
}

} // namespace td_5_104

extern "C" bool TD_5_104_CreditGranttoPacketDelayTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                      std::uint64_t setupType, std::uint64_t)
{
    using namespace td_5_104;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        ExerciserFiles& files = test.ufp() ? gUfpFiles : gDfpFiles;
        VSEParamClass params;
        // Tells the verification script which kind of router it judges: 1 for the EX_HOST_DFP1
        // setup, 0 for the others. It is filled once and passed by pointer to each run, so it must
        // outlive the loop.
        params.Add("isHostRouter", test.setupType() == EX_HOST_DFP1 ? 1 : 0);
        for (const LinkMode& mode : CreditGrantLinkModes(test.fixture, test.speed)) {
            StartLinkModeIteration(test, files, kShortName, mode);
            // On this setup the version comes from the fixture instead of a register read, and 0
            // stands for a router older than 2.0, reported as 1.0. Stopping here skips the run for
            // this mode and the remaining modes.
            if (test.setupType() == EX_HUB_UFP2 && test.fixture.m_usb4Version == 0) {
                ConfigLog().Info(kVersionNote, 1u, 0u);
                test.stop();
                return;
            }
            test.run({files, mode, MakeEnumParams({0, 0, 0, 0, 0, 0, 0, 1, 0}), RunOnLanes::BothLanes, &params,
                      AbortExerciser::Yes, [&test] {
                          // A false result means the router is too old, which holds for each link
                          // mode alike. The current run is left unfinished and the test stopped,
                          // and the check after the run then ends the loop.
                          if (!RunCreditGrantTraffic(test.fixture)) {
                              test.leaveRunUnfinished();
                              test.stop();
                          }
                      }});
            if (test.stopped())
                return;
        }
    });
}
