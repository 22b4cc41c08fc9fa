#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/texts/USB4Texts.h"

bool IsNamedNotification(EUSB4EventCode code)
{
    const unsigned value = code;
    return value == 0 || value == 1 || value == 2 || value == 4 || value == 7 || value == 8 || value == 9 ||
           (value >= 11 && value <= 15) || (value >= 32 && value <= 39);
}

void JudgeNotification(EUSB4EventCode received, EUSB4EventCode expected, const NotificationTexts& texts,
                       EUSB4_Assertions requirement)
{
    if (received == expected)
        LogPass(texts.expected, CUSB4Helper::EventCodeStr(received));
    else if (IsNamedNotification(received))
        LogRequirementFailure(requirement, texts.other, CUSB4Helper::EventCodeStr(received),
                              CUSB4Helper::EventCodeStr(expected));
    else
        LogRequirementFailure(requirement, "No Notification Packet Sent: %s",
                              CUSB4Helper::EventCodeDescription(received, RESPONSE_TO_REQUEST));
    FlushOutput(true);
}
