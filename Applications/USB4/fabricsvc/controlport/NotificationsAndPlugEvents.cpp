// What routers send unasked: notifications are acknowledged, hot plug events
// acknowledged and recorded; ring 0 is cleared with acknowledgement, and the
// wait for one notification counts its repeats.
#include "fabricsvc/controlport/USB4ControlPortAccess.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "controlport/internal/ControlPortRules.h"
#include "fabricsvc/common/SwitchScope.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "fabricsvc/traffic/TrafficParameters.h"
#include "groundwork/DoThrow.h"
#include "hostchecks/common/Delays.h"

using namespace controlport;

namespace {

constexpr std::uint64_t kNotificationsAndPlugEventsClearLimitMs = 2000;
constexpr unsigned int kClearSettleMs = 10;
constexpr unsigned int kNotificationPollMs = 100;
constexpr unsigned int kHotPlugAckLength = 16;
constexpr unsigned char kPlugFieldPlug = 2;
constexpr unsigned char kPlugFieldUnplug = 3;

} // namespace

CSafeString USB4ControlPortAccess::PlugKey(RouteString const& route, unsigned char adapter)
{
    CSafeString key = route.ToHALFormatString();
    key += ", ";
    key += CSafeString::to_string(adapter);
    return key;
}

void USB4ControlPortAccess::SendPacket(ControlPacketParameters const& packet,
                                       TransmitDescriptorParameters const& descriptor, bool allowFailure)
{
    std::unique_ptr<ITrafficPair> pair = TrafficGenerator::Generate(&descriptor, &packet, false);
    if (!pair)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Failed to generate Transmit Descriptor and Packet for Control Packet");
    SwitchScope allow(m_allowTransmitFailure, allowFailure || m_allowTransmitFailure);
    ControlPortTransmit(pair.get());
}

EUSB4EventCode USB4ControlPortAccess::ControlPortReceivedPacketProcess(ITrafficPair const* pair,
                                                                       EAcknowledgeEventPacket acknowledge)
{
    CheckInitialized();
    IUSB4Packet* packet = pair != nullptr ? pair->GetPacket() : nullptr;
    const EUSB4TrafficObjectType type = packet != nullptr ? packet->Type() : USB4_DATA_PACKET;
    switch (type) {
    case USB4_HOT_PLUG_EVENT: {
        auto const* plug = dynamic_cast<ConfigPacketPlugEvent const*>(packet);
        if (plug == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Unable to process Hot Plug Event Packet in Response to Request.");
        if (m_allowPlugEventProcess && acknowledge == ACKNOWLEDGE_EVENT_PROCESS)
            ControlPortPlugPacketProcess(PlugEventInfo{plug->AdapterNumber(), plug->GetRouteString(), plug->Unplug()});
        return plug->Unplug() ? HOT_UNPLUG_EVENT_RECEIVED : HOT_PLUG_EVENT_RECEIVED;
    }
    case USB4_NOTIFICATION: {
        const EUSB4EventCode code = GetControlPortReceivedPacketError(pair);
        if (acknowledge == ACKNOWLEDGE_EVENT_PROCESS && OneOf(kAcknowledged, code))
            ControlPortNotificationPacketProcess(packet);
        return code;
    }
    case USB4_READ_RESPONSE:
    case USB4_WRITE_RESPONSE:
    case USB4_INTER_DOMAIN: return GetControlPortReceivedPacketError(pair);
    default: return UNEXPECTED_PACKET;
    }
}

void USB4ControlPortAccess::ControlPortNotificationPacketProcess(IUSB4Packet* packet)
{
    auto const* notification = dynamic_cast<ConfigPacketNotification const*>(packet);
    if (notification == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Packet Received is not a Notification Packet");
    const RouteString route = WithoutCM(notification->GetRouteString());
    if (m_sendEnhancedNotificationAcks) {
        EnhancedNotificationAcknowledgementPacketParameters acknowledgement;
        acknowledgement.m_routeString = route;
        acknowledgement.m_sequence = notification->Sequence();
        SendPacket(acknowledgement, EnhancedAckDescriptor(), true);
    } else {
        NotificationAcknowledgementPacketParameters acknowledgement;
        acknowledgement.m_routeString = route;
        SendPacket(acknowledgement, NotificationAckDescriptor(), true);
    }
}

void USB4ControlPortAccess::ControlPortPlugPacketProcess(PlugEventInfo event)
{
    CheckInitializedForPackets();
    const CSafeString key = PlugKey(event.routeString, event.adapterNumber);
    NotificationPacketParameters acknowledgement;
    acknowledgement.m_routeString = WithoutCM(event.routeString);
    acknowledgement.m_eventCode = HP_ACK;
    acknowledgement.m_eventInfo = event.adapterNumber;
    acknowledgement.m_plug = event.unplug ? kPlugFieldUnplug : kPlugFieldPlug;
    ZelLogger& log = *CAppState::Log();
    log.Write(TEST_STATUS_PASS, Verbose, "Sending HP ACK for %s", key);
    SendPacket(acknowledgement, Descriptor(kHotPlugAckLength, PDF_NONE, PDF_NOTIFICATION), true);
    m_routersPlugged[key] = !event.unplug;
    log.Write(TEST_STATUS_PASS, Verbose, event.unplug ? "UNPLUG %s\n" : "PLUG %s\n", key);
    log.PrintOnly(1, event.unplug ? "------UNPLUG------\n" : "------PLUG------\n");
    log.PrintOnly(1, "%s", key);
    log.PrintOnly(1, "\n");
    FlushOutput(false);
}

void USB4ControlPortAccess::ProcessPlugPacket()
{
    if (m_pendingPlugEvent.adapterNumber == 0)
        return;
    ControlPortPlugPacketProcess(m_pendingPlugEvent);
    m_lastUsedPlugEvent = m_pendingPlugEvent;
    m_pendingPlugEvent.adapterNumber = 0;
}

void USB4ControlPortAccess::ProcessLastUsedPlugPacket()
{
    if (m_lastUsedPlugEvent.adapterNumber != 0)
        ControlPortPlugPacketProcess(m_lastUsedPlugEvent);
}

void USB4ControlPortAccess::ClearAndAckReceivedPackets()
{
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Clearing and acknowledging received packets...\n");
    CheckInitialized();
    std::lock_guard lock(m_mutex);
    const std::uint64_t deadline = RingManager::DeadlineMs(kNotificationsAndPlugEventsClearLimitMs);
    for (;;) {
        const std::uint64_t t = RingManager::NowMs();
        Pairs packets = TakeReceived(0);
        if (packets.empty())
            return;
        for (auto const& pair : packets) {
            LogPacket("Received %s", *pair);
            ControlPortReceivedPacketProcess(pair.get(), ACKNOWLEDGE_EVENT_PROCESS);
        }
        delayms(kClearSettleMs);
        if (deadline < t) {
            CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Continuing without fully clearing RX Ring");
            return;
        }
    }
}

EUSB4EventCode USB4ControlPortAccess::GetNotificationPacket(EUSB4EventCode code, unsigned long timeoutMs,
                                                            unsigned int* countOut, unsigned long* intervalOut,
                                                            unsigned char* adapterOut, CSafeString* routeTextOut,
                                                            unsigned char* sqOut, EAcknowledgeEventPacket acknowledge)
{
    if (countOut != nullptr)
        *countOut = 0;
    if (intervalOut != nullptr)
        *intervalOut = 0;
    EUSB4EventCode result = NO_ERROR;
    RouteString route;
    unsigned char adapter = 0;
    unsigned char sq = 0;
    unsigned int matches = 0;
    unsigned long interval = 0;
    std::unique_ptr<ITrafficPair const> matching;

    CheckInitializedForPackets();
    std::lock_guard lock(m_mutex);
    const std::uint64_t start = RingManager::NowMs();
    const std::uint64_t deadline = start + timeoutMs;
    std::uint64_t pollTime = start;
    std::uint64_t firstMatchPoll = start;
    const bool wantsRepeats = countOut != nullptr || intervalOut != nullptr;
    for (;;) {
        const std::uint64_t lookedAt = RingManager::NowMs();
        Pairs packets = TakeReceived(0);
        bool lastMatched = false;
        bool endNow = false;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            std::unique_ptr<ITrafficPair const>& pair = packets[i];
            LogPacket("Received %s", *pair);
            lastMatched = ControlPortReceivedPacketProcess(pair.get(), ACKNOWLEDGE_EVENT_CLASSIFY) == code;
            if (!lastMatched) {
                ControlPortReceivedPacketProcess(pair.get(), ACKNOWLEDGE_EVENT_PROCESS);
                continue;
            }
            if (pair->GetPacket()->Type() == USB4_NOTIFICATION) {
                auto const* notification = dynamic_cast<ConfigPacketNotification const*>(pair->GetPacket());
                if (notification == nullptr)
                    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Could not process %s Notification Packet",
                                                 CUSB4Helper::EventCodeStr(code));
                adapter = notification->EventInfo();
                route = notification->GetRouteString();
                sq = notification->Sequence();
            }
            ++matches;
            if (matches == 1) {
                firstMatchPoll = pollTime;
                result = code;
            } else if (matches == 2) {
                interval = static_cast<unsigned long>(pollTime - firstMatchPoll);
            }
            matching = std::move(pair);
            if (!wantsRepeats) {
                // What came after the match waits for the next read instead of being lost.
                for (std::size_t j = i + 1; j < packets.size(); ++j)
                    m_ring0Held.push_back(std::move(packets[j]));
                endNow = true;
                break;
            }
        }
        if (endNow)
            break;
        const bool matched = packets.empty() ? code == NO_ERROR : lastMatched;
        if (countOut == nullptr && matched) {
            if (intervalOut == nullptr)
                break;
        } else if (countOut != nullptr && matches >= 2) {
            break;
        }
        pollTime = RingManager::NowMs();
        // Only a look made after the deadline ends the wait: however late a pause ends, what was
        // due within the timeout has been looked for once more.
        if (deadline < lookedAt)
            break;
        delayms(kNotificationPollMs);
    }
    if (matching)
        ControlPortReceivedPacketProcess(matching.get(), acknowledge);
    if (countOut != nullptr)
        *countOut = matches;
    if (intervalOut != nullptr)
        *intervalOut = interval;
    if (adapterOut != nullptr)
        *adapterOut = adapter;
    if (routeTextOut != nullptr)
        *routeTextOut = route.ToHALFormatString();
    if (sqOut != nullptr)
        *sqOut = sq;
    return result;
}
