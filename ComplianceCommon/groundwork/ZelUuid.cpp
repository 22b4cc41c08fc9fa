#include "groundwork/ZelUuid.h"

#include "groundwork/FormattedString.h"

CSafeString ZelUuid::ToString() const
{
    thread_local CSimpleBuffer buffer;
    const FormatIndent indent(2 * CFormattedString::m_sIndentLevel.load(), ' ');
    CBasicFlatString::DoBuild(buffer, indent, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", m_Data1, m_Data2,
                              m_Data3, m_Data4[0], m_Data4[1], m_Data4[2], m_Data4[3], m_Data4[4], m_Data4[5],
                              m_Data4[6], m_Data4[7]);
    return CSafeString(buffer.Data());
}
