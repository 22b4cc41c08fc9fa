#include "buskit/LogAssert.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"

#include <string>

namespace {

constexpr TEST_STATUS kVerdictBits = TEST_STATUS_FAIL | TEST_STATUS_ABORT | TEST_STATUS_WARNING;

TEST_STATUS VerdictOf(TEST_STATUS status)
{
    const TEST_STATUS verdict = status & kVerdictBits;
    return verdict != 0 ? verdict : TEST_STATUS_FAIL;
}

// "(TAG: 1.2.3)", or "(TAG)" for a row without parts.
std::string RequirementNumber(const ZelAssertionNumbers& row)
{
    int last = 9;
    while (last > 0 && row.m_Parts[last] == nullptr)
        --last;
    std::string number = "(";
    number += row.m_Parts[0] != nullptr ? row.m_Parts[0] : "";
    for (int k = 1; k <= last; ++k) {
        number += k == 1 ? ": " : ".";
        number += row.m_Parts[k] != nullptr ? row.m_Parts[k] : "";
    }
    return number + ")";
}

} // namespace

void LogAssert(TEST_STATUS status, unsigned int index, const ZelAssertionNumbers* numbers, const char* const* texts)
{
    const char* text = texts != nullptr && texts[index] != nullptr ? texts[index] : "";
    const std::string number = numbers != nullptr ? RequirementNumber(numbers[index]) : "()";
    CAppState::Log()->Write(VerdictOf(status), "%s %s", number, text);
    FlushOutput(false);
}
