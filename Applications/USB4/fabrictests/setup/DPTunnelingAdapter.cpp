/*
 * Decides whether a DP adapter can be used and allocates or releases its DP resource through
 * router operations. The hot-plug status recorded by the HAL is the main input; for a DP OUT
 * adapter with no recorded event, the HPD bit in its configuration space decides instead. For a DP
 * IN adapter the availability check ends by allocating the resource, so asking the question
 * changes the router's state. isDPAdapterPlugged clears the receive ring itself, while
 * isDPAdapterAvailable leaves that to its caller.
 */
#include "fabrictests/setup/DPTunnelingAdapter.h"

#include "fabrictests/core/RouterAccess.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"

namespace {

// Adapter capability dword 2 of a DP adapter: HPD status.
constexpr unsigned short kHpdDword = 2;
constexpr unsigned int kHpdBit = 1u << 6;

constexpr std::uint32_t kDpInType = 0x0E0101;
constexpr std::uint32_t kDpOutType = 0x0E0102;
// Status of a router operation in its command dword.
constexpr std::uint32_t kDPTunnelingAdapterOperationStatusMask = 0x3F000000;

const char* PlugWord(bool plugged) { return plugged ? "Plug" : "Unplug"; }

void Banner(const char* format, unsigned adapter)
{
    Log().Info("!!!");
    Log().Info(format, adapter);
    Log().Info("!!!");
}

// Runs one DP resource operation of the adapter and logs how it ended.
bool RunResourceOperation(DPTunnelingAdapter const& adapter, bool allocate)
{
    const char* route = adapter.m_routeString.get();
    CRouterAccess access{RouteString(route)};
    // Both operations return the same kind of result, so one check below serves allocation and
    // deallocation alike.
    const AccessCommand result =
        allocate ? access.AllocateDPResource(adapter.m_adapterNumber, sv_wrapper(route), 0, ALLOW_FAIL_NONE)
                 : access.DeAllocateDPResource(adapter.m_adapterNumber, sv_wrapper(route), 0, ALLOW_FAIL_NONE);
    const char* what = allocate ? "Allocation" : "Deallocation";
    // A missing command dword counts as a failure, as does any set bit in 24 to 29. A command of
    // 0x01000000 fails with status 1, while 0x80000000 passes this check because bit 31 lies
    // outside the mask.
    if (!result.m_hasCommand || (result.m_command & kDPTunnelingAdapterOperationStatusMask) != 0) {
        Log().Warning("DP Resource %s failed, Adapter: %u, router: %s", what, unsigned(adapter.m_adapterNumber), route);
        return false;
    }
    Log().Info("");
    Log().Info("DP Resource %s finished successfully, Adapter: %u, router: %s", what,
               unsigned(adapter.m_adapterNumber), route);
    return true;
}

} // namespace

DPTunnelingAdapter::DPTunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText)
    : TunnelingAdapter(adapterNumber, routeText)
{
    m_protocolKind = PROTOCOL_KIND_DP;
}

// False has two meanings here: an unplug event was recorded, or no event at all. Only the log
// tells them apart.
bool DPTunnelingAdapter::isDPAdapterPlugged()
{
    HALClearAndAckRxRing();
    const HALHotPlugStatus status = HALGetHotPluggedStatus(sv_wrapper(m_routeString.get()), m_adapterNumber);
    if (status.present) {
        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "%s event received for adapter %u",
                    status.plugged ? "Plug" : "Unplug", unsigned(m_adapterNumber));
        return status.plugged;
    }
    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "!!!");
    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "No Plug/Unplug event received for adapter %u",
                unsigned(m_adapterNumber));
    return false;
}

bool DPTunnelingAdapter::getHPDStatus()
{
    // Starting from 0 makes HPD read as clear if the read leaves the value untouched.
    unsigned int value = 0;
    // The dword index is relative to the adapter capability, so m_capabilityOffset must already be
    // set: an offset of 0x40 reads dword 0x42.
    HALReadDwordFromUSB4ConfigurationSpace(m_routeString.get(), m_adapterNumber, "PORT",
                                           static_cast<unsigned short>(m_capabilityOffset + kHpdDword), &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return (value & kHpdBit) != 0;
}

// A true result for a DP IN adapter means its resource is now allocated, so the caller must not
// allocate it again.
bool DPTunnelingAdapter::isDPAdapterAvailable()
{
    const auto type = static_cast<std::uint32_t>(m_adapterType);
    if (type != kDpInType && type != kDpOutType) {
        Log().Warning("Non DP adapter was queried for DP resources.");
        return false;
    }
    const HALHotPlugStatus status = HALGetHotPluggedStatus(sv_wrapper(m_routeString.get()), m_adapterNumber);
    const unsigned number = m_adapterNumber;
    if (type == kDpInType) {
        if (!status.present) {
            Banner("No Hot-plug received for DP IN adapter %u", number);
            return false;
        }
        Log().Info("");
        Log().Info("Hot %s was found for IN adapter %u topologyID %s, allocating DP resource.",
                   PlugWord(status.plugged), number, m_routeString.get());
        // The short circuit keeps an unplug event from sending an allocation to the router; a
        // plugged adapter whose allocation fails is also reported as unavailable.
        return status.plugged && allocateDPResource();
    }
    // A recorded event is final for a DP OUT adapter: after an unplug the HPD bit is not
    // consulted.
    if (status.present) {
        Log().Info("Hot %s event for OUT adapter %u topologyID %s plug = %s.\n", PlugWord(status.plugged), number,
                   m_routeString.get(), status.plugged ? "TRUE" : "FALSE");
        return status.plugged;
    }
    Banner("No Hot-plug received for DP OUT adapter %u", number);
    if (!getHPDStatus()) {
        Banner("HPD is 0b for adapter %u", number);
        return false;
    }
    Log().Info("");
    Log().Info("HPD status is set to 1b confirmed.");
    return true;
}

bool DPTunnelingAdapter::allocateDPResource() { return RunResourceOperation(*this, true); }

bool DPTunnelingAdapter::deallocateDPResource() { return RunResourceOperation(*this, false); }
