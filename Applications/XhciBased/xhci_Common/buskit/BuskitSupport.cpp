#include "BuskitSupport.h"

namespace buskit {

void ReportRangeNotValid(const ZEL_USB_COMMON_DESCRIPTOR*, const ZEL_USB_COMMON_DESCRIPTOR*) {}

} // namespace buskit
