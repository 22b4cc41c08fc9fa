#include "fabrictests/routerops/RouterOpChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabricsvc/texts/USB4Texts.h"

namespace routerops {

namespace {

constexpr auto REQ_ROP_CMPLT = Req(1546); // 8.3.1.10
constexpr auto REQ_POP_CMPLT = Req(1633); // 8.3.2.1.8

} // namespace

void CheckOperationStatus(const AccessCommand& result, ERouterOpcode opcode, EUSB4_Assertions requirement)
{
    const CSafeString name = OpcodeName(opcode);
    const std::uint8_t status = OperationStatus(result);
    if (status != 0) {
        LogRequirementFailure(requirement, "%s operation %s = 0x%x (%s) (expected 0x%x (%s)).", name.get(),
                              kStatusField, unsigned(status), CRouterAccess::RouterOpStatusName(status, opcode).get(),
                              0u, CRouterAccess::RouterOpStatusName(0, opcode).get());
    } else {
        OpsLog().Info("%s operation %s = 0x%x (%s)", name.get(), kStatusField, 0u,
                      CRouterAccess::RouterOpStatusName(0, opcode).get());
        LogPass("%s:%s field Verified.", name.get(), kStatusField);
    }
    FlushOutput(true);
}

void CheckRopCompletion(const AccessCommand& result, EUSB4Version version)
{
    if (version == USB4_VERSION_2_0)
        JudgeRopCompletion(result, "Ver. 2 UUT did not send a Notification Packet with Event Code = %s with Event "
                                   "Info 00h after completing Router Operation");
}

void JudgeRopCompletion(const AccessCommand& result, const char* missing)
{
    const CSafeString event = CUSB4Helper::EventCodeStr(ROP_CMPLT);
    if (result.m_completionNotified)
        LogPass("Verified that UUT sent a Notification Packet with Event Code = %s with Event Info 00h", event.get());
    else
        LogRequirementFailure(REQ_ROP_CMPLT, missing, event.get());
    FlushOutput(true);
}

void CheckPopCompletion(const AccessCommand& result, EUSB4Version version, std::uint8_t adapter)
{
    if (version == USB4_VERSION_2_0) {
        const CSafeString event = CUSB4Helper::EventCodeStr(POP_CMPLT);
        if (result.m_completionNotified)
            LogPass("Verified that UUT sent a Notification Packet with Event Code = %s with Event Info %02xh",
                    event.get(), unsigned(adapter));
        else
            LogRequirementFailure(REQ_POP_CMPLT,
                                  "Ver. 2 UUT did not send a Notification Packet with Event Code = %s with Event Info "
                                  "%02xh after completing Router Operation",
                                  event.get(), unsigned(adapter));
    }
    FlushOutput(true);
}

} // namespace routerops
