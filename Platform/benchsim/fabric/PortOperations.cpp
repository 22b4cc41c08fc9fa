#include "benchsim/fabric/PortOperations.h"

#include <cstdint>

#include "benchsim/fabric/OperationValues.h"
#include "benchsim/fabric/SidebandEndpoint.h"
#include "benchsim/fabric/SidebandRegisters.h"

namespace fabric {

using namespace regs;

namespace {

using Kind = SidebandEndpoint::Kind;

std::uint32_t RouterOffline(SidebandEndpoint& endpoint)
{
    const std::uint32_t metadata = endpoint.dword(SB_METADATA);
    if ((metadata & ~ROUTER_OFFLINE_LEAVE) != 0)
        return PORT_OP_NOT_COMPLETED;
    endpoint.setOffline((metadata & ROUTER_OFFLINE_LEAVE) == 0);
    return PORT_OP_SUCCESS;
}

std::uint32_t ReadLaneMarginingCapabilities(SidebandEndpoint& endpoint)
{
    for (std::size_t i = 0; i < std::size(model::kLaneMarginingCapabilities); ++i)
        endpoint.setDword(SB_DATA, model::kLaneMarginingCapabilities[i], i);
    return PORT_OP_SUCCESS;
}

// Re-timers take their indexes from the broadcast; the bench's are always in place.
std::uint32_t EnumerateRetimers(SidebandEndpoint&)
{
    return PORT_OP_SUCCESS;
}

struct PortOperation {
    std::uint32_t opcode;
    bool onRouterPort;
    bool onRetimer;
    std::uint32_t (*run)(SidebandEndpoint&);
};

constexpr PortOperation kPortOperations[] = {
    {PORT_OP_ROUTER_OFFLINE, true, false, &RouterOffline},
    {PORT_OP_READ_LANE_MARGINING_CAP, true, true, &ReadLaneMarginingCapabilities},
    {PORT_OP_ENUMERATE_RETIMERS, true, false, &EnumerateRetimers},
};

} // namespace

void RunPortOperation(SidebandEndpoint& endpoint, bool refused)
{
    const std::uint32_t opcode = endpoint.dword(SB_OPCODE);
    std::uint32_t result = PORT_OP_NOT_SUPPORTED;
    for (const PortOperation& operation : kPortOperations) {
        const bool here = endpoint.kind() == Kind::RouterPort ? operation.onRouterPort : operation.onRetimer;
        if (operation.opcode == opcode && here)
            result = refused ? PORT_OP_NOT_COMPLETED : operation.run(endpoint);
    }
    endpoint.setDword(SB_OPCODE, result);
}

} // namespace fabric
