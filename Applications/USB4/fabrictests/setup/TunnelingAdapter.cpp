#include "fabrictests/setup/TunnelingAdapter.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <optional>
#include <string>

namespace {

constexpr unsigned short kCapabilityPointerDword = 1;
constexpr unsigned int kCapabilityPointerMask = 0xFF;

char const* ProtocolWord(TunnelingProtocolKind kind) { return kind == PROTOCOL_KIND_DP ? "DP" : "USB3"; }

// The dword offset of the adapter's first capability with the ID, if any.
std::optional<std::uint16_t> FindCapability(TunnelingAdapter const& adapter, ECapabilityID id)
{
    char const* route = adapter.m_routeString.get();
    unsigned int dword = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter.m_adapterNumber, "PORT", kCapabilityPointerDword, &dword,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    if (id == LANE_CAPABILITY)
        CAppState::Log()->Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Looking for Lane capability in adapter %u router %s...",
                                unsigned(adapter.m_adapterNumber), route);
    else
        CAppState::Log()->Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Looking for %s capability in adapter %u router %s...",
                                ProtocolWord(adapter.m_protocolKind), unsigned(adapter.m_adapterNumber), route);
    ConfigurationSpaceAccess access;
    unmovable_vector<USB4_CAPABILITY>& capabilities = access.getCapabilities(
        route, adapter.m_adapterNumber, "PORT", static_cast<unsigned short>(dword & kCapabilityPointerMask));
    const std::optional<std::uint32_t> index = access.getCapabilityIndex(id);
    if (!index)
        return std::nullopt;
    return capabilities.at(*index).offset;
}

} // namespace

TunnelingAdapter::TunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText)
    : m_adapterNumber(adapterNumber),
      m_adapterType(EUSB4AdapterType(0)),
      m_routeString(std::string(routeText.data(), routeText.size())),
      m_capabilityOffset(0),
      m_laneCapabilityOffset(0),
      m_protocolKind(PROTOCOL_KIND_PLAIN),
      m_localCapLaneCount(0)
{
}

TunnelingAdapter::~TunnelingAdapter() = default;

void TunnelingAdapter::initLaneCapabilityOffset()
{
    const std::optional<std::uint16_t> offset = FindCapability(*this, LANE_CAPABILITY);
    if (!offset) {
        CAppState::Log()->Write(TEST_STATUS_ERROR, "Lane capability not found");
        throw TEST_STATUS(TEST_STATUS_ERROR);
    }
    m_laneCapabilityOffset = *offset;
    CAppState::Log()->Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Lane Capability Offset: %#10x",
                            unsigned(m_laneCapabilityOffset));
}

void TunnelingAdapter::initCapabilityOffset()
{
    const std::optional<std::uint16_t> offset = FindCapability(*this, PROTOCOL_ADAPTER_CAPABILITY);
    if (!offset)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s capability not found", ProtocolWord(m_protocolKind));
    m_capabilityOffset = *offset;
    CAppState::Log()->Write(TEST_STATUS_PASS, ELogLevel::Verbose, "%s Capability Offset: %#10x",
                            ProtocolWord(m_protocolKind), unsigned(m_capabilityOffset));
}

USB3TunnelingAdapter::USB3TunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText)
    : TunnelingAdapter(adapterNumber, routeText)
{
    m_protocolKind = PROTOCOL_KIND_USB3;
}

bool USB3TunnelingAdapter::isUSB3AdapterAvailable() const
{
    return m_adapterType == EUSB4AdapterType(0x200101) || m_adapterType == EUSB4AdapterType(0x200102);
}
