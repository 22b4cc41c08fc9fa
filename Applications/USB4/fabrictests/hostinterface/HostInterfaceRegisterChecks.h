#pragma once
// The host interface register checks of the programming interface tests: the
// two resets (RST on version 1, HRR on version 2), the reserved bits and the
// default values, each in the form of its version. A failed field is logged
// and the check goes on; a HAL failure throws.
#include "conformkit/log/Logger.h"
#include "fabricsvc/traffic/RingID.h"

void resetHostInterfaceByRSTBit(const CFormatInfo& passFormat, bool verify);
void resetHostRouterByHRRBit(const CFormatInfo& passFormat, bool verify);
void verifyHostInterfaceReservedBitsV1(const CFormatInfo& passFormat, RingID tx, RingID rx);
void verifyHostInterfaceReservedBitsV2(const CFormatInfo& passFormat, RingID tx, RingID rx);
void verifyHostInterfaceDefaultsV1(RingID tx, RingID rx);
void verifyHostInterfaceDefaultsV2(RingID tx, RingID rx);
