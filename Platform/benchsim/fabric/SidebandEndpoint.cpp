/*
 * Holds the sideband registers of one device and decides which writes it accepts. The
 * kSidebandRegisters table gives each register its size and access rule: powerOn builds the
 * registers from it, write checks against it, and linkDown uses it to choose what to clear. The
 * dword and value setters bypass those checks and work on the stored bytes directly.
 */
#include "benchsim/fabric/SidebandEndpoint.h"

#include <algorithm>

#include "benchsim/fabric/SidebandRegisters.h"
#include "groundwork/ByteOrder.h"

namespace fabric {

using namespace regs;

SidebandEndpoint::SidebandEndpoint(Kind kind, std::string name, std::uint32_t vendorId, std::uint32_t productId,
                                   bool version2)
    : m_Kind(kind), m_Name(std::move(name)), m_VendorId(vendorId), m_ProductId(productId), m_Version2(version2)
{
    powerOn();
}

void SidebandEndpoint::powerOn()
{
    m_Registers.clear();
    // A device below version 2 holds no version 2 registers, so a read treats them like undefined
    // ones.
    for (const SidebandRegisterSpec& spec : kSidebandRegisters)
        if (m_Version2 || !spec.version2Only)
            m_Registers[spec.number].assign(spec.bytes, 0);
    setDword(SB_VENDOR_ID, m_VendorId);
    setDword(SB_PRODUCT_ID, m_ProductId);
    m_Offline = false;
    m_LeftOffline = false;
}

// A held register returns no more than its own size, so eight bytes asked of a four-byte register
// give four. One that is not held returns all the requested bytes as zeros.
std::vector<std::uint8_t> SidebandEndpoint::read(std::uint8_t reg, std::size_t length) const
{
    const auto found = m_Registers.find(reg);
    if (found == m_Registers.end())
        return std::vector<std::uint8_t>(length, 0);
    const std::vector<std::uint8_t>& value = found->second;
    return {value.begin(), value.begin() + static_cast<std::ptrdiff_t>(std::min(length, value.size()))};
}

// Returns the number of bytes accepted, or nullopt when the write is refused. Each fault overrides
// one of the checks below.
std::optional<std::size_t> SidebandEndpoint::write(std::uint8_t reg, std::span<const std::uint8_t> bytes,
                                                   const SidebandWriteFaults& faults)
{
    const SidebandRegisterSpec* spec = SidebandRegisterOf(reg);
    if (spec && spec->version2Only && !m_Version2)
        spec = nullptr;
    // With the fault set, the write counts as accepted but nothing is stored.
    if (!spec)
        return faults.undefinedAccepted ? std::optional<std::size_t>(bytes.size()) : std::nullopt;
    if (!spec->writable && !faults.readOnlyWritten)
        return std::nullopt;
    if (bytes.size() > spec->bytes && !faults.longAccepted)
        return std::nullopt;
    if (bytes.size() < spec->bytes && faults.shortRefused)
        return std::nullopt;
    // A short write leaves the remaining bytes as they were. An accepted long one is cut to the
    // register but reported in full: six bytes to a four-byte register store four and return 6.
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), spec->bytes), m_Registers[reg].begin());
    return bytes.size();
}

void SidebandEndpoint::linkDown()
{
    // The check for a held register keeps operator[] from creating version 2 registers on an older
    // device. Sizes stay the same, and read-only registers keep their values.
    for (const SidebandRegisterSpec& spec : kSidebandRegisters)
        if (spec.writable && m_Registers.contains(spec.number))
            std::fill(m_Registers[spec.number].begin(), m_Registers[spec.number].end(), 0);
}

// `index` counts dwords and the whole dword must be there: index 1 needs eight bytes, otherwise
// the answer is 0.
std::uint32_t SidebandEndpoint::dword(std::uint8_t reg, std::size_t index) const
{
    const auto found = m_Registers.find(reg);
    if (found == m_Registers.end() || found->second.size() < 4 * (index + 1))
        return 0;
    return byteorder::GetLe<std::uint32_t>(&found->second[4 * index]);
}

// Grows the register when needed, with zeros in the gap: index 2 on a four-byte register makes it
// twelve bytes long.
void SidebandEndpoint::setDword(std::uint8_t reg, std::uint32_t value, std::size_t index)
{
    std::vector<std::uint8_t>& bytes = m_Registers[reg];
    if (bytes.size() < 4 * (index + 1))
        bytes.resize(4 * (index + 1), 0);
    byteorder::PutLe<std::uint32_t>(&bytes[4 * index], value);
}

void SidebandEndpoint::holdRegister(std::uint8_t reg, std::uint8_t bytes, std::uint32_t value)
{
    m_Registers[reg].assign(bytes, 0);
    setValue(reg, value);
}

// Keeps the register's size, which is why holdRegister sizes it first: 0x1234 in a one-byte
// register leaves 0x34. Bytes past the fourth are not touched.
void SidebandEndpoint::setValue(std::uint8_t reg, std::uint32_t value)
{
    std::vector<std::uint8_t>& bytes = m_Registers[reg];
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace fabric
