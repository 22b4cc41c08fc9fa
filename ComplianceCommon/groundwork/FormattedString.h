#pragma once
// A formatted text that begins with the current output indentation: two spaces
// per level of the process-wide indent level.

#include "groundwork/FlatString.h"

#include <atomic>
#include <cstdint>

class CFormattedString
{
public:
    // A null format counts as empty.
    template <typename... Args>
    explicit CFormattedString(printf_format<Args...> format, const Args&... args)
        : m_Indent(2 * m_sIndentLevel.load(), ' ')
    {
        CBasicFlatString::DoBuild(m_Buffer, m_Indent, format.view(), args...);
        m_Text = m_Buffer.Data() != nullptr ? m_Buffer.Data() : EMPTY_STR;
    }

    // The empty text, to be assigned a formatted one later.
    CFormattedString() : m_Indent(2 * m_sIndentLevel.load(), ' ') {}
    CFormattedString(const CFormattedString& other);
    CFormattedString& operator=(const CFormattedString& other);
    ~CFormattedString();

    const char* Text() const noexcept { return m_Text; }
    operator sv_wrapper() const noexcept { return sv_wrapper(m_Text); }

    // One process-wide level; code that raises it lowers it again (see CIndentScope).
    static std::atomic<std::uint64_t> m_sIndentLevel;
    static const char* const EMPTY_STR;

private:
    FormatIndent m_Indent;
    CSimpleBuffer m_Buffer;
    const char* m_Text = EMPTY_STR;
};

// Raises the indent level for its lifetime.
class CIndentScope
{
public:
    explicit CIndentScope(std::uint64_t levels = 1) noexcept : m_Levels(levels)
    {
        CFormattedString::m_sIndentLevel += m_Levels;
    }
    ~CIndentScope() { CFormattedString::m_sIndentLevel -= m_Levels; }
    CIndentScope(const CIndentScope&) = delete;
    CIndentScope& operator=(const CIndentScope&) = delete;

private:
    std::uint64_t m_Levels;
};

const char* PrintfArgument(const CFormattedString& text) noexcept;
