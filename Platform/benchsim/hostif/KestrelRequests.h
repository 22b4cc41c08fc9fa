#pragma once
// The kestrel driver's side of its I/O controls: each request number with the
// size of its record, served on a host interface. Records are decoded field by
// field in little-endian order at the offsets the driver interface gives.

#include <cstddef>
#include <cstdint>
#include <span>

class HostInterface;

namespace hostif {

// Linux I/O-control numbers: direction, record size, type "p", number.
constexpr unsigned long KestrelRequest(unsigned direction, std::size_t size, unsigned number)
{
    return (static_cast<unsigned long>(direction) << 30) | (static_cast<unsigned long>(size) << 16) |
           (static_cast<unsigned long>('p') << 8) | number;
}
inline constexpr unsigned kNone = 0, kWrite = 1, kRead = 2, kReadWrite = 3;

struct KestrelRequestInfo {
    const char* name;
    unsigned long request;
    std::size_t recordSize;
};

// Every request the driver serves.
std::span<const KestrelRequestInfo> KestrelRequests();

// Serves one request: 0, or the errno value the driver answers with (ENOTTY
// for a request it does not know, EFAULT for a missing record).
int ServeKestrelRequest(HostInterface& hostInterface, unsigned long request, void* record);

} // namespace hostif
