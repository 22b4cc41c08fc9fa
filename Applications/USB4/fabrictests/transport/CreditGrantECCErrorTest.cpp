// TD 5.003: the port under test corrects credit grant records with single-bit ECC errors and
// drops those with uncorrectable ones, counting them in ADP_CS_8, while the exerciser, its link
// partner, damages the records it grants for the traffic of a loopback path through the port.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/transport/CreditEccErrors.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <chrono>

namespace td_5_003 {

constexpr auto REQ_GRANT_ECC_VERIFIED = static_cast<EUSB4_Assertions>(751);
constexpr auto REQ_GRANT_SINGLE_BIT_CORRECTED = static_cast<EUSB4_Assertions>(752);
constexpr auto REQ_ECC_ERRORS_COUNTED = static_cast<EUSB4_Assertions>(1296);

constexpr const char* kShortName = "TD 5.003";
constexpr unsigned kPackets = 10;
constexpr unsigned short kPacketBytes = 8;
constexpr unsigned short kRing = 1;
constexpr unsigned kReceiveChecks = 10;
constexpr auto kReceiveCheckInterval = std::chrono::milliseconds(100);

ExerciserFiles gDfpFiles{"TD.5.003_DFP.vse", kShortName, "TD.5.003\\TD.5.003 host.usb4g", "TD.5.003.rec", 0};
ExerciserFiles gUfpFiles{"TD.5.003_UFP.vse", kShortName, "TD.5.003\\TD.5.003 dev.usb4g", "TD.5.003.rec", 0};

const ExerciserTestInfo kTest = CreditEccTestInfo("TD 5.003 Credit Grant ECC Error Test", kShortName);

// Polls the ring rather than blocking: it returns at the first check that finds a packet, and
// sleeps after each check that finds none, the last one included. A lost packet therefore costs
// ten checks of 100 ms, about one second, before false is returned.
bool PacketCameBack()
{
    for (unsigned check = 1; check <= kReceiveChecks; ++check) {
        bool received = false;
        HALCheckIfTunneledPacketReceived(&received, kRing, false);
        if (received)
            return true;
        Clock::sleep_for(kReceiveCheckInterval);
    }
    return false;
}

// Ten packets around the loopback path; each one lost is an error line and the requirements.
void SendPackets(bool flushBeforeSending, std::initializer_list<EUSB4_Assertions> requirements)
{
    // Emptied first so that a packet left over from earlier traffic cannot be taken for the return
    // of packet 1.
    HALClearRxRing(kRing);
    for (unsigned packet = 1; packet <= kPackets; ++packet) {
        ConfigLog().Info("Packet %d...", static_cast<int>(packet));
        // Only the correctable part asks for this extra flush; the flush at the end of each round
        // happens in both parts.
        if (flushBeforeSending)
            FlushOutput(true);
        HALSendUSB4HostInterfaceTunneledPacket(kRing, kPacketBytes, INCREMENTAL_DOUBLEWORD, false, nullptr, false,
                                               static_cast<EUSB4ControlProtocol>(13),
                                               static_cast<EUSB4ControlProtocol>(1));
        if (!PacketCameBack()) {
            ConfigLog().Write(TEST_STATUS_ERROR, "Packet %d was not received back", static_cast<int>(packet));
            // A lost packet fails each requirement the caller listed, and the loop goes on, so one
            // run can log up to ten losses rather than stopping at the first.
            for (const EUSB4_Assertions requirement : requirements)
                Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
        }
        // PacketCameBack asks only whether something has arrived, not which packet it is. Emptying
        // the ring between rounds keeps what is already there from passing as the return of the
        // next packet.
        HALClearRxRing(kRing);
        FlushOutput(true);
    }
}

std::uint32_t ReadAndLogCount(const CreditEccPort& port)
{
    const std::uint32_t count = port.readCount();
    ConfigLog().Info("Field %s = %u", kEccCountName, count);
    return count;
}

// Runs both parts against one starting count. The pause tags 1, 2 and 3 must stay in step with the
// exerciser's script: each count is read between a pause and its resume, so the exerciser is held
// while the register is read, and traffic is sent only after a resume.
void RunCreditGrantEccErrorParts(Tests& fixture)
{
    CreditEccPort port(fixture);
    fixture.runExerciserPauseTagDFP(1, kEccPauseWaitMs);
    // This has to be read before any damaged grant arrives, because part 1 is judged by comparing
    // a later count with it.
    const std::uint32_t starting = ReadAndLogCount(port);
    fixture.runExerciserResumeDFP();

    CreditEccBanner("Part 1 - Correctable  Error \n");
    ConfigLog().Info("");
    ConfigLog().Info("Sending %d HI tunneled packets...", static_cast<int>(kPackets));
    ConfigLog().Info("Expecting response from all packets.");
    ConfigLog().Info("");
    // Corrected grants are still usable, so all ten packets must return; a loss here speaks
    // against both the checking and the correcting of grants.
    SendPackets(true, {REQ_GRANT_ECC_VERIFIED, REQ_GRANT_SINGLE_BIT_CORRECTED});
    fixture.runExerciserPauseTagDFP(2, kEccPauseWaitMs);
    // The expected value is the starting count itself, since a corrected error must not be
    // counted: a start of 4 must still read 4 after the ten packets.
    CheckEccCount(ReadAndLogCount(port), starting, {REQ_GRANT_SINGLE_BIT_CORRECTED, REQ_ECC_ERRORS_COUNTED});
    fixture.runExerciserResumeDFP();

    CreditEccBanner("Part 2 - Uncorrectable  Error \n");
    ConfigLog().Info("");
    ConfigLog().Info("Sending %d HI tunneled packets...", static_cast<int>(kPackets));
    ConfigLog().Info("");
    // Packets are expected back here too, although damaged grants are dropped, but a loss fails
    // only the verification requirement, as nothing is corrected in this part.
    SendPackets(false, {REQ_GRANT_ECC_VERIFIED});
    fixture.runExerciserPauseTagDFP(3, kEccPauseWaitMs);
    ReadAndLogCount(port); // not compared: the script counts the dropped records in the trace
    fixture.runExerciserResumeDFP();

    ConfigLog().Info("");
    ConfigLog().Info("Tearing down path.");
    port.tearDown();
}

// Passed as the last callback of the run. A nonzero finish status means that the dropped records
// could not be counted from the trace, which aborts the test; even a zero status leaves a warning
// that part 2 is not fully verified.
void AfterFinish(const ExerciserTest& test)
{
    if (test.finishStatus() != 0)
        ConfigLog().Write(TEST_STATUS_ABORT, "Unable to retrieve ECC count from trace.");
    else
        ConfigLog().Info("Warning:  Part 2 is incomplete.  Not doing all verifications.");
}

} // namespace td_5_003

extern "C" bool TD_5_003_CreditGrantECCErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                 std::uint64_t setupType, std::uint64_t)
{
    using namespace td_5_003;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        RunCreditEccTest(
            test, gDfpFiles, gUfpFiles, kShortName,
            [&test] {
                RunCreditGrantEccErrorParts(test.fixture);
                ConfigLog().Info("");
            },
            [&test] { AfterFinish(test); });
    });
}
