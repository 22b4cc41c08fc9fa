// Stand-in for the buffer allocation: the baMaxPCIe credits the bench's routers grant.
#include "fabrictests/procedures/BufferAllocation.h"

std::uint16_t AllocateBuffersForTunneledTraffic(sv_wrapper, std::uint8_t, std::uint16_t)
{
    return 32;
}
