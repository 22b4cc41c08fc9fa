#include "kestrellib/KestrelStatus.h"

#include <cerrno>

namespace {

struct ErrnoStatus {
    int error;
    KESTREL_STATUS status;
};

// What the driver's errors stand for; any other error is internal.
constexpr ErrnoStatus kErrnoStatus[] = {
    {ENOMEM, KESTREL_STATUS_NONPAGED_ALLOCATION_FAILED},
    {EBUSY, KESTREL_STATUS_MAX_ACTIVE_RINGS},
    {EINVAL, KESTREL_STATUS_ILLEGAL_PARAMETER},
    {ENOTTY, KESTREL_STATUS_OPEN_DEVICE_ERROR},
    {ENOSYS, KESTREL_STATUS_OPEN_DEVICE_ERROR},
    {100, KESTREL_STATUS_TX_RING_EMPTINESS_TIMEOUT},
    {101, KESTREL_STATUS_TX_RING_EMPTINESS_TIMEOUT},
    {102, KESTREL_STATUS_TX_RING_EMPTINESS_TIMEOUT},
    {EALREADY, KESTREL_STATUS_RING_ALREADY_ACTIVE},
};

} // namespace

KESTREL_STATUS KestrelStatusFromErrno(int error)
{
    for (const ErrnoStatus& entry : kErrnoStatus)
        if (entry.error == error)
            return entry.status;
    return KESTREL_STATUS_INTERNAL_ERROR;
}
