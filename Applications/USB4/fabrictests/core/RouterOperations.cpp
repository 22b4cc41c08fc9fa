#include "fabrictests/core/RouterAccess.h"

#include "internal/RouterOperationLayout.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

using namespace rop;

namespace {

// Metadata fields of the operation methods.
constexpr unsigned NVM_ADDRESS_SHIFT = 2;
constexpr std::uint32_t NVM_ADDRESS_MASK = 0xFFFFFC;
constexpr unsigned NVM_LENGTH_SHIFT = 24;
constexpr std::uint32_t NVM_LENGTH_MASK = 0xF000000;
constexpr std::uint32_t CAPABILITY_INDEX_MASK = 0xFF;
constexpr std::uint32_t CAPABILITY_ENABLE = 1u << 8;
constexpr std::uint32_t BUFFER_ADAPTER_MASK = 0x3F;
constexpr std::uint32_t BUFFER_DWORDS_MASK = 0xFF;

constexpr std::uint8_t TEST_OP_COMMAND = ROUTER_OP_READ_COMMAND;
constexpr std::uint8_t TEST_OP_METADATA = ROUTER_OP_READ_COMMAND | ROUTER_OP_READ_METADATA;
constexpr std::uint8_t TEST_OP_DATA = ROUTER_OP_READ_COMMAND | ROUTER_OP_READ_METADATA | 0x4;

constexpr std::uint32_t Start(ERouterOpcode opcode) { return COMMAND_VALID | opcode; }

std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

constexpr CRouterAccess::OperationData kZeros{};

} // namespace

CRouterAccess::CRouterAccess(const RouteString& route)
    : CConfigSpaceAccess(route), m_tid(0), m_vendorId(0), m_bcdUsb(0), m_hasUsbPortMapping(false),
      m_unusedAdapterCount(0), m_dromValid(false)
{
}

CRouterAccess::~CRouterAccess() = default;

AccessCommand CRouterAccess::CallRouterOperation(std::uint32_t command, std::uint32_t metadata, sv topologyId,
                                                 std::uint8_t port, EAllowFail allowFail, std::uint8_t testOp,
                                                 std::uint64_t timeoutMs)
{
    ZelLogger* log = CAppState::Log();
    CUSB4Helper* helper = Usb4Helper();
    const std::string route(topologyId.view());
    AccessCommand result;
    const auto opcode = static_cast<ERouterOpcode>(command & COMMAND_OPCODE_MASK);
    const CSafeString name = OpcodeName(opcode);
    const CFormattedString request("Opcode: %04x (%s), topologyId: %s, port: %u, config space: %s, testOp = 0x%X",
                                   unsigned(opcode), name.get(), route.c_str(), unsigned(port), kSpace,
                                   unsigned(testOp));
    try {
        const std::uint32_t version = static_cast<std::uint32_t>(ConnectionManager::getUSB4Version(CSafeString(route.c_str())));
        HALWriteDwordToUSB4ConfigSpace(route.c_str(), port, kSpace, ROUTER_CS_25, metadata, false, nullptr);
        HALWriteDwordToUSB4ConfigSpace(route.c_str(), 0, kSpace, ROUTER_CS_26, command, false, nullptr);
        if (testOp & ROUTER_OP_READ_COMMAND) {
            const bool done = version == 2
                                  ? WaitForRouterComplete(result, route.c_str(), port, kSpace, allowFail, timeoutMs)
                                  : PollForCompletion(result, testOp, route.c_str(), port, kSpace, allowFail, timeoutMs);
            if (!done)
                return result;
            ReadCommand(result, route.c_str(), port, kSpace, allowFail);
        }
        ReadMetadata(result, testOp, route.c_str(), port, kSpace, allowFail);
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(
            thrown | TEST_STATUS_ABORT, CFormattedString("Router Request failed:\n    Request: %s.", request.Text()),
            true);
    } catch (const std::exception& e) {
        log->Error("Router Request failed:\n    Request: %s.", request.Text());
        helper->PrintStdExceptionMessage(e, TEST_STATUS_ERROR, false);
    }
    return result;
}

bool CRouterAccess::PollForCompletion(AccessCommand&, std::uint8_t testOp, const char* topologyId, std::uint8_t port,
                                      const char* space, EAllowFail allowFail, std::uint64_t timeoutMs)
{
    if ((testOp & ROUTER_OP_READ_COMMAND) == 0)
        return true;
    ZelLogger* log = CAppState::Log();
    CUSB4Helper* helper = Usb4Helper();
    log->Write(TEST_STATUS_PASS, Verbose, "Polling operation valid bit...");
    FlushOutput(true);
    try {
        const std::uint64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            const std::uint64_t passStart = NowMs();
            unsigned int value = 0;
            HALReadDwordFromUSB4ConfigurationSpace(topologyId, port, space, ROUTER_CS_26, &value, allowFail, nullptr,
                                                   nullptr);
            if ((value & COMMAND_VALID) == 0)
                return true;
            if (deadline < passStart)
                break;
        }
        log->Write(TEST_STATUS_ABORT, "Polled Valid Bit for 500ms\nValid \t\t\t= 0x%x \n", 1u);
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(thrown, "HAL DWORD read failed.", false);
    } catch (const std::exception& e) {
        helper->PrintStdExceptionMessage(e, TEST_STATUS_ERROR, false);
    }
    return false;
}

bool CRouterAccess::WaitForRouterComplete(AccessCommand& result, const char* topologyId, std::uint8_t port,
                                          const char* space, EAllowFail allowFail, std::uint64_t timeoutMs)
{
    unsigned char eventInfo = 0xFF;
    const EUSB4EventCode code = HALReadErrorPacket(ROP_CMPLT, static_cast<unsigned long>(timeoutMs), nullptr,
                                                   nullptr, &eventInfo, nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS);
    result.m_completionNotified = code == ROP_CMPLT && eventInfo == 0;
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(topologyId, port, space, ROUTER_CS_26, &value, allowFail, nullptr, nullptr);
    if ((value & COMMAND_VALID) == 0)
        return true;
    CAppState::Log()->Write(TEST_STATUS_ABORT,
                            "Router at topology ID %s did not complete the operation: Valid = 0x%x after waiting "
                            "for Router Operation Completed",
                            topologyId, 1u);
    return false;
}

bool CRouterAccess::ReadCommand(AccessCommand& result, const char* topologyId, std::uint8_t port, const char* space,
                                EAllowFail allowFail)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Reading %s...", "ROUTER_CS_26");
    FlushOutput(true);
    unsigned int value = 0;
    const TEST_STATUS status =
        HALReadDwordFromUSB4ConfigurationSpace(topologyId, port, space, ROUTER_CS_26, &value, allowFail, nullptr,
                                               nullptr);
    if (status >= TEST_STATUS_ABORT)
        return false;
    result.m_command = value;
    result.m_hasCommand = true;
    PrintCommandDword(value, Verbose);
    return true;
}

bool CRouterAccess::ReadMetadata(AccessCommand& result, std::uint8_t testOp, const char* topologyId,
                                 std::uint8_t port, const char* space, EAllowFail allowFail)
{
    if ((testOp & ROUTER_OP_READ_METADATA) == 0)
        return true;
    CUSB4Helper* helper = Usb4Helper();
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Reading %s...", "ROUTER_CS_25");
    try {
        unsigned int value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(topologyId, port, space, ROUTER_CS_25, &value, allowFail, nullptr,
                                               nullptr);
        result.m_metadata = value;
        result.m_hasMetadata = true;
        return true;
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT, "HAL DWORD read failed.", false);
    } catch (const std::exception& e) {
        helper->PrintStdExceptionMessage(e, TEST_STATUS_ERROR, false);
    }
    return false;
}

void CRouterAccess::PrintCommandDword(std::uint32_t command, ELogLevel level)
{
    const auto opcode = static_cast<ERouterOpcode>(command & COMMAND_OPCODE_MASK);
    const std::uint8_t status = Status(command);
    const bool ons = NotSupported(command);
    const bool valid = (command & COMMAND_VALID) != 0;
    const CSafeString opcodeName = OpcodeName(opcode);
    const CSafeString statusName = RouterOpStatusName(status, opcode);
    CAppState::Log()->Write(
        TEST_STATUS_PASS, level,
        "Read from %s:\nCommand: 0x%08x\n  Opcode:   0x%02x (%s)\n  Status:   0x%x  (%s)\n  ONS:      0x%x  (%s)\n"
        "  Valid:    0x%x  (%s)\n",
        "ROUTER_CS_26", command, unsigned(opcode), opcodeName.get(), unsigned(status), statusName.get(),
        unsigned(ons), ons ? "Operation Not Supported" : "Operation Supported", unsigned(valid),
        valid ? "Operation Valid (in progress)" : "Operation Not Valid (completed)");
}

CSafeString CRouterAccess::RouterOpStatusName(std::uint8_t status, ERouterOpcode opcode)
{
    switch (status) {
    case 0:
        return "Success";
    case 1:
        switch (opcode) {
        case ROP_QUERY_DP_RESOURCE_AVAILABILITY:
            return "No DP Source Detected and/or Resource Not Available";
        case ROP_ALLOCATE_DP_RESOURCE:
            return "Resource was not allocated";
        case ROP_DEALLOCATE_DP_RESOURCE:
            return "Resoure was not de-allocated";
        default:
            return "Failed";
        }
    case 2:
        if (opcode == ROP_NVM_AUTHENTICATE_WRITE)
            return "Retry NVM Write";
        if (opcode == ROP_NVM_SET_OFFSET || opcode == ROP_GET_NVM_SECTOR_SIZE)
            return "NVM Not Implemented";
        break;
    case 3:
        if (opcode == ROP_NVM_AUTHENTICATE_WRITE)
            return "NVM Not Implemented";
        break;
    default:
        break;
    }
    const CSafeString name = OpcodeName(opcode);
    return CFormattedString("Invalid status for NVM operation %s: %u", name.get(), unsigned(status)).Text();
}

void CRouterAccess::ReadPCIeDownstreamEntry(std::uint32_t metadata, const OperationData& data)
{
    ZelLogger* log = CAppState::Log();
    log->Info("\nPCIe Downstream Entry Mapping: Entry %u of %u: 0x%08X 0x%08X", ((metadata >> 8) & 0xFF) + 1,
              metadata & 0xFF, data[0], data[1]);
    log->Info("\tNative PCIe Link: %u", data[0] & 1u);
    log->Info("\tPCIe Adapter Number: %u", (data[0] >> 1) & 0x3F);
    const auto routing = [log](const char* fmt, std::uint32_t id) {
        log->Info(fmt, id, id >> 8, (id >> 3) & 0x1F, id & 0x7);
    };
    routing("\tNon-FPB Routing ID: 0x%X (b.d.f: %X.%X.%X)", data[1] & 0xFFFF);
    routing("\tFPB Routing ID: 0x%X (b.d.f: %X.%X.%X)", data[1] >> 16);
}

AccessCommand CRouterAccess::runWithData(ERouterOpcode opcode, const OperationData* dataBefore,
                                         std::uint32_t metadata, sv topologyId, std::uint8_t port,
                                         EAllowFail allowFail, std::uint8_t testOp, OperationData* dataAfter,
                                         std::uint8_t dwordsAfter)
{
    if (dataBefore != nullptr)
        WriteRouterConfigSpaceBlock(dataBefore->data(), topologyId, port, ROUTER_CS_DATA, kDataDwords);
    const AccessCommand result =
        CallRouterOperation(Start(opcode), metadata, topologyId, port, allowFail, testOp, ROUTER_OP_TIMEOUT_MS);
    if (dataAfter != nullptr && result.m_hasMetadata)
        ReadRouterConfigSpaceBlock(dataAfter->data(), topologyId, port, ROUTER_CS_DATA, dwordsAfter);
    return result;
}

AccessCommand CRouterAccess::QueryDPResourceAvailability(std::uint8_t adapter, sv topologyId, std::uint8_t port,
                                                         EAllowFail allowFail)
{
    return runWithData(ROP_QUERY_DP_RESOURCE_AVAILABILITY, &kZeros, adapter, topologyId, port, allowFail,
                       TEST_OP_METADATA);
}

AccessCommand CRouterAccess::AllocateDPResource(std::uint8_t adapter, sv topologyId, std::uint8_t port,
                                                EAllowFail allowFail)
{
    return runWithData(ROP_ALLOCATE_DP_RESOURCE, &kZeros, adapter, topologyId, port, allowFail, TEST_OP_METADATA);
}

AccessCommand CRouterAccess::DeAllocateDPResource(std::uint8_t adapter, sv topologyId, std::uint8_t port,
                                                  EAllowFail allowFail)
{
    return runWithData(ROP_DEALLOCATE_DP_RESOURCE, &kZeros, adapter, topologyId, port, allowFail, TEST_OP_METADATA);
}

AccessCommand CRouterAccess::NvmWrite(const OperationData& data, sv topologyId, std::uint8_t port,
                                      EAllowFail allowFail)
{
    return runWithData(ROP_NVM_WRITE, &data, 0, topologyId, port, allowFail, TEST_OP_DATA);
}

AccessCommand CRouterAccess::NvmAuthenticateWrite(sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    return runWithData(ROP_NVM_AUTHENTICATE_WRITE, nullptr, 0, topologyId, port, allowFail, TEST_OP_COMMAND);
}

AccessCommand CRouterAccess::NvmRead(OperationData& data, std::uint32_t dwordAddress, std::uint8_t length,
                                     sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    std::uint32_t metadata = (dwordAddress << NVM_ADDRESS_SHIFT) & NVM_ADDRESS_MASK;
    if (length != 0)
        metadata |= (std::uint32_t(length) << NVM_LENGTH_SHIFT) & NVM_LENGTH_MASK;
    const AccessCommand result =
        CallRouterOperation(Start(ROP_NVM_READ), metadata, topologyId, port, allowFail, TEST_OP_DATA,
                            ROUTER_OP_TIMEOUT_MS);
    if (!result.m_hasMetadata)
        throw std::bad_optional_access();
    ReadRouterConfigSpaceBlock(data.data(), topologyId, port, ROUTER_CS_DATA, kDataDwords);
    return result;
}

AccessCommand CRouterAccess::NvmSetOffset(std::uint32_t dwordOffset, sv topologyId, std::uint8_t port,
                                          EAllowFail allowFail)
{
    return runWithData(ROP_NVM_SET_OFFSET, nullptr, (dwordOffset << NVM_ADDRESS_SHIFT) & NVM_ADDRESS_MASK,
                       topologyId, port, allowFail, TEST_OP_METADATA);
}

AccessCommand CRouterAccess::DromRead(OperationData& data, std::uint16_t dwordIndex, std::uint8_t dwordCount,
                                      sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    return runWithData(ROP_DROM_READ, nullptr, DromMetadata(dwordIndex, dwordCount), topologyId, port, allowFail,
                       TEST_OP_DATA, &data);
}

AccessCommand CRouterAccess::GetNvmSectorSize(sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    return runWithData(ROP_GET_NVM_SECTOR_SIZE, nullptr, 0, topologyId, port, allowFail, TEST_OP_METADATA);
}

AccessCommand CRouterAccess::GetPCIeDownstreamEntryMapping(OperationData& data, sv topologyId, std::uint8_t port,
                                                           EAllowFail allowFail)
{
    const AccessCommand result = runWithData(ROP_GET_PCIE_DOWNSTREAM_ENTRY_MAPPING, &kZeros, 0, topologyId, port,
                                             allowFail, TEST_OP_DATA, &data);
    if (result.m_hasMetadata)
        ReadPCIeDownstreamEntry(result.m_metadata, data);
    return result;
}

AccessCommand CRouterAccess::GetCapabilities(OperationData& data, std::uint8_t capabilityIndex, sv topologyId,
                                             std::uint8_t port, EAllowFail allowFail)
{
    return runWithData(ROP_GET_CAPABILITIES, &kZeros, capabilityIndex & CAPABILITY_INDEX_MASK, topologyId, port,
                       allowFail, TEST_OP_DATA, &data);
}

AccessCommand CRouterAccess::SetCapabilities(const OperationData& data, std::uint8_t capabilityIndex, bool enable,
                                             sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    const std::uint32_t metadata = (capabilityIndex & CAPABILITY_INDEX_MASK) | (enable ? CAPABILITY_ENABLE : 0u);
    return runWithData(ROP_SET_CAPABILITIES, &data, metadata, topologyId, port, allowFail, TEST_OP_COMMAND);
}

AccessCommand CRouterAccess::BufferAllocationRequest(OperationData& data, CSafeString topologyId, std::uint8_t port,
                                                     std::uint8_t adapter, EAllowFail allowFail)
{
    const sv route(topologyId.get());
    WriteRouterConfigSpaceBlock(kZeros.data(), route, port, ROUTER_CS_DATA, kDataDwords);
    const AccessCommand result = CallRouterOperation(Start(ROP_BUFFER_ALLOCATION_REQUEST), adapter & BUFFER_ADAPTER_MASK,
                                                     route, port, allowFail, TEST_OP_DATA, ROUTER_OP_TIMEOUT_MS);
    // The block read refuses a count above 16 itself.
    if (result.m_hasMetadata)
        ReadRouterConfigSpaceBlock(data.data(), route, port, ROUTER_CS_DATA,
                                   static_cast<std::uint8_t>(result.m_metadata & BUFFER_DWORDS_MASK));
    return result;
}

AccessCommand CRouterAccess::BlockSidebandPort(sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    return runWithData(ROP_BLOCK_SIDEBAND_PORT_OPERATIONS, &kZeros, 0, topologyId, port, allowFail, TEST_OP_COMMAND);
}

AccessCommand CRouterAccess::UnblockSidebandPort(sv topologyId, std::uint8_t port, EAllowFail allowFail)
{
    return runWithData(ROP_UNBLOCK_SIDEBAND_PORT_OPERATIONS, &kZeros, 0, topologyId, port, allowFail,
                       TEST_OP_COMMAND);
}

AccessCommand CRouterAccess::GetContainerID(OperationData& data, CSafeString topologyId, std::uint8_t port,
                                            EAllowFail allowFail)
{
    return runWithData(ROP_GET_CONTAINER_ID, &kZeros, 0, sv(topologyId.get()), port, allowFail, TEST_OP_DATA, &data);
}
