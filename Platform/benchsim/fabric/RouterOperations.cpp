/*
 * Carries out the router operations that software starts through the command dword of the router
 * configuration space. A write with Operation Valid set makes commandWritten look the opcode up in
 * kOperations, run its handler on copies of the metadata and data dwords, and store the outcome
 * back at once. Operation Valid itself is not stored: command works it out for each read from the
 * time the operation is due to end, which is what makes software wait. Handlers return an Outcome
 * and keep their lasting effects in members (DP allocations, enabled capabilities, NVM image and
 * offset, sideband block, next PCIe mapping entry). Planted faults change the answers and are
 * looked up as each operation runs.
 */
#include "benchsim/fabric/RouterOperations.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/Drom.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/OperationValues.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/Usb3Tunnels.h"
#include "groundwork/ByteOrder.h"

namespace fabric {

using namespace regs;
using fields::Get;
using fields::Make;

// Looked up once per command in commandWritten, so switching it on or off takes effect with the
// next operation, not with the one in progress.
const FaultSwitch kOperationValidStuck{
    "router.operation.valid_stuck",
    "Device routers never clear Operation Valid of a router operation (nor send ROP_CMPLT), so every router "
    "operation times out and reads nothing back: TD 8.014, TD 8.015 and TD 8.017 on a device router find their "
    "operations not completed."};

const FaultSwitch kContainerIdMismatch{
    "router.container_id.mismatch",
    "Device routers answer Get Container-ID with a Container ID that is not their internal USB 3.2 hub's, so TD 9.020 "
    "finds the two different (requirement 8.3.1.3.5 item 3)."};
const FaultSwitch kContainerIdUnsupported{
    "router.container_id.unsupported",
    "Device routers answer Get Container-ID with Operation Not Supported although they have an internal USB 3.2 hub, "
    "so TD 9.020 on a hub fails (requirement 8.3.1.3.5 item 1)."};
const FaultSwitch kSidebandUnblockIgnored{
    "router.sideband.unblock_ignored",
    "The router under test answers Unblock Sideband Port Operations with Success but keeps its ports blocked, so the "
    "block/unblock test finds the port operation sent afterwards not executed (8.3.1.4.2.2)."};
const FaultSwitch kBufferParameterMissing{
    "router.buffer_allocation.parameter_missing",
    "The router under test leaves baMaxUSB3GenX out of its answer to Buffer Allocation Request although it has USB3 "
    "Gen X adapters, so the buffer allocation request test finds it missing (5.3.2.1.1.3)."};
// Shows only on a version 2 router, since bufferAllocationRequest leaves the Gen T parameter out
// for version 1 anyway.
const FaultSwitch kBufferGenTMissing{
    "router.buffer_allocation.gen_t_missing",
    "The router under test leaves baMaxUSB3GenT out of its answer to Buffer Allocation Request although it has a USB3 "
    "Gen T adapter, so the buffer allocation request test finds it missing (5.3.2.1.1.10) and the count short "
    "(8.3.1.3.4.3)."};
const FaultSwitch kDpReallocateFails{
    "router.dp_resource.reallocate_fails",
    "The router under test answers an Allocate DP Resource on a DP IN adapter whose resource it has already allocated "
    "with Status 1 instead of 0, so the DP tunnelling operations test's second allocation fails (8.3.1.1.2.3)."};
const FaultSwitch kCapabilityEnableIgnored{
    "router.capabilities.enable_ignored",
    "The router under test answers Set Capabilities that enables a capability with Success but leaves it disabled, "
    "so the capability tests find Capability Enabled 0b after enabling it (1595, 1605)."};
const FaultSwitch kPcieMappingIndexStuck{
    "router.pcie_mapping.index_stuck",
    "The router under test answers every Get PCIe Downstream Entry Mapping with entry 0, so the PCIe downstream "
    "mapping test finds the second execution's Entry Index 0 where 1 is due (8.3.1.3.1.7)."};
const FaultSwitch kPcieMappingNoWrap{
    "router.pcie_mapping.no_wrap",
    "After its last entry the router under test does not start again at entry 0 but answers Entry Index Total "
    "Number of Entries with Status failed, so the PCIe downstream mapping test's wrap-around execution fails "
    "(8.3.1.3.1.5, 8.3.1.3.1.8)."};
const FaultSwitch kNvmSectorSizeZero{
    "router.nvm.sector_size_zero",
    "The router under test answers Get NVM Sector Size with Success and a Sector Size of 0, so the NVM operations "
    "test finds the sector size missing (8.3.1.2.6.2)."};
const FaultSwitch kPcieMappingWithoutPcie{
    "router.pcie_mapping.answered_without_pcie",
    "The router under test, which has no PCIe adapter, answers Get PCIe Downstream Entry Mapping with Success and a "
    "table of no entries instead of Operation Not Supported, so the PCIe downstream mapping test on a product that "
    "declares no PCIe tunnelling finds the operation supported (8.3.1.3.1.1)."};
const FaultSwitch kPcieMappingNotSupported{
    "router.operation.pcie_mapping_ons",
    "Routers answer Get PCIe Downstream Entry Mapping with Operation Not Supported, so software cannot map "
    "their PCIe downstream adapters to the host's PCI functions."};

// One row per operation: opcode, name for the notes, lowest router version that knows it, handler,
// and for NVM operations the status answered where the NVM is not implemented. An opcode without a
// row gets Operation Not Supported, as Connect DP Out (0x13) does although RouterOpcode names it.
// Get Container-ID asks for version 2, so a version 1 router, and with it any TBT3 router, does
// not support it.
const RouterOperations::Operation RouterOperations::kOperations[] = {
    {RouterOpcode::QueryDpResource, "Query DP Resource Availability", 1, &RouterOperations::queryDpResource},
    {RouterOpcode::AllocateDpResource, "Allocate DP Resource", 1, &RouterOperations::allocateDpResource},
    {RouterOpcode::DeallocateDpResource, "De-Allocate DP Resource", 1, &RouterOperations::deallocateDpResource},
    {RouterOpcode::NvmWrite, "NVM Write", 1, &RouterOperations::nvmWrite, ROUTER_OP_FAILED},
    {RouterOpcode::NvmAuthenticateWrite, "NVM Authenticate Write", 1, &RouterOperations::nvmAuthenticateWrite,
     ROUTER_OP_AUTHENTICATE_NO_NVM},
    {RouterOpcode::NvmRead, "NVM Read", 1, &RouterOperations::nvmRead, ROUTER_OP_FAILED},
    {RouterOpcode::NvmSetOffset, "NVM Set Offset", 1, &RouterOperations::nvmSetOffset, ROUTER_OP_NVM_NOT_IMPLEMENTED},
    {RouterOpcode::DromRead, "DROM Read", 1, &RouterOperations::dromRead},
    {RouterOpcode::GetNvmSectorSize, "Get NVM Sector Size", 1, &RouterOperations::getNvmSectorSize,
     ROUTER_OP_NVM_NOT_IMPLEMENTED},
    {RouterOpcode::GetPcieDownstreamEntryMapping, "Get PCIe Downstream Entry Mapping", 1,
     &RouterOperations::getPcieDownstreamEntryMapping},
    {RouterOpcode::GetCapabilities, "Get Capabilities", 1, &RouterOperations::getCapabilities},
    {RouterOpcode::SetCapabilities, "Set Capabilities", 1, &RouterOperations::setCapabilities},
    {RouterOpcode::BufferAllocationRequest, "Buffer Allocation Request", 1,
     &RouterOperations::bufferAllocationRequest},
    {RouterOpcode::BlockSidebandPortOperations, "Block Sideband Port Operations", 1,
     &RouterOperations::blockSidebandPortOperations},
    {RouterOpcode::UnblockSidebandPortOperations, "Unblock Sideband Port Operations", 1,
     &RouterOperations::unblockSidebandPortOperations},
    {RouterOpcode::GetContainerId, "Get Container-ID", 2, &RouterOperations::getContainerId},
};

namespace {

std::string RouterOperationsHex(std::uint32_t value)
{
    // The longest text is "0x" with eight digits and the terminator, 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Dwords of a byte image from `address` (little-endian); past its end, `fill`.
void CopyDwords(std::span<const std::uint8_t> image, std::uint32_t address, std::uint32_t count, std::uint8_t fill,
                std::array<std::uint32_t, kRouterOperationDataDwords>& out)
{
    // Stops at the 16 data dwords and leaves the dwords of `out` after `count` untouched, so
    // callers pass a zeroed array.
    for (std::uint32_t k = 0; k < count && k < out.size(); ++k) {
        std::uint8_t bytes[4];
        for (std::uint32_t i = 0; i < 4; ++i) {
            // The end is checked byte by byte, so a dword may straddle it: with a 6-byte image
            // ending in 0x12, 0x34, address 4 and fill 0xFF, the dword is 0xFFFF3412. An empty
            // image gives nothing but fill.
            const std::size_t at = address + 4 * k + i;
            bytes[i] = at < image.size() ? image[at] : fill;
        }
        out[k] = byteorder::GetLe<std::uint32_t>(bytes);
    }
}

} // namespace

// Drops a running operation and all the state that operations build up, but not m_Nvm: what NVM
// Write stored outlives a power cycle, while the offset it writes at goes back to 0.
void RouterOperations::powerOn()
{
    m_ValidUntil.reset();
    m_Stuck = false;
    m_NvmOffset = 0;
    m_DpAllocated.reset();
    m_CapabilitiesEnabled.reset();
    m_SidebandBlocked = false;
    m_PcieMappingNext = 0;
}

// For faults that concern device routers only: a host router answers false even with the switch
// on. The handlers that must also reach the router under test when it is the host ask
// Fabric::faultAt instead.
bool RouterOperations::faulted(const FaultSwitch& fault) const
{
    return !m_Router.isHost() && m_Router.fabric().fault(fault);
}

// The command dword as a read at `now` sees it. commandWritten stores it with Operation Valid
// clear, so the bit has to be put in here while the operation runs. At exactly m_ValidUntil it
// already reads 0, the moment for which the ROP_CMPLT notification is set.
std::uint32_t RouterOperations::command(std::uint32_t stored, Clock::time_point now) const
{
    const bool running = m_Stuck || (m_ValidUntil && now < *m_ValidUntil);
    return fields::Flag(stored, ROUTER_CS_26_OV, running);
}

// Expects the written dword to be in `space` already, as it reads the command, data and metadata
// from there. The whole operation runs within this call; only Operation Valid and the notification
// come later.
void RouterOperations::commandWritten(ConfigSpace& space, Clock::time_point now)
{
    const std::uint32_t written = space.value(ROUTER_CS_COMMAND);
    // Without Operation Valid the write starts nothing, and an operation in progress keeps its end
    // time.
    if ((written & ROUTER_CS_26_OV) == 0)
        return;
    // The opcode is compared as a plain number, since software can write values that RouterOpcode
    // does not name.
    const auto opcode = static_cast<std::uint16_t>(Get(written, ROUTER_CS_26_OPCODE_MASK));
    const Operation* operation = nullptr;
    for (const Operation& known : kOperations)
        if (static_cast<std::uint16_t>(known.opcode) == opcode && m_Router.version() >= known.version)
            operation = &known;

    // The handler gets a copy of all 16 data dwords, so its answer can be written over the
    // registers afterwards without disturbing its input.
    Data data{};
    for (std::uint16_t k = 0; k < data.size(); ++k)
        data[k] = space.value(ROUTER_CS_DATA + k);
    Outcome outcome;
    // Starts from the metadata as written, so the branches that run no handler still have it for
    // the note below.
    outcome.metadata = space.value(ROUTER_CS_METADATA);
    const NvmSupport nvm = m_Router.spec().nvm;
    const std::vector<RouterOpcode>& unsupported = m_Router.spec().unsupportedOperations;
    // The missing-row test comes first because the others dereference `operation`. Unsupported NVM
    // gives Operation Not Supported, whereas NVM that is not implemented gives a status of the
    // operation's own: Get NVM Sector Size answers 2, NVM Authenticate Write 3 and NVM Write 1. In
    // neither case does the handler run.
    if (!operation || (operation->withoutNvm != kNeedsNoNvm && nvm == NvmSupport::Unsupported) ||
        std::find(unsupported.begin(), unsupported.end(), operation->opcode) != unsupported.end())
        outcome.notSupported = true;
    else if (operation->withoutNvm != kNeedsNoNvm && nvm == NvmSupport::NotImplemented)
        outcome.status = operation->withoutNvm;
    else
        outcome = (this->*operation->run)(outcome.metadata, data);

    // An outcome without data leaves the data dwords as software wrote them; one with data
    // replaces all 16, also those beyond the length asked for.
    if (outcome.data)
        for (std::uint16_t k = 0; k < data.size(); ++k)
            space.set(ROUTER_CS_DATA + k, (*outcome.data)[k]);
    // An operation that is not supported leaves the metadata dword as written, whatever metadata
    // its handler returned.
    if (!outcome.notSupported)
        space.set(ROUTER_CS_METADATA, outcome.metadata);
    // Built anew rather than edited, so Operation Valid and any status bits software wrote are
    // gone. A failed DROM Read (opcode 0x24, status 1) leaves 0x01000024; an unsupported opcode
    // 0x25 leaves 0x40000025 if its status is 0.
    space.set(ROUTER_CS_COMMAND, Make(ROUTER_CS_26_OPCODE_MASK, opcode) | Make(ROUTER_CS_26_STATUS_MASK, outcome.status) |
                                     (outcome.notSupported ? ROUTER_CS_26_ONS : 0));

    Fabric& fabric = m_Router.fabric();
    fabric.note(m_Router.name() + ": router operation " + RouterOperationsHex(opcode) + " (" +
                (operation ? operation->name : "not supported") + "), status " + std::to_string(outcome.status) +
                ", metadata " + RouterOperationsHex(outcome.metadata));
    // Set anew by each command, so a router that got stuck recovers with the next operation once
    // the fault is off, or at power-on.
    m_Stuck = faulted(kOperationValidStuck);
    m_ValidUntil = now + model::kRouterOperationTime;
    if (m_Stuck) {
        fabric.note(m_Router.name() + ": Operation Valid never clears (fault)");
    } else if (m_Router.version() >= 2 && m_Router.topologyIdValid() && !fabric.faultAt(m_Router, kRopCmpltMissing)) {
        // A router without a valid topology ID has no route to report by.
        NotificationFields fields;
        fields.eventCode = static_cast<std::uint8_t>(EventCode::ROP_CMPLT);
        fields.eventInfo = model::kRopOperationCompleted;
        // Sent for the moment Operation Valid reads 0, so software that reacts to the notification
        // finds the operation completed.
        fabric.notify(m_Router, fields, *m_ValidUntil);
    }
}

// Whether `adapter` is a DP IN adapter with a source on its connector. Numbers without an adapter
// and adapters of other types give false, so the DP operations need no check of their own.
bool RouterOperations::hasDpSource(std::uint8_t adapter) const
{
    const Adapter* found = m_Router.adapter(adapter);
    return found && found->type() == AdapterType::DpIn && found->dp() && found->dp()->connector().sourceAttached;
}

RouterOperations::Outcome RouterOperations::queryDpResource(std::uint32_t metadata, const Data&)
{
    // The mask keeps the number within 0 to 63, the range m_DpAllocated is indexed with.
    const auto adapter = static_cast<std::uint8_t>(Get(metadata, DP_RESOURCE_ADAPTER_MASK));
    // Available means that a source is attached and nobody holds the resource; asking changes
    // nothing.
    const bool available = hasDpSource(adapter) && !m_DpAllocated[adapter];
    return {available ? ROUTER_OP_SUCCESS : ROUTER_OP_FAILED, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::allocateDpResource(std::uint32_t metadata, const Data&)
{
    const auto adapter = static_cast<std::uint8_t>(Get(metadata, DP_RESOURCE_ADAPTER_MASK));
    // Allocating what is already allocated succeeds again and changes nothing.
    if (m_DpAllocated[adapter] && !m_Router.fabric().faultAt(m_Router, kDpReallocateFails))
        return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
    // An allocated resource gets this far only with the reallocation fault on. Without it the test
    // above has answered, even if the source has been unplugged since.
    if (!hasDpSource(adapter) || m_DpAllocated[adapter])
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    m_DpAllocated.set(adapter);
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::deallocateDpResource(std::uint32_t metadata, const Data&)
{
    const auto adapter = static_cast<std::uint8_t>(Get(metadata, DP_RESOURCE_ADAPTER_MASK));
    // Looks only at the allocation, not at the source, so a resource can still be given back after
    // its source is gone. A second release fails.
    if (!m_DpAllocated[adapter])
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    m_DpAllocated.reset(adapter);
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

// Writes the 16 data dwords at m_NvmOffset and moves the offset on by 64 bytes, so software sets
// it once and then streams: from 0x100, three writes fill 0x100, 0x140 and 0x180 and leave the
// offset at 0x1C0.
RouterOperations::Outcome RouterOperations::nvmWrite(std::uint32_t metadata, const Data& data)
{
    constexpr std::uint32_t bytes = 4 * kRouterOperationDataDwords;
    // A block that would cross the end is refused whole, with neither the image nor the offset
    // changed.
    if (m_NvmOffset + bytes > model::kNvmBytes)
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    // The image is created by the first write. Its 0xFF fill matches what nvmRead delivers while
    // m_Nvm is empty, so creating it does not change what untouched bytes read.
    if (m_Nvm.empty())
        m_Nvm.assign(model::kNvmBytes, 0xFF);
    for (std::size_t k = 0; k < data.size(); ++k)
        byteorder::PutLe<std::uint32_t>(&m_Nvm[m_NvmOffset + 4 * k], data[k]);
    m_NvmOffset += bytes;
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::nvmAuthenticateWrite(std::uint32_t metadata, const Data&)
{
    // Leaves a note and changes no state; the answer does not depend on what m_Nvm holds.
    m_Router.fabric().note(m_Router.name() + ": NVM image authenticated");
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::nvmRead(std::uint32_t metadata, const Data&)
{
    // The address field is used in place, unshifted, which gives a dword-aligned byte address; the
    // length is shifted down. Metadata 0x04000100 reads 4 dwords from byte 0x100.
    const std::uint32_t address = metadata & NVM_ADDRESS_MASK;
    const std::uint32_t asked = Get(metadata, NVM_LENGTH_MASK);
    // The 4-bit length cannot hold 16, so 0 stands for it.
    const std::uint32_t count = asked == 0 ? kRouterOperationDataDwords : asked;
    // The range must lie wholly within the NVM, unlike a DROM Read, which fills up past the end of
    // its image. Reading does not move m_NvmOffset.
    if (address + 4 * count > model::kNvmBytes)
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    Data out{};
    CopyDwords(m_Nvm, address, count, 0xFF, out);
    return {ROUTER_OP_SUCCESS, false, metadata, out};
}

RouterOperations::Outcome RouterOperations::nvmSetOffset(std::uint32_t metadata, const Data&)
{
    const std::uint32_t offset = metadata & NVM_ADDRESS_MASK;
    // Only the start is checked. An offset less than 64 bytes before the end is accepted here, and
    // the NVM Write that follows fails.
    if (offset >= model::kNvmBytes)
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    m_NvmOffset = offset;
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::dromRead(std::uint32_t metadata, const Data&)
{
    if (faulted(kDromOns))
        return {ROUTER_OP_SUCCESS, true, metadata, std::nullopt};
    const std::uint32_t address = metadata & DROM_ADDRESS_MASK;
    const std::uint32_t count = Get(metadata, DROM_SIZE_MASK);
    // The size field has 5 bits and can ask for up to 31 dwords, but there are only 16 data dwords
    // to answer in. Zero has no special meaning here, unlike in NVM Read.
    if (count == 0 || count > kRouterOperationDataDwords)
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    std::vector<std::uint8_t> image;
    // The image is built afresh for each read, so a replaced spec or a switched DROM fault shows
    // in the next one. A spec that no DROM can be made from ends as a failed operation and a
    // message, not as an exception through the register write.
    try {
        image = DromImage(m_Router.spec().drom, m_Router.dromOwner(), m_Router.dromFaults());
    } catch (const std::invalid_argument& error) {
        m_Router.fabric().refused(m_Router.name() + ": no DROM to read: " + error.what());
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    }
    // The fault spares reads that start within the first 64 bytes. The metadata echoes the
    // shortened count too: 16 dwords asked at 0x40 (metadata 0x00080040) come back as 15 with
    // 0x00078040.
    const std::uint32_t delivered = faulted(kDromShortCount) && address >= 4 * kRouterOperationDataDwords
                                        ? count - 1
                                        : count;
    Data out{};
    CopyDwords(image, address, delivered, model::kDromFill, out);
    // Only the echoed address is off; the data still comes from the address asked for. The mask
    // below keeps the sum inside its field, so 0x7FFC plus 4 echoes as 0 and does not spill into
    // the size.
    const std::uint32_t echoed = faulted(kDromMetadataMismatch) ? address + 4 : address;
    return {ROUTER_OP_SUCCESS, false, (echoed & DROM_ADDRESS_MASK) | Make(DROM_SIZE_MASK, delivered), out};
}

RouterOperations::Outcome RouterOperations::getNvmSectorSize(std::uint32_t, const Data&)
{
    // The size replaces the metadata altogether; nothing of what software wrote there is echoed.
    const std::uint32_t size = m_Router.fabric().faultAt(m_Router, kNvmSectorSizeZero) ? 0 : model::kNvmSectorSize;
    return {ROUTER_OP_SUCCESS, false, Make(NVM_SECTOR_SIZE_MASK, size), std::nullopt};
}

// The router answers its entries in turn, whatever the metadata written asks: after power-on
// entry 0, then the next, and entry 0 again after the last. A router without PCIe adapters does
// not support the operation.
RouterOperations::Outcome RouterOperations::getPcieDownstreamEntryMapping(std::uint32_t metadata, const Data&)
{
    // The host router too: its downstream adapters are the ones software maps most.
    if (m_Router.fabric().fault(kPcieMappingNotSupported))
        return {regs::ROUTER_OP_SUCCESS, true, 0, std::nullopt};
    // Collected in adapter number order, which fixes the entry order from one execution to the
    // next. Places without an adapter are null and are skipped.
    std::vector<const Adapter*> downstream;
    bool anyPcie = false;
    for (const auto& adapter : m_Router.adapters()) {
        if (adapter && adapter->type() == AdapterType::PcieDown)
            downstream.push_back(adapter.get());
        anyPcie = anyPcie ||
                  (adapter && (adapter->type() == AdapterType::PcieDown || adapter->type() == AdapterType::PcieUp));
    }
    // A PCIe Up adapter alone is enough to support the operation. Such a router has no entries, so
    // it goes on to the failure below with an entry count of 0.
    if (!anyPcie)
        return m_Router.fabric().faultAt(m_Router, kPcieMappingWithoutPcie)
                   ? Outcome{ROUTER_OP_SUCCESS, false, Make(PCIE_MAPPING_ENTRY_COUNT_MASK, 0u), Data{}}
                   : Outcome{ROUTER_OP_SUCCESS, true, metadata, std::nullopt};
    // Software can only step through the table: with three entries the answers carry index 0, 1,
    // 2, 0. The second one's metadata is 0x0103, count 3 in bits 7:0 and index 1 in bits 15:8.
    const std::uint32_t index = m_PcieMappingNext;
    const std::uint32_t answer = Make(PCIE_MAPPING_ENTRY_COUNT_MASK, static_cast<std::uint32_t>(downstream.size())) |
                                 Make(PCIE_MAPPING_ENTRY_INDEX_MASK, index);
    // Reached with an empty table, or after the no-wrap fault let the index run past the last
    // entry. The index is not moved, so the next execution starts from the same place.
    if (index >= downstream.size())
        return {ROUTER_OP_FAILED, false, answer, std::nullopt};
    const bool last = index + 1 >= downstream.size();
    // With both index faults on, this one wins and the index never leaves 0.
    if (m_Router.fabric().faultAt(m_Router, kPcieMappingIndexStuck))
        m_PcieMappingNext = 0;
    else if (last && m_Router.fabric().faultAt(m_Router, kPcieMappingNoWrap))
        m_PcieMappingNext = index + 1;
    else
        m_PcieMappingNext = last ? 0 : index + 1;
    Data out{};
    // The adapter number starts at bit 1, so adapter 9 gives 0x12. PCIE_MAPPING_NATIVE_LINK, bit
    // 0, stays 0, as these entries are tunnelled adapters.
    out[0] = Make(PCIE_MAPPING_ADAPTER_MASK, downstream[index]->number());
    // A port on the switch's internal bus, whose upstream port sits on the bus above.
    const PciAddress port = m_Router.fabric().pcie().portOf(*downstream[index]).value_or(PciAddress{});
    // Bus in bits 15:8, device in 7:3, function in 2:0. Bus 2, device 1, function 0 gives 0x0208;
    // the FPB ID is the bus above with device and function 0, here 0x0100, so data dword 1 reads
    // 0x01000208. The test for bus 0 keeps the subtraction from going below zero.
    const std::uint32_t routingId = port.bus << 8 | port.device << 3 | port.function;
    const std::uint32_t fpbRoutingId = port.bus > 0 ? (port.bus - 1) << 8 : 0;
    out[1] = Make(PCIE_MAPPING_NON_FPB_ID_MASK, routingId) | Make(PCIE_MAPPING_FPB_ID_MASK, fpbRoutingId);
    return {ROUTER_OP_SUCCESS, false, answer, out};
}

// The limit that Get Capabilities reports and that both capability operations check an index
// against before using it on m_CapabilitiesEnabled.
std::uint8_t RouterOperations::maxCapabilityIndex() const
{
    return m_Router.version() >= 2 ? model::kMaxCapabilityIndexV2 : model::kMaxCapabilityIndexV1;
}

RouterOperations::Outcome RouterOperations::getCapabilities(std::uint32_t metadata, const Data&)
{
    const std::uint32_t index = Get(metadata, CAPABILITY_INDEX_MASK);
    const std::uint8_t max = maxCapabilityIndex();
    if (index > max)
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    Data out{};
    std::uint32_t answer = Make(CAPABILITY_MAX_INDEX_MASK, max) | Make(CAPABILITY_ANSWERED_INDEX_MASK, index);
    // Index 0 is the list: two bits per capability, starting at bit 2. With 1 enabled and 2 only
    // supported, these two add 0x1C to data dword 0. Every index up to the maximum counts as
    // supported, and the pairs fit one dword up to index 15.
    if (index == 0) {
        for (std::uint32_t capability = 1; capability <= max; ++capability)
            out[0] |= CapabilityListSupported(capability) |
                      (m_CapabilitiesEnabled[capability] ? CapabilityListEnabled(capability) : 0);
        return {ROUTER_OP_SUCCESS, false, answer, out};
    }
    // For a single capability the answer is in the metadata: index 2, enabled, sets 0xC0000200 on
    // top of the maximum index. The data dwords are returned as zeros.
    answer |= CAPABILITY_SUPPORTED | (m_CapabilitiesEnabled[index] ? CAPABILITY_ENABLED : 0);
    return {ROUTER_OP_SUCCESS, false, answer, out};
}

RouterOperations::Outcome RouterOperations::setCapabilities(std::uint32_t metadata, const Data&)
{
    const std::uint32_t index = Get(metadata, CAPABILITY_INDEX_MASK);
    // Index 0 only names the list, so there is nothing to enable under it.
    if (index == 0 || index > maxCapabilityIndex())
        return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    const bool enable = (metadata & CAPABILITY_SET_ENABLE) != 0;
    // The fault holds back enabling only; disabling still works, so a capability enabled before
    // the fault was switched on can be turned off. Bits set here also steer
    // bufferAllocationRequest and Router::capabilityEnabled.
    if (!(enable && m_Router.fabric().faultAt(m_Router, kCapabilityEnableIgnored)))
        m_CapabilitiesEnabled[index] = enable;
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::bufferAllocationRequest(std::uint32_t metadata, const Data&)
{
    const std::size_t perPort = static_cast<std::size_t>(RouterCapability::BufferAllocationPerUsb4Port);
    // Adapter 0 asks for the router's allocation whether or not per-port
    // allocation is on; another adapter only names a port while it is on.
    const std::uint32_t adapter = Get(metadata, BUFFER_ALLOCATION_ADAPTER_MASK);
    if (adapter != 0 && m_CapabilitiesEnabled[perPort]) {
        const Adapter* port = m_Router.adapter(adapter);
        // The port has to be named by one of its lane adapters. Beyond this check the number has
        // no influence: each port gets the same values.
        if (!port || !port->isLane())
            return {ROUTER_OP_FAILED, false, metadata, std::nullopt};
    }
    struct Parameter {
        BufferParameter id;
        std::uint16_t value;
        bool listed;
    };
    // In the order answered. Without faults a version 1 device router lists 4 parameters, a
    // version 2 device router 5 and a version 2 host router all 6, well within the 16 data dwords.
    const Parameter parameters[] = {
        {BufferParameter::MaxUsb3GenX, model::kBaMaxUsb3GenX,
         !m_Router.fabric().faultAt(m_Router, kBufferParameterMissing)},
        {BufferParameter::MinDpAux, model::kBaMinDpAux, true},
        {BufferParameter::MinDpMain, model::kBaMinDpMain, true},
        {BufferParameter::MaxPcie, model::kBaMaxPcie, true},
        {BufferParameter::MaxHostInterface, model::kBaMaxHostInterface, m_Router.isHost()},
        {BufferParameter::MaxUsb3GenT, model::kBaMaxUsb3GenT,
         m_Router.version() >= 2 && !m_Router.fabric().faultAt(m_Router, kBufferGenTMissing)},
    };
    Data out{};
    std::uint32_t count = 0;
    // Listed parameters are packed without gaps, so software has to go by the ID in the low half
    // of each dword, not by its place: without MaxUsb3GenX, MinDpAux moves to data dword 0. The
    // count in the metadata says where the list ends.
    for (const Parameter& parameter : parameters)
        if (parameter.listed)
            out[count++] = Make(BUFFER_PARAMETER_ID_MASK, static_cast<std::uint32_t>(parameter.id)) |
                           Make(BUFFER_PARAMETER_VALUE_MASK, parameter.value);
    return {ROUTER_OP_SUCCESS, false, Make(BUFFER_ALLOCATION_COUNT_MASK, count), out};
}

RouterOperations::Outcome RouterOperations::blockSidebandPortOperations(std::uint32_t metadata, const Data&)
{
    // Nothing is blocked here; the flag is read through Router::sidebandPortOperationsBlocked. It
    // holds until an unblock or power-on, and blocking twice needs only one unblock.
    m_SidebandBlocked = true;
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

RouterOperations::Outcome RouterOperations::unblockSidebandPortOperations(std::uint32_t metadata, const Data&)
{
    // The fault can only keep a block that is there; unblocking a router that was not blocked
    // leaves it so.
    m_SidebandBlocked = m_SidebandBlocked && m_Router.fabric().faultAt(m_Router, kSidebandUnblockIgnored);
    return {ROUTER_OP_SUCCESS, false, metadata, std::nullopt};
}

// The Container ID of the USB 3.2 hub behind the router's USB3 Up adapter, lowest byte first
// in each dword; a router without one does not support the operation.
RouterOperations::Outcome RouterOperations::getContainerId(std::uint32_t metadata, const Data&)
{
    std::optional<std::array<std::uint8_t, 16>> id = m_Router.fabric().usb3().containerId(m_Router);
    if (!id || faulted(kContainerIdUnsupported))
        return {ROUTER_OP_SUCCESS, true, metadata, std::nullopt};
    // Works on the local copy, so the hub keeps its own ID. Inverting the last byte makes the
    // answer differ whatever the ID is.
    if (faulted(kContainerIdMismatch))
        id->back() ^= 0xFF;
    Data out{};
    // The 16 bytes fill data dwords 0 to 3 exactly, so the fill value is not used; the other 12
    // dwords are answered as 0.
    CopyDwords(*id, 0, 4, 0, out);
    return {ROUTER_OP_SUCCESS, false, metadata, out};
}

} // namespace fabric
