#pragma once
// Router operations of one router, driven through its router configuration
// space (data dwords 9 to 24, metadata dword 25, command dword 26), the block
// transfers of those data dwords, the router's DROM (retrieval, CRC, parsing)
// and the capability control built on Get and Set Capabilities.
#include "fabrictests/core/AccessCommand.h"
#include "fabrictests/core/ConfigSpaceAccess.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/texts/USB4Values.h"
#include "conformkit/log/LogTypes.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// How failures of a DROM retrieval are reported.
enum EReportDROMErrors : std::uint32_t
{
    // Only at Verbose log level and above, then as with 1.
    DROM_ERRORS_VERBOSE_ONLY = 0,
    // As warnings or information.
    DROM_ERRORS_AS_WARNINGS = 1,
    // As errors, aborts or fails with requirement failures; metadata checked.
    DROM_ERRORS_AS_FAILURES = 2,
};

// testOp bits of the router operations: wait and read the command dword back;
// read the metadata back.
inline constexpr std::uint8_t ROUTER_OP_READ_COMMAND = 0x1;
inline constexpr std::uint8_t ROUTER_OP_READ_METADATA = 0x2;
// Every router operation waits this long for completion.
inline constexpr std::uint64_t ROUTER_OP_TIMEOUT_MS = 500;

// The capabilities of Get and Set Capabilities (index in the metadata).
inline constexpr std::uint8_t CAPABILITY_HOT_PLUG_FAILURE_INDICATION = 1;
inline constexpr std::uint8_t CAPABILITY_SEQUENCE_BIT_IN_NOTIFICATION = 2;
inline constexpr std::uint8_t CAPABILITY_BUFFER_ALLOCATION_PER_USB4_PORT = 3;

class CRouterAccess : public CConfigSpaceAccess
{
public:
    // The 16 operation data dwords.
    using OperationData = std::array<std::uint32_t, 16>;
    using sv = sv_wrapper;

    explicit CRouterAccess(const RouteString& route);
    ~CRouterAccess() override;

    // One router operation; only this class's methods call it, with 500 ms.
    AccessCommand CallRouterOperation(std::uint32_t command, std::uint32_t metadata, sv topologyId,
                                      std::uint8_t port, EAllowFail allowFail, std::uint8_t testOp,
                                      std::uint64_t timeoutMs);
    // USB4 version 1: polls until Valid clears.
    bool PollForCompletion(AccessCommand& result, std::uint8_t testOp, const char* topologyId, std::uint8_t port,
                           const char* space, EAllowFail allowFail, std::uint64_t timeoutMs);
    // USB4 version 2: waits for the completion notification.
    bool WaitForRouterComplete(AccessCommand& result, const char* topologyId, std::uint8_t port,
                               const char* space, EAllowFail allowFail, std::uint64_t timeoutMs);
    bool ReadCommand(AccessCommand& result, const char* topologyId, std::uint8_t port, const char* space,
                     EAllowFail allowFail);
    bool ReadMetadata(AccessCommand& result, std::uint8_t testOp, const char* topologyId, std::uint8_t port,
                      const char* space, EAllowFail allowFail);
    static void PrintCommandDword(std::uint32_t command, ELogLevel level);
    static CSafeString RouterOpStatusName(std::uint8_t status, ERouterOpcode opcode);
    void ReadPCIeDownstreamEntry(std::uint32_t metadata, const OperationData& data);

    // The operations. port is the adapter of the accesses (callers pass 0).
    AccessCommand QueryDPResourceAvailability(std::uint8_t adapter, sv topologyId, std::uint8_t port,
                                              EAllowFail allowFail);
    AccessCommand AllocateDPResource(std::uint8_t adapter, sv topologyId, std::uint8_t port, EAllowFail allowFail);
    AccessCommand DeAllocateDPResource(std::uint8_t adapter, sv topologyId, std::uint8_t port,
                                       EAllowFail allowFail);
    AccessCommand NvmWrite(const OperationData& data, sv topologyId, std::uint8_t port, EAllowFail allowFail);
    AccessCommand NvmAuthenticateWrite(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    // Throws std::bad_optional_access when the metadata did not come back.
    AccessCommand NvmRead(OperationData& data, std::uint32_t dwordAddress, std::uint8_t length, sv topologyId,
                          std::uint8_t port, EAllowFail allowFail);
    AccessCommand NvmSetOffset(std::uint32_t dwordOffset, sv topologyId, std::uint8_t port, EAllowFail allowFail);
    AccessCommand DromRead(OperationData& data, std::uint16_t dwordIndex, std::uint8_t dwordCount, sv topologyId,
                           std::uint8_t port, EAllowFail allowFail);
    AccessCommand GetNvmSectorSize(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    AccessCommand GetPCIeDownstreamEntryMapping(OperationData& data, sv topologyId, std::uint8_t port,
                                                EAllowFail allowFail);
    AccessCommand GetCapabilities(OperationData& data, std::uint8_t capabilityIndex, sv topologyId,
                                  std::uint8_t port, EAllowFail allowFail);
    AccessCommand SetCapabilities(const OperationData& data, std::uint8_t capabilityIndex, bool enable,
                                  sv topologyId, std::uint8_t port, EAllowFail allowFail);
    // adapter 0 asks for the router's allocation; reads as many dwords as the metadata's low byte.
    AccessCommand BufferAllocationRequest(OperationData& data, CSafeString topologyId, std::uint8_t port,
                                          std::uint8_t adapter, EAllowFail allowFail);
    AccessCommand BlockSidebandPort(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    AccessCommand UnblockSidebandPort(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    AccessCommand GetContainerID(OperationData& data, CSafeString topologyId, std::uint8_t port,
                                 EAllowFail allowFail);

    // Up to 16 consecutive dwords of the router space; offsets wrap at 256.
    bool ReadRouterConfigSpaceBlock(std::uint32_t* out, sv topologyId, std::uint8_t port, std::uint8_t firstOffset,
                                    std::uint8_t count);
    bool WriteRouterConfigSpaceBlock(const std::uint32_t* data, sv topologyId, std::uint8_t port,
                                     std::uint8_t firstOffset, std::uint8_t count);

    // The whole DROM; present exactly when the retrieval completed, then m_drom's bytes.
    std::optional<const std::uint8_t*> RetrieveFullDromBuffer(EReportDROMErrors report);
    // The last retrieval's bytes while m_dromValid.
    std::optional<const std::uint8_t*> DromData() const;
    // CRC-32C over the data-length bytes from offset 13; throws without a valid DROM.
    std::uint32_t calcDROMCRC();
    // Parses the retrieved DROM into the facts below; with print true also prints it.
    void PrintDROMData(bool print);
    // Clears the parsed facts; m_drom stays.
    void PrintReset();

    // Capabilities of Get and Set Capabilities.
    static CSafeString getCapabilityString(std::uint8_t index);
    bool isCapabilitySupported(std::uint8_t index, sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isCapabilityEnabled(std::uint8_t index, sv topologyId, std::uint8_t port, EAllowFail allowFail);
    // Reports what went wrong as warnings.
    void setCapabilityEnabled(const OperationData& data, std::uint8_t index, bool enable, sv topologyId,
                              std::uint8_t port, EAllowFail allowFail);
    void enableCapability(const OperationData& data, std::uint8_t index, sv topologyId, std::uint8_t port,
                          EAllowFail allowFail);
    void disableCapability(const OperationData& data, std::uint8_t index, sv topologyId, std::uint8_t port,
                           EAllowFail allowFail);
    void enableHotPlugFailureIndication(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    void disableHotPlugFailureIndication(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isHotPlugFailureIndicationEnabled(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isHotPlugFailureIndicationSupported(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    void enableSequenceBitInNotificationPacket(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    void disableSequenceBitInNotificationPacket(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isSequenceBitInNotificationPacketEnabled(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isSequenceBitInNotificationPacketSupported(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    void enableBufferAllocationPerUSB4Port(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    void disableBufferAllocationPerUSB4Port(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isBufferAllocationPerUSB4PortEnabled(sv topologyId, std::uint8_t port, EAllowFail allowFail);
    bool isBufferAllocationPerUSB4PortSupported(sv topologyId, std::uint8_t port, EAllowFail allowFail);

    // Facts parsed from the DROM.
    CSafeString m_vendorName;
    std::uint32_t m_tid;
    CSafeString m_modelName;
    std::uint16_t m_vendorId;
    std::uint16_t m_bcdUsb;
    bool m_hasUsbPortMapping;
    std::uint8_t m_unusedAdapterCount;
    // Adapters whose DROM adapter entry marks them disabled, in DROM order.
    std::vector<std::uint8_t> m_unusedAdapters;
    // The bytes of the last retrieval.
    std::vector<std::uint8_t> m_drom;
    bool m_dromValid;

private:
    // One operation of the table: the data block written first (when given),
    // the operation, then the data block read back when the metadata came back.
    AccessCommand runWithData(ERouterOpcode opcode, const OperationData* dataBefore, std::uint32_t metadata,
                              sv topologyId, std::uint8_t port, EAllowFail allowFail, std::uint8_t testOp,
                              OperationData* dataAfter = nullptr, std::uint8_t dwordsAfter = 16);
    // The DROM retrieval's reporting of one failed read; false ends the retrieval.
    bool dromReadAnswered(const AccessCommand& answer, EReportDROMErrors report, std::uint32_t index,
                          std::uint32_t count);
    // The walk over the entries of the retrieved DROM.
    void parseDromEntries(bool print, std::size_t headerLength, std::size_t size);
    // One generic entry from `at` to `entryEnd` (never past the DROM's bytes).
    void parseGenericEntry(bool print, std::uint8_t type, std::size_t at, std::size_t entryEnd);
};
