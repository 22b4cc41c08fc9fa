#pragma once
// CUserInput: the prompt object through which the framework asks the operator. Only the part
// the logger, the application state and the helper base need is declared here; the prompt
// operations and the graphical and console forms come with the prompt interface.
#include <atomic>
#include <thread>
#include <vector>

#include "FormatInfo.h"
#include "FormattedString.h"
#include "SafeString.h"

class CUserInput
{
public:
    virtual ~CUserInput() = default;

    // The rich-text form of a text for the current user interface.
    virtual CSafeString RichText(CFormatInfo const& format, basic_sv_wrapper<char> const& text, bool convert) = 0;
    virtual CSafeString RichText(basic_sv_wrapper<char> const& text, bool convert) = 0;
    virtual CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format) = 0;
    // Asks the front end to close the prompt that is open.
    virtual void CloseDialogImpl(bool flag) = 0;

    // The main thread's identity; none until a front end records it.
    inline static std::atomic<std::thread::id> m_MainThreadId{};
};
