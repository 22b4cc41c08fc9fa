#include "fabrictests/setup/DPTunnelingAdapter.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"

namespace {

// Adapter capability dword 2 of a DP adapter: HPD status.
constexpr unsigned short kHpdDword = 2;
constexpr unsigned int kHpdBit = 1u << 6;

ZelLogger& Log() { return *CAppState::Log(); }

} // namespace

DPTunnelingAdapter::DPTunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText)
    : TunnelingAdapter(adapterNumber, routeText)
{
    m_protocolKind = PROTOCOL_KIND_DP;
}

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
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(m_routeString.get(), m_adapterNumber, "PORT",
                                           static_cast<unsigned short>(m_capabilityOffset + kHpdDword), &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return (value & kHpdBit) != 0;
}
