#include "fabrictests/setup/SetupRouter.h"

#include "procedures/internal/LinkFields.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <array>

using namespace linkfields;
using namespace SetupAdapter;

namespace {

constexpr TEST_STATUS kNotSupported = TEST_STATUS_FAIL;
// The time-sync packet interval while CL0s runs with uni-directional handshakes.
constexpr std::uint16_t kCl0sPacketInterval = 16;

// One member of the sleep-state family: the support bit it needs, the enables
// it names (deepest first) and the bits it writes on both lanes.
struct SleepState
{
    Field support;
    std::array<const char*, 3> names;
    std::size_t nameCount;
    std::uint32_t mask;
};

constexpr SleepState kCl0s{kCl0sSupport, {"CL0s Enable"}, 1, kCl0sEnable.mask | kCl1Enable.mask};
constexpr SleepState kCl1{kCl1Support, {"CL1 Enable", "CL0s Enable"}, 2, kCl0sEnable.mask | kCl1Enable.mask};
constexpr SleepState kCl2{kCl2Support, {"CL2 Enable", "CL1 Enable", "CL0s Enable"}, 3, kClxEnables};

CLxStates StatesOf(std::uint32_t dword, Field cl0s, Field cl1, Field cl2)
{
    return CLxStates{cl0s.get(dword) != 0, cl1.get(dword) != 0, cl2.get(dword) != 0};
}

// Sets or clears one sleep state's enables on both lanes of the port.
TEST_STATUS SetSleepState(Router& router, std::uint8_t adapter, bool set, bool* supported, const SleepState& state)
{
    const std::string route = router.m_topologyId.ToHALFormatString().get();
    const auto lane0Capability = router.getAdapterCapabilityOffset(adapter, LANE_CAPABILITY);
    const bool has = state.support.get(ReadPort(route, adapter, lane0Capability)) != 0;
    if (supported != nullptr)
        *supported = has;
    if (!has)
        return kNotSupported;
    ZelLogger& log = *CAppState::Log();
    for (std::size_t i = 0; i < state.nameCount; ++i)
        log.Info("%s %s on %s Adapters %d/%d.", set ? "Setting" : "Clearing", state.names[i], route.c_str(),
                 static_cast<int>(adapter), adapter + 1);
    // Lane 1 is written at the offset found for lane 0.
    const auto cs1 = static_cast<std::uint16_t>(lane0Capability + LANE_CS_1);
    for (const std::uint8_t lane : {adapter, static_cast<std::uint8_t>(adapter + 1)})
        HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), lane, kPort, cs1, set ? state.mask : 0, state.mask,
                                               false);
    return TEST_STATUS_PASS;
}

} // namespace

TEST_STATUS Router::getSupportedCLxStates(std::uint8_t adapter, CLxStates* states)
{
    if (states == nullptr)
        return kNotSupported;
    const std::string route = m_topologyId.ToHALFormatString().get();
    *states = StatesOf(ReadPort(route, adapter, getAdapterCapabilityOffset(adapter, LANE_CAPABILITY)), kCl0sSupport,
                       kCl1Support, kCl2Support);
    return TEST_STATUS_PASS;
}

TEST_STATUS Router::getCurrentCLxStates(std::uint8_t adapter, CLxStates* states)
{
    if (states == nullptr)
        return kNotSupported;
    const std::string route = m_topologyId.ToHALFormatString().get();
    const auto cs1 = static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, LANE_CAPABILITY) + LANE_CS_1);
    *states = StatesOf(ReadPort(route, adapter, cs1), kCl0sEnable, kCl1Enable, kCl2Enable);
    return TEST_STATUS_PASS;
}

TEST_STATUS Router::setCLxStates(std::uint8_t adapter, CLxStates states, bool pmSecondary)
{
    const std::string route = m_topologyId.ToHALFormatString().get();
    const auto cs1 = static_cast<std::uint16_t>(getAdapterCapabilityOffset(adapter, LANE_CAPABILITY) + LANE_CS_1);
    std::uint32_t value = 0;
    value = kCl0sEnable.put(value, states.cl0s);
    value = kCl1Enable.put(value, states.cl1);
    value = kCl2Enable.put(value, states.cl2);
    value = kPmSecondary.put(value, pmSecondary);
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), adapter, kPort, cs1, value, kClxEnables | kPmSecondary.mask,
                                           false);
    return TEST_STATUS_PASS;
}

TEST_STATUS Router::setCL0sSleepState(std::uint8_t adapter, bool set, bool* supported)
{
    return SetSleepState(*this, adapter, set, supported, kCl0s);
}

TEST_STATUS Router::setCL1SleepState(std::uint8_t adapter, bool set, bool* supported)
{
    return SetSleepState(*this, adapter, set, supported, kCl1);
}

TEST_STATUS Router::setCL2SleepState(std::uint8_t adapter, bool set, bool* supported)
{
    return SetSleepState(*this, adapter, set, supported, kCl2);
}

TEST_STATUS Router::setPMSecondary(std::uint8_t adapter, bool value)
{
    const std::string route = m_topologyId.ToHALFormatString().get();
    CAppState::Log()->Info("Setting %s on %s Adapters %d/%d to %d.", "PM Secondary _PMS_", route.c_str(),
                           static_cast<int>(adapter), adapter + 1, static_cast<int>(value));
    for (const std::uint8_t lane : {adapter, static_cast<std::uint8_t>(adapter + 1)}) {
        const auto cs1 = static_cast<std::uint16_t>(getAdapterCapabilityOffset(lane, LANE_CAPABILITY) + LANE_CS_1);
        WritePortField(route, lane, cs1, kPmSecondary, value);
    }
    return TEST_STATUS_PASS;
}

void Router::setHiFiUnidirectionForCL0s(std::uint8_t adapter, bool enable)
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    ZelLogger& log = *CAppState::Log();
    log.Info("%s HiFi Uni-Directional Time Sync Handshakes on %s Adapter %u for %s Test...",
             enable ? "Enabling" : "Disabling", route.get(), static_cast<unsigned>(adapter), enable ? "CL0s" : "CL1/CL2");
    const auto cs6 =
        static_cast<std::uint16_t>(findCapabilityPointer(route.get(), adapter, TMU_CAPABILITY) + TMU_ADP_CS_6);
    log.Info("Setting %s on %s Adapter %u to %u", "Disable Time Sync _DTS", route.get(), static_cast<unsigned>(adapter),
             1u);
    WritePortField(route.get(), adapter, cs6, kDisableTimeSync, 1);
    ConnectionManager::setTSPacketInterval(route, enable ? kCl0sPacketInterval : 0);
    ConnectionManager::setEnableUniDirectionalMode(route, adapter, enable);
    if (enable) {
        log.Info("Setting %s on %s Adapter %u to %u", "Disable Time Sync _DTS", route.get(),
                 static_cast<unsigned>(adapter), 0u);
        WritePortField(route.get(), adapter, cs6, kDisableTimeSync, 0);
    }
}
