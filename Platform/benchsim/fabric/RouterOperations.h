#pragma once
// Router operations: software writes the data dwords and the metadata, then
// the command dword with Operation Valid set; the router carries the
// operation out, leaves its answer in the metadata and data dwords and its
// Status (or ONS, for an operation it does not support) in the command
// dword, and clears Operation Valid when it is done; a version 2 router then
// sends ROP_CMPLT. The operations and their answers follow
// RouterOperationRegisters.h; what the definitions leave open is in
// OperationValues.h.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "benchsim/fabric/RouterOperationRegisters.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class ConfigSpace;
class Router;

extern const FaultSwitch kOperationValidStuck;

class RouterOperations
{
public:
    explicit RouterOperations(Router& router) : m_Router(router) {}

    // The volatile state back to power-on; the NVM keeps its contents.
    void powerOn();
    // Software wrote the command dword of `space`.
    void commandWritten(ConfigSpace& space, Clock::time_point now);
    // The command dword as software reads it at `now`.
    std::uint32_t command(std::uint32_t stored, Clock::time_point now) const;
    bool sidebandPortOperationsBlocked() const noexcept { return m_SidebandBlocked; }
    // Set Capabilities enabled it (enables clear at power-on).
    bool capabilityEnabled(regs::RouterCapability capability) const
    {
        return m_CapabilitiesEnabled[static_cast<std::size_t>(capability)];
    }

private:
    using Data = std::array<std::uint32_t, regs::kRouterOperationDataDwords>;
    struct Outcome {
        std::uint32_t status = regs::ROUTER_OP_SUCCESS;
        bool notSupported = false;
        std::uint32_t metadata = 0;
        std::optional<Data> data; // the data dwords answered, when the operation answers any
    };
    using Handler = Outcome (RouterOperations::*)(std::uint32_t metadata, const Data& data);
    static constexpr std::uint32_t kNeedsNoNvm = ~std::uint32_t{0};
    struct Operation {
        regs::RouterOpcode opcode;
        const char* name;
        unsigned version; // the lowest router version that supports it
        Handler run;
        // The status it answers on a router that implements no NVM; kNeedsNoNvm where it needs none.
        std::uint32_t withoutNvm = kNeedsNoNvm;
    };
    static const Operation kOperations[];

    Outcome queryDpResource(std::uint32_t metadata, const Data& data);
    Outcome allocateDpResource(std::uint32_t metadata, const Data& data);
    Outcome deallocateDpResource(std::uint32_t metadata, const Data& data);
    Outcome nvmWrite(std::uint32_t metadata, const Data& data);
    Outcome nvmAuthenticateWrite(std::uint32_t metadata, const Data& data);
    Outcome nvmRead(std::uint32_t metadata, const Data& data);
    Outcome nvmSetOffset(std::uint32_t metadata, const Data& data);
    Outcome dromRead(std::uint32_t metadata, const Data& data);
    Outcome getNvmSectorSize(std::uint32_t metadata, const Data& data);
    Outcome getPcieDownstreamEntryMapping(std::uint32_t metadata, const Data& data);
    Outcome getCapabilities(std::uint32_t metadata, const Data& data);
    Outcome setCapabilities(std::uint32_t metadata, const Data& data);
    Outcome bufferAllocationRequest(std::uint32_t metadata, const Data& data);
    Outcome blockSidebandPortOperations(std::uint32_t metadata, const Data& data);
    Outcome unblockSidebandPortOperations(std::uint32_t metadata, const Data& data);
    Outcome getContainerId(std::uint32_t metadata, const Data& data);

    // A DP IN adapter with its DP source attached: what a DP resource needs.
    bool hasDpSource(std::uint8_t adapter) const;
    std::uint8_t maxCapabilityIndex() const;
    // Faults of operations spare the host router, so set-up keeps working.
    bool faulted(const FaultSwitch& fault) const;

    Router& m_Router;
    std::optional<Clock::time_point> m_ValidUntil;
    bool m_Stuck = false;
    std::vector<std::uint8_t> m_Nvm; // empty while erased
    std::uint32_t m_NvmOffset = 0;
    std::bitset<64> m_DpAllocated;
    std::bitset<8> m_CapabilitiesEnabled;
    bool m_SidebandBlocked = false;
    // The entry Get PCIe Downstream Entry Mapping answers next: the router steps through them itself.
    std::uint32_t m_PcieMappingNext = 0;
};

} // namespace fabric
