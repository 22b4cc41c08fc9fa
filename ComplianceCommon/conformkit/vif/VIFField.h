#pragma once
// One field of a vendor information file: its name, its value text, whether it
// is numeric (it carries a "value" attribute) and its number.

#include "groundwork/SafeString.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

class CVIFField
{
public:
    static constexpr std::uint64_t kNoNumber = ~std::uint64_t{0};

    // Throws for an empty node or one that is not an element.
    explicit CVIFField(const pugi::xml_node& element);
    CVIFField(const CVIFField&) = default;
    CVIFField& operator=(const CVIFField&) = default;
    CVIFField(CVIFField&& other) noexcept;
    // Exchanges the texts with the source, which keeps the target's former texts.
    CVIFField& operator=(CVIFField&& other) noexcept;

    // "true" 1, "false" 0, else the leading decimal digits (0 when none or beyond
    // 64 bits); all ones for a text field.
    static std::uint64_t InitNumericValue(const std::string& text, bool numeric);
    // The value text is a number as written: "true", "false", or decimal digits only, within 64 bits.
    static bool IsWrittenAsNumber(const std::string& text);

    bool IsSet() const;
    // Throws for a text field.
    std::uint64_t GetNumericValue() const;
    // name=value, a text field's value in double quotation marks.
    CSafeString MakeOutputString() const;
    // The whole name matches the pattern, ignoring case; an empty pattern matches.
    bool Match(const char* pattern) const;

    CSafeString m_name;
    CSafeString m_value;
    bool m_isNumeric = false;
    std::uint64_t m_numericValue = kNoNumber;
};
