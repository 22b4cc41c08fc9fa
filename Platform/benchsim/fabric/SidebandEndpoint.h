#pragma once
// One end of sideband transactions: the sideband register space of a
// router's USB4 port or of a re-timer on a link. Registers of
// kSidebandRegisters hold their own size; any other register reads zeros. A
// write to an undefined or read-only register, or one longer than the
// register, is refused and changes nothing; a shorter one changes only its
// bytes. Writing the Opcode register runs a port operation (PortOperations.h).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fabric {

// Ways a faulty port bends the write rules (all off: the rules hold).
struct SidebandWriteFaults {
    bool undefinedAccepted = false;
    bool longAccepted = false;
    bool readOnlyWritten = false;
    bool shortRefused = false;
};

class SidebandEndpoint
{
public:
    enum class Kind : std::uint8_t { RouterPort, Retimer };

    // `version2`: a version 2 router's port, which has the registers only those have.
    SidebandEndpoint(Kind kind, std::string name, std::uint32_t vendorId, std::uint32_t productId,
                     bool version2 = false);

    Kind kind() const noexcept { return m_Kind; }
    const std::string& name() const noexcept { return m_Name; }
    void powerOn();

    // At most `length` bytes of the register: as many as it holds.
    std::vector<std::uint8_t> read(std::uint8_t reg, std::size_t length) const;
    // The length the Write Response reports; nothing when the write is refused.
    std::optional<std::size_t> write(std::uint8_t reg, std::span<const std::uint8_t> bytes,
                                     const SidebandWriteFaults& faults = {});
    std::uint32_t dword(std::uint8_t reg, std::size_t index = 0) const;
    void setDword(std::uint8_t reg, std::uint32_t value, std::size_t index = 0);
    // A register the model computes: its bytes from `value`, low byte first, as many as it holds.
    void setValue(std::uint8_t reg, std::uint32_t value);
    // A read-only register of `bytes` bytes beside those of kSidebandRegisters, until power-off.
    void holdRegister(std::uint8_t reg, std::uint8_t bytes, std::uint32_t value);

    // The link went down: the registers software writes read 0 again (Router Offline Mode stays).
    void linkDown();

    // Router Offline Mode of a router's port.
    bool offline() const noexcept { return m_Offline; }
    void setOffline(bool offline) noexcept
    {
        m_LeftOffline = m_LeftOffline || (m_Offline && !offline);
        m_Offline = offline;
    }
    // True once after the port left offline mode.
    bool takeLeftOffline() noexcept { return std::exchange(m_LeftOffline, false); }

private:
    const Kind m_Kind;
    const std::string m_Name;
    const std::uint32_t m_VendorId;
    const std::uint32_t m_ProductId;
    const bool m_Version2;
    std::map<std::uint8_t, std::vector<std::uint8_t>> m_Registers;
    bool m_Offline = false;
    bool m_LeftOffline = false;
};

} // namespace fabric
