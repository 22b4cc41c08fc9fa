// The HAL's hot plug events, notification wait, resets and ring time-outs.
#include "fabricsvc/hal/HALRings.h"

#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/rings/RingManager.h"
#include "hal/internal/HalState.h"
#include "hostchecks/common/Delays.h"

namespace {

constexpr std::uint64_t kHALEventsHostRouterResetWaitMs = 500;
// Fast polls of the reset bit; the pause lets a simulated clock move.
constexpr unsigned int kResetPollMicroseconds = 10;
constexpr std::uint32_t kEventCodeMask = 0xFF;

} // namespace

TEST_STATUS HALProcessPlugPacket(bool lastUsed)
{
    hal::Reported("HAL Error: Failed to process packet at HALProcessPlugPacket()", [&] {
        if (lastUsed)
            hal::Port().ProcessLastUsedPlugPacket();
        else
            hal::Port().ProcessPlugPacket();
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetAllowPlugEventProcess(bool allow)
{
    hal::Reported("HAL Error: Failed to set allowPlugEventProcess", [&] { hal::Port().m_allowPlugEventProcess = allow; });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetAllowPlugEventProcess(bool* allow)
{
    *allow = hal::Reported("HAL Error: Failed to get allowPlugEventProcess",
                           [] { return hal::Port().m_allowPlugEventProcess; });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetSendEnhancedNotificationAcks(bool enhanced)
{
    hal::Reported("HAL Error: Failed to set sendEnhancedNotificaionAcks",
                  [&] { hal::Port().m_sendEnhancedNotificationAcks = enhanced; });
    return TEST_STATUS_PASS;
}

HALHotPlugStatus HALGetHotPluggedStatus(basic_sv_wrapper<char> const& route, unsigned char adapter)
{
    return hal::Reported("HAL Error: Failed to get hot plug status map.", [&] {
        CSafeString key(route);
        key += ", ";
        key += CSafeString::to_string(adapter);
        std::map<CSafeString, bool> const& plugged = hal::Port().GetRoutersPlugged();
        const auto found = plugged.find(key);
        return found == plugged.end() ? HALHotPlugStatus{false, false} : HALHotPlugStatus{true, found->second};
    });
}

TEST_STATUS HALSetProcessedHotPlugPacket(ConfigPacketPlugEvent* packet)
{
    USB4ControlPortAccess& port = hal::Reported("HAL Error: Failed to set packet at HALSetProcessedHotPlugPacket()",
                                                []() -> USB4ControlPortAccess& { return hal::Port(); });
    if (packet == nullptr)
        return TEST_STATUS_PASS;
    port.m_pendingPlugEvent = PlugEventInfo{packet->AdapterNumber(), packet->GetRouteString(), packet->Unplug()};
    return TEST_STATUS_PASS;
}

TEST_STATUS HALResetHostInterface()
{
    CAppState::Log()->Write(TEST_STATUS_PASS, "Resetting host interface.");
    hal::Reported("HAL Error: Reset Host Interface failed.", [] { hal::Port().ResetHostInterface(); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALResetHostRouter()
{
    CAppState::Log()->Write(TEST_STATUS_PASS, "Resetting Host Router.");
    hal::Reported("HAL Error: Reset Host Router failed.", [] { hal::Port().ResetHostRouter(); });
    return TEST_STATUS_PASS;
}

bool HALpollForHostRouterResetBit()
{
    CUSB4Helper* helper = Usb4Helper();
    helper->PrintDebugTimer("Before wait for Host Router Reset Bit");
    const std::uint64_t start = RingManager::NowMs();
    std::uint64_t now = start;
    unsigned char bit = 1;
    for (;;) {
        now = RingManager::NowMs();
        HALGetHostRouterResetBit(&bit);
        if (bit == 0 || now > start + kHALEventsHostRouterResetWaitMs)
            break;
        delayus(kResetPollMicroseconds);
    }
    helper->PrintDebugTimer("After wait for Host Router Reset Bit");
    if (bit == 0)
        return true;
    CAppState::Log()->Write(TEST_STATUS_FAIL, "Wait for Host Router Reset Bit failed after %ums.",
                            static_cast<unsigned int>(now - start));
    return false;
}

EUSB4EventCode HALReadErrorPacket(EUSB4EventCode code, unsigned long timeoutMs, unsigned int* count,
                                  unsigned long* intervalMs, unsigned char* adapter, CSafeString* routeText,
                                  unsigned char* sq, EAcknowledgeEventPacket acknowledge)
{
    try {
        const EUSB4EventCode result =
            hal::Port().GetNotificationPacket(code, timeoutMs, count, intervalMs, adapter, routeText, sq, acknowledge);
        return (result & kEventCodeMask) == code ? result : NO_ERROR;
    } catch (TEST_STATUS) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Read error packet failed.");
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Read error packet failed:  %s",
                                     failure.what() != nullptr ? failure.what() : "unknown error");
    }
}

void SetRingManagerDefaultTimeout()
{
    try {
        hal::Port().SetRingDefaultTimeout();
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: unable to set timer (%s)", failure.what());
    }
}

void SetRingManagerTimeout(unsigned long milliseconds)
{
    try {
        hal::Port().SetRingTimeout(milliseconds);
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: unable to set timer (%s)", failure.what());
    }
}
