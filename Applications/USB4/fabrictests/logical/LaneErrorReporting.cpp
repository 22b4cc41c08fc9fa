#include "fabrictests/logical/LaneErrorReporting.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/logical/ExerciserPort.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "procedures/internal/LinkFields.h"

namespace {
constexpr unsigned kReportedLane = 0;
} // namespace

std::uint32_t LaneErrorRegister::read() const { return linkfields::ReadPort(route, adapter, offset); }

void LaneErrorRegister::writeEnables(std::uint32_t value) const
{
    linkfields::WritePortField(route, adapter, offset, linkfields::kErrorEnables,
                               linkfields::kErrorEnables.get(value));
}

LaneErrorRegister FindLaneErrorRegister(Tests& fixture)
{
    const PortLanes port = FindPortLanes(fixture);
    return {port.route.std_string(), port.lane0, static_cast<std::uint16_t>(port.capability + linkfields::LANE_CS_2)};
}

bool ReceivedErrLink(unsigned timeoutMs)
{
    return HALReadErrorPacket(ERR_LINK, timeoutMs, nullptr, nullptr, nullptr, nullptr, nullptr,
                              ACKNOWLEDGE_EVENT_PROCESS) == ERR_LINK;
}

void CheckNoErrLink(const char* passFormat, EUSB4_Assertions requirement)
{
    const CSafeString name = CUSB4Helper::EventCodeStr(ERR_LINK);
    if (ReceivedErrLink(kErrLinkWaitMs))
        LogRequirementFailure(requirement, "%s notification packet received when notifications were disabled.",
                              name.get());
    else
        LogPass(passFormat, name.get());
}

void CheckErrLink(EUSB4_Assertions requirement)
{
    if (ReceivedErrLink(kErrLinkWaitMs))
        LogPass("Verified %s notification packet received.", CUSB4Helper::EventCodeStr(ERR_LINK).get());
    else
        LogRequirementFailure(requirement, "ERR_LINK notification was not sent.");
}

std::uint32_t CheckErrorRecorded(const LaneErrorRegister& reg, std::uint32_t errorMask, const char* name,
                                 const char* valueFormat, const char* missingFormat, EUSB4_Assertions requirement)
{
    const std::uint32_t value = reg.read();
    ConfigLog().Info(valueFormat, kReportedLane, value);
    if ((value & errorMask) != 0)
        LogPass("Verified that field %s is set to 1 on lane %u", name, kReportedLane);
    else
        LogRequirementFailure(requirement, missingFormat, name, kReportedLane);
    return value;
}

void FlushErrLink(const LaneErrorRegister& reg)
{
    HALSendUSB4ErrorNotificationAck(reg.route.c_str());
    ConfigLog().Info("Flushing notification packets.");
    ReceivedErrLink(kErrLinkFlushMs);
}

void AwaitSecondInjection(Tests& fixture)
{
    fixture.runExerciserPauseTagDFP(kSecondInjectionTag, kLaneErrorPauseTimeoutMs);
    try {
        fixture.ReadExerciserRouterCSToGenerateReadInTrace();
    } catch (...) {
        // Only there to mark the trace.
    }
}

void CheckOseReportedWhenEnabled(Tests& fixture, const LaneErrorRegister& reg, std::uint32_t value,
                                 const char* enableLine, EUSB4_Assertions errLinkRequirement,
                                 EUSB4_Assertions bitRequirement)
{
    ConfigLog().Info(enableLine, kReportedLane);
    reg.writeEnables(value | linkfields::kErrorEnableOse.mask);
    fixture.runExerciserResumeDFP();
    CheckErrLink(errLinkRequirement);
    CheckErrorRecorded(reg, linkfields::kErrorOse.mask, kOseName, "LANE_ADP_CS_2_OFFSET lane %u = 0x%08X",
                       "Field %s is 0 on lane %u.  Expected 1.", bitRequirement);
    FlushErrLink(reg);
    reg.writeEnables(reg.read() & ~linkfields::kErrorEnables.mask);
}

int LaneErrorGeneration(const ExerciserTest& test) { return test.speed == SetupAdapter::TARGET_SPEED_GEN2 ? 2 : 3; }

void AnnounceLaneErrorIteration(const ExerciserTest& test, const char* line)
{
    test.announce(std::string("\n\n") + kLaneErrorRule, line, kLaneErrorRule);
}

void LaneErrorBanner(const std::string& line)
{
    ConfigLog().Info("%s", (std::string("\n") + kLaneErrorRule).c_str());
    ConfigLog().Info("%s", line.c_str());
    ConfigLog().Info("%s", kLaneErrorRule);
}
