// TD 4.004: a router ends a sideband transaction nobody answers with No
// Response set and Pending cleared. On the DFP set-ups the router under test
// sends the commands while the exerciser stays silent; on the UFP set-up the
// exerciser sends them and its scripts judge the traces.
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/SBAccess.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <chrono>

namespace td_4_004 {

using namespace std::chrono_literals;

// A router sets No Response when nobody answered.
constexpr auto REQ_NO_RESPONSE_SET = static_cast<EUSB4_Assertions>(101);
// A router clears Pending when the transaction is over.
constexpr auto REQ_PENDING_CLEARED = static_cast<EUSB4_Assertions>(104);

constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint8_t kRegisterLength = 4;
constexpr std::uint8_t kRetimerIndex = 7;
constexpr std::uint32_t kPauseTag = 1;
constexpr std::uint32_t kPauseTimeoutMs = 60000;
// The time the unanswered command is given before the mailbox is read.
constexpr auto kAnswerWindow = 1s;
// Both masks apply to the same dword. A reading of 0x02000000 has Pending clear and No Response
// set and passes both checks; 0x80000000 fails both.
constexpr std::uint32_t PORT_CS_1_PENDING = 1u << 31;
constexpr std::uint32_t PORT_CS_1_NO_RESPONSE = 1u << 25;
constexpr int kPacketTypeAT = 0;
constexpr int kPacketTypeRT = 1;

ExerciserFiles gDfpAT{"TD.4.004 AT.vse", "TD 4.004 DFP AT", "TD.4.4\\TD.4.4 host.usb4g", "TD.4.4.rec", 0};
// The run name is only a start value here and in the UFP twin: the retimer index is added before
// the run, giving for example "TD 4.004 DFP RT 7".
ExerciserFiles gDfpRT{"TD.4.004 RT.vse", "TD 4.004", "TD.4.4\\TD.4.4 host.usb4g", "TD.4.4.rec", 0};
ExerciserFiles gUfpAT{"TD.4.004 AT.vse", "TD 4.004 UFP AT", "TD.4.4\\TD.4.4 dev.usb4g", "TD.4.4.rec", 0};
ExerciserFiles gUfpRT{"TD.4.004 RT.vse", "TD 4.004", "TD.4.4\\TD.4.4 dev.usb4g", "TD.4.4.rec", 0};

const ExerciserTestInfo kCommandTimeoutTest =
    LogicalLayerExerciserTest("TD 4.004 Command Timeout Test", "TD 4.004", TestSpeed::MaxSupported);

// Sends one command from the router under test and reads back how its mailbox ended. The exerciser
// is held at its pause tag while the command is out, then resumed, and only after that is
// PORT_CS_1 read. The two result bits are checked independently, so one run can report both
// failures.
void checkCommandTimeout(Tests& fixture, USB4_PORT_CAP_TARGET target, std::uint8_t retimerIndex)
{
    fixture.runExerciserPauseTagDFP(kPauseTag, kPauseTimeoutMs);
    fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    const RouteString route = fixture.m_setup.getRUTTopologyID();
    ConnectionManager cm;
    const std::vector<std::uint8_t>& adapters =
        cm.getConnectedRouterAdapters(route.ToHALFormatString().get(), false, EXERCISER_NO_DELAY);
    // The sideband access below is built on the first adapter in the list, so an empty list has to
    // end the test here.
    if (adapters.empty())
        throw ZelRunTimeException("No adapters found.\n", TEST_STATUS_ABORT);
    SBAccess sideband(route, adapters.front());
    Log().Info("Initiate %s command.\n", target == PORT_CAP_TARGET_LINK_PARTNER ? "AT" : "RT");
    sideband.setWriteData(0xFFFFFFFF, 0xFFFFFFFF, 0);
    // Starts the transaction. The target selects between the link partner (AT) and a retimer (RT);
    // the AT caller passes 0 as the retimer index.
    sideband.writeToMailbox(kMetadataRegister, kRegisterLength, target, SB_WRITE, retimerIndex);
    Log().Info("Sleep 1 second\n");
    FlushOutput(true);
    // Reading the mailbox without this wait could find the transaction still pending and report a
    // failure too early.
    Clock::sleep_for(kAnswerWindow);
    fixture.runExerciserResumeDFP();
    Log().Info("Read PORT_CS_1\n");
    FlushOutput(true);
    // Read once, not polled: Pending still set at this moment counts as a failure.
    const std::uint32_t mailbox = sideband.readSBConfigSpace(1);
    Usb4Helper()->Dump_PORT_CS_1(mailbox, nullptr);
    if ((mailbox & PORT_CS_1_PENDING) != 0) {
        Log().Write(TEST_STATUS_FAIL, "Pending bit is not 0.\n");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PENDING_CLEARED);
    }
    if ((mailbox & PORT_CS_1_NO_RESPONSE) == 0) {
        Log().Write(TEST_STATUS_FAIL, "No Response is not 1.\n");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_NO_RESPONSE_SET);
    }
}

// Runs the AT command first and the RT command second, each as an exerciser run of its own. The
// side decides the files, the script parameters and whether the exerciser is configured for the
// iteration. On the DFP side the parameter list is passed as null.
void RunCommandTimeout(ExerciserTest& test)
{
    const SETUP_TYPE type = test.setupType();
    const bool ufp = type == EX_DEV_UFP1;
    const char* side = ufp ? "UFP" : "DFP";
    test.checkAbort("User aborted test");
    // Three setup types are accepted: one UFP and two DFP. The check comes before the exerciser is
    // configured or started.
    if (!ufp && type != EX_HOST_DFP1 && type != EX_HUB_DFP1)
        test.refuseSetup();
    if (ufp)
        test.exerciser.SetIteration(TD_4_4, TARGET_AT, 0);
    test.announce("\n=============\n", "AT iteration:\n", "=============\n");
    VSEParamClass atParams;
    atParams.Add("TestPacketTypeParam", kPacketTypeAT);
    const SetupAdapter::TargetLinkMode mode = test.mode(SetupAdapter::TARGET_WIDTH_X2);
    const bool started = test.run({ufp ? gUfpAT : gDfpAT, mode, ExerciserEnumParams{}, RunOnLanes::BothLanes,
                                   ufp ? &atParams : nullptr, AbortExerciser::Yes,
                                   [&] { checkCommandTimeout(test.fixture, PORT_CAP_TARGET_LINK_PARTNER, 0); }});
    // If the AT run did not start, the RT run is not tried.
    if (!started)
        return;
    // A reference to the global files, so the run name set next is the one that the run below
    // uses.
    ExerciserFiles& rt = ufp ? gUfpRT : gDfpRT;
    rt.m_runName = CFormattedString("TD 4.004 %s RT %d", side, int(kRetimerIndex)).Text();
    test.announce("\n========================\n", CFormattedString("RT iteration retimer %d:\n", int(kRetimerIndex)).Text(),
                  "========================\n");
    // Only on the UFP side is the exerciser configured again, now for the retimer target and its
    // index, so this has to come between the two runs.
    if (ufp)
        test.exerciser.SetIteration(TD_4_4, TARGET_RT, kRetimerIndex);
    // The UFP RT run passes its prepared list: the RT script tells the packet type by it.
    VSEParamClass rtParams;
    rtParams.Add("TestPacketTypeParam", kPacketTypeRT);
    test.run({rt, mode, ExerciserEnumParams{}, RunOnLanes::BothLanes, ufp ? &rtParams : nullptr, AbortExerciser::Yes,
              [&] { checkCommandTimeout(test.fixture, PORT_CAP_TARGET_RETIMER, kRetimerIndex); }});
}

} // namespace td_4_004

extern "C" bool TD_4_4_CommandTimeoutTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return RunExerciserTest(td_4_004::kCommandTimeoutTest, vif, componentIndex, setupType, td_4_004::RunCommandTimeout);
}
