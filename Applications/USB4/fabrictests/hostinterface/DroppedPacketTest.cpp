// TD 12.008: of the frames the exerciser sends into the host router, some
// with a damaged CRC, every intact one reaches receive ring 1 without an
// error and every damaged one the host interface delivers carries CRC Error.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/DescriptorStatus.h"
#include "fabrictests/hostinterface/FrameClassification.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/core/VerboseNote.h"
#include "groundwork/ByteOrder.h"
#include "groundwork/DoThrow.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <array>

namespace {

using namespace hostinterface;

constexpr std::uint16_t kExerciserHopId = 8;
constexpr std::uint16_t kFrameRing = 1;
constexpr unsigned kPauseTimeLimitMs = 60000;
constexpr std::uint8_t kDroppedPathWeight = 1;
constexpr std::uint8_t kPathPriority = 4;

ExerciserFiles& DroppedPacketFiles()
{
    static ExerciserFiles files{CSafeString(""), CSafeString("TD 12.008"), CSafeString("TD.12.008\\TD.12.008 host.usb4g"),
                                CSafeString("TD.12.008.rec"), 1};
    return files;
}

// One batch: the pause tag before it, what the exerciser sends and how much of it is intact.
struct FrameBatch {
    const char* heading;
    int nextTag;
    std::uint8_t sent;
    std::uint8_t intact;
};
constexpr FrameBatch kBatches[] = {
    {"\nProcessing Tunneled Frames from the Exerciser for Step 5...", 2, 20, 8},
    {"\nProcessing Tunneled Frames from the Exerciser for Step 6...", 3, 20, 8},
    {"\nProcessing Tunneled Frames from the Exerciser for Step 7...", 0, 15, 6},
};

CFormatInfo StepHeadingFormat()
{
    CFormatInfo format;
    format.m_FontWeight = kBoldFontWeight;
    return format;
}

void processTunneledFramesFromExerciser(Tests& fixture, std::uint8_t framesSent, std::uint8_t goodFramesSent)
{
    ZelLogger& log = HiLog();
    fixture.runExerciserResumeDFP();
    FrameCounts counts;
    while (HALCheckIfSingleTunneledPacketReceived(kFrameRing)) {
        std::array<std::uint8_t, 16> descriptor{};
        HALReadNonRing0LatestUsedReceiveDescriptor(descriptor.data(), kFrameRing);
        const std::uint32_t status = byteorder::GetLe<std::uint32_t>(descriptor.data() + 8);
        const unsigned length = kDataLength.of(status) == 0 ? 4096 : kDataLength.of(status);
        const char* note = ClassifyFrame(status, counts);
        log.Info("Received a %u-byte frame from the exerciser. %s", length, note);
    }
    JudgeFrameCounts(counts, framesSent, goodFramesSent);
}

void RunDroppedPacket(Tests& fixture, SETUP_TYPE type)
{
    ZelLogger& log = HiLog();
    CTestCleanerAnalyzer analyzerGuard{&fixture.m_testAnalyzer, true, true, "TD 12.008"};
    ConfigureExerciser exerciser(TEST_DIR_HOST, fixture.m_testAnalyzer);
    const SetupAdapter::TargetLinkSpeed speed =
        fixture.getMaxLinkSpeedForTest(static_cast<TestSpeed>(0), USAGE_ANALYZER);
    exerciser.SetGen(fixture.getConfigSpeed(speed), true);
    log.Info("");
    if (type != EX_HOST_DFP1)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type(%d)", int(type));
    SetupAdapter::TargetLinkMode mode{speed, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    fixture.initSetup(mode, static_cast<ActiveAdapters>(1), static_cast<EnumDeviceRouter>(1),
                      static_cast<EnumHostRouter>(0), static_cast<WaitForRouterReady>(0), static_cast<ExerciserInit>(0),
                      static_cast<EUSB4Version>(3), static_cast<DisableTimeSyncDuringEnumeration>(0));
    const ExerciserEnumParams enumeration{static_cast<ActiveAdapters>(1), static_cast<EnumDeviceRouter>(1), 2, 1,
                                          static_cast<EnumHostRouter>(0), static_cast<WaitForRouterReady>(1),
                                          static_cast<ExerciserInit>(0), true, 0};
    if (!fixture.runExerciserDFPStart(mode, DroppedPacketFiles(), enumeration))
        throw ZelRunTimeException("Exerciser failed to start.", TEST_STATUS_ABORT);
    fixture.runExerciserPauseTagDFP(1, kPauseTimeLimitMs);

    const CSafeString rutRoute = fixture.m_setup.getRUTTopologyID().ToHALFormatString();
    const std::uint8_t lane = ConnectionManager::getConnectedRouterPort(rutRoute, false, 1, EXERCISER_NO_DELAY, nullptr);
    const std::uint8_t hostInterface = getHIAdapter(rutRoute.get());
    const std::uint8_t credits = ConnectionManager::calculatePathCredits(rutRoute.get(), lane);
    CTestCleanerPathSingleHop path{false, rutRoute, lane, static_cast<std::uint8_t>(kExerciserHopId),
                                   static_cast<std::uint8_t>(kFrameRing), static_cast<std::uint8_t>(kFrameRing)};
    ConnectionManager::setupPathSingleHopFull(rutRoute, lane, kExerciserHopId, hostInterface, kFrameRing, kDroppedPathWeight,
                                              kPathPriority, false, 0, true, false, false, false, credits, true, true,
                                              false);
    path.m_active = true;
    HALSetRingControl(RingID{RingID::RECEIVE, kFrameRing}, false, false, 0, false,
                      static_cast<EUSB4ControlProtocol>(kDataEofPdf), static_cast<EUSB4ControlProtocol>(kDataSofPdf));
    for (const FrameBatch& batch : kBatches) {
        log.Write(TEST_STATUS_PASS, StepHeadingFormat(), "%s", batch.heading);
        FlushOutput(true);
        processTunneledFramesFromExerciser(fixture, batch.sent, batch.intact);
        if (batch.nextTag != 0)
            fixture.runExerciserPauseTagDFP(batch.nextTag, kPauseTimeLimitMs);
    }
    fixture.runExerciserFinishAndValidationScriptDFP(DroppedPacketFiles(), AbortExerciser::Yes, nullptr,
                                                     RunOnLanes::BothLanes);
    HALDisableRing(RingID{RingID::RECEIVE, kFrameRing});
    HALClearAndAckRxRing();
    ConnectionManager::tearDownPathSingleHop(rutRoute, lane, kExerciserHopId);
    path.m_active = false;
}

} // namespace

extern "C" bool TD_12_008_DroppedPacketTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const TEST_STATUS started = Usb4Helper()->StartTest("TD 12.008 Dropped Packet Test");
    LogVerboseOutputNote();
    try {
        Tests fixture(type, vif, static_cast<std::uint8_t>(componentIndex));
        RunDroppedPacket(fixture, type);
        HiLog().Info("Test Finished.");
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        // Every standard exception of this test counts as a failure, whatever its own status.
        Usb4Helper()->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, true);
    }
    return HiLog().StopTest(started);
}
