#pragma once
// The descriptor status word (bytes 8 to 11 of a transmit or receive
// descriptor) as the chapter's tests read it back, its fields under the names
// the verification lines print, and the verification line of one field.
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <vector>

namespace hostinterface {

struct StatusField {
    const char* name;
    std::uint32_t mask;
    unsigned shift;
    // One bit, printed as 0b or 1b; else a value printed in hexadecimal.
    bool bit;
    std::uint32_t of(std::uint32_t status) const { return (status & mask) >> shift; }
};

inline constexpr StatusField kDataLength{"Data Length", 0x00000FFF, 0, false};
inline constexpr StatusField kEofPdf{"EOF PDF", 0x0000F000, 12, false};
inline constexpr StatusField kSofPdf{"SOF PDF", 0x000F0000, 16, false};
inline constexpr StatusField kCrcError{"CRC Error", 1u << 20, 20, true};
inline constexpr StatusField kDescriptorDone{"Descriptor Done _DD_", 1u << 21, 21, true};
inline constexpr StatusField kRequestStatus{"Request Status _RS_", 1u << 22, 22, true};
inline constexpr StatusField kBufferOverflow{"Buffer Overflow _BO_", 1u << 22, 22, true};
inline constexpr StatusField kInterruptEnable{"Interrupt Enable _IE_", 1u << 23, 23, true};

// How a mismatch of a value field is worded (bits are always "%s is %ub, Expected %ub.").
enum class Mismatch : std::uint8_t
{
    Is,                  // "%s is 0x%x, Expected 0x%x."
    Changed,             // "%s changed (Got 0x%x, Expected 0x%x)."
    ChangedFromTransmit, // "%s changed from Transmit Descriptor (Got 0x%x, Expected 0x%x)."
};

// One field check: a pass line, or an error line and the requirements in their order; then a flush.
// True when the field was as expected.
bool CheckStatusField(std::uint32_t status, const StatusField& field, std::uint32_t expected, Mismatch wording,
                      const std::vector<EUSB4_Assertions>& requirements);

// A row of a descriptor table: the field, its expected value and its requirements.
struct StatusCheck {
    const StatusField* field;
    std::uint32_t expected;
    Mismatch wording;
    std::vector<EUSB4_Assertions> requirements;
};
void CheckStatusFields(std::uint32_t status, const std::vector<StatusCheck>& checks);

// The status words of the most recently used descriptors of a ring, the most recent first.
std::vector<std::uint32_t> LatestTransmitStatusWords(std::uint16_t ring, std::uint16_t count);
std::vector<std::uint32_t> LatestReceiveStatusWords(std::uint16_t ring, std::uint16_t count);
std::uint32_t Ring0LatestReceiveStatusWord();

} // namespace hostinterface
