#include "benchview/FatalContext.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "groundwork/FormattedString.h"

namespace {

constexpr std::size_t kContextLength = 100;

std::mutex g_contextMutex;
std::array<char, kContextLength + 1> g_context{};

} // namespace

void SetFatalContext(char const* text)
{
    std::lock_guard lock(g_contextMutex);
    g_context.fill('\0');
    if (text != nullptr)
        std::strncpy(g_context.data(), text, kContextLength);
}

char const* FatalContext()
{
    return g_context.data();
}

void RecordAllocationFailure(char const* typeName)
{
    // A static buffer: this runs when the heap is exhausted.
    static std::array<char, kContextLength + 1> text{};
    std::snprintf(text.data(), text.size(), "Memory allocation failure: %s", typeName != nullptr ? typeName : "");
    SetFatalContext(text.data());
}

QString FormatUnexpectedFailure(std::exception const& failure)
{
    return FormatUnexpectedFailure(failure.what());
}

QString FormatUnexpectedFailure(char const* text)
{
    return QString::fromUtf8(CFormattedString("Unexpected failure: %s", text != nullptr ? text : "").Text());
}
