#include "hostchecks/common/DebugModeValues.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"

#include <cctype>
#include <string>

namespace {

constexpr std::uint32_t kByteMax = 0xFF;

template <typename T>
bool PromptNarrow(T* value, const char* text, bool hex, std::uint32_t max)
{
    if (value == nullptr)
        return false;
    std::uint64_t wide = *value;
    ZelDevice_GetIntegerValue(&wide, text, max, hex);
    *value = static_cast<T>(wide);
    return true;
}

} // namespace

bool ZelDevice_GetIntegerValue(std::uint64_t* value, const char* text, std::uint32_t max, bool hex)
{
    const std::string name = text != nullptr ? text : "";
    const bool punctuated = !name.empty() && std::ispunct(static_cast<unsigned char>(name.back())) != 0;
    const std::string label = punctuated ? name : name + ":";
    const CFormattedString prompt("Debug Mode : Enter %s%s%s", name.c_str(), hex ? " in hex" : "",
                                  hex || !punctuated ? "." : "");
    CUserInput& input = *CAppState::UserInput();
    auto answer = static_cast<std::uintptr_t>(*value);
    input.DebugGetInteger(EUIMode::Modal, kPromptNoTimeout, prompt, label, &answer,
                          hex ? ENumericBase::Hexadecimal : ENumericBase::Decimal, true, max, 0, "", "",
                          gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    *value = answer;
    if (!input.ReturnedDebugResult())
        CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "User did not select a number: using default value: 0x%x.",
                                static_cast<unsigned>(*value));
    return true;
}

bool ZelDevice_DebugModeGetValueBYTE(std::uint8_t* value, const char* text, bool hex)
{
    return PromptNarrow(value, text, hex, kByteMax);
}

bool ZelDevice_DebugModeGetValueUSHORT(std::uint16_t* value, const char* text, bool hex, std::uint32_t max)
{
    return PromptNarrow(value, text, hex, max);
}

bool ZelDevice_DebugModeGetValueULONG(std::uint32_t* value, const char* text, bool hex, std::uint32_t max)
{
    return PromptNarrow(value, text, hex, max);
}
