#pragma once
// The sideband channel of a link. Each device on it (a router's USB4 port, a
// re-timer) has a sideband register space: registers of up to 64 bytes held
// as written, with its identity in Vendor ID and Product ID. Writing Opcode
// runs a port operation, which leaves its result there: 0, or "!CMD" for an
// operation the device does not run. A port reaches its own registers, its
// link partner's and the re-timers' through the mailbox of its USB4 port
// capability; the access is done as soon as Pending is written.
//
// Re-timer index 0 addresses the link partner; 1 to n the link's n
// re-timers counted from the accessing port. Past them nothing answers:
// a router does not respond to an addressed transaction with a non-zero
// index. The cable has no re-timers of its own.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "benchsim/fabric/ConfigSpace.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;

extern const FaultSwitch kAnswersNonZeroIndex;

class SidebandRegisters
{
public:
    // `router`: a router's port runs port operations; a re-timer runs none.
    SidebandRegisters(std::uint16_t vendorId, std::uint16_t productId, bool router);

    void reset();
    // `length` bytes from register `reg`, zero past what was written.
    std::vector<std::uint8_t> read(std::uint8_t reg, std::size_t length) const;
    void write(std::uint8_t reg, std::span<const std::uint8_t> bytes);

private:
    void setDword(std::uint8_t reg, std::uint32_t value);

    const std::uint16_t m_VendorId;
    const std::uint16_t m_ProductId;
    const bool m_Router;
    std::map<std::uint8_t, std::vector<std::uint8_t>> m_Registers;
};

// Runs the access that the mailbox of `lane0`'s USB4 port capability holds,
// when its Pending bit is set, and writes its result into `space`.
void RunSidebandAccess(Adapter& lane0, ConfigSpace& space, Clock::time_point now);

} // namespace fabric
