#include "conformkit/log/OutputBuffer.h"

#include <utility>

std::recursive_mutex COutputBuffer::m_TheOBLock;
std::stack<CFormatInfo> COutputBuffer::m_FormatStack;

CFormatInfo COutputBuffer::ClearedFormat()
{
    CFormatInfo format;
    format.ClearFormat();
    return format;
}

COutputBuffer::COutputBuffer() : m_pDataTable(std::make_unique<DataTable>()) {}

COutputBuffer::~COutputBuffer()
{
    std::lock_guard lock(m_TheOBLock);
    Clear();
    m_pDataTable.reset();
}

COutputBuffer::DataTable* COutputBuffer::GetText()
{
    std::lock_guard lock(m_TheOBLock);
    m_RefreshAsked = false;
    if (!m_pDataTable || m_pDataTable->empty())
        return nullptr;
    return std::exchange(m_pDataTable, std::make_unique<DataTable>()).release();
}

void COutputBuffer::DeleteDataTable(DataTable*& list)
{
    std::lock_guard lock(m_TheOBLock);
    std::unique_ptr<DataTable> owned(list);
    list = nullptr;
}

void COutputBuffer::Clear() const
{
    std::lock_guard lock(m_TheOBLock);
    if (m_pDataTable)
        m_pDataTable->clear();
    m_FormatStack = {};
}

void COutputBuffer::AddItem(char const* text, CFormatInfo const* format, EPaletteType palette)
{
    if ((text == nullptr || *text == '\0') && format == nullptr)
        return;
    AddItem(std::string(text != nullptr ? text : ""), format, palette);
}

void COutputBuffer::AddItem(std::string&& text, CFormatInfo const* format, EPaletteType palette)
{
    if (text.empty() && format == nullptr)
        return;
    std::lock_guard lock(m_TheOBLock);
    DoAddFormattedText(CFormattedText(new std::string(std::move(text)), format != nullptr ? *format : ClearedFormat(),
                                      palette, SetTypeDefault),
                       true);
}

void COutputBuffer::AddFormat(CFormatInfo const& format)
{
    std::lock_guard lock(m_TheOBLock);
    DoAddFormattedText(CFormattedText(nullptr, format, PaletteUnchanged, SetTypeDefault), true);
}

void COutputBuffer::DoAddFormattedText(CFormattedText&& entry, bool newEntry)
{
    if (!entry.m_pText && !newEntry)
        return;
    std::lock_guard lock(m_TheOBLock);
    if (newEntry) {
        // Only format entries push: a pushed format per text line would grow without bound.
        if (!entry.m_pText) {
            CFormatInfo merged = entry.m_Format;
            if (!m_FormatStack.empty())
                merged.MergeFormat(m_FormatStack.top());
            m_FormatStack.push(merged);
        }
        m_pDataTable->push_back(std::move(entry));
        return;
    }
    if (m_pDataTable->empty() || !m_pDataTable->back().m_pText) {
        m_pDataTable->emplace_back(entry.m_pText.release(), ClearedFormat(), PaletteUnchanged, SetTypeDefault);
        return;
    }
    std::string& last = *m_pDataTable->back().m_pText;
    if (!last.empty())
        last.pop_back();
    last += *entry.m_pText;
}

void COutputBuffer::RemoveFormat(unsigned long count) const
{
    std::lock_guard lock(m_TheOBLock);
    for (unsigned long i = 0; i < count && !m_FormatStack.empty(); ++i) {
        m_FormatStack.pop();
        CFormatInfo current = m_FormatStack.empty() ? ClearedFormat() : m_FormatStack.top();
        m_pDataTable->emplace_back(nullptr, current, PaletteUnchanged, SetTypeDefault);
    }
}

void COutputBuffer::GetCurrentFormat(CFormatInfo& format, unsigned long count) const
{
    std::lock_guard lock(m_TheOBLock);
    RemoveFormat(count);
    format = m_FormatStack.empty() ? ClearedFormat() : m_FormatStack.top();
}

bool COutputBuffer::AskRefresh()
{
    std::lock_guard lock(m_TheOBLock);
    return !std::exchange(m_RefreshAsked, true);
}

std::size_t COutputBuffer::FormatDepth() const
{
    std::lock_guard lock(m_TheOBLock);
    return m_FormatStack.size();
}
