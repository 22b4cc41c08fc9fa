#include "groundwork/FormattedString.h"

std::atomic<std::uint64_t> CFormattedString::m_sIndentLevel{0};
const char* const CFormattedString::EMPTY_STR = "";

CFormattedString::CFormattedString(const CFormattedString& other)
    : m_Indent(other.m_Indent), m_Buffer(other.m_Buffer)
{
    m_Text = m_Buffer.Data() != nullptr ? m_Buffer.Data() : EMPTY_STR;
}

CFormattedString& CFormattedString::operator=(const CFormattedString& other)
{
    if (this != &other) {
        m_Indent = other.m_Indent;
        m_Buffer = other.m_Buffer;
        m_Text = m_Buffer.Data() != nullptr ? m_Buffer.Data() : EMPTY_STR;
    }
    return *this;
}

CFormattedString::~CFormattedString() = default;

const char* PrintfArgument(const CFormattedString& text) noexcept
{
    return text.Text();
}
