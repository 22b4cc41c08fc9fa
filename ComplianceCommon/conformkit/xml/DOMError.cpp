#include "conformkit/xml/DOMError.h"

#include "groundwork/DoThrow.h"

#include <array>

namespace {

constexpr std::array<const char*, 4> kSeverityNames = {"No error", "Warning", "Error", "Fatal Error"};

} // namespace

CDOMError::CDOMError(std::int32_t severity, const CSafeString& message, const CSafeString& uri,
                     unsigned long line, unsigned long column)
    : m_Severity(severity), m_Message(message), m_Uri(uri), m_Line(line), m_Column(column)
{
}

CSafeString CDOMError::ErrorSeverityStr() const
{
    if (m_Severity < 0 || static_cast<std::size_t>(m_Severity) >= kSeverityNames.size())
        return CSafeString("<Unknown error>");
    return CSafeString(kSeverityNames[static_cast<std::size_t>(m_Severity)]);
}

const CDOMError& ErrorAt(const std::vector<CDOMError>& errors, std::size_t index)
{
    if (index >= errors.size())
        DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "Invalid Error index: %llu.  (Max value: %llu))",
                                    static_cast<unsigned long long>(index),
                                    static_cast<unsigned long long>(errors.size()));
    return errors[index];
}
