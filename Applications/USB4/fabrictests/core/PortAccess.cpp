#include "fabrictests/core/PortAccess.h"


#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <exception>

namespace {

// The sideband registers of port operations, four bytes each.
constexpr std::uint8_t SB_REG_OPCODE = 8;
constexpr std::uint8_t SB_REG_METADATA = 9;
constexpr std::uint8_t kRegisterBytes = 4;

constexpr std::uint32_t LSEN_ENTER = 0;
constexpr std::uint32_t LSEN_LEAVE = 1;

struct PortOpText
{
    EPortOpcode opcode;
    const char* name;
};
constexpr PortOpText kPortOpNames[] = {
    {PORT_OP_SUCCESS, "Success"},
    {PORT_OP_ERR, "Port Operation Not Completed (\"ERR \")"},
    {PORT_OP_NOT_SUPPORTED, "Port Operation Not Supported (\"!CMD\")"},
    {PORT_OP_RUN_HW_LANE_MARGINING, "Run HW Lane Margining"},
    {PORT_OP_RUN_SW_LANE_MARGINING, "Run SW Lane Margining"},
    {PORT_OP_SET_RX_COMPLIANCE, "Set RX Compliance"},
    {PORT_OP_SET_TX_COMPLIANCE, "Set TX Compliance"},
    {PORT_OP_ENUMERATE_RETIMERS, "Enumerate Retimers"},
    {PORT_OP_ROUTER_OFFLINE_MODE, "Router Offline Mode"},
    {PORT_OP_READ_LANE_MARGIN_CAP, "Read Lane Margin Cap"},
    {PORT_OP_END_BURST_TEST, "End Burst Test"},
    {PORT_OP_END_BER_TEST, "End BER Test"},
    {PORT_OP_READ_BURST_TEST, "Read Burst Test"},
    {PORT_OP_START_BER_TEST, "Start BER Test"},
    {PORT_OP_ENTER_EI_TEST, "Enter EI Test"},
    {PORT_OP_READ_SW_MARGIN_ERROR, "Read SW Margin Error"},
};

// Response checks carry no status when time-outs are allowed, else the fail status.
TEST_STATUS CheckStatus(EAllowFail allowFail)
{
    return allowFail == ALLOW_FAIL_TIMEOUT ? TEST_STATUS_PASS : TEST_STATUS_FAIL;
}

} // namespace

CPortAccess::CPortAccess(const RouteString& route, std::uint8_t adapter)
    : CConfigSpaceAccess(route), m_port(adapter), m_sbAccess(route, adapter)
{
}

CPortAccess::~CPortAccess() = default;

AccessCommand CPortAccess::CallPortOperation(std::uint32_t opcode, std::uint32_t metadata,
                                             USB4_PORT_CAP_TARGET target, EAllowFail allowFail, std::uint8_t testOp)
{
    AccessCommand result;
    ZelLogger* log = CAppState::Log();
    CUSB4Helper* helper = Usb4Helper();
    const CSafeString route = m_routeString.ToHALFormatString();
    const CSafeString name = PortOpName(static_cast<EPortOpcode>(opcode));
    const CFormattedString request("Opcode: 0x%08x (%s), topologyId: %s, port: %u", opcode, name.get(), route.get(),
                                   unsigned(m_port));
    const TEST_STATUS status = CheckStatus(allowFail);
    try {
        const std::uint32_t version = static_cast<std::uint32_t>(ConnectionManager::getUSB4Version(route));
        m_sbAccess.setWriteData(metadata, 0xFFFFFFFF, 0);
        if (m_sbAccess.read(SB_REG_METADATA, kRegisterBytes, target, SB_WRITE, allowFail) == SB_ACCESS_FAILED ||
            !m_sbAccess.checkMessageResponse(kRegisterBytes, status))
            return result;
        m_sbAccess.setWriteData(opcode, 0xFFFFFFFF, 0);
        const std::uint32_t written = m_sbAccess.read(SB_REG_OPCODE, kRegisterBytes, target, SB_WRITE, allowFail);
        if (testOp & PORT_OP_READ_OPCODE) {
            if (version == 2)
                result.m_completionNotified = m_sbAccess.m_completionNotified;
            if (written == SB_ACCESS_FAILED || !m_sbAccess.checkMessageResponse(kRegisterBytes, status))
                return result;
            ReadCommand(result, target, allowFail);
        }
        ReadMetadata(result, testOp, target, allowFail);
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT,
                                         CFormattedString("Port Operation Request failed:\n    Request: %s.",
                                                          request.Text()),
                                         true);
    } catch (const std::exception& e) {
        log->Error("Port Operation Request failed:\n    Request: %s.", request.Text());
        helper->PrintStdExceptionMessage(e, true);
    }
    return result;
}

AccessCommand CPortAccess::RouterOfflineMode(bool enter, USB4_PORT_CAP_TARGET target, EAllowFail allowFail)
{
    return CallPortOperation(PORT_OP_ROUTER_OFFLINE_MODE, enter ? LSEN_ENTER : LSEN_LEAVE, target, allowFail,
                             PORT_OP_READ_OPCODE);
}

AccessCommand CPortAccess::ReadLaneMarginCap(USB4_PORT_CAP_TARGET target, EAllowFail allowFail)
{
    return CallPortOperation(PORT_OP_READ_LANE_MARGIN_CAP, 0, target, allowFail, PORT_OP_READ_OPCODE);
}

AccessCommand CPortAccess::EnumerateRetimers(USB4_PORT_CAP_TARGET target, EAllowFail allowFail)
{
    return CallPortOperation(PORT_OP_ENUMERATE_RETIMERS, 0, target, allowFail, PORT_OP_READ_OPCODE);
}

bool CPortAccess::ReadCommand(AccessCommand& result, USB4_PORT_CAP_TARGET target, EAllowFail allowFail)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Reading Sideband Opcode...");
    FlushOutput(true);
    result.m_command = m_sbAccess.read(SB_REG_OPCODE, kRegisterBytes, target, SB_READ, allowFail);
    result.m_hasCommand = true;
    if (result.m_command == SB_ACCESS_FAILED)
        return false;
    return m_sbAccess.checkMessageResponse(kRegisterBytes, CheckStatus(allowFail));
}

bool CPortAccess::ReadMetadata(AccessCommand& result, std::uint8_t testOp, USB4_PORT_CAP_TARGET target,
                               EAllowFail allowFail)
{
    if ((testOp & PORT_OP_READ_METADATA) == 0)
        return true;
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Reading Sideband Metadata...");
    result.m_metadata = m_sbAccess.read(SB_REG_METADATA, kRegisterBytes, target, SB_READ, allowFail);
    result.m_hasMetadata = true;
    if (result.m_metadata == SB_ACCESS_FAILED)
        return false;
    return m_sbAccess.checkMessageResponse(kRegisterBytes, CheckStatus(allowFail));
}

CSafeString CPortAccess::PortOpName(EPortOpcode opcode)
{
    for (const PortOpText& entry : kPortOpNames)
        if (entry.opcode == opcode)
            return entry.name;
    return CFormattedString("Invalid Port Operation Opcode: 0x%x", std::uint32_t(opcode)).Text();
}

CSafeString CPortAccess::OpcodeToString(EPortOpcode opcode)
{
    const std::uint32_t value = opcode;
    return CFormattedString("%c%c%c%c", char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                            char((value >> 24) & 0xFF))
        .Text();
}

EPortOpcode CPortAccess::StringToOpcode(const char* text)
{
    std::uint32_t value = 0;
    // A shorter text ends at its terminator rather than reading past it.
    for (unsigned k = 0; k < 4 && text != nullptr && text[k] != '\0'; ++k)
        value |= std::uint32_t(static_cast<unsigned char>(text[k])) << (8 * k);
    return static_cast<EPortOpcode>(value);
}
