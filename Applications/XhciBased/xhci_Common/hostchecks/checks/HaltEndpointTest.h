#pragma once
// The endpoint halt feature of one endpoint, set and cleared under test.
#include "buskit/ReturnCode.h"

#include <cstdint>

class CXhciDevice;

// Clears a halt already there, halts the endpoint, checks it, clears it and
// checks again; every step runs. 0, the status of the last failed request, or
// 0x80000000 for a halt bit that did not follow its request.
RETURN_CODE ZelDevice_HaltEndPointTest(CXhciDevice& device, std::uint8_t endpointAddress);
