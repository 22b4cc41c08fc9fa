#include "fabrictests/dptunnelling/DPRegisterCheck.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPCheckTables.h"
#include "fabrictests/dptunnelling/DPLog.h"

std::uint32_t DPRegisterReader::readDword(std::uint16_t dword) const
{
    if (m_flush == DPFlushBeforeEveryRead)
        FlushOutput(true);
    return ReadAdapterDword(m_adapter, dword);
}

void DPRegisterReader::basicRegisters() const
{
    for (const DPBasicRegister& reg : kDPBasicRegisters)
        CheckDPRegister(m_context, reg.name, readDword(reg.dword), reg.rows);
}

std::uint32_t DPRegisterReader::read(std::uint16_t index) const
{
    return readDword(static_cast<std::uint16_t>(m_adapter.m_capabilityOffset + index));
}

std::uint32_t DPRegisterReader::check(std::uint16_t index, const char* name, std::initializer_list<DPRows> rows,
                                      const char* heading) const
{
    const std::uint32_t value = read(index);
    if (heading) {
        if (m_emptyLineBeforeHeadings)
            DPLog().Info("");
        DPLog().Info("%s", heading);
    }
    for (const DPRows part : rows)
        CheckDPRegister(m_context, name, value, part);
    return value;
}
