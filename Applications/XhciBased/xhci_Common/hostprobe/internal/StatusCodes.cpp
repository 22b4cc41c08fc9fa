#include "internal/StatusCodes.h"

#include "buskit/DriverEvent.h"

namespace status {

RETURN_CODE StallWithoutUsb(CDriverEvent* event)
{
    if (event != nullptr) {
        event->SetEvent();
        event->ResetEvent();
    }
    return Stall;
}

} // namespace status
