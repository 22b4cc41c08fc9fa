#include "buskit/DriverEvent.h"

CDriverEvent::~CDriverEvent() = default;

RETURN_CODE CDriverEvent::WaitOnEvent(unsigned int) { return RETURN_CODE_NOT_IMPLEMENTED; }

RETURN_CODE CDriverEvent::WaitOnMultipleEvents(const std::vector<CDriverEvent*>&, unsigned int, EMultipleWaitCondition)
{
    return RETURN_CODE_NOT_IMPLEMENTED;
}

RETURN_CODE CDriverEvent::GetStatus(const StatusQuery&, bool) { return RETURN_CODE_NOT_IMPLEMENTED; }
