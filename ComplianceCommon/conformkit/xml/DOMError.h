#pragma once
// One problem found while an XML file was checked against its schemas.

#include "groundwork/SafeString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDOMError
{
public:
    // xerces' DOMError::ErrorSeverity values: 1 warning, 2 error, 3 fatal error.
    CDOMError(std::int32_t severity, const CSafeString& message, const CSafeString& uri,
              unsigned long line, unsigned long column);

    std::int32_t Severity() const { return m_Severity; }
    const CSafeString& Message() const { return m_Message; }
    // The entity in which the problem was found: the document, or a schema.
    const CSafeString& Uri() const { return m_Uri; }
    std::uint64_t Line() const { return m_Line; }
    std::uint64_t Column() const { return m_Column; }

    CSafeString ErrorSeverityStr() const;

private:
    std::int32_t m_Severity;
    CSafeString m_Message;
    CSafeString m_Uri;
    std::uint64_t m_Line;
    std::uint64_t m_Column;
};

// The entry at the index of a list of problems; throws for an index beyond it.
const CDOMError& ErrorAt(const std::vector<CDOMError>& errors, std::size_t index);
