#pragma once
// Bulk data through a USB 3 link tunnelled over USB4, to and from the
// compliance test device at its far end: a series of growing transfers, each
// failure logged as a fail line and the series carried on.
#include "buskit/ReturnCode.h"

#include <cstdint>

class CXhciTestServices;

// Writes the series to an OUT endpoint.
void BulkOutForUSB3Tunneling(CXhciTestServices& services);
// Writes the series to an OUT endpoint that loops it back and reads it from
// its partner, comparing the two; the endpoint numbers go to the pointers
// that are not null. The last write's completion status, 0x80000000 after a
// failed last compare, 0 after a set-up failure, or the failed pair search's status.
RETURN_CODE BulkLoopbackForUSB3Tunneling(CXhciTestServices& services, std::uint8_t* writeEndpoint,
                                         std::uint8_t* readEndpoint);
