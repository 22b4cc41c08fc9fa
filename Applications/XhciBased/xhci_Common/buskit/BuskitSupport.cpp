#include "BuskitSupport.h"

namespace buskit {

void ThrowRunTime(const char* message) { throw std::runtime_error(message); }

void ReportRangeNotValid(const ZEL_USB_COMMON_DESCRIPTOR*, const ZEL_USB_COMMON_DESCRIPTOR*) {}

} // namespace buskit
