#pragma once
// COutputBuffer: the lock-protected list of formatted entries that the loggers fill from any
// thread and the front end's outputter empties on the main thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <stack>
#include <string>
#include <vector>

#include "groundwork/FormatInfo.h"
#include "groundwork/FormattedString.h"

// 0 leaves the view's palette alone; the graphical outputter knows 2 (alternative) and others.
enum EPaletteType : std::int32_t {
    PaletteUnchanged = 0,
    PaletteNormal = 1,
    PaletteAlternative = 2,
};

enum ESetType : std::int32_t {
    SetTypeDefault = 0,
};

// One entry: a text in a format, or a format alone (no text).
struct CFormattedText {
    CFormattedText(std::string* text, CFormatInfo const& format, EPaletteType palette, ESetType setType)
        : m_pText(text), m_Format(format), m_Palette(palette), m_SetType(setType)
    {
    }

    std::unique_ptr<std::string> m_pText;
    CFormatInfo m_Format;
    EPaletteType m_Palette;
    ESetType m_SetType;
};

class COutputBuffer
{
public:
    using DataTable = std::vector<CFormattedText>;

    COutputBuffer();
    virtual ~COutputBuffer();
    COutputBuffer(COutputBuffer const&) = delete;
    COutputBuffer& operator=(COutputBuffer const&) = delete;

    // Hands the current list to the caller (who frees it with DeleteDataTable); null when empty.
    DataTable* GetText();
    static void DeleteDataTable(DataTable*& list);
    void Clear() const;
    void AddItem(char const* text, CFormatInfo const* format, EPaletteType palette);
    void AddItem(std::string&& text, CFormatInfo const* format, EPaletteType palette);
    void AddFormat(CFormatInfo const& format);
    void DoAddFormattedText(CFormattedText&& entry, bool newEntry);
    void RemoveFormat(unsigned long count) const;
    void GetCurrentFormat(CFormatInfo& format, unsigned long count) const;
    std::size_t FormatDepth() const;
    // Marks a refresh as asked for; false when one already was since the list was last handed out
    // (GetText), so that asking again would only make the writer look at the same entries.
    bool AskRefresh();

private:
    static CFormatInfo ClearedFormat();

    std::unique_ptr<DataTable> m_pDataTable;
    bool m_RefreshAsked = false;

    static std::recursive_mutex m_TheOBLock;
    static std::stack<CFormatInfo> m_FormatStack;
};
