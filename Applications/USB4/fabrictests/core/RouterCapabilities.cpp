#include "fabrictests/core/RouterAccess.h"

#include "internal/RouterOperationLayout.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

namespace {

// Get Capabilities with index 0: the highest index the router knows, and the supported flag.
constexpr std::uint32_t MAX_CAPABILITY_INDEX_MASK = 0xFF;
constexpr std::uint32_t CAPABILITY_SUPPORTED = 1u << 2;
// Get Capabilities with a capability's index: its enabled flag.
constexpr std::uint32_t CAPABILITY_ENABLED = 1u << 31;
constexpr std::uint8_t kHighestKnownCapability = CAPABILITY_BUFFER_ALLOCATION_PER_USB4_PORT;

constexpr CRouterAccess::OperationData kRouterCapabilitiesZeros{};

const char* StateWord(bool enable) { return enable ? "enabled" : "disabled"; }

// Whether Get Capabilities completed, was supported and succeeded; otherwise
// says (at Verbose) why the capability counts as `considered`.
bool GetCapabilitiesAnswered(const AccessCommand& answer, const char* name, const char* considered)
{
    ZelLogger* log = CAppState::Log();
    const CSafeString op = OpcodeName(ROP_GET_CAPABILITIES);
    if (!answer.m_hasCommand || !answer.m_hasMetadata) {
        log->Write(TEST_STATUS_PASS, Verbose, "%s Operation did not complete. Considering %s Capability %s.", op.get(),
                   name, considered);
        return false;
    }
    if (rop::NotSupported(answer.m_command)) {
        log->Write(TEST_STATUS_PASS, Verbose, "%s Operation not supported. %s Capability unsupported.", op.get(),
                   name);
        return false;
    }
    if (rop::Status(answer.m_command) != 0) {
        log->Write(TEST_STATUS_PASS, Verbose, "%s Operation failed to execute. Considering %s Capability %s.",
                   op.get(), name, considered);
        return false;
    }
    return true;
}

} // namespace

CSafeString CRouterAccess::getCapabilityString(std::uint8_t index)
{
    switch (index) {
    case CAPABILITY_HOT_PLUG_FAILURE_INDICATION:
        return "Hot Plug Failure Indication";
    case CAPABILITY_SEQUENCE_BIT_IN_NOTIFICATION:
        return "Sequence bit in Notification Packet";
    case CAPABILITY_BUFFER_ALLOCATION_PER_USB4_PORT:
        return "Buffer Allocation Per USB4 Port";
    default:
        return CFormattedString("Reserved (%02xh)", unsigned(index)).Text();
    }
}

bool CRouterAccess::isCapabilitySupported(std::uint8_t index, sv topologyId, std::uint8_t port,
                                          EAllowFail allowFail)
{
    if (index == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: trying to check capability 0.");
    const CSafeString name = getCapabilityString(index);
    OperationData data{};
    const AccessCommand answer = GetCapabilities(data, 0, topologyId, port, allowFail);
    if (!GetCapabilitiesAnswered(answer, name.get(), "unsupported"))
        return false;
    if ((answer.m_metadata & MAX_CAPABILITY_INDEX_MASK) < index) {
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose,
                                "Max Capability Index is less than the index for %s Capability. Considering %s "
                                "Capability unsupported.",
                                name.get(), name.get());
        return false;
    }
    if (index > kHighestKnownCapability)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid Capability Accessed: %s", name.get());
    return (data[0] & CAPABILITY_SUPPORTED) != 0;
}

bool CRouterAccess::isCapabilityEnabled(std::uint8_t index, sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    if (index == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: trying to check enabled capability 0.");
    const CSafeString name = getCapabilityString(index);
    OperationData data{};
    const AccessCommand answer = GetCapabilities(data, index, topologyId, port, allowFail);
    if (!GetCapabilitiesAnswered(answer, name.get(), "unsupported and unenabled"))
        return false;
    return (answer.m_metadata & CAPABILITY_ENABLED) != 0;
}

void CRouterAccess::setCapabilityEnabled(const OperationData& data, std::uint8_t index, bool enable, sv topologyId,
                                         std::uint8_t port, EAllowFail allowFail)
{
    const CSafeString op = OpcodeName(ROP_SET_CAPABILITIES);
    if (index == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: trying to check if capability 0 is enabled for %s Operation.",
                                     op.get());
    ZelLogger* log = CAppState::Log();
    const CSafeString name = getCapabilityString(index);
    const char* state = StateWord(enable);
    if (!isCapabilitySupported(index, topologyId, port, allowFail))
        log->Warning("%s Capability is not supported, and thus could not be %s.", name.get(), state);
    const AccessCommand answer = SetCapabilities(data, index, enable, topologyId, port, allowFail);
    if (!answer.m_hasCommand) {
        log->Warning("%s Operation did not complete. %s Capability was not %s.", op.get(), name.get(), state);
        return;
    }
    if (rop::NotSupported(answer.m_command)) {
        log->Warning("%s Operation not supported. %s Capability was not %s.", op.get(), name.get(), state);
        return;
    }
    if (rop::Status(answer.m_command) != 0) {
        log->Warning("%s Operation failed to execute. %s Capability was not %s.", op.get(), name.get(), state);
        return;
    }
    if (isCapabilityEnabled(index, topologyId, port, allowFail) != enable)
        log->Warning("%s Capability was not %s.", name.get(), state);
}

void CRouterAccess::enableCapability(const OperationData& data, std::uint8_t index, sv topologyId, std::uint8_t port,
                                     EAllowFail allowFail)
{
    setCapabilityEnabled(data, index, true, topologyId, port, allowFail);
}

void CRouterAccess::disableCapability(const OperationData& data, std::uint8_t index, sv topologyId,
                                      std::uint8_t port, EAllowFail allowFail)
{
    setCapabilityEnabled(data, index, false, topologyId, port, allowFail);
}

// The three families: the capability's index with 16 zero dwords as data.
#define CAPABILITY_FAMILY(Name, Index)                                                                              \
    void CRouterAccess::enable##Name(sv topologyId, std::uint8_t port, EAllowFail allowFail)                        \
    {                                                                                                              \
        enableCapability(kRouterCapabilitiesZeros, Index, topologyId, port, allowFail);                                              \
    }                                                                                                              \
    void CRouterAccess::disable##Name(sv topologyId, std::uint8_t port, EAllowFail allowFail)                       \
    {                                                                                                              \
        disableCapability(kRouterCapabilitiesZeros, Index, topologyId, port, allowFail);                                             \
    }                                                                                                              \
    bool CRouterAccess::is##Name##Enabled(sv topologyId, std::uint8_t port, EAllowFail allowFail)                  \
    {                                                                                                              \
        return isCapabilityEnabled(Index, topologyId, port, allowFail);                                            \
    }                                                                                                              \
    bool CRouterAccess::is##Name##Supported(sv topologyId, std::uint8_t port, EAllowFail allowFail)                \
    {                                                                                                              \
        return isCapabilitySupported(Index, topologyId, port, allowFail);                                          \
    }

CAPABILITY_FAMILY(HotPlugFailureIndication, CAPABILITY_HOT_PLUG_FAILURE_INDICATION)
CAPABILITY_FAMILY(SequenceBitInNotificationPacket, CAPABILITY_SEQUENCE_BIT_IN_NOTIFICATION)
CAPABILITY_FAMILY(BufferAllocationPerUSB4Port, CAPABILITY_BUFFER_ALLOCATION_PER_USB4_PORT)

#undef CAPABILITY_FAMILY
