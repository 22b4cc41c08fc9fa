#include "fabrictests/setup/SetupRouter.h"

#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"

using namespace linkfields;
using namespace SetupAdapter;

namespace {

bool IsAsymmetric(TargetAsymmetricLink link)
{
    return link == TARGET_ASYMMETRIC_3TX || link == TARGET_ASYMMETRIC_3RX;
}

// "Max Gen" asks for every speed the lanes can run: 15 in Target Link Speed.
constexpr std::uint32_t kMaxGenSpeedCode = 0xF;

std::uint32_t SpeedCode(TargetLinkSpeed speed)
{
    return speed == TARGET_SPEED_MAX_GEN ? kMaxGenSpeedCode : (static_cast<std::uint32_t>(speed) & 0xF);
}

} // namespace

bool Router::IsLinkModeSupported(std::uint8_t adapter, TargetLinkMode mode)
{
    const std::string route = m_topologyId.ToHALFormatString().get();
    ZelLogger& log = *CAppState::Log();
    log.Info("\nChecking if Target Link Mode %s %s is supported on %s...\n",
             m_names.m_targetLinkSpeedNames[mode.speed].get(),
             IsAsymmetric(mode.asymmetry) ? m_names.m_targetAsymmetricLinkNames[mode.asymmetry].get()
                                          : m_names.m_targetLinkWidthNames[mode.width].get(),
             route.c_str());
    const std::uint32_t cs0 =
        ReadPort(route, adapter, static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, LANE_CAPABILITY)));
    const unsigned lane1 = adapter + 1u;

    std::uint32_t speedBit = 0;
    switch (mode.speed) {
    case TARGET_SPEED_MAX_GEN:
        break;
    case TARGET_SPEED_GEN3:
        speedBit = kSupportsGen3;
        break;
    case TARGET_SPEED_GEN2:
        speedBit = kSupportsGen2;
        break;
    case TARGET_SPEED_GEN4:
        speedBit = kSupportsGen4;
        break;
    default:
        DoThrow<ZelRunTimeException>("Internal Error: No Supported Link Speed for Target Link Speed %s",
                                     m_names.m_targetLinkSpeedNames[mode.speed].get());
    }
    if (speedBit != 0 && (cs0 & speedBit) == 0) {
        log.Info("Target Link Speed %s on adapters %u/%u in %s is not supported",
                 m_names.m_targetLinkSpeedNames[mode.speed].get(), static_cast<unsigned>(adapter), lane1,
                 route.c_str());
        return false;
    }

    std::uint32_t widthBit = 0;
    if (mode.width == TARGET_WIDTH_X1)
        widthBit = kSupportsX1;
    else if (mode.width == TARGET_WIDTH_X2)
        widthBit = kSupportsX2;
    else
        DoThrow<ZelRunTimeException>("Internal Error: No Supported Link Width for Target Link Width %s",
                                     m_names.m_targetLinkWidthNames[mode.width].get());
    if ((cs0 & widthBit) == 0) {
        log.Info("Target Link Width %s on adapters %u/%u in %s is not supported",
                 m_names.m_targetLinkWidthNames[mode.width].get(), static_cast<unsigned>(adapter), lane1,
                 route.c_str());
        return false;
    }

    std::uint32_t asymmetricBit = 0;
    switch (mode.asymmetry) {
    case TARGET_ASYMMETRIC_SYMMETRIC:
    case TARGET_ASYMMETRIC_UNTOUCHED:
        break;
    case TARGET_ASYMMETRIC_3TX:
        asymmetricBit = kSupports3Tx;
        break;
    case TARGET_ASYMMETRIC_3RX:
        asymmetricBit = kSupports3Rx;
        break;
    default:
        DoThrow<ZelRunTimeException>("Internal Error: No Supported Asymmetric Link for Target Asymmetric Link %s",
                                     m_names.m_targetAsymmetricLinkNames[mode.asymmetry].get());
    }
    if (asymmetricBit != 0 && (cs0 & asymmetricBit) == 0) {
        log.Info("Target Asymmetric Link %s on adapters %u/%u in %s is not supported",
                 m_names.m_targetAsymmetricLinkNames[mode.asymmetry].get(), static_cast<unsigned>(adapter), lane1,
                 route.c_str());
        return false;
    }
    return true;
}

bool Router::setTargetLinkMode(std::uint8_t adapter, TargetLinkMode mode, RSFECMode rsfec)
{
    if (!IsLinkModeSupported(adapter, mode))
        return false;
    const std::string route = m_topologyId.ToHALFormatString().get();
    const auto lane1 = static_cast<std::uint8_t>(adapter + 1);
    ZelLogger& log = *CAppState::Log();
    log.Info("Configuring Target Link Speed on adapters %u/%u on %s to: %s", static_cast<unsigned>(adapter),
             static_cast<unsigned>(lane1), route.c_str(), m_names.m_targetLinkSpeedNames[mode.speed].get());
    log.Info("Configuring target link width on adapters %u/%u on %s to: %s", static_cast<unsigned>(adapter),
             static_cast<unsigned>(lane1), route.c_str(), m_names.m_targetLinkWidthNames[mode.width].get());

    const auto lane0Cs1 = static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, LANE_CAPABILITY) + LANE_CS_1);
    if (kTargetWidth.get(ReadPort(route, adapter, lane0Cs1)) == TARGET_WIDTH_X2 && mode.width == TARGET_WIDTH_X1)
        DoThrow<ZelRunTimeException>("Attempted to configure a single-lane link on %s Adapter %u while lanes were bonded.",
                                     route.c_str(), static_cast<unsigned>(adapter));

    const std::uint32_t speed = SpeedCode(mode.speed);
    const bool gen4 = mode.speed == TARGET_SPEED_GEN4;
    // Both lanes train as single lanes; an x2 link is made by bonding afterwards.
    const std::uint32_t singleLane = kTargetWidth.put(0, TARGET_WIDTH_X1);
    if (gen4)
        HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), adapter, kPort, lane0Cs1, speed, kTargetSpeed.mask, false);
    else
        HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), adapter, kPort, lane0Cs1, speed | singleLane,
                                               kTargetSpeed.mask | kTargetWidth.mask, false);

    const auto lane1Cs1 = static_cast<std::uint16_t>(getAdapterCapabilityOffset(lane1, LANE_CAPABILITY) + LANE_CS_1);
    if (gen4) {
        HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), lane1, kPort, lane1Cs1, speed,
                                               kTargetSpeed.mask | kLaneDisable.mask, false);
    } else {
        const std::uint32_t disable = mode.width == TARGET_WIDTH_X1 ? kLaneDisable.mask : 0;
        HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), lane1, kPort, lane1Cs1, speed | singleLane | disable,
                                               kTargetSpeed.mask | kTargetWidth.mask | kLaneDisable.mask, false);
    }

    if (rsfec != RSFEC_UNTOUCHED && !gen4) {
        log.Info("Configuring Request RS-FEC on adapters %u/%u on %s to: %s", static_cast<unsigned>(adapter),
                 static_cast<unsigned>(lane1), route.c_str(), m_names.m_rsfecModeNames[rsfec].get());
        const auto cs19 =
            static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, USB4_PORT_CAPABILITY) + PORT_CS_19);
        ReadPort(route, adapter, cs19);
        if (mode.speed == TARGET_SPEED_GEN2)
            WritePortField(route, adapter, cs19, kRequestRsFecGen2, rsfec & 1u);
        else if (mode.speed == TARGET_SPEED_GEN3)
            WritePortField(route, adapter, cs19, kRequestRsFecGen3, rsfec & 1u);
    }
    return true;
}

void Router::getSupportedLinkSpeeds(std::uint8_t adapter, std::vector<SupportedLinkSpeed>& speeds)
{
    const std::string route = m_topologyId.ToHALFormatString().get();
    const std::uint32_t cs0 =
        ReadPort(route, adapter, static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, LANE_CAPABILITY)));
    speeds.clear();
    if ((cs0 & kSupportsGen4) != 0)
        speeds.push_back(SUPPORTED_SPEED_GEN4);
    if ((cs0 & kSupportsGen3) != 0)
        speeds.push_back(SUPPORTED_SPEED_GEN3);
    if ((cs0 & kSupportsGen2) != 0)
        speeds.push_back(SUPPORTED_SPEED_GEN2);
}

void Router::getCurrentLinkMode(std::uint8_t adapter, CurrentLinkMode& mode, RSFECMode& rsfec,
                                unsigned int& bondingEnabled, unsigned int& tbt3CompatibleMode)
{
    const std::string route = m_topologyId.ToHALFormatString().get();
    const std::uint32_t cs1 = ReadPort(
        route, adapter, static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, LANE_CAPABILITY) + LANE_CS_1));
    mode.speed = static_cast<CurrentLinkSpeed>(kCurrentSpeed.get(cs1));
    mode.width = static_cast<CurrentLinkWidth>(kCurrentWidth.get(cs1));
    const std::uint32_t cs18 = ReadPort(
        route, adapter,
        static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, USB4_PORT_CAPABILITY) + PORT_CS_18));
    std::uint32_t fec = 0;
    if (mode.speed == CURRENT_SPEED_GEN3)
        fec = kRsFecGen3.get(cs18);
    else if (mode.speed == CURRENT_SPEED_GEN2)
        fec = kRsFecGen2.get(cs18);
    rsfec = static_cast<RSFECMode>(fec);
    bondingEnabled = kBondingEnabled.get(cs18);
    tbt3CompatibleMode = kTbt3CompatibleMode.get(cs18);
    CAppState::Log()->Info("Current link mode on adapter %d on %s: %s %s RS-FEC EN: %d", static_cast<int>(adapter),
                           route.c_str(), m_names.m_currentLinkSpeedNames[mode.speed].get(),
                           m_names.m_currentLinkWidthNames[mode.width].get(), static_cast<int>(fec));
    FlushOutput(true);
}
