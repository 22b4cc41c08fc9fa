/*
 * Carries out the register access that a port's mailbox describes. RunSidebandAccess decodes the
 * mailbox dword, TargetOf finds the register space it addresses, and SidebandRegisters does the
 * read or write; the outcome then goes back into the same mailbox and its data dwords. All of this
 * happens within one call, so the data of a write must be in the data dwords before Pending is
 * set.
 */
#include "benchsim/fabric/Sideband.h"

#include <algorithm>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;
using fields::Get;
using fields::Make;

const FaultSwitch kAnswersNonZeroIndex{
    "router.sideband.answers_nonzero_index",
    "A router answers addressed re-timer transactions past the re-timers of its link as if the index were 0 "
    "(reads return its registers, writes land), so the invalid-index check and re-timer counting fail."};

namespace {

constexpr std::uint8_t kVendorIdRegister = 0;
constexpr std::uint8_t kProductIdRegister = 1;
constexpr std::uint8_t kOpcodeRegister = 8;
// The most that the mailbox's data dwords can carry; a longer access would run past them into the
// dwords that follow.
constexpr std::size_t kRegisterBytes = 4 * kSidebandDataDwords;

// Port operation opcodes: four characters, the first in the low byte.
constexpr std::uint32_t kOpEnumerateRetimers = 0x4D554E45; // "ENUM"
constexpr std::uint32_t kOpRouterOffline = 0x4E45534C;     // "LSEN"
constexpr std::uint32_t kOpNotSupported = 0x444D4321;      // "!CMD"
// For an opcode in this list, the write leaves 0 in Opcode and changes no other register.
constexpr std::uint32_t kRouterOperations[] = {kOpEnumerateRetimers, kOpRouterOffline};

// Takes at most four bytes and counts missing ones as zero: 12 34 gives 0x3412, and an empty span
// gives 0.
std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i)
        value |= std::uint32_t{bytes[i]} << (8 * i);
    return value;
}

// The device an access reaches, or none when nothing answers.
SidebandRegisters* TargetOf(Adapter& lane0, std::uint32_t target, unsigned index)
{
    // Answered before the link is looked at, so a port reaches its own registers with nothing
    // plugged in.
    if (target == SB_TARGET_ROUTER)
        return lane0.sideband();
    Link* link = lane0.link();
    if (!link || !link->connected())
        return nullptr;
    SidebandRegisters* partner = link->partner(lane0).sideband();
    if (target == SB_TARGET_PARTNER)
        return partner;
    if (target != SB_TARGET_RETIMER)
        return nullptr;
    if (index == 0)
        return partner;
    if (SidebandRegisters* retimer = link->retimer(lane0, index))
        return retimer;
    // Past the last re-timer nothing answers, unless the fault puts the link partner in the place
    // of the missing device.
    return lane0.router().fabric().fault(kAnswersNonZeroIndex) ? partner : nullptr;
}

} // namespace

SidebandRegisters::SidebandRegisters(std::uint16_t vendorId, std::uint16_t productId, bool router)
    : m_VendorId(vendorId), m_ProductId(productId), m_Router(router)
{
    reset();
}

// The identity is written after the clear, since clearing drops it along with everything software
// wrote.
void SidebandRegisters::reset()
{
    m_Registers.clear();
    setDword(kVendorIdRegister, m_VendorId);
    setDword(kProductIdRegister, m_ProductId);
}

// Returns exactly `length` bytes: eight bytes of a Vendor ID 0x1234 are 34 12 followed by six
// zeros. A register that was not written reads as zeros.
std::vector<std::uint8_t> SidebandRegisters::read(std::uint8_t reg, std::size_t length) const
{
    std::vector<std::uint8_t> bytes(length, 0);
    if (const auto found = m_Registers.find(reg); found != m_Registers.end())
        std::copy_n(found->second.begin(), std::min(length, found->second.size()), bytes.begin());
    return bytes;
}

void SidebandRegisters::write(std::uint8_t reg, std::span<const std::uint8_t> bytes)
{
    // Replaces the whole value, so a shorter write also drops the tail of an earlier, longer one.
    m_Registers[reg].assign(bytes.begin(), bytes.end());
    if (reg != kOpcodeRegister)
        return;
    // Bytes 45 4E 55 4D give 0x4D554E45, "ENUM". A router's port then leaves 0 in Opcode, a
    // re-timer "!CMD".
    const std::uint32_t opcode = LittleEndian(bytes);
    const bool runs = m_Router && std::ranges::find(kRouterOperations, opcode) != std::end(kRouterOperations);
    setDword(kOpcodeRegister, runs ? 0 : kOpNotSupported);
}

void SidebandRegisters::setDword(std::uint8_t reg, std::uint32_t value)
{
    m_Registers[reg] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

void RunSidebandAccess(Adapter& lane0, ConfigSpace& space, Clock::time_point now)
{
    std::uint32_t mailbox = space.value(kSidebandMailboxDword);
    if ((mailbox & PORT_CS_1_PND) == 0)
        return;
    const auto reg = static_cast<std::uint8_t>(Get(mailbox, PORT_CS_1_ADDRESS_MASK));
    const std::size_t length = Get(mailbox, PORT_CS_1_LENGTH_MASK);
    const bool write = (mailbox & PORT_CS_1_WNR) != 0;
    // Clears Pending and the results of the previous access, but keeps target, index, address and
    // direction. The length is decoded above because it is cleared here; it is put back only on
    // success, so a failed access reports length 0.
    mailbox &= ~(PORT_CS_1_PND | PORT_CS_1_NR | PORT_CS_1_RC | PORT_CS_1_LENGTH_MASK);

    SidebandRegisters* target = TargetOf(lane0, Get(mailbox, PORT_CS_1_TARGET_MASK),
                                         Get(mailbox, PORT_CS_1_RETIMER_INDEX_MASK));
    // A target that does not answer takes precedence over a bad length, so NR and RC are not set
    // together.
    if (!target) {
        mailbox |= PORT_CS_1_NR;
    } else if (length > kRegisterBytes) {
        mailbox |= PORT_CS_1_RC;
    } else if (write) {
        // Unpacks the data dwords low byte first: byte 5 comes from bits 15:8 of the second dword.
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(space.value(kSidebandDataDword + i / 4) >> (8 * (i % 4)));
        target->write(reg, bytes);
        mailbox |= Make(PORT_CS_1_LENGTH_MASK, static_cast<std::uint32_t>(length));
    } else {
        const std::vector<std::uint8_t> bytes = target->read(reg, length);
        // A length that is no multiple of four fills its last dword with zeros: six bytes set two
        // dwords, the second with its upper half zero. Dwords beyond the length keep their old
        // contents.
        for (std::size_t k = 0; k * 4 < length; ++k)
            space.set(kSidebandDataDword + k,
                      LittleEndian(std::span(bytes).subspan(k * 4, std::min<std::size_t>(4, length - k * 4))));
        mailbox |= Make(PORT_CS_1_LENGTH_MASK, static_cast<std::uint32_t>(length));
    }
    // Written after the data and before the notification, so whoever sees Pending clear or
    // receives the event finds the result in place.
    space.set(kSidebandMailboxDword, mailbox);

    // A version 2 router announces that the access is done.
    Router& router = lane0.router();
    // Failed accesses are announced too; a call that finds Pending clear has returned before this.
    if (router.version() >= 2)
        router.fabric().notify(router, {static_cast<std::uint8_t>(EventCode::POP_CMPLT), lane0.number()}, now);
}

} // namespace fabric
