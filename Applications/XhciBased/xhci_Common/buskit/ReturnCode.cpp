#include "buskit/ReturnCode.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "internal/ReturnCodeTexts.h"
#include "conformkit/input/UIUpdate.h"

namespace {

constexpr RETURN_CODE kFailureBit = 0x80000000u;
constexpr RETURN_CODE kWarningBit = 0x40000000u;
constexpr RETURN_CODE kFailureIdMask = 0x00FFFFFFu;

const char* TextOf(RETURN_CODE code)
{
    // Bits 24 to 30 take no part in a failure's text.
    const RETURN_CODE key = (code & kFailureIdMask) | kFailureBit;
    for (const auto& entry : return_code_texts::kTexts) {
        if (entry.code == key)
            return entry.text;
    }
    return nullptr;
}

} // namespace

const char* GetStatusDetail(RETURN_CODE code, const char* defaultText)
{
    if (!ReturnCodeFailed(code))
        return (code & kWarningBit) != 0 ? "Success (with warning)" : "Success";
    if (const char* text = TextOf(code))
        return text;
    if (defaultText != nullptr && *defaultText != '\0')
        return defaultText;
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_PASS),
                            ZelLogger::m_sBadFormat, "No status text discovered for status: 0x%08X", code);
    return "";
}

bool PrintErrorDetail(RETURN_CODE code, TEST_STATUS status)
{
    const char* text = GetStatusDetail(code, nullptr);
    // A code without a text has had its information line; a lone full stop says nothing.
    if (*text != '\0')
        CAppState::Log()->Write(status, "%s.", text);
    FlushOutput(true);
    return true;
}
