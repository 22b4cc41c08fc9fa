#pragma once
// A capability's header dword, and the second dword of an extended VSEC.

#include "fabricsvc/common/BitField.h"

namespace caps {

inline constexpr BitField CAP_NEXT{0, 8};
inline constexpr BitField CAP_ID{8, 8};
inline constexpr BitField VSEC_ID{16, 8};
inline constexpr BitField VSEC_LENGTH{24, 8};
// An extended VSEC: header with next pointer and length 0, then this dword.
inline constexpr BitField VSEC_EXT_NEXT{0, 16};
inline constexpr BitField VSEC_EXT_LENGTH{16, 16};

// A walk ends at an offset it has seen or after this many capabilities.
inline constexpr unsigned kMaxCapabilities = 256;

} // namespace caps
