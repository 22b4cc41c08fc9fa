#pragma once
// One checked field of a configuration-space register: where it lies, what it
// must hold, how its pass and fail lines read and the requirement a failure
// breaks. The default-value tests keep their fields as constexpr tables of
// these rows and walk them with CheckField.
#include "fabricsvc/requirements/USB4Requirements.h"
#include "fabricsvc/texts/USB4Values.h"

#include <bit>
#include <cstdint>

namespace cfgspace {

// The line formats: pass text and fail text. In the first group the pass text
// names the field; in the R group it names register and field.
enum class FieldFamily : std::uint8_t
{
    B,
    H2,
    U,
    W4,
    W4b,
    W4c,
    D8,
    RB,
    R2,
    R4,
    R5,
    RX,
};

struct FieldTexts
{
    const char* pass;
    const char* fail;
};

FieldTexts TextsOf(FieldFamily family);
bool NamesRegisterInPass(FieldFamily family);

// The register layouts a row belongs to.
enum class Layout : std::uint8_t
{
    Both,
    V1, // USB4 1.0 only (every version but 2)
    V2, // USB4 2.0 only
};
bool InLayout(Layout layout, EUSB4Version version);

inline constexpr std::uint32_t kNoRequirement = 0xFFFFFFFFu;

struct FieldRow
{
    const char* reg;
    // Dword index, relative to the row's register block (a capability's first dword).
    std::uint16_t dword;
    std::uint32_t mask;
    const char* field;
    std::uint32_t expected;
    FieldFamily family;
    // kNoRequirement: a reserved field, its failure a fail line without a requirement.
    std::uint32_t requirement = kNoRequirement;
    Layout layout = Layout::Both;
    // Texts where the row's differ from its family's.
    const char* passText = nullptr;
    const char* failText = nullptr;
};

constexpr std::uint32_t FieldValue(std::uint32_t dword, std::uint32_t mask)
{
    return (dword & mask) >> std::countr_zero(mask);
}

// Logs the row's pass line, or its fail line and requirement; true when it passed.
bool CheckField(const FieldRow& row, std::uint32_t dword);
// The same with the requirement chosen by the caller (rows whose requirement depends on the set-up).
bool CheckField(const FieldRow& row, std::uint32_t dword, std::uint32_t requirement);

// A requirement as a row index of the requirement table.
constexpr EUSB4_Assertions Requirement(std::uint32_t row) { return static_cast<EUSB4_Assertions>(row); }

} // namespace cfgspace
