// TD 5.002: a downstream facing port of the router under test handles transport packets whose
// header error check the exerciser damages: a single-bit error is corrected and nothing recorded,
// a multi-bit one drops the packet, sets HEC Error, counts in ADP_CS_6 and draws ERR_HEC only while
// HEC Error Enable is set. The test reads the exerciser's router; the exerciser damages the answer.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/logical/ExerciserPort.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

#include <string>

namespace td_5_002 {

constexpr auto REQ_SINGLE_BIT_CORRECTED = static_cast<EUSB4_Assertions>(615);
constexpr auto REQ_GOES_ON_AFTER_CORRECTION = static_cast<EUSB4_Assertions>(616);
constexpr auto REQ_ERR_HEC_ON_DFP = static_cast<EUSB4_Assertions>(618);
constexpr auto REQ_LANE1_UNPLUG = static_cast<EUSB4_Assertions>(225);

constexpr const char* kShortName = "TD 5.002";
constexpr unsigned kPauseWaitMs = 60000;
// This is also the time in which part 2 expects no answer; its pass message speaks of one second,
// so the two should change together.
constexpr unsigned long kExerciserReadTimeoutMs = 1000;
constexpr unsigned long kLateErrHecWaitMs = 3000;
// Compared with the word that was read, so a register that really held this value would be taken
// for a missing answer.
constexpr std::uint32_t kNoResponse = 0xdeadbeef;
// The exerciser's adapter and dword whose read response carries the damaged header.
constexpr unsigned char kExerciserAdapter = 1;
constexpr unsigned short kExerciserDword = 0;
constexpr const char* kRule = "=======================\n";
constexpr const char* kHecErrorName = "HEC Error _HE_";
constexpr const char* kHecEnableName = "HEC Error Enable _HEE_";
constexpr const char* kHecCountName = "HEC Errors";

// Not const, because the run name is rewritten before each iteration.
ExerciserFiles gFiles{"TD.5.002.vse", kShortName, "TD.5.002\\TD.5.002 host.usb4g", "TD.5.002.rec", 0};

// One full run of the exerciser. The flag has the opposite sense to the register field: disabled =
// 0 means that HEC Error Enable is written as 1. The word only goes into the run name.
struct HecIteration
{
    std::uint32_t disabled;
    const char* word;
};

constexpr HecIteration kIterations[] = {{0, "enabled"}, {1, "disabled"}};

ExerciserTestInfo DfpHecErrorInfo()
{
    ExerciserTestInfo info{"TD 5.002 DFP HEC Error Test", kShortName, &MakeTestsFixture, {}};
    info.verboseNote = false;
    return info;
}

const ExerciserTestInfo kTest = DfpHecErrorInfo();

// The router under test's port to the exerciser, and the exerciser's router.
struct HecPort
{
    PortLanes port;
    std::string exerciser;

    std::uint32_t read(std::uint16_t offset) const { return linkfields::ReadPort(port.route.std_string(), port.lane0, offset); }
};

// Each part calls this for itself and keeps the result as a local, so the only thing handed from
// one part to the next is the starting count.
HecPort FindHecPort(Tests& fixture)
{
    Router& exerciser = fixture.m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM);
    return {FindPortLanes(fixture), exerciser.m_topologyId.ToHALFormatString().std_string()};
}

// The title is itself passed as the format string, so it must not contain a per cent sign; a title
// with arguments has to be formatted by the caller beforehand.
void Banner(const char* title)
{
    ConfigLog().Info("\n%s", kRule);
    ConfigLog().Info(title);
    ConfigLog().Info(kRule);
}

template <typename... Args>
void LogPassLine(const char* format, const Args&... args)
{
    ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, format, args...);
}

// The read the exerciser answers with a damaged header: the word (kNoResponse when no answer came in
// time) and the last notification met while it was outstanding (NO_ERROR for none).
struct ExerciserRead
{
    std::uint32_t word = kNoResponse;
    EUSB4EventCode notification = NO_ERROR;
};

// Shortens the ring manager's timeout to one second and leaves it so. The caller must call
// SetRingManagerDefaultTimeout afterwards, otherwise later register accesses would run with the
// short limit.
ExerciserRead ReadExerciser(const HecPort& hec)
{
    ExerciserRead result;
    EUSB4EventCode code = NO_ERROR;
    ConfigLog().Info("Sending read to adapter %d address %d for %s", int(kExerciserAdapter), int(kExerciserDword),
                     hec.exerciser.c_str());
    SetRingManagerTimeout(kExerciserReadTimeoutMs);
    unsigned int word = 0;
    // A timeout is allowed to fail quietly, since no answer is the right outcome in part 2; the
    // callers decide from the returned word whether it counts as a pass or a failure.
    HALReadDwordFromUSB4ConfigurationSpace(hec.exerciser.c_str(), kExerciserAdapter, linkfields::kPort, kExerciserDword,
                                           &word, ALLOW_FAIL_TIMEOUT, &code, &result.notification);
    result.word = word;
    return result;
}

// Prepares one iteration while the exerciser is held at tag 1: it records the error count and sets
// or clears HEC Error Enable. The count goes back through startingCount, and both later parts
// measure against it.
void SetUpEnable(Tests& fixture, std::uint32_t disabled, std::uint32_t& startingCount)
{
    Banner(CFormattedString("HEC error notifications %s", disabled == 0 ? "enabled" : "disabled").Text());
    ConfigLog().Info("Part 0 \n");
    ConfigLog().Info(kRule);
    fixture.runExerciserPauseTagDFP(1, kPauseWaitMs);
    const HecPort hec = FindHecPort(fixture);
    const char* route = hec.port.route.get();
    ConfigLog().Info("Reading ADP_CS_3 %s", route);
    hec.read(linkfields::ADP_CS_3);
    std::uint32_t word = hec.read(linkfields::ADP_CS_6);
    ConfigLog().Info("ADP_CS_6 from %s is 0x%08x", route, word);
    ConfigLog().Info("HEC Errors Starting value  = %d", static_cast<int>(word));
    // The whole ADP_CS_6 word is taken as the count, here and in CheckCount, with no field
    // extracted from it.
    startingCount = word;
    const std::uint32_t enable = disabled == 0 ? 1 : 0;
    word = linkfields::kHecErrorEnable.put(word, enable);
    ConfigLog().Info("Setting ADP_CS_5 field %s to %d for %s adapter %d (0x%X)", kHecEnableName, int(enable), route,
                     int(hec.port.lane0), word);
    // The mask matters: word still carries the ADP_CS_6 count in its other bits, and only the
    // enable field is meant for ADP_CS_5.
    HALWriteDwordWithMaskToUSB4ConfigSpace(route, hec.port.lane0, linkfields::kPort, linkfields::ADP_CS_5, word,
                                           linkfields::kHecErrorEnable.mask, false);
    FlushOutput(true);
    // The enable field must be written before this resume, since the exerciser then goes on
    // towards damaging headers and the port's reaction depends on that setting.
    fixture.runExerciserResumeDFP();
}

// The caller supplies the text for a mismatch, which must take the field name, the count read and
// the expected count, in that order.
void CheckCount(const HecPort& hec, std::uint32_t expected, const char* mismatchFormat)
{
    ConfigLog().Info("Reading ADP_CS_6 %s", hec.port.route.get());
    const std::uint32_t count = hec.read(linkfields::ADP_CS_6);
    if (count == expected)
        LogPassLine("Field %s verified to be %d", kHecCountName, static_cast<int>(count));
    else
        LogRequirementFailure(REQ_GOES_ON_AFTER_CORRECTION, mismatchFormat, kHecCountName, static_cast<int>(count),
                              static_cast<int>(expected));
}

// Expects the damaged answer to get through as if nothing had happened: a read response, no
// notification, HEC Error at 0 and an unchanged count. This holds whether notifications are
// enabled or not, so the iteration's flag is not needed.
void SingleBitError(Tests& fixture, std::uint32_t startingCount)
{
    Banner("Part 1 - Single Bit Error \n");
    const HecPort hec = FindHecPort(fixture);
    const ExerciserRead read = ReadExerciser(hec);
    // A missing answer fails both requirements but does not end the part: the notification, the
    // field and the count are still checked, and tag 2 is still reached, which keeps the test in
    // step with the script.
    if (read.word == kNoResponse) {
        ConfigLog().Write(TEST_STATUS_ERROR, "PUT did not send read response.  PUT did not correct HEC error\n");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_SINGLE_BIT_CORRECTED);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_GOES_ON_AFTER_CORRECTION);
    } else {
        LogPassLine("PUT sent read response.  PUT corrected HEC error.");
    }
    // Three outcomes are told apart: ERR_HEC breaks a requirement, no notification passes, and any
    // other code is logged as an error with no requirement named.
    if (read.notification == ERR_HEC)
        LogRequirementFailure(REQ_ERR_HEC_ON_DFP, "PUT incorrectly sent %s notification.",
                              CUSB4Helper::EventCodeStr(ERR_HEC).get());
    else if (read.notification == NO_ERROR)
        LogPassLine("No notification received.  \n");
    else
        ConfigLog().Write(TEST_STATUS_ERROR, "PUT sent incorrect notification %s.  Expected no notification.\n",
                          CUSB4Helper::EventCodeStr(read.notification).get());
    // Undoes the short timeout set by ReadExerciser before the registers of the port itself are
    // read.
    SetRingManagerDefaultTimeout();
    fixture.runExerciserPauseTagDFP(2, kPauseWaitMs);
    ConfigLog().Info("Reading ADP_CS_3 %s", hec.port.route.get());
    if (linkfields::kHecError.get(hec.read(linkfields::ADP_CS_3)) == 0)
        LogPassLine("Field %s verified to be 0", kHecErrorName);
    else
        LogRequirementFailure(REQ_GOES_ON_AFTER_CORRECTION, "Field %s is %d.  Expected 0.", kHecErrorName, 1);
    // Expects exactly the count from before the part, because a corrected header must not be
    // counted.
    CheckCount(hec, startingCount, "Field %s is %d.  Expected %d.");
    fixture.runExerciserResumeDFP();
}

// Judges the notification for either setting. When enabled, ERR_HEC passes, while silence or a
// different code fails the requirement. When disabled, ERR_HEC fails it, silence passes, and a
// different code is only logged as an error. The seen flag is tested first, so once ERR_HEC has
// been seen the other code no longer matters.
void JudgeErrHec(std::uint32_t disabled, bool seen, EUSB4EventCode other)
{
    const CSafeString errHec = CUSB4Helper::EventCodeStr(ERR_HEC);
    if (disabled == 0) {
        if (seen)
            LogPassLine("Verified %s notification received.", errHec.get());
        else if (other == NO_ERROR)
            LogRequirementFailure(REQ_ERR_HEC_ON_DFP, "No notification received.  Expected %s notification\n",
                                  errHec.get());
        else
            LogRequirementFailure(REQ_ERR_HEC_ON_DFP, "PUT sent incorrect notification %s.  Expected %s\n",
                                  CUSB4Helper::EventCodeStr(other).get(), errHec.get());
    } else if (seen) {
        LogRequirementFailure(REQ_ERR_HEC_ON_DFP, "PUT incorrectly sent %s notification.", errHec.get());
    } else if (other == NO_ERROR) {
        LogPassLine("No notification received.  \n");
    } else {
        ConfigLog().Write(TEST_STATUS_ERROR, "PUT sent incorrect notification %s.  Expected no notification.\n",
                          CUSB4Helper::EventCodeStr(other).get());
    }
}

// Expects the opposite of part 1: the answer is dropped, HEC Error is set and the count goes up by
// one, whether notifications are enabled or not. Only the notification and the lane 1 check depend
// on the setting.
void MultiBitError(Tests& fixture, std::uint32_t disabled, std::uint32_t startingCount)
{
    Banner("Part 2 - Multi Bit Error \n");
    const HecPort hec = FindHecPort(fixture);
    const char* route = hec.port.route.get();
    const ExerciserRead read = ReadExerciser(hec);
    if (read.word == kNoResponse)
        LogPassLine("No Read Response found after one second");
    else
        ConfigLog().Write(TEST_STATUS_FAIL, "PUT incorrectly sent Read Response.");
    // ERR_HEC may come after the read has already given up, so up to three more seconds are
    // allowed for it. The wait is also made when notifications are disabled, where it guards
    // against a late one that should not have been sent.
    const EUSB4EventCode late = HALReadErrorPacket(ERR_HEC, kLateErrHecWaitMs, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, ACKNOWLEDGE_EVENT_PROCESS);
    // Either sighting of ERR_HEC counts. The third argument comes from the read alone, so a
    // different code returned by the late wait is not reported.
    JudgeErrHec(disabled, read.notification == ERR_HEC || late == ERR_HEC, read.notification);
    SetRingManagerDefaultTimeout();
    ConfigLog().Info("Checking lane Adapter State\n");
    // LANE_CS_1 is an offset inside the lane adapter's capability, so the capability's own
    // position is added; the ADP_CS registers are read at their offsets directly.
    const auto state = static_cast<EAdapterState>(
        linkfields::kAdapterState.get(hec.read(static_cast<std::uint16_t>(hec.port.capability + linkfields::LANE_CS_1))));
    if (state == ADAPTER_STATE_CL0)
        LogPassLine("Verified Lane 0 adapter returned to CL0");
    else
        ConfigLog().Write(TEST_STATUS_FAIL, "Lane 0 adapter state is % s.Expected % s.\n",
                          CUSB4Helper::AdapterStateStr(state).get(),
                          CUSB4Helper::AdapterStateStr(ADAPTER_STATE_CL0).get());
    FlushOutput(true);
    ConfigLog().Info("Reading ADP_CS_3 %s", route);
    if (linkfields::kHecError.get(hec.read(linkfields::ADP_CS_3)) != 0)
        LogPassLine("Field %s verified to be 1", kHecErrorName);
    else
        LogRequirementFailure(REQ_GOES_ON_AFTER_CORRECTION, "Field %s is %d.  Expected 1", kHecErrorName, 0);
    // The count is read with the exerciser held at tag 3. It is compared with the value from
    // before part 1, and of the two parts only this one may add to it: a start of 4 must now read
    // 5.
    fixture.runExerciserPauseTagDFP(3, kPauseWaitMs);
    // Unsigned arithmetic: a count at its largest expects 0.
    CheckCount(hec, startingCount + 1u, "Field %s is %d.  Expected %d");
    // Made only in the iteration with notifications enabled, so a run with them disabled says
    // nothing about the unplug of lane 1.
    if (disabled == 0) {
        const auto lane1 = static_cast<std::uint8_t>(hec.port.lane0 + 1);
        // The unplug event is judged by its effect: if the adapter after lane 0 still shows a
        // router as plugged, the event is taken as not received.
        if (isRouterPlugged(hec.port.route, lane1)) {
            ConfigLog().Write(TEST_STATUS_FAIL, "Lane 1 Hot Plug Packet with UPG = 1 not received for [%s] adapter %u.\n",
                              route, unsigned(lane1));
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_LANE1_UNPLUG);
        } else {
            LogPassLine("\nLane 1 Hot Plug Packet with UPG = 1 received.\n");
        }
    }
    fixture.runExerciserResumeDFP();
}

// The order is fixed: the setup provides the starting count and the enable setting, and the parts
// pass tags 1, 2 and 3 in the sequence in which the exerciser's script waits at them.
void RunHecErrorParts(Tests& fixture, std::uint32_t disabled)
{
    std::uint32_t startingCount = 0;
    SetUpEnable(fixture, disabled, startingCount);
    SingleBitError(fixture, startingCount);
    MultiBitError(fixture, disabled, startingCount);
}

} // namespace td_5_002

extern "C" bool TD_5_002_DFPHECErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                         std::uint64_t)
{
    using namespace td_5_002;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        // Each setting gets a complete exerciser run of its own, so the tags start again at 1 and
        // a new starting count is read, which already includes errors counted in the run before.
        for (const HecIteration& iteration : kIterations) {
            gFiles.m_runName =
                CFormattedString("TD 5.002 %s %s DFP", test.ufp() ? "UFP" : "DFP", iteration.word).Text();
            // Only the two downstream facing setups are accepted here; any other is refused before
            // the run is set up.
            if (test.setupType() != EX_HOST_DFP1 && test.setupType() != EX_HUB_DFP1)
                test.refuseSetup();
            test.run({gFiles, test.mode(SetupAdapter::TARGET_WIDTH_X2), MakeEnumParams({0, 0, 0, 0, 0, 0, 0, 0, 0}),
                      RunOnLanes::BothLanes, nullptr, AbortExerciser::Yes,
                      [&test, &iteration] { RunHecErrorParts(test.fixture, iteration.disabled); }});
        }
    });
}
