#pragma once
// One configuration space of a router or adapter: dwords with a reset value
// and the bits software may write. Dwords a table does not define are
// reserved: they read zero and ignore writes. Bits that the model computes
// (states, ready bits) are laid over the stored value by the owner when it
// answers a read.

#include <cstdint>
#include <span>
#include <vector>

namespace fabric {

// A register of a family table: its name, its dword offset from the start of
// its block (the space or a capability), and the bits software may write.
struct RegisterSpec {
    const char* name;
    std::uint16_t offset;
    std::uint32_t writable;
};

class ConfigSpace
{
public:
    explicit ConfigSpace(std::uint32_t dwords = 0) : m_Cells(dwords) {}

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_Cells.size()); }
    // Grows the space to at least `dwords`.
    void extend(std::uint32_t dwords);
    // The registers of a table at `base`, reset value 0 until setReset.
    void define(std::uint16_t base, std::span<const RegisterSpec> table);
    void define(std::uint16_t offset, std::uint32_t reset, std::uint32_t writable);
    // A defined register's reset value, which it also takes now.
    void setReset(std::uint32_t offset, std::uint32_t reset);
    // Every dword back to its reset value.
    void reset();
    // The bits of `mask` of one dword back to their reset value.
    void reset(std::uint32_t offset, std::uint32_t mask);

    std::uint32_t value(std::uint32_t offset) const { return m_Cells[offset].value; }
    // The model's own change, to any bit.
    void set(std::uint32_t offset, std::uint32_t value) { m_Cells[offset].value = value; }
    // Software's write: only the writable bits change. Returns the old value.
    std::uint32_t write(std::uint32_t offset, std::uint32_t value);
    bool contains(std::uint32_t offset, std::uint32_t count) const
    {
        return count <= m_Cells.size() && offset <= m_Cells.size() - count;
    }

private:
    struct Cell {
        std::uint32_t value = 0;
        std::uint32_t reset = 0;
        std::uint32_t writable = 0;
    };
    std::vector<Cell> m_Cells;
};

} // namespace fabric
