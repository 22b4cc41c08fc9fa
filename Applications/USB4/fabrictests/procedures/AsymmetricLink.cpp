#include "fabrictests/procedures/AsymmetricLink.h"

#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"

#include <array>

using namespace linkfields;
using namespace SetupAdapter;

namespace {

constexpr unsigned long kAsymmetricNotificationMs = 2000;

// What one request asks of each end of the link.
struct AsymmetricPlan
{
    TargetAsymmetricLink dfpTarget;
    TargetAsymmetricLink ufpTarget;
    CurrentLinkWidth dfpWidth;
    CurrentLinkWidth ufpWidth;
};

constexpr AsymmetricPlan kSymmetric{TARGET_ASYMMETRIC_SYMMETRIC, TARGET_ASYMMETRIC_SYMMETRIC, CURRENT_WIDTH_X2,
                                    CURRENT_WIDTH_X2};
// Three lanes out of the DFP, and three into it.
constexpr AsymmetricPlan kDfpTransmits{TARGET_ASYMMETRIC_3TX, TARGET_ASYMMETRIC_3RX, CURRENT_WIDTH_3TX,
                                       CURRENT_WIDTH_3RX};
constexpr AsymmetricPlan kDfpReceives{TARGET_ASYMMETRIC_3RX, TARGET_ASYMMETRIC_3TX, CURRENT_WIDTH_3RX,
                                      CURRENT_WIDTH_3TX};

// The request is the router under test's view: in a UFP set-up the DFP sees it mirrored.
AsymmetricPlan PlanFor(SETUP_TYPE type, TargetAsymmetricLink link)
{
    const bool dfpUnderTest = isDFPSetupType(type);
    switch (link) {
    case TARGET_ASYMMETRIC_SYMMETRIC:
        return kSymmetric;
    case TARGET_ASYMMETRIC_3TX:
        return dfpUnderTest ? kDfpTransmits : kDfpReceives;
    case TARGET_ASYMMETRIC_3RX:
        return dfpUnderTest ? kDfpReceives : kDfpTransmits;
    default:
        DoThrow<ZelRunTimeException>("Invalid Asymmetric Link Value while trying to configure link: 0x%x",
                                     static_cast<unsigned>(link));
    }
}

const char* AsymmetricText(TargetAsymmetricLink link)
{
    static const Names names;
    const auto found = names.m_targetAsymmetricLinkNames.find(link);
    return found != names.m_targetAsymmetricLinkNames.end() ? found->second.get() : "";
}

const char* Article(const AsymmetricPlan& plan) { return plan.dfpTarget == TARGET_ASYMMETRIC_SYMMETRIC ? "a" : "an"; }

struct AsymmetricLinkLane
{
    const std::string& route;
    std::uint8_t adapter;
    CurrentLinkWidth width;
    TargetAsymmetricLink target;
};

void AsymmetricLinkRefuseMissingPort(const std::string& route, std::uint8_t adapter)
{
    if (adapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("Attempted to configure a port that is non-existent or not connected on %s.",
                                     route.c_str());
}

// The support bit a target asks of an end.
SupportedAsymmetricLink SupportFor(TargetAsymmetricLink target)
{
    return target == TARGET_ASYMMETRIC_3TX ? SUPPORTED_ASYMMETRIC_3TX : SUPPORTED_ASYMMETRIC_3RX;
}

} // namespace

bool isAsymmetricLinkWidthSupported(sv_wrapper route, std::uint8_t adapter, SupportedAsymmetricLink link)
{
    const std::string text = RouteText(route);
    AsymmetricLinkRefuseMissingPort(text, adapter);
    return (kSupportedAsymmetric.get(ReadPort(text, adapter, LaneRegister(text, adapter, LANE_CS_0))) & link) != 0;
}

bool isAsymmetricLinkWidthEnabled(sv_wrapper route, std::uint8_t adapter, CurrentLinkWidth width)
{
    const std::string text = RouteText(route);
    AsymmetricLinkRefuseMissingPort(text, adapter);
    return kCurrentWidth.get(ReadPort(text, adapter, LaneRegister(text, adapter, LANE_CS_1))) == width;
}

void setTargetAsymmetricLinkWidth(sv_wrapper route, std::uint8_t adapter, TargetAsymmetricLink link)
{
    const std::string text = RouteText(route);
    AsymmetricLinkRefuseMissingPort(text, adapter);
    const std::uint16_t offset = LaneRegister(text, adapter, LANE_CS_1);
    WritePortDword(text, adapter, offset, kTargetAsymmetric.put(ReadPort(text, adapter, offset), link & 0x3u));
}

bool configureAsymmetricLink(SETUP_TYPE type, sv_wrapper rutRoute, sv_wrapper partnerRoute, TargetAsymmetricLink link)
{
    ZelLogger& log = *CAppState::Log();
    const bool dfpUnderTest = isDFPSetupType(type);
    const std::string dfp = RouteText(dfpUnderTest ? rutRoute : partnerRoute);
    const std::string ufp = RouteText(dfpUnderTest ? partnerRoute : rutRoute);
    const std::uint8_t dfpAdapter =
        ConnectionManager::getConnectedRouterPort(dfp, false, 1, EXERCISER_NO_DELAY, nullptr);
    const auto ufpAdapter = static_cast<std::uint8_t>(kUpstreamAdapter.get(ReadRouter(ufp, ROUTER_CS_1)));
    const char* request = AsymmetricText(link);

    const std::array<std::pair<const std::string*, std::uint8_t>, 4> lanes = {{{&dfp, dfpAdapter},
                                                                              {&dfp, dfpAdapter + 1},
                                                                              {&ufp, ufpAdapter},
                                                                              {&ufp, ufpAdapter + 1}}};
    for (const auto& [route, adapter] : lanes) {
        if (!isLinkSpeedEnabled(*route, adapter, CURRENT_SPEED_GEN4)) {
            log.Info("Link on %s Adapter %u is not configured to Gen 4 speed.", dfp.c_str(),
                     static_cast<unsigned>(dfpAdapter));
            log.Info("Transition to %s Link failed.", request);
            FlushOutput(true);
            return false;
        }
    }
    log.Info("\nStarting transition to %s Link...", request);
    FlushOutput(true);

    const AsymmetricPlan plan = PlanFor(type, link);
    auto widthOf = [&](const std::string* route) { return route == &dfp ? plan.dfpWidth : plan.ufpWidth; };
    auto targetOf = [&](const std::string* route) { return route == &dfp ? plan.dfpTarget : plan.ufpTarget; };

    bool already = true;
    for (const auto& [route, adapter] : lanes)
        already = already && isAsymmetricLinkWidthEnabled(*route, adapter, widthOf(route));
    if (already) {
        log.Info("Link on %s Adapter %u is already %s %s Link.", dfp.c_str(), static_cast<unsigned>(dfpAdapter),
                 Article(plan), request);
        FlushOutput(true);
        return true;
    }
    if (link != TARGET_ASYMMETRIC_SYMMETRIC) {
        for (const auto& [route, adapter] : lanes) {
            if (!isAsymmetricLinkWidthSupported(*route, adapter, SupportFor(targetOf(route)))) {
                log.Info("%s Links are not supported on %s Adapter %u", request, dfp.c_str(),
                         static_cast<unsigned>(dfpAdapter));
                FlushOutput(true);
                return false;
            }
        }
    }
    if (kCableAsymmetric.get(ReadPort(dfp, dfpAdapter, PortRegister(dfp, dfpAdapter, PORT_CS_18))) == 0) {
        log.Info("%s Links are not supported on the cable that the port on %s Adapter %u is connected to.", request,
                 dfp.c_str(), static_cast<unsigned>(dfpAdapter));
        FlushOutput(true);
        return false;
    }

    HALWriteDwordWithMaskToUSB4ConfigSpace(dfp.c_str(), dfpAdapter, kPort, LaneRegister(dfp, dfpAdapter, LANE_CS_1), 0,
                                           kClxEnables, false);
    HALWriteDwordWithMaskToUSB4ConfigSpace(ufp.c_str(), ufpAdapter, kPort, LaneRegister(ufp, ufpAdapter, LANE_CS_1), 0,
                                           kClxEnables, false);

    std::array<EAdapterState, 4> states{};
    bool allCL0 = true;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        states[i] = ConnectionManager::getLaneAdapterState(lanes[i].first->c_str(), lanes[i].second);
        allCL0 = allCL0 && states[i] == ADAPTER_STATE_CL0;
    }
    if (!allCL0) {
        log.Error("Not all lane adapter states are CL0 before configuring Asymmetric Link:\n\tDFP Lane 0 = "
                  "%s\n\tUFP Lane 0 = %s\n\tDFP Lane 1 = %s\n\tUFP Lane 1 = %s\n",
                  CUSB4Helper::AdapterStateStr(states[0]), CUSB4Helper::AdapterStateStr(states[2]),
                  CUSB4Helper::AdapterStateStr(states[1]), CUSB4Helper::AdapterStateStr(states[3]));
        FlushOutput(true);
        return false;
    }

    setTargetAsymmetricLinkWidth(dfp, dfpAdapter, plan.dfpTarget);
    setTargetAsymmetricLinkWidth(ufp, ufpAdapter, plan.ufpTarget);

    const bool startOnDfp = link == TARGET_ASYMMETRIC_SYMMETRIC
                                ? isAsymmetricLinkWidthEnabled(dfp, dfpAdapter, CURRENT_WIDTH_3TX)
                                : plan.dfpTarget == TARGET_ASYMMETRIC_3RX;
    const std::string& starter = startOnDfp ? dfp : ufp;
    const std::uint8_t starterAdapter = startOnDfp ? dfpAdapter : ufpAdapter;
    WritePortField(starter, starterAdapter, PortRegister(starter, starterAdapter, PORT_CS_19), kStartAsymmetric, 1);

    if (HALReadErrorPacket(ASYM_LINK, kAsymmetricNotificationMs, nullptr, nullptr, nullptr, nullptr, nullptr,
                           ACKNOWLEDGE_EVENT_PROCESS) != ASYM_LINK) {
        log.Error("Link failed to transition to %s %s Link.", Article(plan), request);
        FlushOutput(true);
        return false;
    }
    if (kStartAsymmetric.get(ReadPort(dfp, dfpAdapter, PortRegister(dfp, dfpAdapter, PORT_CS_19))) != 0) {
        log.Error("Link did not complete Asymmetric Transition to %s %s Link (%s = %ub)", Article(plan), request,
                  "AsymmetricTransitionInProgress _TIP_", 1u);
        FlushOutput(true);
        return false;
    }
    const std::array<AsymmetricLinkLane, 2> ends = {{{dfp, dfpAdapter, plan.dfpWidth, plan.dfpTarget},
                                       {ufp, ufpAdapter, plan.ufpWidth, plan.ufpTarget}}};
    for (const AsymmetricLinkLane& end : ends) {
        const auto width = static_cast<CurrentLinkWidth>(
            kCurrentWidth.get(ReadPort(end.route, end.adapter, LaneRegister(end.route, end.adapter, LANE_CS_1))));
        if (width != end.width) {
            log.Error("%s Adapter %u did not complete transition to %s Link (Width indicates %s Link)",
                      end.route.c_str(), static_cast<unsigned>(end.adapter), request,
                      Setup::currentLinkWidthString(width));
            FlushOutput(true);
            return false;
        }
    }
    log.Info("Completed transition to %s Link.", request);
    FlushOutput(true);
    return true;
}
