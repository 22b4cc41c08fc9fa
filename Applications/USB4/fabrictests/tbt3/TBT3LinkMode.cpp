// The link-mode operations of TBT3 routers: target speed and width on a
// port's two lane adapters with the RS-FEC requests of its VSEC 6 port
// region, a Downstream Port Reset of each port region in use, and the check
// of the speed the link came up at.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"

#include "tbt3/internal/Tbt3Registers.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <functional>
#include <string>

namespace {

namespace sa = SetupAdapter;
namespace regs = tbt3regs;

// Programs, resets and checks the links of TBT3 routers through configuration space reads and
// writes. Setting a mode first compares it with what the lane supports, then writes the targets of
// both lanes and the RS-FEC request of each port region in use. The RS-FEC step and the reset
// reach those regions through one walker, which looks VSEC 6 up again on each call. The check
// reads only the given adapter and compares its target speed before its current one. The router
// holds all the state; nothing is kept here between calls.
constexpr std::chrono::milliseconds kPortResetHold{10};
// The wait for CL0 is cut into steps of this length so that the receive ring can be cleared
// between them.
constexpr std::chrono::milliseconds kCl0WaitStep{500};
// Lane 0's write leaves bit 14 (lane 1's Lane Disable) alone.
constexpr std::uint32_t kLane0TargetMask = 0x3FF;
// The lane 0 mask plus bit 14, so that the write to lane 1 can also set or clear Lane Disable.
constexpr std::uint32_t kLane1TargetMask = 0x43FF;
// Written to both lanes whichever width is asked for. What separates a one-lane link from a
// two-lane one is whether lane 1 is disabled.
constexpr std::uint32_t kWrittenWidth = sa::TARGET_WIDTH_X1;

// Turns the width's register code into a lane count for the log: 1 gives 1 and 3 gives 2.
unsigned PrintedWidth(unsigned width) { return (width + 1) / 2; }

void FlushTbt3Output() { FlushOutput(true); }

struct PortRegion
{
    unsigned number; // 1 first
    // Absolute dword index in the router space, so visitors add only the register's offset within
    // the region.
    std::uint16_t base;
};

// Each port region of VSEC 6 that is in use: not marked to be skipped, its presence byte 31h.
// False without VSEC 6, after an error line naming the route.
bool ForEachPortRegion(const std::string& route, const char* operation,
                       const std::function<void(const PortRegion&)>& visit)
{
    // Zero is the lookup's sign for not found, so it must never be used as a base.
    const unsigned short vsec6 = CTBT3LogicalLayer::getVSECCapabilityPointer(route, regs::kVsec6Id);
    if (vsec6 == 0) {
        CAppState::Log()->Error("%s: Vendor Specific Extended Capability 6 was not found on %s", operation,
                                route.c_str());
        return false;
    }
    const std::uint32_t layout = linkfields::ReadRouter(route, static_cast<std::uint16_t>(vsec6 + regs::VSEC6_REGIONS));
    const unsigned count = regs::kPortRegionCount.get(layout);
    const unsigned common = regs::kCommonRegionLength.get(layout);
    const unsigned length = regs::kPortRegionLength.get(layout);
    for (unsigned k = 1; k <= count; ++k) {
        // Example: VSEC 6 at 0x40, a common length of 0x14 and a region length of 0x100 put port 1
        // at 0x54 and port 2 at 0x154. Both lengths come from the router's layout dword.
        const auto base = static_cast<std::uint16_t>(vsec6 + common + (k - 1) * length);
        // A region marked to be skipped is left before its presence dword is read. The number
        // still advances, so port 2 keeps its number in the log when port 1 is passed over.
        if (regs::kPortRegionSkipped.get(linkfields::ReadRouter(route, static_cast<std::uint16_t>(base + regs::VSEC6_PORT_MARK))) != 0)
            continue;
        if (regs::kPortPresent.get(linkfields::ReadRouter(route, static_cast<std::uint16_t>(base + regs::VSEC6_PORT_PRESENT))) !=
            regs::kPortPresentValue)
            continue;
        visit({k, base});
    }
    // True means that VSEC 6 was found, even if no region was in use and nothing was visited.
    return true;
}

void WriteRouterDword(const std::string& route, std::uint16_t offset, std::uint32_t value)
{
    HALWriteDwordToUSB4ConfigSpace(route.c_str(), 0, linkfields::kDevice, offset, value, nullptr);
}

// RS-FEC ON asks for it at the requested speed (Max Gen counting as the other speeds), OFF
// at none; Untouched leaves the requests as they are.
std::uint32_t RsFecRequests(std::uint32_t dword, sa::TargetLinkSpeed requested, sa::RSFECMode rsfec)
{
    if (rsfec == sa::RSFEC_UNTOUCHED)
        return dword;
    // The two requests are handled as a pair, so that switching generation cannot leave the
    // earlier one set.
    const regs::Field asked = requested == sa::TARGET_SPEED_GEN3 ? regs::kRsFecRequestGen3 : regs::kRsFecRequestGen2;
    const regs::Field other = requested == sa::TARGET_SPEED_GEN3 ? regs::kRsFecRequestGen2 : regs::kRsFecRequestGen3;
    // The other request is cleared first and then the asked one is set or cleared. Gen 3 with
    // RS-FEC on turns a dword with only the Gen 2 request set into one with only the Gen 3 request
    // set; with RS-FEC off both end up clear.
    return asked.put(other.put(dword, 0), rsfec == sa::RSFEC_ON ? 1 : 0);
}

} // namespace

// Returns the offset of the first vendor capability with this ID, or 0 if the list has none. Each
// call walks the list afresh from the router's first capability.
unsigned short CTBT3LogicalLayer::getVSECCapabilityPointer(sv_wrapper route, unsigned char vsecId)
{
    const std::string at = route.str();
    const std::uint32_t first = linkfields::kNextCapability.get(linkfields::ReadRouter(at, linkfields::ROUTER_CS_1));
    // A named object, so that it outlives the loop running over the list obtained from it.
    ConfigurationSpaceAccess access;
    for (const USB4_CAPABILITY& capability :
         access.getCapabilities(at.c_str(), 0, linkfields::kDevice, static_cast<unsigned short>(first)))
        if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY && capability.vsecId == vsecId)
            return capability.offset;
    return 0;
}

// Both support checks come before the first write, so an unsupported speed or width logs a warning
// and leaves the router as it was. The adapter given is lane 0, and lane 1 is taken to be the next
// number.
void CTBT3LogicalLayer::setTBT3RouterLinkMode(sv_wrapper route, unsigned char adapter, const sa::TargetLinkMode& mode,
                                              const sa::RSFECMode& rsfec)
{
    ZelLogger& log = *CAppState::Log();
    sa::Names names;
    const std::string at = route.str();
    const auto lane1 = static_cast<unsigned char>(adapter + 1);
    log.Info("\nChecking if target link mode is supported...\n");
    const std::uint16_t lane = linkfields::LaneRegister(at, adapter, linkfields::LANE_CS_0);
    const std::uint32_t support = linkfields::ReadPort(at, adapter, lane);
    // Max Gen is resolved to a real speed here, Gen 3 if the lane supports it and Gen 2 otherwise,
    // because the support test and the register writes need a concrete value.
    const auto speed = mode.speed == sa::TARGET_SPEED_MAX_GEN
                           ? ((support & linkfields::kSupportsGen3) != 0 ? sa::TARGET_SPEED_GEN3 : sa::TARGET_SPEED_GEN2)
                           : mode.speed;
    // Every requested bit must also be in the supported set. The width test below works the same
    // way: asking for 3 where only 1 is supported leaves 1, which differs from 3, so the mode is
    // refused.
    if ((speed & linkfields::kSupportedSpeeds.get(support)) != speed) {
        log.Warning("Target link speed %s on ports %d/%d on %s is not supported", names.m_targetLinkSpeedNames[speed].get(),
                    int(adapter), int(lane1), at.c_str());
        return;
    }
    if ((mode.width & linkfields::kSupportedWidths.get(support)) != mode.width) {
        log.Warning("Target link width x%d on ports %d/%d on %s is not supported", int(PrintedWidth(mode.width)),
                    int(adapter), int(lane1), at.c_str());
        return;
    }
    log.Info("Configuring target link speed on adapters %d/%d on %s to: %s", int(adapter), int(lane1), at.c_str(),
             names.m_targetLinkSpeedNames[speed].get());
    log.Info("Configuring target link width on adapters %d/%d on %s to: x%d", int(adapter), int(lane1), at.c_str(),
             int(PrintedWidth(mode.width)));
    FlushTbt3Output();

    // Found from lane 0's capability and used for lane 1 as well, which relies on both adapters
    // having it at the same offset.
    const std::uint16_t control = static_cast<std::uint16_t>(lane + linkfields::LANE_CS_1);
    const std::uint32_t lane0Target =
        linkfields::kTargetWidth.put(linkfields::kTargetSpeed.put(linkfields::ReadPort(at, adapter, control), speed),
                                     kWrittenWidth);
    // The target is built on the dword just read, and the mask limits the write to the speed and
    // width bits.
    HALWriteDwordWithMaskToUSB4ConfigSpace(at.c_str(), adapter, linkfields::kPort, control, lane0Target,
                                           kLane0TargetMask, false);
    std::uint32_t lane1Target =
        linkfields::kTargetWidth.put(linkfields::kTargetSpeed.put(linkfields::ReadPort(at, lane1, control), speed),
                                     kWrittenWidth);
    // Written in both directions, so asking for two lanes enables lane 1 again after an earlier
    // one-lane setting.
    lane1Target = linkfields::kLaneDisable.put(lane1Target, mode.width == sa::TARGET_WIDTH_X1 ? 1 : 0);
    HALWriteDwordWithMaskToUSB4ConfigSpace(at.c_str(), lane1, linkfields::kPort, control, lane1Target,
                                           kLane1TargetMask, false);

    log.Info("Configuring Request RS-FEC on TBT3 adapters on %s to: %u", at.c_str(), unsigned(rsfec));
    FlushTbt3Output();
    // The result is not needed: without VSEC 6 the walker logs the error itself, and the lane
    // targets written above stay in place.
    ForEachPortRegion(at, "setTBT3RouterLinkMode", [&](const PortRegion& port) {
        log.Info("Configuring RS-FEC on TBT3 Port %u", port.number);
        FlushTbt3Output();
        const auto offset = static_cast<std::uint16_t>(port.base + regs::VSEC6_RS_FEC);
        WriteRouterDword(at, offset, RsFecRequests(linkfields::ReadRouter(at, offset), mode.speed, rsfec));
    });
}

// Takes the port regions one at a time. Each goes through set, hold, release and the full wait
// before the next one is touched.
void CTBT3LogicalLayer::resetTBT3Adapters(sv_wrapper route)
{
    ZelLogger& log = *CAppState::Log();
    const std::string at = route.str();
    ForEachPortRegion(at, "resetTBT3Adapters", [&](const PortRegion& port) {
        log.Info("\nStarting DFP Reset on TBT3 Port %u", port.number);
        FlushTbt3Output();
        const auto offset = static_cast<std::uint16_t>(port.base + regs::VSEC6_PORT_RESET);
        // The other bits of the dword are kept as read. The same value serves for the release
        // below, so the two writes differ only in the reset bit.
        std::uint32_t value = regs::kDownstreamPortReset.put(linkfields::ReadRouter(at, offset), 1);
        log.Info("Setting TBT3 Downstream Port Reset to 1b...");
        FlushTbt3Output();
        WriteRouterDword(at, offset, value);
        log.Info("Waiting 10ms...");
        FlushTbt3Output();
        // The reset bit stays set for this long before it is cleared. The log line above spells
        // the time out as text, so the two must be changed together.
        Clock::sleep_for(kPortResetHold);
        HALClearAndAckRxRing();
        value = regs::kDownstreamPortReset.put(value, 0);
        log.Info("Setting TBT3 Downstream Port Reset to 0b...");
        FlushTbt3Output();
        WriteRouterDword(at, offset, value);
        HALClearAndAckRxRing();
        const std::uint64_t transition = ConnectionManager::TRANSITION_TO_CL0;
        log.Info("Waiting %u ms...", unsigned(transition));
        FlushTbt3Output();
        // Waits in whole steps, so a transition time of 2000 ms would give four. Clearing the ring
        // in each step keeps packets that arrive while the link comes up from piling up.
        for (std::uint64_t step = 0; step < transition / kCl0WaitStep.count(); ++step) {
            HALClearAndAckRxRing();
            Clock::sleep_for(kCl0WaitStep);
        }
        HALClearAndAckRxRing();
    });
}

void CTBT3LogicalLayer::checkTBT3LinkMode(sv_wrapper route, unsigned char adapter, const sa::TargetLinkMode& mode)
{
    ZelLogger& log = *CAppState::Log();
    sa::Names names;
    const std::string at = route.str();
    const sa::CurrentLinkSpeed expected = mode.speed == sa::TARGET_SPEED_GEN3 ? sa::CURRENT_SPEED_GEN3 : sa::CURRENT_SPEED_GEN2;
    // One read supplies both the target and the current speed, so the two are compared as they
    // stood at the same moment.
    const std::uint32_t control =
        linkfields::ReadPort(at, adapter, linkfields::LaneRegister(at, adapter, linkfields::LANE_CS_1));
    const auto target = static_cast<sa::TargetLinkSpeed>(linkfields::kTargetSpeed.get(control));
    // The target is tested first and ends in an abort, not a failure: if the request never reached
    // the register, the link's speed says nothing about the router.
    if (target != mode.speed)
        log.Abort("Link Speed was not properly set (Target Link Speed is %s, expected %s)",
                  names.m_targetLinkSpeedNames[target].get(), names.m_targetLinkSpeedNames[mode.speed].get());
    // The target shows what was asked and this field what the link reached. A mismatch here is a
    // plain failure that names both speeds.
    const auto current = static_cast<sa::CurrentLinkSpeed>(linkfields::kCurrentSpeed.get(control));
    if (current == expected)
        log.Info("Link successfully transitioned to %s speed.", names.m_currentLinkSpeedNames[expected].get());
    else
        log.Fail("Link is not at %s speed (Instead at %s speed)", names.m_currentLinkSpeedNames[expected].get(),
                 names.m_currentLinkSpeedNames[current].get());
}
