#pragma once
// USB4 port operations on one USB4 port of a router: an opcode and a metadata
// word written to the sideband registers "Opcode" (8) and "Metadata" (9) of a
// target through the port's mailbox, and the opcode register read back.
#include "fabrictests/core/AccessCommand.h"
#include "fabrictests/core/ConfigSpaceAccess.h"
#include "fabrictests/core/SBAccess.h"
#include "groundwork/SafeString.h"

#include <cstdint>

// A port operation opcode or result as four characters, the first in the
// least significant byte.
enum EPortOpcode : std::uint32_t
{
    PORT_OP_SUCCESS = 0x00000000,
    PORT_OP_ERR = 0x20525245,    // "ERR "
    PORT_OP_NOT_SUPPORTED = 0x444D4321,    // "!CMD"
    PORT_OP_RUN_HW_LANE_MARGINING = 0x474D4852,    // "RHMG"
    PORT_OP_RUN_SW_LANE_MARGINING = 0x474D5352,    // "RSMG"
    PORT_OP_SET_RX_COMPLIANCE = 0x4D435852,    // "RXCM"
    PORT_OP_SET_TX_COMPLIANCE = 0x4D435854,    // "TXCM"
    PORT_OP_ENUMERATE_RETIMERS = 0x4D554E45,    // "ENUM"
    PORT_OP_ROUTER_OFFLINE_MODE = 0x4E45534C,    // "LSEN"
    PORT_OP_READ_LANE_MARGIN_CAP = 0x50434452,    // "RDCP"
    PORT_OP_END_BURST_TEST = 0x52454242,    // "BBER"
    PORT_OP_END_BER_TEST = 0x52454245,    // "EBER"
    PORT_OP_READ_BURST_TEST = 0x52454252,    // "RBER"
    PORT_OP_START_BER_TEST = 0x52454253,    // "SBER"
    PORT_OP_ENTER_EI_TEST = 0x54494545,    // "EEIT"
    PORT_OP_READ_SW_MARGIN_ERROR = 0x57534452,    // "RDSW"
};

// testOp bits of CallPortOperation and ReadMetadata.
inline constexpr std::uint8_t PORT_OP_READ_OPCODE = 0x1;
inline constexpr std::uint8_t PORT_OP_READ_METADATA = 0x2;

class CPortAccess : public CConfigSpaceAccess
{
public:
    // Throws "Error: USB4 capability not found" when the adapter has no USB4 port capability.
    CPortAccess(const RouteString& route, std::uint8_t adapter);
    ~CPortAccess() override;

    // Failures inside the operation are reported and leave the result as far as it got.
    AccessCommand CallPortOperation(std::uint32_t opcode, std::uint32_t metadata, USB4_PORT_CAP_TARGET target,
                                    EAllowFail allowFail, std::uint8_t testOp);
    // "LSEN" with metadata 0 to enter, 1 to leave.
    AccessCommand RouterOfflineMode(bool enter, USB4_PORT_CAP_TARGET target, EAllowFail allowFail);
    AccessCommand ReadLaneMarginCap(USB4_PORT_CAP_TARGET target, EAllowFail allowFail);
    AccessCommand EnumerateRetimers(USB4_PORT_CAP_TARGET target, EAllowFail allowFail);
    bool ReadCommand(AccessCommand& result, USB4_PORT_CAP_TARGET target, EAllowFail allowFail);
    bool ReadMetadata(AccessCommand& result, std::uint8_t testOp, USB4_PORT_CAP_TARGET target,
                      EAllowFail allowFail);

    // The name of an opcode, or "Invalid Port Operation Opcode: 0x%x".
    static CSafeString PortOpName(EPortOpcode opcode);
    // The four characters, least significant byte first.
    static CSafeString OpcodeToString(EPortOpcode opcode);
    // Reads exactly four characters.
    static EPortOpcode StringToOpcode(const char* text);

    std::uint8_t m_port;
    SBAccess m_sbAccess;
};
