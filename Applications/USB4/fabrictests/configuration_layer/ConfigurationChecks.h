#pragma once
// The log lines the configuration-layer tests judge with: a passed check in the
// pass format, a failed one as an error line followed by the requirement it
// breaks, and the judgement of the error notification a request drew.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/requirements/USB4Requirements.h"

inline ZelLogger& ConfigLog() { return *CAppState::Log(); }

template <typename... Args>
void LogPass(const char* format, const Args&... args)
{
    ConfigLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), format, args...);
}

// The error line, then the requirement as failed.
template <typename... Args>
void LogRequirementFailure(EUSB4_Assertions requirement, const char* format, const Args&... args)
{
    ConfigLog().Write(TEST_STATUS_ERROR, format, args...);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

// The notification codes the texts name (0 to 39): anything else that a
// request meets (a time-out, no notification, a hot plug event) is none.
bool IsNamedNotification(EUSB4EventCode code);

// The texts of one notification judgement.
struct NotificationTexts
{
    // With the name of the code received.
    const char* expected;
    // With the names of the code received and the code expected.
    const char* other;
};
// The request drew `received`: the expected code is a pass, another named
// notification or none at all an error line and the requirement.
void JudgeNotification(EUSB4EventCode received, EUSB4EventCode expected, const NotificationTexts& texts,
                       EUSB4_Assertions requirement);
