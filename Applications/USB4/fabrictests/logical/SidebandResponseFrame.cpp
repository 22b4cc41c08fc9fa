#include "fabrictests/logical/SidebandResponseFrame.h"

#include "fabrictests/logical/LogicalLayer.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <exception>

namespace {

// The list's entries: the AT command, the RT command at index 0, then the on-board re-timers.
constexpr std::uint8_t kEntryAT = 0;
constexpr std::uint8_t kEntryIndex0 = 1;
constexpr std::uint8_t kEntryFirstRetimer = 2;
constexpr std::uint8_t kEntrySecondRetimer = 3;
constexpr std::uint32_t kTwoOnBoardRetimers = 2;

// The adapters that face each other: the router under test's, then its partner's.
struct FacingAdapters
{
    std::uint8_t rut;
    std::uint8_t partner;
};

std::uint8_t FirstConnectedAdapter(const RouteString& route, ConnectionManager& cm, const char* missing)
{
    const std::vector<std::uint8_t>& adapters =
        cm.getConnectedRouterAdapters(route.ToHALFormatString().get(), false, EXERCISER_NO_DELAY);
    if (adapters.empty())
        throw ZelRunTimeException(CFormattedString(missing, route.ToHALFormatString().get()).Text(), TEST_STATUS_ABORT);
    return adapters.front();
}

FacingAdapters FacingAdaptersOf(bool ufp, Router& rut, Router& partner, ConnectionManager& cm)
{
    if (!ufp)
        return {FirstConnectedAdapter(rut.m_topologyId, cm, "Did not find any connected adapters."),
                partner.getUpstreamAdapter()};
    return {rut.getUpstreamAdapter(),
            FirstConnectedAdapter(partner.m_topologyId, cm, "Did not find any connected adapters on %s.")};
}

std::uint8_t RunSidebandResponseBody(
    LogicalLayer& fixture, const SidebandResponseTestInfo& info,
    const std::function<void(SBAccess& sideband, const SidebandTransactionEntry& transaction)>& iteration)
{
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    Router& partner = fixture.m_setup.getRUTPartnerRouter();
    const RouteString rutRoute = rut.m_topologyId;
    const RouteString partnerRoute = partner.m_topologyId;
    ConnectionManager cm;
    const FacingAdapters adapters = FacingAdaptersOf(isUFPSetupType(fixture.m_setup.m_setupType), rut, partner, cm);

    Log().Info("");
    Log().Info("Testing Sideband response of %s \n", rutRoute.ToHALFormatString().get());
    Log().Info("Configuring Adapter %u on %s to send Sideband Traffic to Adapter %u on %s...",
               unsigned(adapters.partner), partnerRoute.ToHALFormatString().get(), unsigned(adapters.rut),
               rutRoute.ToHALFormatString().get());
    FlushOutput(true);

    SBAccess sideband(partnerRoute, adapters.partner);
    const std::uint8_t found = getNumRetimers(sideband);
    const std::vector<SidebandTransactionEntry> transactions = SidebandTransactionList(fixture.m_numRetimers, found);
    Log().Info("Found %u Retimers on the link...", unsigned(found));
    Log().Info("Found %u On-Board Retimers...", fixture.m_numRetimers);
    for (const SidebandTransactionEntry& transaction : transactions) {
        if (transaction.answers) {
            iteration(sideband, transaction);
            continue;
        }
        Log().Info("");
        Log().Write(TEST_STATUS_ERROR,
                    "On-Board Retimer %u declared in the VIF does not answer on the link (found %u Retimers for %u "
                    "On-Board Retimers): its iteration cannot run.",
                    unsigned(transaction.onBoardRetimer), unsigned(found), fixture.m_numRetimers);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, info.unansweredRequirement);
        FlushOutput(true);
    }
    return found;
}

void RunBackgroundCheck(LogicalLayer& fixture, const SidebandResponseTestInfo& info, std::optional<std::uint8_t> found)
{
    if (found) {
        Log().Info("");
        Log().Info("Stopping analyzer and running Sideband Channel Background Check...");
        FlushOutput(true);
    }
    VSEParamClass params;
    if (found)
        params.Add("NumberOfRetimers", *found);
    params.Add("TestName", info.backgroundCheckTest);
    params.Add("testTBT3", 0);
    // The script's link mode is fixed, whatever speed the link came up at.
    SetupAdapter::TargetLinkMode scriptMode{SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2,
                                            SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    fixture.stopAnalyzerAndRunScript(scriptMode, SetupAdapter::RSFEC_ON, "runSBBackgroundCheck.vse", info.shortName,
                                     RunOnLanes::BothLanes, &params);
}

} // namespace

std::vector<SidebandTransactionEntry> SidebandTransactionList(std::uint32_t declared, std::uint8_t found)
{
    std::vector<std::uint8_t> entries{kEntryAT, kEntryIndex0};
    if (declared != 0)
        entries.push_back(kEntryFirstRetimer);
    if (declared == kTwoOnBoardRetimers)
        entries.push_back(kEntrySecondRetimer);
    std::vector<SidebandTransactionEntry> list;
    for (const std::uint8_t entry : entries) {
        if (entry == kEntryAT) {
            list.push_back({entry, PORT_CAP_TARGET_LINK_PARTNER, 0, "AT Transaction"});
            continue;
        }
        if (entry == kEntryIndex0) {
            list.push_back({entry, PORT_CAP_TARGET_RETIMER, 0, "RT Transaction with Index 0"});
            continue;
        }
        // Signed: with fewer found than declared the first declared ones fall at or below index 0,
        // where the router itself (or nobody) would answer in their place.
        const auto onBoard = static_cast<std::uint8_t>(entry - kEntryIndex0);
        const std::int64_t index = std::int64_t{found} - std::int64_t{declared} + onBoard;
        const bool answers = index >= 1;
        const auto retimerIndex = static_cast<std::uint8_t>(answers ? index : 0);
        list.push_back({entry, PORT_CAP_TARGET_RETIMER, retimerIndex,
                        CFormattedString("RT Transaction with Index %u", unsigned(retimerIndex)).Text(), onBoard,
                        answers});
    }
    return list;
}

bool RunSidebandTest(const SidebandResponseTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentIndex,
                     std::uint64_t setupType, std::uint64_t usageWord,
                     const std::function<std::optional<std::uint8_t>(LogicalLayer& fixture)>& body)
{
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest(info.title);
    LogVerboseOutputNote();
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    try {
        LogicalLayer fixture(type, vif, static_cast<std::uint8_t>(componentIndex));
        if (usage == USAGE_ANALYZER) {
            fixture.initAnalyzer(USAGE_ANALYZER);
            fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + LogicalLayer::LOGICAL_LAYER_SIDEBAND_REC_FILE);
        }
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, usage != USAGE_DIRECT_CONNECT, usage == USAGE_EXERCISER,
                                   info.shortName};
        const SetupAdapter::TargetLinkSpeed speed = fixture.getMaxLinkSpeedForTest(TestSpeed::MaxSupported, usage);
        fixture.initSetup({speed, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                          static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                          WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, static_cast<EUSB4Version>(3),
                          DISABLE_TIME_SYNC);
        const std::optional<std::uint8_t> found = body(fixture);
        if (usage == USAGE_ANALYZER)
            RunBackgroundCheck(fixture, info, found);
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    ZelLogger& log = Log();
    return log.StopTest(log.TestStatus());
}

bool RunSidebandResponseTest(
    const SidebandResponseTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
    std::uint64_t usage,
    const std::function<void(SBAccess& sideband, const SidebandTransactionEntry& transaction)>& iteration)
{
    return RunSidebandTest(info, vif, componentIndex, setupType, usage,
                           [&](LogicalLayer& fixture) -> std::optional<std::uint8_t> {
                               return RunSidebandResponseBody(fixture, info, iteration);
                           });
}
