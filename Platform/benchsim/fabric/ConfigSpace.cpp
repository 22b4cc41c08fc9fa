#include "benchsim/fabric/ConfigSpace.h"

namespace fabric {

void ConfigSpace::extend(std::uint32_t dwords)
{
    if (dwords > m_Cells.size())
        m_Cells.resize(dwords);
}

void ConfigSpace::define(std::uint16_t base, std::span<const RegisterSpec> table)
{
    for (const RegisterSpec& spec : table)
        define(static_cast<std::uint16_t>(base + spec.offset), 0, spec.writable);
}

void ConfigSpace::setReset(std::uint32_t offset, std::uint32_t reset)
{
    extend(offset + 1);
    m_Cells[offset].reset = reset;
    m_Cells[offset].value = reset;
}

void ConfigSpace::define(std::uint16_t offset, std::uint32_t reset, std::uint32_t writable)
{
    extend(offset + 1u);
    m_Cells[offset] = Cell{reset, reset, writable};
}

void ConfigSpace::reset()
{
    for (Cell& cell : m_Cells)
        cell.value = cell.reset;
}

void ConfigSpace::reset(std::uint32_t offset, std::uint32_t mask)
{
    Cell& cell = m_Cells[offset];
    cell.value = (cell.value & ~mask) | (cell.reset & mask);
}

std::uint32_t ConfigSpace::write(std::uint32_t offset, std::uint32_t value)
{
    Cell& cell = m_Cells[offset];
    const std::uint32_t old = cell.value;
    cell.value = (old & ~cell.writable) | (value & cell.writable);
    return old;
}

} // namespace fabric
