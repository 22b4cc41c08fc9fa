#include "benchsim/fabric/ControlPacketEngine.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kRouterSilent{
    "router.control.silent",
    "Device routers answer no control packet, so every request to them times out."};
const FaultSwitch kFirstResponseLate{
    "router.control.first_response_late",
    "A device router's first response leaves 600 ms late, past the control port's time-out, so a client that "
    "takes a late response for the answer to its next request reads the wrong value."};

void ControlPacketEngine::fromHost(const hostif::TransmitFrame& frame, Clock::time_point now)
{
    const HostFrame decoded = DecodeHostFrame(frame.bytes, frame.eofPdf);
    if (!decoded.problem.empty()) {
        m_Fabric.refused("control frame dropped: " + decoded.problem);
        return;
    }
    switch (decoded.kind) {
    case HostFrame::Kind::Read:
    case HostFrame::Kind::Write:
        request(decoded, now);
        break;
    case HostFrame::Kind::Notification:
        notification(decoded, now);
        break;
    case HostFrame::Kind::NotificationAck:
    case HostFrame::Kind::EnhancedNotificationAck:
        m_Fabric.note("notification acknowledged by the connection manager for " + decoded.route.text());
        break;
    case HostFrame::Kind::InterDomain:
    case HostFrame::Kind::Unknown:
        m_Fabric.refused("control frame dropped: no other domain is connected");
        break;
    }
}

ControlPacketEngine::Walk ControlPacketEngine::walk(const Route& route, Clock::time_point now) const
{
    Walk walk;
    Router* at = &m_Fabric.hostRouter();
    for (unsigned level = 1; level <= route.depth(); ++level) {
        const std::uint8_t number = route.level(level);
        const auto info = static_cast<std::uint8_t>(number & kMaxAdapter);
        Adapter* out = number <= kMaxAdapter ? at->adapter(number) : nullptr;
        walk.reporter = at;
        // Only a downstream lane adapter leads further down.
        if (!out || !out->isLane() || (!at->isHost() && out->number() == at->upstreamAdapter()) ||
            (out->link() && &out->link()->child() == at)) {
            walk.error = AccessError{EventCode::ERR_ADP, info};
            return walk;
        }
        Adapter& lane0 = out->lane() == 0 ? *out : *at->adapter(number - 1u);
        if (lane0.locked()) {
            walk.error = AccessError{EventCode::ERR_LOCK, info};
            return walk;
        }
        Link* link = lane0.link();
        if (!link || !link->up(now) || (out->lane() == 1 && link->spec().width < 2)) {
            walk.error = AccessError{EventCode::ERR_CONN, info};
            return walk;
        }
        link->traffic(now);
        at = &link->child();
    }
    walk.target = at;
    walk.reporter = at;
    return walk;
}

void ControlPacketEngine::request(const HostFrame& frame, Clock::time_point now)
{
    const Walk found = walk(frame.route, now);
    if (!found.target) {
        error(*found.reporter, *found.error);
        return;
    }
    Router& target = *found.target;
    if (!target.isHost() && m_Fabric.fault(kRouterSilent)) {
        m_Fabric.note(target.name() + " keeps silent (fault)");
        return;
    }
    if (frame.lengthError) {
        error(target, AccessError{EventCode::ERR_LEN, frame.header.adapter});
        return;
    }
    ConfigHeader echoed = frame.header;
    if (frame.header.space == Space::Router)
        echoed.adapter = target.upstreamAdapter();
    if (frame.kind == HostFrame::Kind::Read) {
        std::vector<std::uint32_t> data;
        if (const AccessResult failed = target.read(frame.header, data, now)) {
            error(target, *failed);
            return;
        }
        answer(target, EncodeReadResponse(target.route(), echoed, data), Pdf::Read, now);
    } else {
        if (const AccessResult failed = target.write(frame.header, frame.data, now)) {
            error(target, *failed);
            return;
        }
        answer(target, EncodeWriteResponse(target.route(), echoed), Pdf::Write, now);
    }
}

void ControlPacketEngine::notification(const HostFrame& frame, Clock::time_point now)
{
    const NotificationFields& fields = frame.notification;
    if (fields.eventCode != static_cast<std::uint8_t>(EventCode::HP_ACK)) {
        m_Fabric.refused("notification with event code " + std::to_string(fields.eventCode) +
                         " from the connection manager ignored");
        return;
    }
    const Walk found = walk(frame.route, now);
    if (!found.target) {
        m_Fabric.refused("HP_ACK for unreachable router " + frame.route.text() + " dropped");
        return;
    }
    const bool unplug = fields.plug == NOTIFICATION_PLUG_UNPLUG;
    if (fields.plug != NOTIFICATION_PLUG_PLUG && !unplug) {
        m_Fabric.refused("HP_ACK without a plug or unplug in its plug field dropped");
        return;
    }
    if (m_Fabric.acknowledge(*found.target, fields.eventInfo, unplug))
        m_Fabric.note("hot " + std::string(unplug ? "unplug" : "plug") + " event of " + found.target->name() +
                      " adapter " + std::to_string(fields.eventInfo) + " acknowledged");
    else
        m_Fabric.refused("HP_ACK for " + found.target->name() + " adapter " + std::to_string(fields.eventInfo) +
                         " matches no pending hot plug event");
}

void ControlPacketEngine::answer(Router& target, std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point now)
{
    if (!target.isHost() && m_Fabric.fault(kFirstResponseLate) && m_Answered.insert(&target).second) {
        m_Fabric.answerLater(std::move(bytes), pdf, now + model::kLateResponseDelay);
        return;
    }
    m_Fabric.toHost(bytes, pdf);
}

void ControlPacketEngine::error(Router& reporter, const AccessError& error)
{
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(error.code);
    fields.eventInfo = error.info;
    m_Fabric.toHost(EncodeNotification(reporter.route(), true, fields), Pdf::Notification);
}

} // namespace fabric
