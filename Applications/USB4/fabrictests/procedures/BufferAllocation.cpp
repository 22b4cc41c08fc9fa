#include "fabrictests/procedures/BufferAllocation.h"

#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "../core/internal/RouterOperationLayout.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <optional>
#include <string>

namespace {

// The request's metadata: how many parameter words came back.
constexpr std::uint32_t kWordCountMask = 0xFF;
// A parameter word: its id and its value.
constexpr std::uint32_t kParameterIdMask = 0xFFFF;
constexpr unsigned kParameterValueShift = 16;

bool Succeeded(const AccessCommand& answer)
{
    return answer.m_hasCommand && answer.m_hasMetadata && !rop::NotSupported(answer.m_command) &&
           rop::Status(answer.m_command) == 0;
}

// The last word naming the parameter wins; a count beyond the array is out of range.
std::optional<std::uint16_t> FindParameter(const CRouterAccess::OperationData& words, std::uint32_t count,
                                           std::uint16_t parameter)
{
    std::optional<std::uint16_t> value;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t word = words.at(i);
        if ((word & kParameterIdMask) == parameter)
            value = static_cast<std::uint16_t>(word >> kParameterValueShift);
    }
    return value;
}

std::uint16_t RequestParameter(CRouterAccess& access, const std::string& route, std::uint8_t requestPort,
                               std::uint8_t adapter, std::uint16_t parameter)
{
    CRouterAccess::OperationData words{};
    const AccessCommand answer = access.BufferAllocationRequest(words, route.c_str(), 0, requestPort, ALLOW_FAIL_NONE);
    if (!Succeeded(answer))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to Allocate Buffers on %s Adapter %u for %s Path.",
                                     route.c_str(), unsigned(adapter),
                                     GetPathTypeFromBufferAllocationParameter(parameter));
    const std::optional<std::uint16_t> value = FindParameter(words, answer.m_metadata & kWordCountMask, parameter);
    if (!value)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to find %s in Buffer Allocation Request on %s Adapter %u",
                                     GetBufferAllocationParameterName(parameter), route.c_str(), unsigned(adapter));
    return *value;
}

void DisablePerPort(CRouterAccess& access, const std::string& route)
{
    Log().Info("Disabling Buffer Allocation per USB4 Port on %s...", route.c_str());
    access.disableBufferAllocationPerUSB4Port(route.c_str(), 0, ALLOW_FAIL_NONE);
}

} // namespace

std::uint16_t AllocateBuffersForTunneledTraffic(sv_wrapper route, std::uint8_t adapter, std::uint16_t parameter)
{
    const std::string text(route.view());
    CRouterAccess access{RouteString(text.c_str())};
    Log().Info("\nAllocating Buffers on %s Adapter %u for %s Path.", text.c_str(), unsigned(adapter),
               GetPathTypeFromBufferAllocationParameter(parameter));

    bool perPort = false;
    if (ConnectionManager::getUSB4Version(CSafeString(text.c_str())) > USB4_VERSION_1_0) {
        if (access.isBufferAllocationPerUSB4PortSupported(text.c_str(), 0, ALLOW_FAIL_TIMEOUT)) {
            Log().Info("Buffer Allocation per USB4 Port is supported, enabling Buffer Allocation per USB4 Port on %s...",
                       text.c_str());
            access.enableBufferAllocationPerUSB4Port(text.c_str(), 0, ALLOW_FAIL_NONE);
            perPort = true;
        } else {
            Log().Info("Buffer Allocation per USB4 Port is not supported. Doing Buffer Allocation per Router...");
        }
    }

    std::uint16_t value = 0;
    try {
        value = RequestParameter(access, text, perPort ? adapter : 0, adapter, parameter);
    } catch (...) {
        // Per-port mode must not outlive the request; the request's failure is what the caller hears.
        if (perPort) {
            try {
                DisablePerPort(access, text);
            } catch (...) {
            }
        }
        throw;
    }
    if (perPort)
        DisablePerPort(access, text);
    Log().Info("Using %u Path Credits for %s Adapter %u.", unsigned(value), text.c_str(), unsigned(adapter));
    return value;
}
