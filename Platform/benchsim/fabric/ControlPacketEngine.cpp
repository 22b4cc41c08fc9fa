#include "benchsim/fabric/ControlPacketEngine.h"

#include <algorithm>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Path.h"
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
const FaultSwitch kAnswersUnenumerated{
    "router.control.answers_unenumerated",
    "A router whose topology ID is not valid answers requests for its adapter, path and counters spaces, so TD 6.001 "
    "gets responses from the uninitialized router (6.4.3.2.2)."};
const FaultSwitch kUnenumeratedForwards{
    "router.control.unenumerated_forwards",
    "A router whose topology ID is not valid passes a request on down the levels of its route string instead of "
    "taking it as its own, so TD 6.104's read earns an error notification (6.4.3.2.1)."};
const FaultSwitch kReadsPastEnd{
    "router.control.reads_past_end",
    "Reads that run past the end of the router configuration space or of a path space are answered with zeros "
    "instead of ERR_ADDR, so TD 6.003 gets a Read Response and no notification (6.4.3.3.9, 6.4.3.3.10)."};
const FaultSwitch kReadSizeGrows{
    "router.control.read_size_grows",
    "Read Responses to reads of more than 16 dwords carry one dword more than asked, with the Read Size to match, "
    "so TD 6.009 finds the response's Read Size differing from the request's (6.4.2.4.3)."};
const FaultSwitch kPathReadSizeGrows{
    "router.path.read_size_grows",
    "Read Responses of the router under test to reads of a path configuration space carry one dword more than "
    "asked, with the Read Size to match, so TD 8.005 finds 3 DWs of Read Data where it asked for 2 (8.2.3.2.1), and "
    "the two-dword path reads of TD 8.004 and TD 8.006 get a Read Response the read refuses (8.2.3.1.1, 8.2.3.3.2)."};
const FaultSwitch kLongReadsRefused{
    "router.control.long_reads_refused",
    "Reads of more than 16 dwords are refused with ERR_LEN, so TD 6.009 gets a notification in place of its Read "
    "Response (6.4.3.3.14)."};
const FaultSwitch kForwardSlow{
    "router.control.forward_slow",
    "Device routers take 600 us to pass a control packet on, more than tCPForward and its 10 %, so TD 6.008 measures "
    "a forward delay above 550000 ns (6.4.4.4)."};
const FaultSwitch kRequestsFromBelowAnswered{
    "router.control.requests_from_below_answered",
    "A router takes a Read or Write Request that comes up into one of its downstream facing ports (a "
    "downstream-bound packet going the wrong way, which it must discard) as its own and answers it back down that "
    "port, so TD 6.002's script finds an answer to the exerciser's request on its link (6.4.4.2)."};
const FaultSwitch kNoLinkAnswersErrLock{
    "router.control.no_link_answers_err_lock",
    "A router that meets a downstream port without a link on a request's way (its lanes disabled, nothing plugged) "
    "answers ERR_LOCK instead of ERR_CONN, so TD 6.001's read of the compliance device behind a disabled port earns "
    "the wrong notification (6.4.3.2.6)."};
const FaultSwitch kBadCrcForwarded{
    "router.control.bad_crc_forwarded",
    "Device routers pass control packets from the device below on without checking their CRC, under a fresh one, "
    "so a corrupted Hot Plug Event or notification reaches the host (TD 6.004, 6.4.4.1)."};

namespace {

constexpr std::string_view kSingleBitHecNote = ", its header with a single-bit HEC error";
constexpr std::string_view kMultiBitHecNote = ", its header with a multi-bit HEC error";
constexpr std::string_view kReservedBitsNote = ", reserved bits set in its header";

// Reads of more than this many dwords meet the read faults.
constexpr std::uint8_t kLongReadDwords = 16;
constexpr std::chrono::microseconds kSlowForwardingTime{600};

bool ClearsValid(const Router& target, const ConfigHeader& header, std::span<const std::uint32_t> data)
{
    const Adapter* adapter = target.adapter(header.adapter);
    return adapter != nullptr && adapter->pathWriteClearsValid(header.address, data);
}

} // namespace

std::string SentHeaderText(const SentHeader& header)
{
    std::string text;
    if (header.hecError)
        text += *header.hecError ? kSingleBitHecNote : kMultiBitHecNote;
    if (header.reservedBits)
        text += kReservedBitsNote;
    return text;
}

namespace {
constexpr std::uint64_t kSingleBitHecBit = 1u << 8;
constexpr std::uint64_t kMultiBitHecBit = 1u << 9;
constexpr std::uint64_t kReservedBitsBit = 1u << 10;
} // namespace

std::uint64_t ControlRecordValue(std::uint8_t pdf, const SentHeader& header)
{
    std::uint64_t value = pdf;
    if (header.hecError)
        value |= *header.hecError ? kSingleBitHecBit : kMultiBitHecBit;
    if (header.reservedBits)
        value |= kReservedBitsBit;
    return value;
}

SentHeader CapturedHeaderOf(const BenchEvent& event)
{
    SentHeader header;
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Control)
        return header;
    if ((event.value & kSingleBitHecBit) != 0)
        header.hecError = true;
    else if ((event.value & kMultiBitHecBit) != 0)
        header.hecError = false;
    header.reservedBits = (event.value & kReservedBitsBit) != 0;
    return header;
}

std::chrono::nanoseconds ControlPacketEngine::forwardingTime(const Router& router) const
{
    if (!router.isHost() && m_Fabric.fault(kForwardSlow))
        return kSlowForwardingTime;
    return router.spec().forwardingTime;
}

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
        request(decoded, frame.bytes, frame.eofPdf, now);
        break;
    case HostFrame::Kind::Notification:
        notification(decoded, frame.bytes, frame.eofPdf, now);
        break;
    case HostFrame::Kind::NotificationAck:
    case HostFrame::Kind::EnhancedNotificationAck:
        notificationAcknowledged(decoded, frame.bytes, frame.eofPdf, now);
        break;
    case HostFrame::Kind::InterDomain:
    case HostFrame::Kind::Unknown:
        m_Fabric.refused("control frame dropped: no other domain is connected");
        break;
    }
}

ControlPacketEngine::Walk ControlPacketEngine::walk(const Route& route, std::span<const std::uint8_t> bytes,
                                                    std::uint8_t pdf, Clock::time_point now) const
{
    Walk walk;
    walk.arrived = now;
    Router* at = &m_Fabric.hostRouter();
    // The packet enters the host router at its host interface adapter.
    if (Adapter* hostInterface = at->adapter(at->upstreamAdapter()))
        hostInterface->countControlPacket(now);
    for (unsigned level = 1; level <= route.depth(); ++level) {
        // Without a valid topology ID a router has no place in the domain: whatever follows is its own.
        if (!at->topologyIdValid() && !m_Fabric.fault(kUnenumeratedForwards))
            break;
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
        Link* link = lane0.link();
        if (!link || !link->up(now) || (out->lane() == 1 && link->spec().width < 2)) {
            walk.error = AccessError{EventCode::ERR_CONN, info};
            return walk;
        }
        if (lane0.locked()) {
            walk.error = AccessError{EventCode::ERR_LOCK, info};
            return walk;
        }
        link->traffic(lane0, now);
        walk.arrived += forwardingTime(*at);
        m_Fabric.crossing(*link, walk.arrived, PacketDirection::Downstream, bytes, pdf);
        link->upstream().countControlPacket(walk.arrived);
        walk.links.push_back(link);
        at = &link->child();
    }
    walk.target = at;
    walk.reporter = at;
    return walk;
}

AccessResult ControlPacketEngine::read(Router& target, const ConfigHeader& header, std::vector<std::uint32_t>& data,
                                       Clock::time_point now) const
{
    if (header.size > kLongReadDwords && m_Fabric.fault(kLongReadsRefused))
        return AccessError{EventCode::ERR_LEN, header.adapter};
    AccessResult failed = target.read(header, data, now);
    if (failed && failed->code == EventCode::ERR_ADDR && m_Fabric.fault(kReadsPastEnd) &&
        (header.space == Space::Router || header.space == Space::Path)) {
        // Whatever lies within the space, zeros past its end.
        data.clear();
        for (std::uint8_t i = 0; i < header.size; ++i) {
            ConfigHeader one = header;
            one.address = static_cast<std::uint16_t>(header.address + i);
            one.size = 1;
            std::vector<std::uint32_t> dword;
            data.push_back(target.read(one, dword, now) ? 0 : dword.front());
        }
        failed.reset();
    }
    if (!failed && ((header.size > kLongReadDwords && m_Fabric.fault(kReadSizeGrows)) ||
                    (header.space == Space::Path && m_Fabric.faultAt(target, kPathReadSizeGrows))))
        data.push_back(0);
    return failed;
}

void ControlPacketEngine::request(const HostFrame& frame, std::span<const std::uint8_t> bytes, std::uint8_t pdf,
                                  Clock::time_point now)
{
    const Walk found = walk(frame.route, bytes, pdf, now);
    if (!found.target) {
        AccessError met = *found.error;
        if (met.code == EventCode::ERR_CONN && m_Fabric.fault(kNoLinkAnswersErrLock))
            met.code = EventCode::ERR_LOCK;
        error(found, *found.reporter, found.reporter->route(), met);
        return;
    }
    answer(found, frame);
}

void ControlPacketEngine::answer(const Walk& found, const HostFrame& frame)
{
    Router& target = *found.target;
    if (!target.isHost() && m_Fabric.fault(kRouterSilent)) {
        m_Fabric.note(target.name() + " keeps silent (fault)");
        return;
    }
    const bool enumerated = target.topologyIdValid();
    if (!enumerated && frame.header.space != Space::Router && !m_Fabric.fault(kAnswersUnenumerated)) {
        m_Fabric.refused("request for " + target.name() + " dropped: its topology ID is not valid, so it takes only "
                         "requests for its router space");
        return;
    }
    if (frame.lengthError) {
        error(found, target, frame.route, AccessError{EventCode::ERR_LEN, frame.header.adapter});
        return;
    }
    ConfigHeader echoed = frame.header;
    if (frame.header.space == Space::Router)
        echoed.adapter = target.upstreamAdapter();
    // The answer carries the request's route: the router's own, or whatever
    // route an unenumerated router took as its own.
    if (frame.kind == HostFrame::Kind::Read) {
        std::vector<std::uint32_t> data;
        if (const AccessResult failed = read(target, frame.header, data, found.arrived)) {
            error(found, target, frame.route, *failed);
            return;
        }
        echoed.size = static_cast<std::uint8_t>(data.size());
        up(found, target, EncodeReadResponse(frame.route, echoed, data), Pdf::Read);
    } else {
        const bool unanswered = frame.header.space == Space::Path && m_Fabric.fault(kValidClearUnanswered) &&
                                ClearsValid(target, frame.header, frame.data);
        if (const AccessResult failed = target.write(frame.header, frame.data, found.arrived)) {
            error(found, target, frame.route, *failed);
            return;
        }
        if (unanswered) {
            m_Fabric.refused("write response of " + target.name() + " for a path entry's Valid bit withheld (fault)");
            return;
        }
        up(found, target, EncodeWriteResponse(frame.route, echoed), Pdf::Write);
    }
}

void ControlPacketEngine::notification(const HostFrame& frame, std::span<const std::uint8_t> bytes,
                                       std::uint8_t pdf, Clock::time_point now)
{
    const NotificationFields& fields = frame.notification;
    if (fields.eventCode != static_cast<std::uint8_t>(EventCode::HP_ACK)) {
        m_Fabric.refused("notification with event code " + std::to_string(fields.eventCode) +
                         " from the connection manager ignored");
        return;
    }
    const Walk found = walk(frame.route, bytes, pdf, now);
    if (!found.target) {
        m_Fabric.refused("HP_ACK for unreachable router " + frame.route.text() + " dropped");
        return;
    }
    const bool unplug = fields.plug == NOTIFICATION_PLUG_UNPLUG;
    if (fields.plug != NOTIFICATION_PLUG_PLUG && !unplug) {
        m_Fabric.refused("HP_ACK without a plug or unplug in its plug field dropped");
        return;
    }
    if (m_Fabric.acknowledge(*found.target, fields.eventInfo, unplug, found.arrived))
        m_Fabric.note("hot " + std::string(unplug ? "unplug" : "plug") + " event of " + found.target->name() +
                      " adapter " + std::to_string(fields.eventInfo) + " acknowledged");
    else
        m_Fabric.refused("HP_ACK for " + found.target->name() + " adapter " + std::to_string(fields.eventInfo) +
                         " matches no pending hot plug event");
}

void ControlPacketEngine::notificationAcknowledged(const HostFrame& frame, std::span<const std::uint8_t> bytes,
                                                   std::uint8_t pdf, Clock::time_point now)
{
    const Walk found = walk(frame.route, bytes, pdf, now);
    if (!found.target) {
        m_Fabric.refused("notification acknowledgement for unreachable router " + frame.route.text() + " dropped");
        return;
    }
    if (frame.kind == HostFrame::Kind::EnhancedNotificationAck &&
        !found.target->enhancedAcknowledgement(frame.notification.sq)) {
        m_Fabric.note("enhanced notification acknowledgement for " + found.target->name() + " with Sequence bit " +
                      (frame.notification.sq ? "1" : "0") + ", not the bit its notifications carry: ignored");
        return;
    }
    m_Fabric.acknowledgeNotifications(*found.target);
    m_Fabric.note("notification acknowledged by the connection manager for " + found.target->name());
}

bool ControlPacketEngine::headerSurvives(Link& link, Clock::time_point when)
{
    const std::optional<bool> singleBit = link.takeHeaderDamage();
    if (!singleBit || link.downstream().headerErrorReceived(*singleBit, when))
        return true;
    m_Fabric.note(link.parent().name() + " adapter " + std::to_string(link.downstream().number()) +
                  " dropped a control packet whose header it could not correct");
    return false;
}

void ControlPacketEngine::up(const Walk& found, Router& sender, std::vector<std::uint8_t> bytes, Pdf pdf)
{
    Clock::time_point when = found.arrived;
    if (!sender.isHost() && m_Fabric.fault(kFirstResponseLate) && m_Answered.insert(&sender).second)
        when += model::kLateResponseDelay;
    for (auto it = found.links.rbegin(); it != found.links.rend(); ++it) {
        m_Fabric.crossing(**it, when, PacketDirection::Upstream, bytes, static_cast<std::uint8_t>(pdf));
        if (!headerSurvives(**it, when))
            return;
        (*it)->downstream().countControlPacket(when);
        when += forwardingTime((*it)->parent());
    }
    if (found.toExerciser)
        return;
    m_Fabric.toHostAt(std::move(bytes), pdf, when);
}

void ControlPacketEngine::error(const Walk& found, Router& reporter, const Route& route, const AccessError& error)
{
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(error.code);
    fields.eventInfo = error.info;
    up(found, reporter, EncodeNotification(route, true, fields), Pdf::Notification);
}

void ControlPacketEngine::fromAbove(Link& link, const std::vector<std::uint8_t>& bytes, Pdf pdf,
                                    const SentHeader& header, Clock::time_point now)
{
    const auto code = static_cast<std::uint8_t>(pdf);
    m_Fabric.crossing(link, now, PacketDirection::Downstream, bytes, code, header);
    link.traffic(link.downstream(), now);
    Adapter& port = link.upstream();
    port.countControlPacket(now);
    Router& target = link.child();
    if (header.hecError && !port.headerErrorReceived(*header.hecError, now)) {
        m_Fabric.note(target.name() + " adapter " + std::to_string(port.number()) +
                      " dropped the exerciser's control packet, whose header it could not correct");
        return;
    }
    if (header.reservedBits && !port.reservedHeaderBitsReceived()) {
        m_Fabric.refused(target.name() + " adapter " + std::to_string(port.number()) +
                         " dropped the exerciser's control packet for the reserved bits set in its header (fault)");
        return;
    }
    const HostFrame decoded = DecodeHostFrame(bytes, code);
    if (!decoded.problem.empty()) {
        m_Fabric.refused("the exerciser's control packet dropped: " + decoded.problem);
        return;
    }
    Walk found;
    found.target = found.reporter = &target;
    found.links = {&link};
    found.arrived = now;
    found.toExerciser = true;
    switch (decoded.kind) {
    case HostFrame::Kind::Read:
    case HostFrame::Kind::Write:
        answer(found, decoded);
        break;
    case HostFrame::Kind::NotificationAck:
    case HostFrame::Kind::EnhancedNotificationAck:
        m_Fabric.acknowledgeNotifications(target);
        m_Fabric.note("notification acknowledged by the exerciser for " + target.name());
        break;
    default:
        m_Fabric.refused("the exerciser's control packet dropped: " + target.name() + " takes no such packet from it");
        break;
    }
}

void ControlPacketEngine::fromDevice(std::span<Link* const> links, std::vector<std::uint8_t> bytes, Pdf pdf,
                                     Clock::time_point now)
{
    const auto code = static_cast<std::uint8_t>(pdf);
    Clock::time_point when = now;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        m_Fabric.crossing(**it, when, PacketDirection::Upstream, bytes, code);
        if (!headerSurvives(**it, when))
            return;
        Router& router = (*it)->parent();
        if (!CrcMatches(bytes)) {
            if (router.isHost() || !m_Fabric.fault(kBadCrcForwarded)) {
                m_Fabric.refused(router.name() + " dropped a control packet with a bad CRC from adapter " +
                                 std::to_string((*it)->downstream().number()));
                return;
            }
            SealWithCrc(bytes);
        }
        // Only what is bound for the connection manager goes up; a request came the wrong way.
        if (!TowardsConnectionManager(bytes)) {
            if (m_Fabric.fault(kRequestsFromBelowAnswered))
                answerDown(**it, DecodeHostFrame(bytes, code), when + forwardingTime(router));
            else
                m_Fabric.refused(router.name() + " dropped a downstream-bound control packet from adapter " +
                                 std::to_string((*it)->downstream().number()));
            return;
        }
        when += forwardingTime(router);
    }
    m_Fabric.toHostAt(std::move(bytes), pdf, when);
}

void ControlPacketEngine::answerDown(Link& link, const HostFrame& frame, Clock::time_point when)
{
    Router& router = link.parent();
    if (!frame.problem.empty() || frame.lengthError ||
        (frame.kind != HostFrame::Kind::Read && frame.kind != HostFrame::Kind::Write))
        return;
    std::vector<std::uint8_t> answer;
    if (frame.kind == HostFrame::Kind::Read) {
        std::vector<std::uint32_t> data;
        if (router.read(frame.header, data, when))
            return;
        answer = EncodeReadResponse(frame.route, frame.header, data);
    } else {
        if (router.write(frame.header, frame.data, when))
            return;
        answer = EncodeWriteResponse(frame.route, frame.header);
    }
    m_Fabric.note(router.name() + " answered a request from below on adapter " +
                  std::to_string(link.downstream().number()) + " (fault)");
    m_Fabric.crossing(link, when, PacketDirection::Downstream, answer,
                      static_cast<std::uint8_t>(frame.kind == HostFrame::Kind::Read ? Pdf::Read : Pdf::Write));
}

} // namespace fabric
