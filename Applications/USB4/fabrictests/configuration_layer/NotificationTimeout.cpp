#include "fabrictests/configuration_layer/NotificationTimeout.h"

#include "groundwork/FormattedString.h"

CSafeString DescribeNotificationTimeout(std::uint8_t timeout)
{
    const char* format = timeout == kDefaultNotificationTimeout   ? "Default Timeout: 0x%02X"
                         : timeout == kMinimumNotificationTimeout ? "Minimum Timeout: 0x%02X"
                         : timeout == kMaximumNotificationTimeout ? "Maximum Timeout: 0x%02X"
                                                                  : "Timeout: 0x%02X";
    return CFormattedString(format, unsigned(timeout)).Text();
}
