// The USB3 path of the chapter 9 fixture: four path entries through the two lane adapters of a
// link (USB3 Down adapter to the upstream lane adapter, across to the USB3 Up adapter, and back),
// the enables of both USB3 adapters, the bandwidth handshake before and the release after, and
// the check that both USB3 adapters report one USB 3.2 link in U0.
#include "fabrictests/usb3tunneling/USB3Tunneling.h"

#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/BufferAllocation.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

using namespace usb3fields;

namespace {

constexpr auto kPathStepWait = std::chrono::milliseconds(500);
constexpr std::uint8_t kWeightOut = 2;
constexpr std::uint8_t kWeightIn = 1;
constexpr std::uint8_t kPriority = 3;

const char* Text(const USB3TunnelingRouter& router) { return router.m_routeString.get(); }

// The USB3 adapter capability of an adapter, found by walking its capability list.
std::uint16_t Usb3Capability(const char* route, std::uint8_t adapter)
{
    const std::string text(route);
    const auto start = static_cast<unsigned short>(
        linkfields::kFirstCapabilityPointer.get(linkfields::ReadPort(text, adapter, linkfields::ADP_CS_1)));
    USB4_CAPABILITY capability;
    ConfigurationSpaceAccess::getCapability(route, adapter, linkfields::kPort, capability, start,
                                            PROTOCOL_ADAPTER_CAPABILITY, false);
    return capability.offset;
}

void WriteCapabilityField(const char* route, std::uint8_t adapter, std::uint16_t dword, Field field, std::uint32_t value)
{
    linkfields::WritePortField(route, adapter, dword, field, value);
}

// The set-up's wrapping of a failure: the line, then the failure itself again, so that its
// reason reaches the test's log.
template <class Steps>
void WrapSetupFailure(const char* line, Steps&& steps)
{
    try {
        steps();
    } catch (TEST_STATUS) {
        USB3Log().Error(line);
        throw;
    } catch (const std::exception&) {
        USB3Log().Error(line);
        throw;
    }
}

const char* LaneName(std::uint32_t rate) { return rate != 0 ? "Dual Lane" : "Single Lane"; }

} // namespace

void USB3Tunneling::setupUSB3Path(bool both)
{
    WrapSetupFailure("USB3 Gen X path setup failed.", [&] {
        if (hasHostLink() && both)
            setupUSB3Path(*getUSB3Router(m_secondDfpRole), *getUSB3Router(m_secondUfpRole), m_hostUSB3DownAdapter,
                          true);
        const bool allocate = m_secondDfpRole == kNoRouterRole;
        USB3TunnelingRouter& up = *getUSB3Router(m_dfpRole);
        USB3TunnelingRouter& down = *getUSB3Router(m_ufpRole);
        setupUSB3Path(up, down, m_usb3DownAdapter, allocate);
        if (both)
            setupUSB3Path(up, down, m_usb3DownAdapter, allocate);
        m_usb3LaneHopID = isExerciserSetupType(m_setup.m_setupType) ? kAdapterHopId : getMaxLaneHopID(&up, &down);
    });
}

void USB3Tunneling::setupUSB3Path(USB3TunnelingRouter& up, USB3TunnelingRouter& down, std::uint8_t downAdapter,
                                  bool allocate)
{
    WrapSetupFailure("USB3 path setup failed.", [&] {
        USB3Log().Info("Setting up USB3 path on %s", Text(up));
        Clock::sleep_for(kPathStepWait);
        USB3Log().Info(" ");
        USB3Log().Info("Find available USB3 adapters.");
        HALClearAndAckRxRing();
        if (!IsTunnelingEnabled(Text(down), ADAPTER_TYPE_USB3_GEN_X_UP))
            DoThrow<ZelRunTimeException>("USB3 Tunneling is not enabled on %s. Unable to setup USB3 Path.", Text(down));
        if (down.getAvailableUSB3Up() == kNoAdapter)
            DoThrow<ZelRunTimeException>("No available USB3 Gen X Up adapter was found on %s (setup).", Text(down));
        if (downAdapter == kNoAdapter)
            DoThrow<ZelRunTimeException>("No available USB3 Gen X Down adapter was found on %s (setup).", Text(up));
        if (allocate)
            up.setUSB3BandwidthAllocation(Text(up), downAdapter);
        configureUSB3PathAdapters();
        USB3Log().Info("USB3 path setup completed...");
        USB3Log().Info("");
    });
}

void USB3Tunneling::configureUSB3PathAdapters()
{
    if (hasHostLink())
        configureUSB3PathAdapters(getUSB3Router(m_secondDfpRole), getUSB3Router(m_secondUfpRole), m_hostUSB3DownAdapter);
    configureUSB3PathAdapters(getUSB3Router(m_dfpRole), getUSB3Router(m_ufpRole), m_usb3DownAdapter);
    FlushOutput(true);
}

void USB3Tunneling::configureUSB3PathAdapters(USB3TunnelingRouter* up, USB3TunnelingRouter* down,
                                              std::uint8_t downAdapter)
{
    USB3Log().Info("\nConfiguring USB3 path adapters for %s.", Text(*up));
    const std::uint8_t upAdapter = down->getAvailableUSB3Up();
    if (upAdapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("USB3 Up adapter not found on %s.", Text(*down));
    if (downAdapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("USB3 Down adapter not found on %s.", Text(*up));
    const TunnelingAdapter* downObject = downAdapter == 0 ? nullptr : up->m_adapters.at(downAdapter - 1u).get();
    const TunnelingAdapter* upObject = upAdapter == 0 ? nullptr : down->m_adapters.at(upAdapter - 1u).get();
    if (downObject == nullptr || upObject == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find adapter object during setup");
    const std::uint8_t upLane = up->getActiveDownstreamAdapters(EXERCISER_NO_DELAY).at(0);
    const std::uint8_t downLane = down->getUpstreamAdapter();
    const std::uint16_t hop = getMaxLaneHopID(up, down);
    const CSafeString& upRoute = up->m_routeString;
    const CSafeString& downRoute = down->m_routeString;

    // Entries 1 and 3 leave the ingress fields as they are; 2 and 4 take the credits the
    // buffer allocation gives their lane adapter.
    ConnectionManager::setupPathSingleHopFull(upRoute, downAdapter, kAdapterHopId, upLane, hop, kWeightOut, kPriority,
                                              false, 0, false, true, false, false, 0, false, true, false);
    const auto downCredits = static_cast<std::uint8_t>(
        AllocateBuffersForTunneledTraffic(downRoute.get(), downLane, BA_MAX_USB3_GEN_X));
    ConnectionManager::setupPathSingleHopFull(downRoute, downLane, hop, upAdapter, kAdapterHopId, kWeightIn, kPriority,
                                              false, 0, true, false, false, false, downCredits, true, true, false);
    ConnectionManager::setupPathSingleHopFull(downRoute, upAdapter, kAdapterHopId, downLane, hop, kWeightOut,
                                              kPriority, false, 0, false, true, false, false, 0, false, true, false);
    const auto upCredits =
        static_cast<std::uint8_t>(AllocateBuffersForTunneledTraffic(upRoute.get(), upLane, BA_MAX_USB3_GEN_X));
    ConnectionManager::setupPathSingleHopFull(upRoute, upLane, hop, downAdapter, kAdapterHopId, kWeightIn, kPriority,
                                              false, 0, true, false, false, false, upCredits, true, true, false);

    const auto enable = [](const USB3TunnelingRouter& router, const TunnelingAdapter& adapter, std::uint8_t number) {
        for (const NamedField& field : {kPathEnable, kValid}) {
            USB3Log().Info("%s Adapter %d set %s %d", Text(router), int(number), field.name, 1);
            WriteCapabilityField(Text(router), number, adapter.m_capabilityOffset, field.field, 1);
        }
    };
    // Reads Valid back; a V that did not set ends the set-up.
    const auto checkValid = [](const USB3TunnelingRouter& router, const TunnelingAdapter& adapter, std::uint8_t number) {
        const std::uint32_t cs0 = linkfields::ReadPort(Text(router), number, adapter.m_capabilityOffset);
        const std::uint32_t valid = kValid.field.get(cs0);
        USB3Log().Info("%s Adapter %u ADP_CS_3_CS_0 field %s = %d", Text(router), unsigned(number), kValid.name,
                       int(valid));
        if (valid == 0)
            DoThrow<ZelRunTimeException>("%s bit is not 1 on %s Adapter %u.  USB3 path not set up.", kValid.name,
                                         Text(router), unsigned(number));
    };
    enable(*up, *downObject, downAdapter);
    enable(*down, *upObject, upAdapter);
    checkValid(*up, *downObject, downAdapter);
    FlushOutput(true);
    // The exerciser's adapter is not read back.
    if (isExerciserSetupType(m_setup.m_setupType))
        return;
    checkValid(*down, *upObject, upAdapter);
    FlushOutput(true);
}

std::uint16_t USB3Tunneling::getMaxLaneHopID(USB3TunnelingRouter* up, USB3TunnelingRouter* down)
{
    const std::uint8_t upLane = up->getActiveDownstreamAdapters(EXERCISER_NO_DELAY).at(0);
    const std::uint8_t downLane = down->getUpstreamAdapter();
    const std::uint32_t upLimits = linkfields::ReadPort(Text(*up), upLane, ADP_CS_5);
    std::uint32_t highest = std::min(kMaxInputHopId.get(upLimits), kMaxOutputHopId.get(upLimits));
    if (isExerciserSetupType(m_setup.m_setupType))
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(highest, kAdapterHopId));
    const std::uint32_t downLimits = linkfields::ReadPort(Text(*down), downLane, ADP_CS_5);
    highest = std::min({highest, kMaxOutputHopId.get(downLimits), kMaxInputHopId.get(downLimits)});
    return static_cast<std::uint16_t>(highest);
}

bool USB3Tunneling::tearDownUSB3Path()
{
    if (hasHostLink() &&
        !tearDownUSB3Path(getUSB3Router(m_secondDfpRole), getUSB3Router(m_secondUfpRole), m_hostUSB3DownAdapter, true))
        return false;
    return tearDownUSB3Path(getUSB3Router(m_dfpRole), getUSB3Router(m_ufpRole), m_usb3DownAdapter,
                            m_secondDfpRole == kNoRouterRole);
}

bool USB3Tunneling::tearDownUSB3Path(USB3TunnelingRouter* up, USB3TunnelingRouter* down, std::uint8_t downAdapter,
                                     bool release)
{
    const std::uint8_t upAdapter = down->getAvailableUSB3Up();
    if (upAdapter == kNoAdapter) {
        USB3Log().Fail("USB3 Up adapter not found (teardown).");
        return false;
    }
    if (downAdapter == kNoAdapter) {
        USB3Log().Fail("USB3 Down adapter not found (teardown)");
        return false;
    }
    if (up->getAdapter(downAdapter) == nullptr || down->getAdapter(upAdapter) == nullptr) {
        USB3Log().Fail("Unable to find adapter object during teardown");
        return false;
    }
    const std::vector<std::uint8_t>& active = up->getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    if (active.empty())
        DoThrow<ZelRunTimeException>("No connected downstream adapters found.");
    const std::uint8_t upLane = active.front();
    const std::uint8_t downLane = down->getUpstreamAdapter();
    const std::uint16_t downCapability = Usb3Capability(Text(*up), downAdapter);
    const std::uint16_t upCapability = Usb3Capability(Text(*down), upAdapter);

    USB3Log().Info("Tearing down USB3 path.");
    const std::uint32_t enables = kPathEnable.field.mask | kValid.field.mask;
    HALWriteDwordWithMaskToUSB4ConfigSpace(Text(*up), downAdapter, linkfields::kPort, downCapability,
                                           kValid.field.mask, enables, false);
    HALWriteDwordWithMaskToUSB4ConfigSpace(Text(*down), upAdapter, linkfields::kPort, upCapability, kValid.field.mask,
                                           enables, false);
    const std::uint16_t hop =
        isExerciserSetupType(m_setup.m_setupType) ? kAdapterHopId : getMaxLaneHopID(up, down);
    ConnectionManager::tearDownPathSingleHop(down->m_routeString, downLane, hop);
    ConnectionManager::tearDownPathSingleHop(up->m_routeString, downAdapter, kAdapterHopId);
    ConnectionManager::tearDownPathSingleHop(down->m_routeString, upAdapter, kAdapterHopId);
    ConnectionManager::tearDownPathSingleHop(up->m_routeString, upLane, hop);
    FlushOutput(true);

    if (release) {
        const auto request = static_cast<std::uint16_t>(Usb3Capability(Text(*up), downAdapter) + ADP_USB3_CS_2);
        WriteCapabilityField(Text(*up), downAdapter, request, kConnectionManagerRequest.field, 1);
        Clock::sleep_for(kPathStepWait);
        const std::uint32_t ack = linkfields::ReadPort(Text(*up), downAdapter,
                                                       static_cast<std::uint16_t>(request - ADP_USB3_CS_2 + ADP_USB3_CS_1));
        if (kHostControllerAck.field.get(ack) != 0)
            HALWriteDwordWithMaskToUSB4ConfigSpace(Text(*up), downAdapter, linkfields::kPort, request, 0,
                                                   kAllocatedBandwidthMask, false);
        else
            USB3Log().Warning("No Ack From Host Controller For Bandwidth Allocation.");
        WriteCapabilityField(Text(*up), downAdapter, request, kConnectionManagerRequest.field, 0);
    }
    USB3Log().Info(" ");
    USB3Log().Info("USB3 teardown completed.");
    return true;
}

void USB3Tunneling::verifyLinkOnBothPorts()
{
    USB3TunnelingRouter& up = *getUSB3Router(m_dfpRole);
    USB3TunnelingRouter& down = *getUSB3Router(m_ufpRole);
    USB3TunnelingCommon common;
    const std::uint8_t upAdapter = common.getEnabledUSB3Adapter(*this, Text(down), false);
    const std::uint8_t downAdapter = common.getEnabledUSB3Adapter(*this, Text(up), true);
    if (upAdapter == kNoAdapter)
        USB3Log().Fail("USB3 Up adapter not found.");
    if (downAdapter == kNoAdapter)
        USB3Log().Fail("USB3 Down adapter not found");

    const auto linkStatus = [](const USB3TunnelingRouter& router, std::uint8_t adapter) {
        const auto dword = static_cast<std::uint16_t>(Usb3Capability(Text(router), adapter) + ADP_USB3_CS_4);
        const std::uint32_t value = linkfields::ReadPort(Text(router), adapter, dword);
        USB3Log().Info("%s  for %s %d = 0x%08X", "ADP_CS_4", Text(router), int(adapter), value);
        const std::uint32_t rate = kActualLinkRate.field.get(value);
        USB3Log().Info("\t%s = 0x%X (%s)", kActualLinkRate.name, rate, LaneName(rate));
        return value;
    };
    USB3BlankLine();
    const std::uint32_t downStatus = linkStatus(up, downAdapter);
    const std::uint32_t upStatus = linkStatus(down, upAdapter);
    const std::uint32_t downRate = kActualLinkRate.field.get(downStatus);
    const std::uint32_t upRate = kActualLinkRate.field.get(upStatus);
    if (downRate == upRate)
        USB3Pass("Verified USB 3.2 link is reported the same for UFP and DFP");
    else
        USB3Log().Fail("UFP and DFP link rates are different.");

    const bool dfp = isDFPSetupType(m_setup.m_setupType);
    const std::uint32_t rate = dfp ? downRate : upRate;
    const std::uint32_t maxRate = kMaxSupportedLinkRate.field.get(dfp ? downStatus : upStatus);
    const std::uint32_t partnerRate = kMaxSupportedLinkRate.field.get(dfp ? upStatus : downStatus);
    if (maxRate == kRateGen2x2 && partnerRate == 0) {
        USB3Log().Warning("UUT supports Gen 2x2, but the link partner supports a maximum of Gen 2x1.");
        if (rate != 0)
            USB3Log().Fail("Link connected at %s despite supporting %s.", LaneName(1), LaneName(0));
    } else if (const std::uint32_t expected = std::min(maxRate, partnerRate); rate != expected) {
        USB3Log().Fail("Link connected at %s despite supporting %s.", LaneName(rate), LaneName(expected));
    }

    const unsigned vifGen = m_tunneledUSB3Gen2 == 1 ? 2 : 1;
    const unsigned vifWidth = m_tunneledUSB3DualLane != 0 ? 2 : 1;
    if (maxRate == 0 && !(m_tunneledUSB3Gen2 == 1 && m_tunneledUSB3DualLane == 0))
        USB3Log().Fail("Configuration Space reports that UUT supports Gen 2x1, but VIF reports a maximum of Gen %ux%u",
                       vifGen, vifWidth);
    else if (maxRate == kRateGen2x2 && !(m_tunneledUSB3Gen2 == 1 && m_tunneledUSB3DualLane == 1))
        USB3Log().Fail("Configuration Space reports that UUT supports Gen 2x2, but VIF reports a maximum of Gen %ux%u",
                       vifGen, vifWidth);

    const auto state = [](std::uint32_t status, const char* side) {
        const std::uint32_t pls = kPortLinkState.field.get(status);
        if (pls == 0)
            USB3Pass(side[0] == 'D' ? "Verified DFP %s is in USB 3.2 U0" : "Verified UFP %s is in USB 3.2 U0",
                     kPortLinkState.name);
        else
            USB3Log().Fail(side[0] == 'D' ? "DFP %s is not U0 (%d)" : "UFP %s is not U0 (%d)", kPortLinkState.name,
                           int(pls));
    };
    state(downStatus, "DFP");
    state(upStatus, "UFP");
}
